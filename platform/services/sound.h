#pragma once
// Sound: asynchronous playback of one WAV file at a time. A play returns at once; the piece sounds
// on while the caller goes on, and a new play stops the piece still sounding. Without an audio
// device everything stays silent and nothing fails louder than a false result.
#include <string>

namespace corvanta {

class SoundService {
  public:
    virtual ~SoundService() = default;
    /// Starts playing the WAV file at `path` (no looping) and returns at once; a piece still
    /// sounding stops. False when there is no regular file at `path`; a file that cannot be
    /// decoded or a missing audio device make no sound and no error.
    virtual bool play_sound(const std::string& path) = 0;
    /// Stops the piece that is sounding, if any.
    virtual void stop_sound() = 0;
};

/// The sound service of this process (the SDL one unless a test installed another).
SoundService& sound_service();
/// Installs `service` for this process; nullptr goes back to the SDL one.
void set_sound_service(SoundService* service);

/// The process-wide SDL service: SDL2 audio on a worker thread of its own, opened at the first
/// play. SDL_AUDIODRIVER chooses the driver as SDL documents it.
SoundService& sdl_sound_service();

}  // namespace corvanta

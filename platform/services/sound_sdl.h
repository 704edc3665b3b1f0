#pragma once
// The SDL backend of the sound service, as its tests see it: a service of their own and what became
// of each play on its worker. The program reaches the backend through sound_service().
#include <functional>
#include <memory>
#include <string>

#include "platform/services/sound.h"

namespace corvanta {

/// What became of one play on the SDL worker: the piece reached the audio device (`sounding`) or
/// it could not (no device, unreadable or undecodable file).
struct SoundOutcome {
    std::string path;
    bool sounding = false;
};

/// A separate SDL service: `observer`, when given, hears each outcome on the worker thread.
/// Destroying it stops the sound, closes the device and ends the worker.
std::unique_ptr<SoundService> make_sdl_sound_service(
    std::function<void(const SoundOutcome&)> observer = {});

}  // namespace corvanta

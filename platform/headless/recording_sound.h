#pragma once
// The loudspeaker stand-in of the headless runtime and the tests: plays are kept, not sounded.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/services/sound.h"

namespace corvanta {

/// A sound service that keeps the plays instead of sounding them, each with the runtime's steady
/// clock at the play.
class RecordingSoundService : public SoundService {
  public:
    struct Played {
        std::string path;
        std::int64_t at_ms;  // the runtime's steady clock when the play started
        bool found;          // whether a regular file was there to play
    };
    bool play_sound(const std::string& path) override;
    void stop_sound() override { ++stops_; }

    const std::vector<Played>& played() const { return played_; }
    int stops() const { return stops_; }
    void clear() { played_.clear(), stops_ = 0; }

  private:
    std::vector<Played> played_;
    int stops_ = 0;
};

}  // namespace corvanta

// SDL playback never holds up the window: a play returns at once whether or not there is an audio
// device, and the pieces reach the device when there is one (SDL's dummy driver stands in for it).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/sound_sdl.h"

namespace corvanta::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using namespace std::string_literals;

const std::string kPieces = CORVANTA_SOUND_PIECES;

/// Collects the worker's outcomes for the test thread.
class Outcomes {
  public:
    std::function<void(const SoundOutcome&)> observer() {
        return [this](const SoundOutcome& o) {
            std::lock_guard lock(mutex_);
            seen_.push_back(o);
            changed_.notify_all();
        };
    }
    /// Waits (real time, at most 10 s) until `count` outcomes arrived; all of them.
    std::vector<SoundOutcome> wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return seen_.size() >= count; });
        return seen_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SoundOutcome> seen_;
};

/// How long one call took in real time.
template <typename F>
milliseconds took(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

// Generous: the play only looks at the file; device work happens on the worker.
constexpr milliseconds kAtOnce{250};

class SdlSoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : kVariables) {
            const char* value = getenv(name);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
        char folder_template[] = "/tmp/corvanta-sdl-XXXXXX";
        folder_ = mkdtemp(folder_template);
    }
    void TearDown() override {
        for (std::size_t i = 0; i < std::size(kVariables); ++i) {
            if (saved_[i])
                setenv(kVariables[i], saved_[i]->c_str(), 1);
            else
                unsetenv(kVariables[i]);
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = folder_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::string folder_;

  private:
    static constexpr const char* kVariables[] = {"SDL_AUDIODRIVER", "AUDIODEV"};
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(SdlSoundTest, PiecesReachTheDeviceWithoutHoldingUpTheCaller) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Outcomes outcomes;
    auto sound = make_sdl_sound_service(outcomes.observer());

    bool played = false;
    EXPECT_LT(took([&] { played = sound->play_sound(kPieces + "/支付宝成功退款.wav"); }), kAtOnce);
    EXPECT_TRUE(played);
    auto seen = outcomes.wait_for(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].sounding);

    // A file that is there but is no WAV makes no sound and no error; the next piece plays again.
    const std::string garbage = write("garbage.wav", "RIFF\x10\0\0\0WAVEjunkjunkjunk"s);
    EXPECT_TRUE(sound->play_sound(garbage));
    seen = outcomes.wait_for(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[1].sounding);
    EXPECT_TRUE(sound->play_sound(kPieces + "/8.wav"));
    seen = outcomes.wait_for(3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[2].sounding);

    // A missing file is refused at once and never reaches the worker.
    EXPECT_FALSE(sound->play_sound(folder_ + "/none.wav"));
    EXPECT_FALSE(sound->play_sound(folder_));
    sound->stop_sound();
    EXPECT_LT(took([&] { sound.reset(); }), milliseconds(2000));
    EXPECT_EQ(outcomes.wait_for(3).size(), 3u);
}

TEST_F(SdlSoundTest, WithoutAnAudioDeviceItStaysSilentAndReturnsAtOnce) {
    struct NoDevice {
        const char* name;
        const char* driver;
        const char* device;  // AUDIODEV: the driver starts, the device does not open
    };
    const NoDevice setups[] = {
        {"no such driver", "no-such-driver", nullptr},
        {"ALSA without that device", "alsa", "corvanta-no-such-device"},
    };
    for (const NoDevice& setup : setups) {
        SCOPED_TRACE(setup.name);
        setenv("SDL_AUDIODRIVER", setup.driver, 1);
        if (setup.device)
            setenv("AUDIODEV", setup.device, 1);
        else
            unsetenv("AUDIODEV");
        Outcomes outcomes;
        auto sound = make_sdl_sound_service(outcomes.observer());
        EXPECT_LT(took([&] { EXPECT_TRUE(sound->play_sound(kPieces + "/元整.wav")); }), kAtOnce);
        auto seen = outcomes.wait_for(1);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_FALSE(seen[0].sounding);
        EXPECT_LT(took([&] { EXPECT_TRUE(sound->play_sound(kPieces + "/1.wav")); }), kAtOnce);
        seen = outcomes.wait_for(2);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_FALSE(seen[1].sounding);
        sound->stop_sound();
        EXPECT_LT(took([&] { sound.reset(); }), milliseconds(2000));
    }
}

TEST_F(SdlSoundTest, ABurstOfPlaysEndsWithTheLastPiece) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Outcomes outcomes;
    auto sound = make_sdl_sound_service(outcomes.observer());
    const std::vector<std::string> names = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "元"};
    const std::string last = kPieces + "/支付宝成功退款.wav";
    const auto burst = took([&] {
        for (int round = 0; round < 20; ++round)
            for (const std::string& name : names) sound->play_sound(kPieces + "/" + name + ".wav");
        sound->play_sound(last);
    });
    EXPECT_LT(burst, kAtOnce);
    // Plays that arrived while the worker was busy were replaced by newer ones, never the last.
    std::vector<SoundOutcome> seen;
    for (std::size_t n = 1; n <= 201; ++n) {
        seen = outcomes.wait_for(n);
        if (seen.size() < n || seen.back().path == last) break;
    }
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().path, last);
    EXPECT_TRUE(seen.back().sounding);
}

}  // namespace
}  // namespace corvanta::testing

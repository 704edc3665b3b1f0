// SDL2 playback. Opening an audio device can take its time (a sound server to reach, a busy card),
// so everything SDL does happens on a worker thread of the service: a play only checks that the
// file is there and hands its path over. Only the newest request counts; a play that arrives while
// the worker is busy replaces the one still waiting, as a new piece would cut off the old one
// anyway.
#include "platform/services/sound_sdl.h"

#include <SDL.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/services/files.h"

namespace corvanta {
namespace {

class SdlSoundService final : public SoundService {
  public:
    explicit SdlSoundService(std::function<void(const SoundOutcome&)> observer)
        : observer_(std::move(observer)) {}

    ~SdlSoundService() override {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_one();
        if (worker_.joinable()) worker_.join();
    }

    bool play_sound(const std::string& path) override {
        if (!file_exists(path)) return false;
        hand_over(Request{path});
        return true;
    }

    void stop_sound() override {
        std::lock_guard lock(mutex_);
        // Nothing can be sounding before the first play started the worker.
        if (!worker_.joinable()) return;
        pending_ = Request{};
        wake_.notify_one();
    }

  private:
    struct Request {
        std::string path;  // empty: stop
    };

    void hand_over(Request request) {
        std::lock_guard lock(mutex_);
        pending_ = std::move(request);
        if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
        wake_.notify_one();
    }

    void run() {
        for (;;) {
            Request request;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return quit_ || pending_; });
                if (quit_) break;
                request = std::move(*pending_);
                pending_.reset();
            }
            if (request.path.empty()) {
                if (device_) SDL_ClearQueuedAudio(device_);
                continue;
            }
            const bool sounding = start(request.path);
            if (observer_) observer_({request.path, sounding});
        }
        close_device();
    }

    /// Opens the device at the first play; a machine without one stays silent for the run.
    bool open_device() {
        if (device_) return true;
        if (tried_) return false;
        tried_ = true;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        initialised_ = true;
        SDL_AudioSpec want{};
        want.freq = 22050;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 512;
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have_, SDL_AUDIO_ALLOW_ANY_CHANGE);
        if (device_ == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            initialised_ = false;
            return false;
        }
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    void close_device() {
        if (device_) SDL_CloseAudioDevice(device_);
        device_ = 0;
        if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        initialised_ = false;
    }

    /// Decodes the file into the device's format and puts it in place of whatever was queued.
    bool start(const std::string& path) {
        if (!open_device()) return false;
        std::optional<std::vector<std::uint8_t>> samples = decode(path);
        SDL_ClearQueuedAudio(device_);
        if (!samples) return false;
        if (samples->empty()) return true;
        return SDL_QueueAudio(device_, samples->data(), static_cast<Uint32>(samples->size())) == 0;
    }

    std::optional<std::vector<std::uint8_t>> decode(const std::string& path) {
        SDL_AudioSpec spec{};
        Uint8* buffer = nullptr;
        Uint32 length = 0;
        if (!SDL_LoadWAV(path.c_str(), &spec, &buffer, &length)) return std::nullopt;
        SDL_AudioStream* stream = SDL_NewAudioStream(spec.format, spec.channels, spec.freq,
                                                     have_.format, have_.channels, have_.freq);
        std::optional<std::vector<std::uint8_t>> out;
        if (stream && SDL_AudioStreamPut(stream, buffer, static_cast<int>(length)) == 0 &&
            SDL_AudioStreamFlush(stream) == 0) {
            std::vector<std::uint8_t> converted(
                static_cast<std::size_t>(SDL_AudioStreamAvailable(stream)));
            const int got = converted.empty()
                                ? 0
                                : SDL_AudioStreamGet(stream, converted.data(),
                                                     static_cast<int>(converted.size()));
            if (got >= 0) {
                converted.resize(static_cast<std::size_t>(got));
                out = std::move(converted);
            }
        }
        if (stream) SDL_FreeAudioStream(stream);
        SDL_FreeWAV(buffer);
        return out;
    }

    const std::function<void(const SoundOutcome&)> observer_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Request> pending_;
    bool quit_ = false;
    std::thread worker_;

    // The worker's own.
    bool tried_ = false;
    bool initialised_ = false;
    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec have_{};
};

}  // namespace

SoundService& sdl_sound_service() {
    static SdlSoundService service({});
    return service;
}

std::unique_ptr<SoundService> make_sdl_sound_service(
    std::function<void(const SoundOutcome&)> observer) {
    return std::make_unique<SdlSoundService>(std::move(observer));
}

}  // namespace corvanta

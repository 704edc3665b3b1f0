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
#include "platform/services/loaded_library.h"

namespace corvanta {
namespace {

// SDL, opened at the first play; each member points at the function of its name.
struct Sdl {
    decltype(&::SDL_InitSubSystem) SDL_InitSubSystem;
    decltype(&::SDL_QuitSubSystem) SDL_QuitSubSystem;
    decltype(&::SDL_OpenAudioDevice) SDL_OpenAudioDevice;
    decltype(&::SDL_PauseAudioDevice) SDL_PauseAudioDevice;
    decltype(&::SDL_CloseAudioDevice) SDL_CloseAudioDevice;
    decltype(&::SDL_ClearQueuedAudio) SDL_ClearQueuedAudio;
    decltype(&::SDL_QueueAudio) SDL_QueueAudio;
    decltype(&::SDL_RWFromFile) SDL_RWFromFile;
    decltype(&::SDL_LoadWAV_RW) SDL_LoadWAV_RW;
    decltype(&::SDL_FreeWAV) SDL_FreeWAV;
    decltype(&::SDL_NewAudioStream) SDL_NewAudioStream;
    decltype(&::SDL_AudioStreamPut) SDL_AudioStreamPut;
    decltype(&::SDL_AudioStreamFlush) SDL_AudioStreamFlush;
    decltype(&::SDL_AudioStreamAvailable) SDL_AudioStreamAvailable;
    decltype(&::SDL_AudioStreamGet) SDL_AudioStreamGet;
    decltype(&::SDL_FreeAudioStream) SDL_FreeAudioStream;
};

/// SDL's functions; null when SDL is not installed, and the machine then has no audio device.
const Sdl* sdl_library() {
    static const std::optional<Sdl> functions =
        open_library<Sdl>("libSDL2-2.0.so.0", [](void* library, Sdl& f) {
            return CORVANTA_FIND_FUNCTION(library, f, SDL_InitSubSystem) &&
                   CORVANTA_FIND_FUNCTION(library, f, SDL_QuitSubSystem) &&
                   CORVANTA_FIND_FUNCTION(library, f, SDL_OpenAudioDevice) &&
                   CORVANTA_FIND_FUNCTION(library, f, SDL_PauseAudioDevice) &&
                   CORVANTA_FIND_FUNCTION(library, f, SDL_CloseAudioDevice) &&
                   CORVANTA_FIND_FUNCTION(library, f, SDL_ClearQueuedAudio) &&
                   CORVANTA_FIND_FUNCTION(library, f, SDL_QueueAudio) &&
                   CORVANTA_FIND_FUNCTION(library, f, SDL_RWFromFile) &&
                   CORVANTA_FIND_FUNCTION(library, f, SDL_LoadWAV_RW) &&
                   CORVANTA_FIND_FUNCTION(library, f, SDL_FreeWAV) &&
                   CORVANTA_FIND_FUNCTION(library, f, SDL_NewAudioStream) &&
                   CORVANTA_FIND_FUNCTION(library, f, SDL_AudioStreamPut) &&
                   CORVANTA_FIND_FUNCTION(library, f, SDL_AudioStreamFlush) &&
                   CORVANTA_FIND_FUNCTION(library, f, SDL_AudioStreamAvailable) &&
                   CORVANTA_FIND_FUNCTION(library, f, SDL_AudioStreamGet) &&
                   CORVANTA_FIND_FUNCTION(library, f, SDL_FreeAudioStream);
        });
    return functions ? &*functions : nullptr;
}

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
                if (device_) sdl_->SDL_ClearQueuedAudio(device_);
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
        sdl_ = sdl_library();
        if (!sdl_ || sdl_->SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        initialised_ = true;
        SDL_AudioSpec want{};
        want.freq = 22050;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 512;
        device_ = sdl_->SDL_OpenAudioDevice(nullptr, 0, &want, &have_, SDL_AUDIO_ALLOW_ANY_CHANGE);
        if (device_ == 0) {
            sdl_->SDL_QuitSubSystem(SDL_INIT_AUDIO);
            initialised_ = false;
            return false;
        }
        sdl_->SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    void close_device() {
        if (device_) sdl_->SDL_CloseAudioDevice(device_);
        device_ = 0;
        if (initialised_) sdl_->SDL_QuitSubSystem(SDL_INIT_AUDIO);
        initialised_ = false;
    }

    /// Decodes the file into the device's format and puts it in place of whatever was queued.
    bool start(const std::string& path) {
        if (!open_device()) return false;
        std::optional<std::vector<std::uint8_t>> samples = decode(path);
        sdl_->SDL_ClearQueuedAudio(device_);
        if (!samples) return false;
        if (samples->empty()) return true;
        return sdl_->SDL_QueueAudio(device_, samples->data(),
                                    static_cast<Uint32>(samples->size())) == 0;
    }

    std::optional<std::vector<std::uint8_t>> decode(const std::string& path) {
        SDL_AudioSpec spec{};
        Uint8* buffer = nullptr;
        Uint32 length = 0;
        // What SDL_LoadWAV stands for: the file opened, read and closed by SDL.
        if (!sdl_->SDL_LoadWAV_RW(sdl_->SDL_RWFromFile(path.c_str(), "rb"), 1, &spec, &buffer,
                                  &length))
            return std::nullopt;
        SDL_AudioStream* stream = sdl_->SDL_NewAudioStream(
            spec.format, spec.channels, spec.freq, have_.format, have_.channels, have_.freq);
        std::optional<std::vector<std::uint8_t>> out;
        if (stream && sdl_->SDL_AudioStreamPut(stream, buffer, static_cast<int>(length)) == 0 &&
            sdl_->SDL_AudioStreamFlush(stream) == 0) {
            std::vector<std::uint8_t> converted(
                static_cast<std::size_t>(sdl_->SDL_AudioStreamAvailable(stream)));
            const int got = converted.empty()
                                ? 0
                                : sdl_->SDL_AudioStreamGet(stream, converted.data(),
                                                           static_cast<int>(converted.size()));
            if (got >= 0) {
                converted.resize(static_cast<std::size_t>(got));
                out = std::move(converted);
            }
        }
        if (stream) sdl_->SDL_FreeAudioStream(stream);
        sdl_->SDL_FreeWAV(buffer);
        return out;
    }

    const std::function<void(const SoundOutcome&)> observer_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Request> pending_;
    bool quit_ = false;
    std::thread worker_;

    // The worker's own.
    const Sdl* sdl_ = nullptr;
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

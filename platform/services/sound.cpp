#include "platform/services/sound.h"

#include "platform/services/files.h"
#include "platform/ui/runtime.h"

namespace corvanta {
namespace {

SoundService* g_service = nullptr;

}  // namespace

SoundService& sound_service() {
    return g_service ? *g_service : sdl_sound_service();
}

void set_sound_service(SoundService* service) {
    g_service = service;
}

bool RecordingSoundService::play_sound(const std::string& path) {
    const bool found = file_exists(path);
    played_.push_back({path, runtime().steady_ms(), found});
    return found;
}

}  // namespace corvanta

/*
 * Picks the process's sound service: the one last installed, or the SDL one when none is.
 */
#include "platform/services/sound.h"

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

}  // namespace corvanta

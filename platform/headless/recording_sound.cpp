/*
 * Records each play with the runtime's steady clock and whether the file exists, reporting that
 * existence as success.
 */
#include "platform/headless/recording_sound.h"

#include "platform/services/files.h"
#include "platform/ui/runtime.h"

namespace corvanta {

bool RecordingSoundService::play_sound(const std::string& path) {
    const bool found = file_exists(path);
    played_.push_back({path, runtime().steady_ms(), found});
    return found;
}

}  // namespace corvanta

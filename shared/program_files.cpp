/*
 * Builds paths of files in the program folder and finds the options file under either spelling of
 * its name.
 */
#include "shared/program_files.h"

#include "platform/services/files.h"
#include "platform/ui/runtime.h"

namespace corvanta {

std::string program_path(const std::string& name) {
    return join_path(runtime().program_folder(), name);
}

std::string options_file_path() {
    std::string canonical = program_path("config_p.ini");
    if (file_exists(canonical)) return canonical;
    std::string other = program_path("config_P.ini");
    // With neither file present, the lowercase spelling is returned, so a new file is created
    // under that name.
    return file_exists(other) ? other : canonical;
}

}  // namespace corvanta

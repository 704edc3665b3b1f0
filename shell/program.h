#pragma once
// Corvanta from process start to the login window, and the start of the updater.
#include <string>

namespace corvanta {

/// The program entry's work once a runtime is installed: the program folder becomes the current
/// directory, the records are created, the exit routine registered and LoginWindow loaded.
void start_corvanta();

/// Starts the updater, or opens the download page when it is missing; then ends the program 1000 ms later.
[[noreturn]] void launch_updater();

/// Paths of the program's own files in the program folder.
std::string program_path(const std::string& name);
/// "config_p.ini", whichever spelling of its name the program folder holds.
std::string options_file_path();

/// The updater's file name (the program file "Lundrel.exe" of the shop's machine).
inline constexpr const char* kUpdaterFile = "Lundrel";

}  // namespace corvanta

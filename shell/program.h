#pragma once
// Corvanta from process start to the login window, and the start of the updater.
#include <functional>
#include <string>

#include "shared/program_files.h"

namespace corvanta {

/// The program entry's work once a runtime is installed: an update cut short is made whole, the
/// program folder becomes the current directory, the records are created, the exit routine
/// registered and LoginWindow loaded.
void start_corvanta();

/// Starts the updater, or opens the download page when it is missing; then ends the program 1000 ms
/// later (after the exchange under way, if one is).
void launch_updater();

/// Starts the updater from the program folder or, when it is missing there, opens the download page
/// (when that is a web address). `announce` runs first with whether the updater was found, so that
/// a caller can tell the cashier which of the two comes.
void start_updater(const std::function<void(bool updater_found)>& announce = {});

/// The updater's file name (the program file "Lundrel.exe" of the shop's machine).
inline constexpr const char* kUpdaterFile = "Lundrel";

}  // namespace corvanta

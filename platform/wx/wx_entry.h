#pragma once
// The entry of a program with real windows. Includes no toolkit header.
#include <functional>

namespace corvanta {

/// Starts the window toolkit, installs the real-window runtime, calls `start` on the UI thread (it
/// loads the first window) and runs the message loop until the program ends (end_program ends the
/// process). Without a display (DISPLAY unset or not openable) it prints why and returns non-zero.
int run_with_real_windows(int argc, char** argv, const std::function<void()>& start);

}  // namespace corvanta

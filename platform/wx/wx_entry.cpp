/*
 * Starts a program with real windows: it checks the display, starts the toolkit, runs `start` and
 * the message loop under an installed runtime, and stops the toolkit only after that runtime is
 * gone, returning 1 on any failure.
 */
#include "platform/wx/wx_entry.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/wx/toolkit.h"
#include "platform/wx/wx_runtime.h"

namespace corvanta {

int run_with_real_windows(int argc, char** argv, const std::function<void()>& start) {
    std::string program = argc > 0 && argv[0] ? argv[0] : "Corvanta";
    // Only the last path part names the program in messages: "/opt/app/run" prints as "run".
    if (auto slash = program.rfind('/'); slash != std::string::npos) program.erase(0, slash + 1);

    const std::string problem = wx::display_problem();
    if (!problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), problem.c_str());
        return 1;
    }
    if (!wx::start_toolkit(argc, argv)) {
        std::fprintf(stderr, "%s: the window toolkit could not start\n", program.c_str());
        return 1;
    }
    int code = 0;
    {
        WxRuntime rt;
        set_runtime(&rt);
        // min(argc, 1) skips argv[0] only when it exists, so argc 0 gives an empty list.
        rt.set_arguments(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
        try {
            start();
            rt.run_message_loop();  // the program ends inside it (end_program)
        } catch (...) {
            wx::report_exception("the program's start");
            code = 1;
        }
        set_runtime(nullptr);
    }
    wx::stop_toolkit();
    return code;
}

}  // namespace corvanta

/*
 * Keeps the installed runtime for runtime() to reach, and lets any thread run work on the UI
 * thread and get its exceptions back.
 */
#include "platform/runtime.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>

namespace corvanta {
namespace {
Runtime* g_runtime = nullptr;
}

Runtime& runtime() {
    if (!g_runtime) throw std::logic_error("no runtime installed");
    return *g_runtime;
}

void set_runtime(Runtime* rt) { g_runtime = rt; }

std::string current_time_ms() { return std::to_string(runtime().now_ms()); }

void Runtime::call_on_ui(const std::function<void()>& work) {
    if (on_ui_thread()) {
        work();
        return;
    }
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr error;
    post_to_ui([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(m);
        done = true;
        cv.notify_one();
    });
    // Blocks until the posted work has run; an exception it threw is caught there and rethrown to
    // this caller.
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
    if (error) std::rethrow_exception(error);
}

void Runtime::run_exit_routine() {
    // Cleared before the call, so the routine runs at most once even if it re-enters.
    auto routine = std::move(exit_routine_);
    exit_routine_ = nullptr;
    if (routine) routine();
}

}  // namespace corvanta

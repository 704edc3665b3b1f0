#include "platform/ui/runtime.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace corvanta {
namespace {
Runtime* g_runtime = nullptr;
}

Runtime& runtime() {
    if (!g_runtime) throw std::logic_error("no runtime installed");
    return *g_runtime;
}

Runtime* installed_runtime() {
    return g_runtime;
}

void set_runtime(Runtime* rt) {
    g_runtime = rt;
}

std::string current_time_ms() {
    return std::to_string(runtime().now_ms());
}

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
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
    if (error) std::rethrow_exception(error);
}

void Runtime::run_on_worker(
    const std::function<void()>& work, const std::function<void()>& wake,
    const std::function<void(const std::function<bool()>& done)>& wait_until) {
    std::atomic<bool> done{false};
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        wake();
    });
    // Joined also when a handler run during the wait unwinds (the program's end in tests).
    struct Join {
        std::thread& t;
        ~Join() { t.join(); }
    } join{worker};
    wait_until([&done] { return done.load(); });
    if (error) std::rethrow_exception(error);
}

void Runtime::run_exit_routine() {
    auto routine = std::move(exit_routine_);
    exit_routine_ = nullptr;
    if (routine) routine();
}

}  // namespace corvanta

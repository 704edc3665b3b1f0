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

// One sequence for every backend, so that handlers meet the same order everywhere: attach, timers,
// created, then shown (modal: after the others are blocked, which they stay until it has closed).
Window& Runtime::load_window(const FormDef& def, WindowLoad how, Window* owner,
                             const std::function<void(Window&)>& attach) {
    if (!on_ui_thread()) {
        Window* loaded = nullptr;
        call_on_ui([&] { loaded = &load_window(def, how, owner, attach); });
        return *loaded;
    }
    Window& w = create_window(def, how, owner);
    if (attach) attach(w);
    for (const auto& c : w.controls())
        if (c->kind() == ControlKind::Timer && c->interval() > 0) control_timer_changed(*c);
    if (w.on_created) {
        auto created = w.on_created;
        created();
    }
    if (w.closed()) return w;
    if (how == WindowLoad::Modeless) {
        show_window(w);
        return w;
    }

    std::vector<Window*> blocked;
    for (Window* other : open_windows()) {
        if (other != &w) {
            other->block(true);
            blocked.push_back(other);
        }
    }
    auto unblock = [&] {
        for (Window* b : blocked) {
            b->block(false);
            window_unblocked(*b);
        }
    };
    try {
        run_modal(w);
    } catch (...) {
        unblock();
        throw;
    }
    unblock();
    return w;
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

#include "platform/ui/runtime.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace corvanta {
namespace {
Runtime* g_runtime = nullptr;

// The threads that run work off the UI thread, parked between tasks. A thread made for each task
// waits, on a busy machine, for the scheduler to place it (milliseconds, every exchange); a parked
// one runs as soon as it is woken. A task finds a parked thread or gets a new one, so tasks that
// run together (an exchange started while another's wait handles events) never wait for each
// other. As many threads stay as ever ran at once, until the process ends.
class Workers {
  public:
    /// Runs `task`, then `then` once the thread is parked again (so that whoever `then` releases
    /// finds it parked).
    void run(std::function<void()> task, std::function<void()> then) {
        std::unique_lock lock(mutex_);
        if (!parked_.empty()) {
            Worker* worker = parked_.back();
            parked_.pop_back();
            worker->task = std::move(task);
            worker->then = std::move(then);
            lock.unlock();
            worker->woken.notify_one();
            return;
        }
        auto* worker = new Worker{std::move(task), std::move(then), {}};
        std::thread([this, worker] { serve(*worker); }).detach();
    }

  private:
    struct Worker {
        std::function<void()> task, then;
        std::condition_variable woken;
    };

    void serve(Worker& worker) {
        std::unique_lock lock(mutex_);
        for (;;) {
            std::function<void()> task = std::move(worker.task);
            std::function<void()> then = std::move(worker.then);
            worker.task = worker.then = nullptr;
            lock.unlock();
            task();
            task = nullptr;  // what it holds goes before the thread is offered again
            lock.lock();
            parked_.push_back(&worker);
            lock.unlock();
            then();
            then = nullptr;
            lock.lock();
            worker.woken.wait(lock, [&worker] { return static_cast<bool>(worker.task); });
        }
    }

    std::mutex mutex_;
    std::vector<Worker*> parked_;
};

Workers& workers() {
    static Workers* pool = new Workers();  // never destroyed: parked threads wait in it
    return *pool;
}

}  // namespace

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

std::string with_default_extension(const std::string& path, const std::string& extension) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name =
        std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    // A leading dot marks a hidden file, not an extension.
    const std::size_t dot = name.rfind('.');
    if (extension.empty() || (dot != std::string_view::npos && dot > 0 && dot + 1 < name.size()))
        return path;
    return path + (name.empty() || name.back() != '.' ? "." : "") + extension;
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

    blocking_others(&w, [&] { run_modal(w); });
    return w;
}

bool Runtime::system_question(const std::string& text, const std::string& title) {
    bool yes = false;
    if (!on_ui_thread()) {
        call_on_ui([&] { yes = system_question(text, title); });
        return yes;
    }
    blocking_others(nullptr, [&] { yes = ask_question(text, title); });
    return yes;
}

void Runtime::blocking_others(Window* modal, const std::function<void()>& run) {
    ++modal_showings_;
    // The modal window or question takes the keyboard from the window the person works in (the
    // latest one shown that takes input and was not shown only to be looked at) and gives it back
    // when it closes: the focused box sees its lost-focus now and its got-focus then, as it does
    // when the person clicks elsewhere and back.
    Window* working = nullptr;
    for (Window* other : open_windows())
        if (other != modal && other->accepts_input() && !other->definition().shown_inactive)
            working = other;
    const bool lent = working && working->lend_focus();
    std::vector<Window*> blocked;
    for (Window* other : open_windows()) {
        if (other != modal) {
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
        run();
    } catch (...) {
        unblock();
        if (lent) working->forget_lent_focus();
        throw;
    }
    unblock();
    if (lent) working->take_focus_back();
}

void Runtime::run_on_worker(
    const std::function<void()>& work, const std::function<void()>& wake,
    const std::function<void(const std::function<bool()>& done)>& wait_until) {
    struct Handoff {
        std::atomic<bool> done{false};
        std::exception_ptr error;
        std::mutex mutex;
        std::condition_variable finished_signal;
        bool finished = false;  // the worker no longer touches this frame
    };
    // Shared: the worker's last signal may still be under way when this frame has gone.
    const auto handoff = std::make_shared<Handoff>();
    workers().run(
        [handoff, &work, &wake] {
            try {
                work();
            } catch (...) {
                handoff->error = std::current_exception();
            }
            handoff->done = true;
            wake();
        },
        [handoff] {
            {
                std::lock_guard lock(handoff->mutex);
                handoff->finished = true;
            }
            handoff->finished_signal.notify_all();
        });
    // Waited for also when a handler run during the wait unwinds (the program's end in tests):
    // the work uses this frame.
    struct Finish {
        Handoff& handoff;
        ~Finish() {
            std::unique_lock lock(handoff.mutex);
            handoff.finished_signal.wait(lock, [this] { return handoff.finished; });
        }
    } finish{*handoff};
    wait_until([&handoff] { return handoff->done.load(); });
    if (handoff->error) std::rethrow_exception(handoff->error);
}

void Runtime::run_exit_routine() {
    auto routine = std::move(exit_routine_);
    exit_routine_ = nullptr;
    if (routine) routine();
}

}  // namespace corvanta

#include "platform/wx/core.h"

#include <glib.h>
#include <wx/app.h>
#include <wx/evtloop.h>

#include <algorithm>
#include <chrono>

#include "platform/services/files.h"
#include "platform/wx/hot_keys.h"
#include "platform/wx/toolkit.h"
#include "platform/wx/tray_icons.h"
#include "platform/wx/window_mirror.h"
#include "platform/wx/wx_runtime.h"

namespace corvanta::wx {

namespace {
// Timers of up to this interval (the notice marquees' 20 ms) tick on a shared beat.
constexpr std::int64_t kSharedBeatUpToUs = 100'000;
// Key presses the X server sent that the toolkit may not have handed to a window yet: a few, as it
// reads the server's events one at a time, unless the program was busy for a while.
constexpr std::size_t kServerPressesKept = 64;
}  // namespace

// A timer of the main loop, a source of its own: a tick still running (a wait inside it) does not
// tick again until it returns, while other timers tick inside that wait. It keeps to its beat
// instead of drifting by the time its ticks take, and skips the beats a long tick has missed.
//
// Not a wxTimer: that one has the toolkit walk every window of every form for idle work after each
// tick, 100 times a second with the two notice marquees, where a tick that only moves a drawn
// control leaves no such work (the window mirror asks for it when a native control changed).
class TickTimer {
  public:
    TickTimer(Core& core, std::function<void()> tick, Control* control, std::int64_t interval_us,
              std::int64_t first_us)
        : control(control),
          core_(core),
          tick_(std::move(tick)),
          interval_us_(interval_us),
          next_us_(first_us) {
        static GSourceFuncs funcs{nullptr, nullptr, &TickTimer::dispatch,
                                  nullptr, nullptr, nullptr};
        source_ = reinterpret_cast<Source*>(g_source_new(&funcs, sizeof(Source)));
        source_->timer = this;
        g_source_set_ready_time(&source_->base, next_us_);
        g_source_attach(&source_->base, nullptr);
    }
    ~TickTimer() { stop(); }
    TickTimer(const TickTimer&) = delete;
    TickTimer& operator=(const TickTimer&) = delete;

    void stop() {
        if (!source_) return;
        source_->timer = nullptr;
        g_source_destroy(&source_->base);
        g_source_unref(&source_->base);
        source_ = nullptr;
    }
    std::int64_t interval_us() const { return interval_us_; }
    /// When it ticks next (main-loop clock, microseconds).
    std::int64_t next_us() const { return next_us_; }

    bool running = false;
    Control* control;

  private:
    struct Source {
        GSource base;
        TickTimer* timer;
    };
    static gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
        // The tick may stop this timer: its source is gone then, and so is the next tick.
        if (TickTimer* timer = reinterpret_cast<Source*>(source)->timer) timer->beat();
        return G_SOURCE_CONTINUE;
    }
    void beat() {
        const std::int64_t now = g_get_monotonic_time();
        next_us_ += interval_us_;
        if (next_us_ <= now) next_us_ += ((now - next_us_) / interval_us_ + 1) * interval_us_;
        g_source_set_ready_time(&source_->base, next_us_);
        if (running) return;
        running = true;
        core_.enter("a timer", tick_);
        running = false;
    }

    Core& core_;
    std::function<void()> tick_;
    std::int64_t interval_us_, next_us_;
    Source* source_ = nullptr;
};

Core::Core(WxRuntime& rt)
    : runtime(rt),
      ui_thread(std::this_thread::get_id()),
      hot_keys(std::make_unique<HotKeys>(*this)),
      trays(std::make_unique<TrayIcons>(*this)) {
    pictures.set_folder(executable_folder());
    wxTheApp->Bind(wxEVT_IDLE, &Core::on_idle, this);
    watch_key_presses([this](const ServerKeyPress& press) {
        // A new press belongs to no window until one of ours reports it.
        if (!press.repeat) key_takers_.erase(press.keycode);
        server_presses_.push_back({press.keycode, press.time, press.repeat});
        if (server_presses_.size() > kServerPressesKept) server_presses_.pop_front();
    });
}

Core::~Core() {
    watch_key_presses(nullptr);
    if (wxTheApp) wxTheApp->Unbind(wxEVT_IDLE, &Core::on_idle, this);
    for (auto& [id, timer] : timers_) timer->stop();
    for (auto& t : stopped_timers_) t->stop();
    // Mirrors go first: each destroys its native frame.
    for (auto& slot : open_) slot.mirror.reset();
    for (auto& slot : closed_) slot.mirror.reset();
    trays.reset();
    hot_keys.reset();
}

void Core::enter(const char* what, const std::function<void()>& work) {
    struct Depth {
        int& d;
        explicit Depth(int& depth) : d(depth) { ++d; }
        ~Depth() { --d; }
    } depth(handler_depth_);
    try {
        if (work) work();
    } catch (...) {
        report_exception(what);
    }
}

std::int64_t Core::steady_ms() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t Core::input_time(unsigned long server_ms) {
    const std::int64_t now = steady_ms();
    if (server_ms == 0) return last_input_ms_ = std::max(last_input_ms_, now);
    // An event handled as soon as it came shows the difference of the two clocks; one handled later
    // (the program was busy) shows more, and is placed back at the time it happened.
    const auto raw = static_cast<std::uint32_t>(server_ms);
    if (!server_clock_seen_) {
        server_clock_seen_ = true;
        server_ms_ = raw;
        server_offset_ = now - server_ms_;
    } else {
        server_ms_ += static_cast<std::int32_t>(raw - last_server_ms_);
        server_offset_ = std::min(server_offset_, now - server_ms_);
    }
    last_server_ms_ = raw;
    // A difference found smaller later would place a key before the one typed ahead of it.
    last_input_ms_ = std::max(last_input_ms_, std::min(now, server_ms_ + server_offset_));
    return last_input_ms_;
}

// ---------------------------------------------------------------------------------------------
// Windows

Window& Core::create(const FormDef& def, bool modal, Window* owner) {
    // Decoded while the native window is built, ready for its first paint.
    pictures.prepare(pictures_shown_at_first(def));
    Slot slot;
    slot.window = std::make_unique<Window>(def);
    Window& w = *slot.window;
    if (modal && !owner) {
        // A modal window without an owner still stays above the window it interrupts.
        for (auto it = open_.rbegin(); it != open_.rend(); ++it)
            if (it->window->visible()) {
                owner = it->window.get();
                break;
            }
    }
    slot.mirror = std::make_unique<WindowMirror>(*this, w, owner);
    w.peer = slot.mirror.get();
    w.on_close_requested = [this](Window& closing) { window_closed(closing); };
    open_.push_back(std::move(slot));
    return w;
}

void Core::run_modal(Window& w) {
    WindowMirror& mirror = *mirror_of(w);
    modal_stack_.push_back(&w);
    mirror.set_modal(true);
    mirror.show_if_visible();
    // Closed windows are freed only at the top of the message loop, so every blocked one is alive.
    run_loop([&w] { return w.closed(); }, -1);
    modal_stack_.erase(std::find(modal_stack_.begin(), modal_stack_.end(), &w));
}

Window* Core::find(std::string_view name) const {
    for (const auto& slot : open_)
        if (slot.window->name() == name) return slot.window.get();
    return nullptr;
}

WindowMirror* Core::mirror_of(const Window& w) const {
    for (const auto& slot : open_)
        if (slot.window.get() == &w) return slot.mirror.get();
    return nullptr;
}

WindowMirror* Core::any_mirror_of(const Window& w) const {
    if (WindowMirror* m = mirror_of(w)) return m;
    for (const auto& slot : closed_)
        if (slot.window.get() == &w) return slot.mirror.get();
    return nullptr;
}

bool Core::is_modal(const Window& w) const {
    return !modal_stack_.empty() && modal_stack_.back() == &w;
}

void Core::window_closed(Window& w) {
    stop_control_timers(w);
    // A key held since its press closed the window reaches no window that takes its place later.
    for (auto it = key_takers_.begin(); it != key_takers_.end();)
        it = it->second.window == &w ? key_takers_.erase(it) : std::next(it);
    // Its hot keys and tray icon would otherwise reach a window that is gone.
    hot_keys->forget_window(w);
    trays->remove(w);
    auto it = std::find_if(open_.begin(), open_.end(),
                           [&](const Slot& s) { return s.window.get() == &w; });
    if (it == open_.end()) return;
    it->mirror->detach();
    // Kept alive: handlers further up the stack may still read the window.
    closed_.push_back(std::move(*it));
    open_.erase(it);
    if (w.on_destroyed) {
        auto destroyed = w.on_destroyed;
        destroyed();
    }
    wxWakeUpIdle();
}

void Core::on_idle(wxIdleEvent& e) {
    e.Skip();
    collect(false);
}

void Core::collect(bool top_level) {
    if (handler_depth_ > 0) return;
    for (auto& slot : closed_) slot.mirror->destroy_native();
    trays->collect();
    stopped_timers_.erase(std::remove_if(stopped_timers_.begin(), stopped_timers_.end(),
                                         [](const auto& t) { return !t->running; }),
                          stopped_timers_.end());
    if (!top_level) return;
    closed_.erase(std::remove_if(closed_.begin(), closed_.end(),
                                 [](const Slot& s) { return s.mirror->native_gone(); }),
                  closed_.end());
}

// ---------------------------------------------------------------------------------------------
// Loops

void Core::run_loop(const std::function<bool()>& done, std::int64_t deadline_ms) {
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    for (;;) {
        if (done && done()) return;
        const std::int64_t now = steady_ms();
        if (deadline_ms >= 0 && now >= deadline_ms) return;
        const std::int64_t slice =
            deadline_ms >= 0 ? std::min<std::int64_t>(deadline_ms - now, 1000) : 1000;
        loop.DispatchTimeout(static_cast<unsigned long>(slice));
    }
}

void Core::handle_pending() {
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    loop.YieldFor(wxEVT_CATEGORY_ALL);
    if (wxTheApp) wxTheApp->ProcessPendingEvents();
}

// ---------------------------------------------------------------------------------------------
// Keys held down

bool Core::key_press_may_pass(unsigned keycode, std::uint32_t time, const Window& window,
                              const Control* focused) {
    const auto press =
        std::find_if(server_presses_.rbegin(), server_presses_.rend(),
                     [&](const ServerPress& p) { return p.keycode == keycode && p.time == time; });
    if (press == server_presses_.rend() || !press->repeat) {
        key_takers_[keycode] = {&window, focused};
        return true;
    }
    const auto taker = key_takers_.find(keycode);
    return taker != key_takers_.end() && taker->second.window == &window &&
           taker->second.control == focused;
}

void Core::key_moved_on(unsigned keycode, const Window& window, const Control* focused) {
    const auto taker = key_takers_.find(keycode);
    if (taker != key_takers_.end() && taker->second.window == &window)
        taker->second.control = focused;
}

// ---------------------------------------------------------------------------------------------
// Timers

int Core::start_timer(int interval_ms, std::function<void()> tick, Control* control) {
    const int id = next_timer_id_++;
    const std::int64_t interval_us = std::max(interval_ms, 1) * std::int64_t{1000};
    std::int64_t first_us = g_get_monotonic_time() + interval_us;
    // A short timer beside another of its interval first ticks at that one's first tick at least
    // an interval away, and from then on with it: both in one wake-up of the program (the login
    // window's marquee goes on beside the cashier window's), the first tick at most an interval
    // late.
    if (interval_us <= kSharedBeatUpToUs) {
        for (const auto& [other_id, other] : timers_) {
            if (other->interval_us() != interval_us) continue;
            std::int64_t beat = other->next_us();
            if (beat < first_us)
                beat += (first_us - beat + interval_us - 1) / interval_us * interval_us;
            first_us = beat;
            break;
        }
    }
    auto timer =
        std::make_unique<TickTimer>(*this, std::move(tick), control, interval_us, first_us);
    timers_.emplace(id, std::move(timer));
    return id;
}

void Core::stop_timer(int id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second->stop();
    // A timer inside its own tick is freed once the tick has returned.
    stopped_timers_.push_back(std::move(it->second));
    timers_.erase(it);
}

void Core::control_timer_changed(Control& control) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second->control == &control) {
            stop_timer(it->first);
            break;
        }
    }
    if (control.interval() <= 0 || !control.enabled() || control.window().closed()) return;
    Control* c = &control;
    start_timer(
        control.interval(),
        [c] {
            if (c->on_tick && !c->window().closed()) {
                auto tick = c->on_tick;
                tick();
            }
        },
        c);
}

void Core::stop_control_timers(const Window& w) {
    std::vector<int> ids;
    for (const auto& [id, timer] : timers_)
        if (timer->control && &timer->control->window() == &w) ids.push_back(id);
    for (int id : ids) stop_timer(id);
}

}  // namespace corvanta::wx

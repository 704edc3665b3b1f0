#pragma once
// Inside the real-window runtime: the open windows and their mirrors, timers, the nested event
// loops, and the one door through which the toolkit calls into the program (`enter`).
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/form.h"
#include "platform/wx/pictures.h"

class wxIdleEvent;

namespace corvanta {
class WxRuntime;
}

namespace corvanta::wx {

class WindowMirror;
class TickTimer;
class HotKeys;
class TrayIcons;

class Core {
  public:
    explicit Core(WxRuntime& runtime);
    ~Core();

    WxRuntime& runtime;
    const std::thread::id ui_thread;
    PictureCache pictures;
    std::unique_ptr<HotKeys> hot_keys;
    std::unique_ptr<TrayIcons> trays;

    /// Every call from the toolkit into the program goes through here: it counts how deep handlers
    /// are nested (closed windows are freed only when none is running) and keeps an exception of a
    /// handler from unwinding through the toolkit.
    void enter(const char* what, const std::function<void()>& work);
    int handler_depth() const { return handler_depth_; }

    // --- windows ------------------------------------------------------------------------------
    struct Slot {
        std::unique_ptr<Window> window;
        std::unique_ptr<WindowMirror> mirror;
    };
    /// Makes the model window of `def` with its mirror and counts it among the open windows.
    Window& create(const FormDef& def, bool modal, Window* owner);
    /// Shows the modal window `w` and runs a nested loop until it is closed.
    void run_modal(Window& w);
    Window* find(std::string_view name) const;
    WindowMirror* mirror_of(const Window& w) const;
    /// Also finds the mirror of a closed window whose slot is not freed yet.
    WindowMirror* any_mirror_of(const Window& w) const;
    const std::vector<Slot>& open_windows() const { return open_; }
    /// The runtime's part of Window::close().
    void window_closed(Window& w);
    /// Destroys native windows of closed windows (when no handler runs) and, at the top of the
    /// message loop, the closed model windows themselves.
    void collect(bool top_level);
    /// Whether `w` is the innermost modal window now open.
    bool is_modal(const Window& w) const;

    // --- time and loops -------------------------------------------------------------------------
    std::int64_t steady_ms() const;
    /// The steady time at which an input event happened, given the time the X server gave it
    /// (`server_ms`, on the server's own clock; 0: not known, then now).
    std::int64_t input_time(unsigned long server_ms);
    /// Handles events until `done` says so or `deadline_ms` (steady clock; -1: none) passes.
    void run_loop(const std::function<bool()>& done, std::int64_t deadline_ms);
    void handle_pending();

    // --- keys held down --------------------------------------------------------------------------
    /// Whether a key press that reached `window` with `focused` holding its keyboard (null: no
    /// control) may go on to the window's handlers and native controls. A new press may, and takes
    /// its key for that control; the key's autorepeat, while it is held, goes on only where its
    /// press went. A key held since its press went elsewhere (to a modal window that closed on it,
    /// to the toolkit's own dialog, to a control that has lost the keyboard since) reaches
    /// nothing. `keycode` and `time` identify the press as the toolkit's key event gives them.
    bool key_press_may_pass(unsigned keycode, std::uint32_t time, const Window& window,
                            const Control* focused);
    /// The press of that key moved the keyboard to `focused` (Tab): its autorepeat goes on there.
    void key_moved_on(unsigned keycode, const Window& window, const Control* focused);

    // --- timers ---------------------------------------------------------------------------------
    int start_timer(int interval_ms, std::function<void()> tick, Control* control);
    void stop_timer(int id);
    /// A timer control's interval, enabled state or window changed: (re)start or stop its timer.
    void control_timer_changed(Control& control);
    void stop_control_timers(const Window& w);

  private:
    void on_idle(wxIdleEvent& e);

    // The latest key presses the X server sent, newest last: whether each is an autorepeat.
    struct ServerPress {
        unsigned keycode;
        std::uint32_t time;
        bool repeat;
    };
    std::deque<ServerPress> server_presses_;
    // Per key: the window and control its latest press reached; none while that press has reached
    // none of the program's windows.
    struct KeyTaker {
        const Window* window;
        const Control* control;
    };
    std::map<unsigned, KeyTaker> key_takers_;

    int handler_depth_ = 0;
    std::vector<Slot> open_;
    std::vector<Slot> closed_;
    std::vector<Window*> modal_stack_;
    std::map<int, std::unique_ptr<TickTimer>> timers_;
    std::vector<std::unique_ptr<TickTimer>> stopped_timers_;
    int next_timer_id_ = 1;

    bool server_clock_seen_ = false;
    std::uint32_t last_server_ms_ = 0;  // as the server gave it, 32 bits that wrap
    std::int64_t server_ms_ = 0;        // the same, unwrapped
    std::int64_t server_offset_ = 0;  // our clock minus the server's: the smallest difference seen
    std::int64_t last_input_ms_ = 0;
};

}  // namespace corvanta::wx

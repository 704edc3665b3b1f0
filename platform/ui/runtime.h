#pragma once
// The runtime behind the forms: one clock, timers, waits that keep handling events, window loading
// (modeless and modal), the hand-over from worker threads to the UI thread, and the services whose
// effects a test wants to see (programs started, addresses opened, the program's end).
//
// Two implementations: the headless runtime (virtual clock, scripted person, recording devices) and
// the wx runtime (real windows). Subsystem code sees only this interface.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/form.h"

namespace corvanta {

/// What a save dialog offers: the file types ("Excel文件(*.xls)|*.xls": a description and its
/// pattern, pairs joined by "|"), the folder it opens in, and the extension a bare name gets.
struct SaveDialog {
    std::string filter;
    std::string folder;
    std::string extension;  // without the dot
};

/// `path` with "." + `extension` added when its file name has no extension of its own.
std::string with_default_extension(const std::string& path, const std::string& extension);

enum class WindowLoad {
    Modeless,  // shown; load returns at once
    Modal,     // shown; every other window blocked; load returns when it is closed
};

class Runtime {
  public:
    virtual ~Runtime() = default;

    // --- the one clock ------------------------------------------------------------------------
    /// Milliseconds since 1970-01-01 00:00:00 UTC.
    virtual std::int64_t now_ms() = 0;
    /// Monotonic milliseconds (waits, key time stamps, measuring).
    virtual std::int64_t steady_ms() = 0;

    // --- events and threads -------------------------------------------------------------------
    /// Waits `ms` milliseconds while handling events (timers, input, posted work) on the UI thread;
    /// on another thread it is a plain sleep.
    virtual void wait_processing_events(std::int64_t ms) = 0;
    /// Handles whatever events are pending, without waiting.
    virtual void do_events() = 0;
    /// Queues `work` to run on the UI thread.
    virtual void post_to_ui(std::function<void()> work) = 0;
    virtual bool on_ui_thread() = 0;
    /// Runs `work` on the UI thread and returns when it has run (at once when already there).
    /// An exception thrown by `work` reaches the caller.
    void call_on_ui(const std::function<void()>& work);
    /// Runs `work` away from the UI thread (the headless runtime queues it on the UI thread
    /// instead, which keeps tests deterministic; its waits are then nested waits).
    virtual void run_in_background(std::function<void()> work) = 0;
    /// Runs `work` (an exchange with a peer) on a worker thread and returns once it has run, while
    /// the UI thread waits as wait_processing_events waits: windows paint, input and timers are
    /// handled at once. Away from the UI thread it runs `work` there and then. An exception thrown
    /// by `work` reaches the caller.
    virtual void run_off_ui(const std::function<void()>& work) = 0;

    // --- windows ------------------------------------------------------------------------------
    /// Loads a window from its definition: the model window is made, `attach` binds the handlers,
    /// the window's timers start, then its created event runs. Modeless: returns the shown window.
    /// Modal: every other open window is blocked until it closes; returns after it closed (the
    /// reference is then only good for reading what it held until the next event turn). Called
    /// away from the UI thread, the load is carried there and waited for.
    Window& load_window(const FormDef& def, WindowLoad how, Window* owner,
                        const std::function<void(Window&)>& attach);
    /// The open window of that name, if any.
    virtual Window* find_window(std::string_view name) = 0;
    /// Runs events until the program ends.
    virtual void run_message_loop() = 0;
    /// Pops a menu control up at the mouse; its on_menu handler gets the choice.
    virtual void popup_menu(Control& menu) = 0;
    virtual int screen_width() = 0;
    virtual int screen_height() = 0;
    /// Shows the save dialog over the open windows and returns the path the person chose (a bare
    /// name with the dialog's extension added; when a file is there already, once the person agreed
    /// to replace it); nothing when cancelled.
    virtual std::optional<std::string> choose_save_path(const SaveDialog& dialog) = 0;

    // --- the desktop ---------------------------------------------------------------------------
    /// Presses one virtual key as the keyboard does, down and up, for `window`: queued, it reaches
    /// the control holding the window's focus once the running handler has returned, through the
    /// key handlers and input rules of a typed key (an edit box takes the character at its caret).
    /// The forms have no key-up event, so the key-down is all a handler sees. A window closed
    /// meanwhile gets nothing, and so does every window when a modal window or a question was
    /// shown meanwhile: the key was meant for what was on the screen before it.
    virtual void queue_key_press(Window& window, int key_code) = 0;
    /// Registers a system hot key (a virtual key, no modifiers) whose presses reach `receiver`'s
    /// on_hot_key. Identifiers count up from 33001, one per attempt; 0 when the key cannot be had.
    virtual int register_hot_key(Window& window, Control& receiver, int key_code) {
        (void)window, (void)receiver, (void)key_code;
        return 0;
    }
    /// Puts the window's icon with a tip into the notification area (its events reach on_tray).
    /// Returns false where no notification area can be shown.
    virtual bool show_tray_icon(Window& window, const std::string& picture,
                                const std::string& tip) {
        (void)window, (void)picture, (void)tip;
        return false;
    }
    virtual void remove_tray_icon(Window& window) { (void)window; }
    /// The top of a list view's row in pixels from the list's client area (0 for a missing row).
    virtual int list_row_top(Control& list, int row) {
        (void)list, (void)row;
        return 0;
    }
    /// The bottom of that row, one past its last pixel, measured alike (0 for a missing row).
    virtual int list_row_bottom(Control& list, int row) {
        (void)list, (void)row;
        return 0;
    }
    /// The height in pixels `text` takes when `label` shows it: its lines in the label's font,
    /// broken at line ends and, in a multi-line label, wherever a line is wider than `width`. 0
    /// where the runtime cannot measure text.
    virtual int text_height(Control& label, const std::string& text, int width) {
        (void)label, (void)text, (void)width;
        return 0;
    }

    // --- timers that belong to no control (the working-set trim) -------------------------------
    virtual int start_timer(int interval_ms, std::function<void()> tick) = 0;
    virtual void stop_timer(int id) = 0;

    // --- the program and the system -----------------------------------------------------------
    virtual std::string program_folder() = 0;
    /// The running program file (its version marker is read from it).
    virtual std::string program_file() = 0;
    /// The command-line arguments the program was started with, its own name left out.
    const std::vector<std::string>& arguments() const { return arguments_; }
    void set_arguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
    /// Starts a program by path, not waited for.
    virtual bool start_program(const std::string& path, const std::vector<std::string>& args) = 0;
    /// Opens an http or https address in the browser; refuses anything else.
    virtual bool open_web_address(const std::string& url) = 0;
    /// The system's own message box with an OK button (used before any form can show one).
    virtual void system_message_box(const std::string& text, const std::string& title) = 0;
    /// The system's own message box asking a question, with a question icon and the buttons Yes
    /// and No; every window of the program is blocked until it is answered. True when Yes was
    /// pressed. Called away from the UI thread, the question is asked there and waited for.
    bool system_question(const std::string& text, const std::string& title);
    /// The single-instance lock of this program, held until the process ends.
    virtual bool acquire_single_instance(const std::string& name) = 0;
    /// Gives memory back to the system (the trim timer's tick).
    virtual void trim_working_set() = 0;
    /// Runs at end_program, before the process goes (releases the program-wide records).
    void set_exit_routine(std::function<void()> routine) { exit_routine_ = std::move(routine); }
    /// Ends the program with this exit code. Never returns.
    [[noreturn]] virtual void end_program(int exit_code) = 0;

  protected:
    // --- the steps of load_window, each backend's own ----------------------------------------
    /// Makes the model window of `def` with this backend's peer and counts it among the open
    /// windows (`owner`: the window it belongs to, if any).
    virtual Window& create_window(const FormDef& def, WindowLoad how, Window* owner) = 0;
    /// A timer control's interval, enabled state or window changed: (re)starts or stops its timer.
    virtual void control_timer_changed(Control& control) = 0;
    /// Shows a modeless window once its created event has run.
    virtual void show_window(Window& window) = 0;
    /// The windows open now, in the order they were loaded.
    virtual std::vector<Window*> open_windows() = 0;
    /// Shows a modal window and returns once it is closed (the others are blocked meanwhile).
    virtual void run_modal(Window& window) = 0;
    /// Shows the system's question box and returns once it is answered (the windows are blocked
    /// meanwhile): true for Yes.
    virtual bool ask_question(const std::string& text, const std::string& title) = 0;
    /// A window blocked by a modal one takes input again.
    virtual void window_unblocked(Window& window) { (void)window; }

    void run_exit_routine();
    /// Runs `run` (a modal window's or question's loop) with every open window but `modal` blocked,
    /// and unblocks them on every way out.
    void blocking_others(Window* modal, const std::function<void()>& run);
    /// How many modal windows and questions have been shown so far (a queued key press compares
    /// the count when it arrives with the count when it was queued).
    std::uint64_t modal_showings() const { return modal_showings_; }
    /// The common part of run_off_ui: runs `work` on a worker thread (a parked one, or a new one
    /// when none is parked), calls `wake` there once it is done, and meanwhile `wait_until(done)`
    /// on this thread; waits for the worker to be done on every way out and rethrows what the
    /// work threw.
    static void run_on_worker(
        const std::function<void()>& work, const std::function<void()>& wake,
        const std::function<void(const std::function<bool()>& done)>& wait_until);

  private:
    std::function<void()> exit_routine_;
    std::uint64_t modal_showings_ = 0;
    std::vector<std::string> arguments_;
};

/// The runtime of this process.
Runtime& runtime();
/// The runtime of this process, or null before one is installed (services usable without windows).
Runtime* installed_runtime();
void set_runtime(Runtime* runtime);

/// Shorthand for runtime().current_time_ms as the order numbers use it: decimal milliseconds since
/// 1970.
std::string current_time_ms();

}  // namespace corvanta

#pragma once
// The runtime the tests drive: a virtual clock that moves only when the program waits, timers that
// fire in order inside nested waits, a scripted person (clicks, keys with time stamps, typing),
// answers armed per window name for modal windows, and records of what reached the system (programs
// started, addresses opened, system message boxes). An unanswered modal window fails the test
// instead of hanging.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/headless/recording_clipboard.h"
#include "platform/headless/recording_printing.h"
#include "platform/headless/recording_sound.h"
#include "platform/ui/runtime.h"

namespace corvanta {

/// Thrown through the handlers by end_program so that the test sees the end.
struct ProgramEnded {
    int exit_code = 0;
    std::int64_t at_ms = 0;  // steady clock of the runtime at the end
};

/// A modal window showed up and no answer was armed for it.
class UnansweredWindow : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class HeadlessRuntime : public Runtime {
  public:
    struct StartedProgram {
        std::string path;
        std::vector<std::string> args;
        std::int64_t at_ms;
    };
    struct OpenedAddress {
        std::string url;
        std::int64_t at_ms;
    };
    struct SystemMessage {
        std::string text, title;
        std::int64_t at_ms;
    };
    struct WindowEvent {
        std::string window;
        bool modal;
        std::int64_t at_ms;
    };

    /// `epoch_ms` is what now_ms() reads at virtual time 0.
    explicit HeadlessRuntime(std::int64_t epoch_ms = 1'700'000'000'000);
    ~HeadlessRuntime() override;

    // Runtime
    std::int64_t now_ms() override { return epoch_ms_ + virtual_ms_; }
    std::int64_t steady_ms() override { return virtual_ms_; }
    void wait_processing_events(std::int64_t ms) override;
    void do_events() override;
    void post_to_ui(std::function<void()> work) override;
    bool on_ui_thread() override;
    void run_in_background(std::function<void()> work) override;
    /// Runs `work` on a worker thread; the wait takes no virtual time. Actions armed with
    /// during_exchange run inside it, before the program sees the outcome.
    void run_off_ui(const std::function<void()>& work) override;
    Window* find_window(std::string_view name) override;
    void run_message_loop() override;
    void popup_menu(Control& menu) override;
    int screen_width() override { return screen_width_; }
    int screen_height() override { return screen_height_; }
    /// Answered by the next armed save path (with the extension rule applied); fails the test
    /// when none is armed.
    std::optional<std::string> choose_save_path(const SaveDialog& dialog) override;
    /// Posted work: the key arrives at the next event turn, at the virtual time of that turn.
    void queue_key_press(Window& window, int key_code) override;
    int register_hot_key(Window& window, Control& receiver, int key_code) override;
    bool show_tray_icon(Window& window, const std::string& picture,
                        const std::string& tip) override;
    void remove_tray_icon(Window& window) override;
    int list_row_top(Control& list, int row) override;
    int list_row_bottom(Control& list, int row) override;
    /// With text metrics set: every character `char_width` wide, lines `line_height` high; else 0
    /// (text cannot be measured here).
    int text_height(Control& label, const std::string& text, int width) override;
    int start_timer(int interval_ms, std::function<void()> tick) override;
    void stop_timer(int id) override;
    std::string program_folder() override { return program_folder_; }
    std::string program_file() override { return program_file_; }
    bool start_program(const std::string& path, const std::vector<std::string>& args) override;
    bool open_web_address(const std::string& url) override;
    void system_message_box(const std::string& text, const std::string& title) override;
    bool acquire_single_instance(const std::string& name) override;
    void trim_working_set() override {}
    [[noreturn]] void end_program(int exit_code) override;

    // --- set-up -------------------------------------------------------------------------------
    void set_program_folder(std::string folder) { program_folder_ = std::move(folder); }
    void set_program_file(std::string file) { program_file_ = std::move(file); }
    void set_screen(int width, int height) { screen_width_ = width, screen_height_ = height; }
    /// Lets text be measured as if every character were `char_width` pixels wide and every line
    /// `line_height` high.
    void set_text_metrics(int char_width, int line_height) {
        char_width_ = char_width, line_height_ = line_height;
    }
    /// Whether the single-instance lock is free (another instance is simulated by false).
    void set_single_instance_free(bool free) { single_instance_free_ = free; }

    /// Arms one answer for the next modal showing of `window_name` (answers are used in order).
    /// The answer runs inside the modal loop and must close the window.
    void arm(const std::string& window_name, std::function<void(Window&)> answer);
    /// Answer armed for menus: gets the menu control, returns the chosen index (-1: dismissed).
    void arm_menu(std::function<int(Control&)> answer);
    int armed_left(const std::string& window_name) const;
    /// Arms the answer (Yes: true) to the next system question titled `title` (answers are used in
    /// order).
    void arm_question(const std::string& title, bool yes) {
        armed_questions_[title].push_back(yes);
    }
    /// Arms the next save dialog's answer: the name the person types, or nothing (cancelled).
    void arm_save_path(std::optional<std::string> typed) { armed_save_paths_.push_back(typed); }
    /// Every save dialog shown so far.
    const std::vector<SaveDialog>& save_dialogs() const { return save_dialogs_; }

    /// Waits in real time until another thread posts work to the UI thread, then runs what is
    /// posted (a transfer's outcome); takes no virtual time.
    void await_posted_work();
    /// Runs `action` at virtual time `at_ms` (inside whatever wait is running then).
    void schedule_at(std::int64_t at_ms, std::function<void()> action);
    /// Runs `action` while the next exchange with a peer is under way (inside its wait, on the UI
    /// thread, before the program sees the reply): what the person does while a request is out.
    void during_exchange(std::function<void()> action) {
        during_exchange_.push_back(std::move(action));
    }
    /// Exchanges run off the UI thread so far (nested ones included).
    int exchanges() const { return exchanges_; }

    /// A key another program holds: registering it fails.
    void take_hot_key(int key_code) { taken_hot_keys_.push_back(key_code); }
    /// Row height of list views in this runtime.
    static constexpr int kListRowHeight = 20;

    // --- the scripted person ------------------------------------------------------------------
    /// Lets `ms` of virtual time pass at the top level (timers fire, scheduled actions run).
    void advance(std::int64_t ms) { wait_processing_events(ms); }
    bool click(Control& control) { return control.user_click(); }
    bool focus(Control& control);
    /// Presses a system hot key: its receiver gets the identifier; false when the key is not
    /// registered.
    bool press_hot_key(int key_code);
    /// Uses the tray icon of the window (1 left button up, 2 double click, 3 right click).
    bool use_tray_icon(Window& window, int event);
    /// A key press on the window's focused control at the current virtual time.
    bool press_key(Window& window, int key_code, char32_t character = 0);
    /// Types a UTF-8 text into the focused control of the window, one character every `gap_ms`
    /// (0: all at the same instant), each arriving with its virtual time stamp.
    void type_text(Window& window, std::string_view utf8, std::int64_t gap_ms = 0);

    // --- what the program did -------------------------------------------------------------------
    const std::vector<StartedProgram>& started_programs() const { return started_; }
    const std::vector<OpenedAddress>& opened_addresses() const { return opened_; }
    const std::vector<SystemMessage>& system_messages() const { return system_messages_; }
    /// Every system question asked so far, answered or not.
    const std::vector<SystemMessage>& questions() const { return questions_; }
    const std::vector<WindowEvent>& shown_windows() const { return shown_windows_; }
    struct TrayIcon {
        std::string picture, tip;
    };
    /// The tray icon the window shows now, if any.
    const TrayIcon* tray_icon(const Window& window) const;
    bool ended() const { return ended_; }
    /// The printer stand-in installed while this runtime lives: its destinations and the jobs sent.
    RecordingPrintService& printing() { return printing_; }
    /// The loudspeaker stand-in installed while this runtime lives: every piece played.
    RecordingSoundService& sound() { return sound_; }

  protected:
    // The steps of load_window: no window is drawn; a modal one is answered by its armed answer.
    Window& create_window(const FormDef& def, WindowLoad how, Window* owner) override;
    void control_timer_changed(Control& control) override;
    void show_window(Window&) override {}
    std::vector<Window*> open_windows() override;
    void run_modal(Window& window) override;
    /// Answered by the next answer armed for questions of that title; fails the test when none is.
    bool ask_question(const std::string& text, const std::string& title) override;

  private:
    struct Timer {
        int interval;
        std::int64_t due;
        std::function<void()> tick;
        bool running = false;
        Control* control = nullptr;
    };
    class Peer;
    friend class Peer;

    void run_posted();
    bool fire_next_due(std::int64_t limit);
    void forget_window(Window& window);

    std::int64_t epoch_ms_;
    std::int64_t virtual_ms_ = 0;
    std::uint64_t sequence_ = 0;
    std::deque<std::function<void()>> posted_;
    std::deque<std::function<void()>> during_exchange_;
    int exchanges_ = 0;
    std::map<int, Timer> timers_;
    int next_timer_id_ = 1;
    std::multimap<std::pair<std::int64_t, std::uint64_t>, std::function<void()>> scheduled_;
    std::vector<std::unique_ptr<Window>> windows_;
    std::vector<std::unique_ptr<Window>> closed_windows_;
    std::map<std::string, std::deque<std::function<void(Window&)>>> armed_;
    std::deque<std::function<int(Control&)>> armed_menus_;
    std::deque<std::optional<std::string>> armed_save_paths_;
    std::map<std::string, std::deque<bool>> armed_questions_;
    std::vector<SaveDialog> save_dialogs_;
    std::string program_folder_ = ".";
    std::string program_file_;
    int screen_width_ = 1366, screen_height_ = 768;
    int char_width_ = 0, line_height_ = 0;
    bool single_instance_free_ = true;
    bool ended_ = false;
    std::vector<StartedProgram> started_;
    std::vector<OpenedAddress> opened_;
    std::vector<SystemMessage> system_messages_;
    std::vector<SystemMessage> questions_;
    std::vector<WindowEvent> shown_windows_;
    RecordingPrintService printing_;
    RecordingSoundService sound_;
    RecordingClipboardService clipboard_;
    struct HotKey {
        int key_code, id;
        Control* receiver;
    };
    std::vector<HotKey> hot_keys_;
    std::vector<int> taken_hot_keys_;
    int next_hot_key_id_ = 33001;
    std::map<const Window*, TrayIcon> tray_icons_;
};

}  // namespace corvanta

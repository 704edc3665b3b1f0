#pragma once
// The runtime behind real windows (wxWidgets on GTK). The form model holds every property; this
// runtime shows it and turns the person's input into model events. Includes no toolkit header.
#include <memory>
#include <string>
#include <utility>

#include "platform/ui/runtime.h"

namespace corvanta {

namespace wx {
class Core;
class DesktopClipboard;
}  // namespace wx

class WxRuntime : public Runtime {
  public:
    /// Needs the toolkit started on this thread (run_with_real_windows or
    /// wx_testing::start); the constructing thread is the UI thread. While it lives, the clipboard
    /// service is the desktop's.
    WxRuntime();
    ~WxRuntime() override;

    std::int64_t now_ms() override;
    std::int64_t steady_ms() override;
    void wait_processing_events(std::int64_t ms) override;
    void do_events() override;
    void post_to_ui(std::function<void()> work) override;
    bool on_ui_thread() override;
    void run_in_background(std::function<void()> work) override;
    void run_off_ui(const std::function<void()>& work) override;
    Window* find_window(std::string_view name) override;
    void run_message_loop() override;
    void popup_menu(Control& menu) override;
    int screen_width() override;
    int screen_height() override;
    std::optional<std::string> choose_save_path(const SaveDialog& dialog) override;
    /// The key is typed into the native box at its caret, from inside the program: no other window
    /// of the desktop sees it.
    void queue_key_press(Window& window, int key_code) override;
    int register_hot_key(Window& window, Control& receiver, int key_code) override;
    bool show_tray_icon(Window& window, const std::string& picture,
                        const std::string& tip) override;
    void remove_tray_icon(Window& window) override;
    int list_row_top(Control& list, int row) override;
    int list_row_bottom(Control& list, int row) override;
    int text_height(Control& label, const std::string& text, int width) override;
    int start_timer(int interval_ms, std::function<void()> tick) override;
    void stop_timer(int id) override;
    std::string program_folder() override;
    std::string program_file() override;
    bool start_program(const std::string& path, const std::vector<std::string>& args) override;
    bool open_web_address(const std::string& url) override;
    void system_message_box(const std::string& text, const std::string& title) override;
    bool acquire_single_instance(const std::string& name) override;
    void trim_working_set() override;
    [[noreturn]] void end_program(int exit_code) override;

    /// Where "pictures/" is looked up (the program folder unless a test says otherwise).
    void set_program_folder(std::string folder);

    wx::Core& core() { return *core_; }

  protected:
    // The steps of load_window: each model window gets a mirror; a modal one runs a nested loop.
    Window& create_window(const FormDef& def, WindowLoad how, Window* owner) override;
    void control_timer_changed(Control& control) override;
    void show_window(Window& window) override;
    std::vector<Window*> open_windows() override;
    void run_modal(Window& window) override;
    bool ask_question(const std::string& text, const std::string& title) override;
    void window_unblocked(Window& window) override;

  private:
    /// Top and bottom of a list row, as list_row_top and list_row_bottom give them.
    std::pair<int, int> list_row_span(Control& list, int row);

    std::unique_ptr<wx::Core> core_;
    // Free memory in the heap after the last trim, or lower since (trim_working_set).
    std::size_t lowest_free_since_trim_ = 0;
    std::unique_ptr<wx::DesktopClipboard> clipboard_;
};

}  // namespace corvanta

#include "platform/wx/wx_runtime.h"

#include <malloc.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/menu.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/services/clipboard.h"
#include "platform/services/files.h"
#include "platform/services/processes.h"
#include "platform/wx/core.h"
#include "platform/wx/desktop_clipboard.h"
#include "platform/wx/hot_keys.h"
#include "platform/wx/question_dialog.h"
#include "platform/wx/toolkit.h"
#include "platform/wx/tray_icons.h"
#include "platform/wx/views.h"
#include "platform/wx/window_mirror.h"

namespace corvanta {
namespace {

/// The window a dialog of the system belongs to: the last shown window of the program.
wxWindow* dialog_owner(wx::Core& core) {
    wxWindow* owner = nullptr;
    for (const auto& slot : core.open_windows())
        if (slot.mirror->frame() && slot.mirror->frame()->IsShown()) owner = slot.mirror->frame();
    return owner;
}

}  // namespace

WxRuntime::WxRuntime()
    : core_(std::make_unique<wx::Core>(*this)),
      clipboard_(std::make_unique<wx::DesktopClipboard>(*this)) {
    set_clipboard_service(clipboard_.get());
}

WxRuntime::~WxRuntime() {
    if (installed_clipboard_service() == clipboard_.get()) set_clipboard_service(nullptr);
}

std::int64_t WxRuntime::now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t WxRuntime::steady_ms() {
    return core_->steady_ms();
}

bool WxRuntime::on_ui_thread() {
    return std::this_thread::get_id() == core_->ui_thread;
}

void WxRuntime::wait_processing_events(std::int64_t ms) {
    if (!on_ui_thread()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max<std::int64_t>(ms, 0)));
        return;
    }
    core_->run_loop(nullptr, core_->steady_ms() + std::max<std::int64_t>(ms, 0));
}

void WxRuntime::do_events() {
    if (on_ui_thread()) core_->handle_pending();
}

void WxRuntime::post_to_ui(std::function<void()> work) {
    if (!wxTheApp) return;
    wx::Core* core = core_.get();
    // What a worker hands over (the server's information at start) runs before the toolkit paints
    // again, so the next paint shows it: after that paint, it would wait for the paint of the very
    // texts it replaces, and make a second one.
    wx::post_ahead_of_paint([core, work = std::move(work)] { core->enter("posted work", work); });
}

void WxRuntime::run_in_background(std::function<void()> work) {
    std::thread([work = std::move(work)] {
        try {
            work();
        } catch (...) {
            wx::report_exception("a background task");
        }
    }).detach();
}

void WxRuntime::run_off_ui(const std::function<void()>& work) {
    if (!on_ui_thread()) {
        work();
        return;
    }
    run_on_worker(
        work,
        // Wakes the waiting loop at once (it would otherwise notice only at its next event).
        [] {
            if (wxTheApp) wxTheApp->CallAfter([] {});
        },
        [this](const std::function<bool()>& done) { core_->run_loop(done, -1); });
}

// Windows and timers belong to the UI thread; a call from another thread is carried there and
// waits (load_window carries itself there before any of its steps).
Window& WxRuntime::create_window(const FormDef& def, WindowLoad how, Window* owner) {
    return core_->create(def, how == WindowLoad::Modal, owner);
}

void WxRuntime::control_timer_changed(Control& control) {
    core_->control_timer_changed(control);
}

void WxRuntime::show_window(Window& window) {
    if (wx::WindowMirror* m = core_->mirror_of(window)) m->show_if_visible();
}

std::vector<Window*> WxRuntime::open_windows() {
    std::vector<Window*> open;
    for (const auto& slot : core_->open_windows()) open.push_back(slot.window.get());
    return open;
}

void WxRuntime::run_modal(Window& window) {
    core_->run_modal(window);
}

void WxRuntime::window_unblocked(Window& window) {
    if (wx::WindowMirror* m = core_->mirror_of(window)) m->unblocked();
}

Window* WxRuntime::find_window(std::string_view name) {
    if (!on_ui_thread()) {
        Window* found = nullptr;
        call_on_ui([&] { found = core_->find(name); });
        return found;
    }
    return core_->find(name);
}

void WxRuntime::run_message_loop() {
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    for (;;) {
        core_->collect(true);
        // Waits for the next event without a time-out: one would be a main-loop source made and
        // removed at every turn, 50 times a second with the notice marquees.
        loop.Dispatch();
    }
}

void WxRuntime::popup_menu(Control& menu) {
    if (!on_ui_thread()) {
        call_on_ui([&] { popup_menu(menu); });
        return;
    }
    wxMenu popup;
    const auto& items = menu.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == "-")
            popup.AppendSeparator();
        else
            popup.Append(static_cast<int>(wxID_HIGHEST + 1 + i), wxString::FromUTF8(items[i]));
    }
    // Shown over the menu's own window; from its tray icon while that window is hidden there; else
    // over any shown window.
    auto shown_frame = [](wx::WindowMirror* m) {
        return m && m->frame() && m->frame()->IsShown() ? static_cast<wxFrame*>(m->frame())
                                                        : nullptr;
    };
    wxFrame* frame = shown_frame(core_->mirror_of(menu.window()));
    int chosen = wxID_NONE;
    if (!frame && core_->trays->icon_of(menu.window())) {
        chosen = core_->trays->popup(menu.window(), popup);
    } else {
        for (const auto& slot : core_->open_windows())
            if (!frame) frame = shown_frame(slot.mirror.get());
        if (!frame) return;
        chosen = frame->GetPopupMenuSelectionFromUser(popup);
    }
    if (chosen == wxID_NONE || chosen <= wxID_HIGHEST) return;
    const int index = chosen - wxID_HIGHEST - 1;
    if (menu.on_menu) {
        auto handler = menu.on_menu;
        handler(index);
    }
}

int WxRuntime::screen_width() {
    int width = 0;
    call_on_ui([&] { width = wxDisplay().GetGeometry().GetWidth(); });
    return width;
}

int WxRuntime::screen_height() {
    int height = 0;
    call_on_ui([&] { height = wxDisplay().GetGeometry().GetHeight(); });
    return height;
}

void WxRuntime::queue_key_press(Window& window, int key_code) {
    call_on_ui([&] {
        wx::WindowMirror* mirror = core_->mirror_of(window);
        if (!mirror) return;
        const std::uint64_t showings = modal_showings();
        mirror->queue_key_press(key_code,
                                [this, showings] { return modal_showings() == showings; });
    });
}

int WxRuntime::register_hot_key(Window& window, Control& receiver, int key_code) {
    (void)window;  // the receiver knows its window
    int id = 0;
    call_on_ui([&] { id = core_->hot_keys->add(receiver, key_code); });
    return id;
}

bool WxRuntime::show_tray_icon(Window& window, const std::string& picture, const std::string& tip) {
    bool shown = false;
    call_on_ui([&] { shown = core_->trays->show(window, picture, tip); });
    return shown;
}

void WxRuntime::remove_tray_icon(Window& window) {
    call_on_ui([&] { core_->trays->remove(window); });
}

int WxRuntime::list_row_top(Control& list, int row) {
    return list_row_span(list, row).first;
}

int WxRuntime::list_row_bottom(Control& list, int row) {
    return list_row_span(list, row).second;
}

std::pair<int, int> WxRuntime::list_row_span(Control& list, int row) {
    std::pair<int, int> span{0, 0};
    call_on_ui([&] {
        wx::WindowMirror* m = core_->mirror_of(list.window());
        wx::ControlView* cv = m ? m->view_of(list) : nullptr;
        auto* native = cv ? dynamic_cast<wxListCtrl*>(cv->native) : nullptr;
        wxRect rect, top_row;
        // Measured from the top of the rows' area under the header, where the first row shown
        // starts (a row scrolled out above lies at a negative top), so a missing row and the first
        // one read alike.
        if (native && row >= 0 && row < native->GetItemCount() && native->GetItemRect(row, rect) &&
            native->GetItemRect(std::max(native->GetTopItem(), 0L), top_row))
            span = {rect.y - top_row.y, rect.y + rect.height - top_row.y};
    });
    return span;
}

int WxRuntime::text_height(Control& label, const std::string& text, int width) {
    int height = 0;
    call_on_ui([&] { height = wx::caption_height(label, text, width); });
    return height;
}

int WxRuntime::start_timer(int interval_ms, std::function<void()> tick) {
    int id = 0;
    call_on_ui([&] { id = core_->start_timer(interval_ms, std::move(tick), nullptr); });
    return id;
}

void WxRuntime::stop_timer(int id) {
    call_on_ui([&] { core_->stop_timer(id); });
}

std::string WxRuntime::program_folder() {
    return core_->pictures.folder();
}

std::string WxRuntime::program_file() {
    return executable_path();
}

void WxRuntime::set_program_folder(std::string folder) {
    core_->pictures.set_folder(std::move(folder));
}

bool WxRuntime::start_program(const std::string& path, const std::vector<std::string>& args) {
    return spawn_program(path, args);
}

bool WxRuntime::open_web_address(const std::string& url) {
    return open_in_browser(url);
}

std::optional<std::string> WxRuntime::choose_save_path(const SaveDialog& dialog) {
    if (!on_ui_thread()) {
        std::optional<std::string> chosen;
        call_on_ui([&] { chosen = choose_save_path(dialog); });
        return chosen;
    }
    wxWindow* owner = dialog_owner(*core_);
    // The dialog's own question about replacing would ask about the name as typed, before the
    // extension is added: the question is asked here, about the name that will be written.
    wxFileDialog chooser(owner, wxString::FromUTF8("另存为"), wxString::FromUTF8(dialog.folder),
                         wxEmptyString, wxString::FromUTF8(dialog.filter), wxFD_SAVE);
    // The toolkit labels the chooser's buttons in the system's language; the program speaks
    // Chinese whatever that is.
    wx::label_dialog_buttons(
        &chooser, {{wx::DialogResponse::Cancel, "取消"}, {wx::DialogResponse::Accept, "保存"}});
    for (;;) {
        if (chooser.ShowModal() != wxID_OK) return std::nullopt;
        const std::string path =
            with_default_extension(std::string(chooser.GetPath().utf8_str()), dialog.extension);
        if (!wxFileExists(wxString::FromUTF8(path))) return path;
        const wxString question = wxString::FromUTF8(path + " 已存在。\n要替换它吗？");
        if (wx::ask_yes_no(owner, question, wxString::FromUTF8("确认另存为"), false)) return path;
        chooser.SetPath(wxString::FromUTF8(path));
    }
}

void WxRuntime::system_message_box(const std::string& text, const std::string& title) {
    if (!on_ui_thread()) {
        call_on_ui([&] { system_message_box(text, title); });
        return;
    }
    wx::tell(dialog_owner(*core_), wxString::FromUTF8(text), wxString::FromUTF8(title));
}

bool WxRuntime::ask_question(const std::string& text, const std::string& title) {
    return wx::ask_yes_no(dialog_owner(*core_), wxString::FromUTF8(text),
                          wxString::FromUTF8(title));
}

bool WxRuntime::acquire_single_instance(const std::string& name) {
    return ::corvanta::acquire_single_instance(name);
}

// Both windows ask once a second. Trimming walks every free block of the heap and hands each
// whole free page back to the system again, already given back or not, so it runs only when the
// heap holds more free memory than at the lowest point seen since the last trim: something was
// freed since, whose pages may be resident.
void WxRuntime::trim_working_set() {
    constexpr std::size_t kWorthTrimming = 64 * 1024;
    const std::size_t free_now = ::mallinfo2().fordblks;
    lowest_free_since_trim_ = std::min(lowest_free_since_trim_, free_now);
    if (free_now < lowest_free_since_trim_ + kWorthTrimming) return;
    ::malloc_trim(0);
    lowest_free_since_trim_ = ::mallinfo2().fordblks;
}

void WxRuntime::end_program(int exit_code) {
    try {
        run_exit_routine();
    } catch (...) {
        wx::report_exception("the exit routine");
    }
    // The server would drop our grabs with the connection anyway; this says so before the end.
    if (on_ui_thread()) core_->hot_keys->release_all();
    std::fflush(nullptr);
    ::_exit(exit_code);
}

}  // namespace corvanta

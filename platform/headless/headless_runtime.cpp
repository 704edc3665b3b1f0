/*
 * Stands in for the real windowing platform with a runtime driven by a virtual clock. The virtual
 * milliseconds advance only while events are processed or waited for, and one-shot actions and
 * timers fire in due order on that clock. Work posted from any thread goes into a mutex-guarded
 * queue and runs on the thread that built the runtime; run_off_ui runs its work on a worker while
 * that thread keeps draining the queue. Modal windows, menus, save dialogs and questions are
 * answered by callbacks armed beforehand, and an unanswered one throws UnansweredWindow. Started
 * programs, opened addresses, shown windows and system messages are recorded with their virtual
 * time instead of being carried out.
 */
#include "platform/headless/headless_runtime.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

#include "common/encoding.h"
#include "common/text_cut.h"

namespace corvanta {
namespace {

// The lock, the wake-up and the UI thread are process-wide, shared by every runtime made in the
// process.
std::mutex g_posted_mutex;
std::condition_variable g_posted_cv;  // posted work arrived, or an exchange's worker finished
// Set by each constructor: the thread that built the latest runtime counts as the UI thread.
std::thread::id g_ui_thread;

// The lead byte alone sets how many continuation bytes follow, and a sequence cut short at the end
// yields the bits read so far. For example, E4 B8 AD gives 0x04, then 0x138, then 0x4E2D.
std::u32string decode_utf8(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        char32_t cp = extra == 0   ? c
                      : extra == 1 ? (c & 0x1F)
                      : extra == 2 ? (c & 0x0F)
                                   : (c & 0x07);
        ++i;
        for (int k = 0; k < extra && i < s.size(); ++k, ++i)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
        out += cp;
    }
    return out;
}

}  // namespace

// Forwards only timer controls' interval and enabled changes to the runtime, which restarts their
// timer. Every other control or window change is ignored.
class HeadlessRuntime::Peer : public WindowPeer {
  public:
    Peer(HeadlessRuntime& rt) : rt_(rt) {}
    void control_changed(Control& control, Property what) override {
        if (control.kind() == ControlKind::Timer &&
            (what == Property::Interval || what == Property::Enabled))
            rt_.control_timer_changed(control);
    }
    void window_changed(Property) override {}

  private:
    HeadlessRuntime& rt_;
};

// Installs its own print, sound and clipboard services. The destructor removes them only while
// they are still the installed ones.
HeadlessRuntime::HeadlessRuntime(std::int64_t epoch_ms) : epoch_ms_(epoch_ms) {
    g_ui_thread = std::this_thread::get_id();
    set_print_service(&printing_);
    set_sound_service(&sound_);
    set_clipboard_service(&clipboard_);
}

HeadlessRuntime::~HeadlessRuntime() {
    // A test may already have made the next runtime; leave its services alone.
    if (&print_service() == &printing_) set_print_service(nullptr);
    if (&sound_service() == &sound_) set_sound_service(nullptr);
    if (installed_clipboard_service() == &clipboard_) set_clipboard_service(nullptr);
    // Peers are held by raw pointer and are deleted here for open and closed windows alike.
    for (auto& w : windows_) delete w->peer;
    for (auto& w : closed_windows_) delete w->peer;
}

bool HeadlessRuntime::on_ui_thread() {
    return std::this_thread::get_id() == g_ui_thread;
}

// Can be called from any thread. The work is queued under the lock, waiters are woken after the
// lock is released, and queued work runs in order at the next run_posted.
void HeadlessRuntime::post_to_ui(std::function<void()> work) {
    {
        std::lock_guard lock(g_posted_mutex);
        posted_.push_back(std::move(work));
    }
    g_posted_cv.notify_all();
}

// Background work is only queued for the UI thread, so it runs when events are next processed,
// never alongside it.
void HeadlessRuntime::run_in_background(std::function<void()> work) {
    post_to_ui(std::move(work));
}

// Off the UI thread, the work runs in place. On it, exchanges_ counts the call and the work goes
// to a worker. Meanwhile the UI thread first runs each during_exchange_ action with events handled
// after it, then keeps running posted work until the worker is done and the queue is empty.
void HeadlessRuntime::run_off_ui(const std::function<void()>& work) {
    if (!on_ui_thread()) {
        work();
        return;
    }
    ++exchanges_;
    auto wake = [] {
        // Taking the lock orders the wake-up after a waiter's check of the done flag.
        { std::lock_guard lock(g_posted_mutex); }
        g_posted_cv.notify_all();
    };
    run_on_worker(work, wake, [this](const std::function<bool()>& done) {
        while (!during_exchange_.empty()) {
            auto action = std::move(during_exchange_.front());
            during_exchange_.pop_front();
            action();
            do_events();
        }
        for (;;) {
            do_events();
            std::unique_lock lock(g_posted_mutex);
            // Wakes on either condition. Posted work is run by do_events on the next round with
            // the lock released, so that work can itself post more.
            g_posted_cv.wait(lock, [&] { return done() || !posted_.empty(); });
            // Returns only when both hold, so work the worker posted just before finishing still
            // runs.
            if (done() && posted_.empty()) return;
        }
    });
}

// Blocks until something is posted, then runs the whole queue, including work posted while it
// runs.
void HeadlessRuntime::await_posted_work() {
    {
        std::unique_lock lock(g_posted_mutex);
        g_posted_cv.wait(lock, [this] { return !posted_.empty(); });
    }
    run_posted();
}

// Pops one item at a time and runs it outside the lock, so the work may post more, which this same
// loop then runs.
void HeadlessRuntime::run_posted() {
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(g_posted_mutex);
            if (posted_.empty()) return;
            work = std::move(posted_.front());
            posted_.pop_front();
        }
        work();
    }
}

// Fires at most one item: the earliest scheduled action or idle timer due at or before limit. A
// scheduled action wins a tie with a timer at the same millisecond. Returns false when nothing is
// due.
bool HeadlessRuntime::fire_next_due(std::int64_t limit) {
    // The earliest of the one-shot actions and the timers that are not already inside their tick.
    std::int64_t best_due = limit + 1;
    int best_timer = 0;
    for (auto& [id, t] : timers_) {
        if (!t.running && t.interval > 0 && t.due < best_due) {
            best_due = t.due;
            best_timer = id;
        }
    }
    if (!scheduled_.empty() && scheduled_.begin()->first.first <= limit &&
        scheduled_.begin()->first.first <= best_due) {
        auto it = scheduled_.begin();
        // The clock never moves back, so an overdue item fires at the current time.
        virtual_ms_ = std::max(virtual_ms_, it->first.first);
        auto action = std::move(it->second);
        scheduled_.erase(it);
        action();
        return true;
    }
    if (best_timer == 0) return false;

    Timer& t = timers_.at(best_timer);
    virtual_ms_ = std::max(virtual_ms_, t.due);
    t.due += t.interval;
    // Ticks that were missed are dropped instead of fired in a burst. For example, with due 100,
    // interval 50 and the clock at 300, the next due becomes 150, which is not after 300, so it is
    // set to 350.
    if (t.due <= virtual_ms_) t.due = virtual_ms_ + t.interval;
    // Marks the timer as inside its tick, which keeps it out of selection, so a tick that
    // processes events cannot fire itself again.
    t.running = true;
    // Copied so the call does not depend on the table entry staying unchanged while the tick runs.
    auto tick = t.tick;
    // Clears running on every exit from the tick, a throw included, and only while the timer still
    // exists.
    struct Done {
        HeadlessRuntime* rt;
        int id;
        ~Done() {
            auto it = rt->timers_.find(id);
            if (it != rt->timers_.end()) it->second.running = false;
        }
    } done{this, best_timer};
    tick();
    return true;
}

// Moves the clock to now plus ms, firing everything due up to that target in order with posted
// work run between firings; a negative ms counts as zero. For example, at 1000 with a 300 ms timer
// due at 1300, waiting 700 fires it at 1300 and 1600 and leaves the clock at 1700.
void HeadlessRuntime::wait_processing_events(std::int64_t ms) {
    std::int64_t target = virtual_ms_ + std::max<std::int64_t>(ms, 0);
    run_posted();
    while (fire_next_due(target)) run_posted();
    if (virtual_ms_ < target) virtual_ms_ = target;
    run_posted();
}

// Fires only what is due at the current time and never advances the clock.
void HeadlessRuntime::do_events() {
    run_posted();
    while (fire_next_due(virtual_ms_)) run_posted();
}

// Runs until no scheduled action is left, moving the clock to each in turn. Timers due before the
// next action fire first, but timers alone never keep the loop going.
void HeadlessRuntime::run_message_loop() {
    for (;;) {
        run_posted();
        if (scheduled_.empty()) return;
        fire_next_due(scheduled_.begin()->first.first);
    }
}

// The sequence number keeps actions of the same time in the order they were scheduled.
void HeadlessRuntime::schedule_at(std::int64_t at_ms, std::function<void()> action) {
    scheduled_.emplace(std::make_pair(at_ms, sequence_++), std::move(action));
}

int HeadlessRuntime::start_timer(int interval_ms, std::function<void()> tick) {
    int id = next_timer_id_++;
    // The first tick is due one interval after the current virtual time.
    timers_[id] = Timer{interval_ms, virtual_ms_ + interval_ms, std::move(tick)};
    return id;
}

// A timer inside its tick is only idled: interval 0 keeps it from being picked, and clearing
// control stops it matching its control again. It stays in the table.
void HeadlessRuntime::stop_timer(int id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    if (it->second.running) {
        it->second.interval = 0;  // erased once its tick returns would need bookkeeping; idle it
        it->second.control = nullptr;
        return;
    }
    timers_.erase(it);
}

// Any timer already bound to this control is stopped first. A new one starts only for a positive
// interval on an enabled control of an open window, so each change restarts the count from the
// current virtual time.
void HeadlessRuntime::control_timer_changed(Control& control) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.control == &control) {
            stop_timer(it->first);
            break;
        }
    }
    if (control.interval() <= 0 || !control.enabled() || control.window().closed()) return;
    Control* c = &control;
    // on_tick is read at each tick, so a replaced handler takes effect without a restart. It is
    // copied before the call, so the handler may replace itself.
    int id = start_timer(control.interval(), [c] {
        if (c->on_tick) {
            auto tick = c->on_tick;
            tick();
        }
    });
    timers_[id].control = c;
}

// The parent is ignored. Every window is owned by windows_, and a request to close it forgets it.
Window& HeadlessRuntime::create_window(const FormDef& def, WindowLoad how, Window*) {
    auto owned = std::make_unique<Window>(def);
    Window& w = *owned;
    w.peer = new Peer(*this);
    w.on_close_requested = [this](Window& closing) { forget_window(closing); };
    // A date box the form gives no date opens on the day of the runtime's clock, as a real one
    // opens on today.
    for (const auto& c : w.controls()) {
        if (c->kind() != ControlKind::DateBox || !c->text().empty()) continue;
        const std::time_t now = static_cast<std::time_t>(now_ms() / 1000);
        std::tm local{};
        localtime_r(&now, &local);
        char day[40];
        std::snprintf(day, sizeof day, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday);
        c->set_text(day);
    }
    windows_.push_back(std::move(owned));
    // Each load is recorded with the form's name, whether it is modal and the virtual time.
    shown_windows_.push_back({def.name, how == WindowLoad::Modal, virtual_ms_});
    return w;
}

std::vector<Window*> HeadlessRuntime::open_windows() {
    std::vector<Window*> open;
    for (auto& w : windows_) open.push_back(w.get());
    return open;
}

// Answers are used in arming order for each window name, and an answer that leaves the window open
// throws. The error for a missing answer lists the texts of non-timer controls to show what was
// asked.
void HeadlessRuntime::run_modal(Window& w) {
    auto armed = armed_.find(w.name());
    if (armed == armed_.end() || armed->second.empty()) {
        std::string texts;
        for (const auto& c : w.controls())
            if (!c->text().empty() && c->kind() != ControlKind::Timer)
                texts += " [" + c->text() + "]";
        throw UnansweredWindow("no answer armed for modal window " + w.name() + texts);
    }
    auto answer = std::move(armed->second.front());
    armed->second.pop_front();
    answer(w);
    if (!w.closed()) throw UnansweredWindow("the answer left modal window " + w.name() + " open");
}

// Stops the timers bound to the window's controls, moves the window to closed_windows_, then runs
// on_destroyed. The handler is copied first, so it may clear itself.
void HeadlessRuntime::forget_window(Window& window) {
    for (const auto& c : window.controls()) {
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->second.control == c.get()) {
                stop_timer(it->first);
                break;
            }
        }
    }
    auto it = std::find_if(windows_.begin(), windows_.end(),
                           [&](const auto& w) { return w.get() == &window; });
    if (it != windows_.end()) {
        // Kept alive: handlers further up the stack may still read the window.
        closed_windows_.push_back(std::move(*it));
        windows_.erase(it);
    }
    if (window.on_destroyed) {
        auto destroyed = window.on_destroyed;
        destroyed();
    }
}

// Searches open windows only, so a closed window is not found by its name.
Window* HeadlessRuntime::find_window(std::string_view name) {
    for (auto& w : windows_)
        if (w->name() == name) return w.get();
    return nullptr;
}

void HeadlessRuntime::arm(const std::string& window_name, std::function<void(Window&)> answer) {
    armed_[window_name].push_back(std::move(answer));
}

void HeadlessRuntime::arm_menu(std::function<int(Control&)> answer) {
    armed_menus_.push_back(std::move(answer));
}

int HeadlessRuntime::armed_left(const std::string& window_name) const {
    auto it = armed_.find(window_name);
    return it == armed_.end() ? 0 : static_cast<int>(it->second.size());
}

void HeadlessRuntime::popup_menu(Control& menu) {
    if (armed_menus_.empty()) throw UnansweredWindow("no answer armed for menu " + menu.name());
    auto answer = std::move(armed_menus_.front());
    armed_menus_.pop_front();
    int choice = answer(menu);
    // A negative choice stands for a dismissed menu, and on_menu is then not called.
    if (choice >= 0 && menu.on_menu) {
        auto chosen = menu.on_menu;
        chosen(choice);
    }
}

bool HeadlessRuntime::start_program(const std::string& path, const std::vector<std::string>& args) {
    started_.push_back({path, args, virtual_ms_});
    return true;
}

bool HeadlessRuntime::open_web_address(const std::string& url) {
    opened_.push_back({url, virtual_ms_});
    return true;
}

// Each dialog is recorded even when no answer is armed. An armed nullopt acts as a cancel.
std::optional<std::string> HeadlessRuntime::choose_save_path(const SaveDialog& dialog) {
    save_dialogs_.push_back(dialog);
    if (armed_save_paths_.empty()) throw UnansweredWindow("no answer armed for the save dialog");
    std::optional<std::string> typed = armed_save_paths_.front();
    armed_save_paths_.pop_front();
    if (!typed) return std::nullopt;
    return with_default_extension(*typed, dialog.extension);
}

void HeadlessRuntime::system_message_box(const std::string& text, const std::string& title) {
    system_messages_.push_back({text, title, virtual_ms_});
}

bool HeadlessRuntime::ask_question(const std::string& text, const std::string& title) {
    questions_.push_back({text, title, virtual_ms_});
    // Answers are looked up by the question's title, not by its text.
    auto armed = armed_questions_.find(title);
    if (armed == armed_questions_.end() || armed->second.empty())
        throw UnansweredWindow("no answer armed for the question titled " + title + " [" + text +
                               "]");
    const bool yes = armed->second.front();
    armed->second.pop_front();
    return yes;
}

bool HeadlessRuntime::acquire_single_instance(const std::string&) {
    return single_instance_free_;
}

// Runs the exit routine, then throws ProgramEnded with the code and the virtual time, so
// end_program never returns.
void HeadlessRuntime::end_program(int exit_code) {
    ended_ = true;
    run_exit_routine();
    throw ProgramEnded{exit_code, virtual_ms_};
}

// A key that is already taken, or already registered here, is refused with 0. An id is used up
// even when the key is refused.
int HeadlessRuntime::register_hot_key(Window&, Control& receiver, int key_code) {
    int id = next_hot_key_id_++;
    bool taken = std::find(taken_hot_keys_.begin(), taken_hot_keys_.end(), key_code) !=
                 taken_hot_keys_.end();
    for (const HotKey& k : hot_keys_) taken = taken || k.key_code == key_code;
    if (taken) return 0;
    hot_keys_.push_back({key_code, id, &receiver});
    return id;
}

// The first registration of the key receives it. Returns true when one exists, even if its control
// has no handler.
bool HeadlessRuntime::press_hot_key(int key_code) {
    for (const HotKey& k : hot_keys_) {
        if (k.key_code != key_code) continue;
        if (k.receiver->on_hot_key) {
            auto handler = k.receiver->on_hot_key;
            handler(k.id);
        }
        return true;
    }
    return false;
}

bool HeadlessRuntime::show_tray_icon(Window& window, const std::string& picture,
                                     const std::string& tip) {
    tray_icons_[&window] = {picture, tip};
    return true;
}

void HeadlessRuntime::remove_tray_icon(Window& window) {
    tray_icons_.erase(&window);
}

const HeadlessRuntime::TrayIcon* HeadlessRuntime::tray_icon(const Window& window) const {
    auto it = tray_icons_.find(&window);
    return it == tray_icons_.end() ? nullptr : &it->second;
}

bool HeadlessRuntime::use_tray_icon(Window& window, int event) {
    if (!tray_icon(window) || !window.on_tray) return false;
    auto handler = window.on_tray;
    handler(event);
    return true;
}

// Rows have a fixed height, and a row outside the list gives 0.
int HeadlessRuntime::list_row_top(Control& list, int row) {
    if (row < 0 || row >= static_cast<int>(list.rows().size())) return 0;
    return row * kListRowHeight;
}

int HeadlessRuntime::list_row_bottom(Control& list, int row) {
    if (row < 0 || row >= static_cast<int>(list.rows().size())) return 0;
    return (row + 1) * kListRowHeight;
}

// Counts the lines split on newlines. A multiline label wraps each line at width / char_width
// characters, at least one. For example, a char width of 8 and a width of 100 give 12 per line, so
// 30 characters take 3 lines. Zero metrics give 0.
int HeadlessRuntime::text_height(Control& label, const std::string& text, int width) {
    if (char_width_ <= 0 || line_height_ <= 0) return 0;
    const int per_line = label.multiline() ? std::max(1, width / char_width_) : 0;
    int lines = 0;
    for (const std::string& line : split_text(text, "\n")) {
        const int characters = static_cast<int>(utf8_characters(line).size());
        lines += per_line > 0 ? std::max(1, (characters + per_line - 1) / per_line) : 1;
    }
    return lines * line_height_;
}

bool HeadlessRuntime::focus(Control& control) {
    if (!control.window().accepts_input()) return false;
    control.window().set_focus(&control);
    return control.has_focus();
}

// The key is deferred through the posted queue. It is dropped if the window has closed or
// modal_showings() differs from its value at queuing.
void HeadlessRuntime::queue_key_press(Window& window, int key_code) {
    post_to_ui([this, target = &window, key_code, showings = modal_showings()] {
        const bool open = std::any_of(windows_.begin(), windows_.end(),
                                      [&](const auto& w) { return w.get() == target; });
        if (open && !target->closed() && modal_showings() == showings)
            press_key(*target, key_code, keys::character_of_key(key_code));
    });
}

// A focused control gets the key. Only when no control is focused does the window's on_key_down
// see it, and then only if the window accepts input.
bool HeadlessRuntime::press_key(Window& window, int key_code, char32_t character) {
    KeyEvent e{key_code, character, virtual_ms_};
    if (Control* focused = window.focused()) return focused->user_key(e);
    if (!window.accepts_input() || !window.on_key_down) return false;
    auto preview = window.on_key_down;
    return preview(e);
}

// Presses one key per code point, with gap_ms of virtual time and event processing between presses
// but none before the first. CR, LF and tab are sent as keys without a character.
void HeadlessRuntime::type_text(Window& window, std::string_view utf8, std::int64_t gap_ms) {
    bool first = true;
    for (char32_t c : decode_utf8(utf8)) {
        if (!first && gap_ms > 0) wait_processing_events(gap_ms);
        first = false;
        bool control_key = c == U'\r' || c == U'\n' || c == U'\t';
        press_key(window, keys::key_for_character(c), control_key ? 0 : c);
    }
}

}  // namespace corvanta

/*
 * Provides the shared message box, waits that keep handling events, lookups of open windows, the
 * refused-input shake and the end of the program. show_message hands its request to the message
 * box window through shared_state().message_box and reads back the result that window writes
 * there. request_program_end consults may_end_now, which holds the end back through the exchange
 * guard while an exchange is under way.
 */
#include "shared/shared_routines.h"

#include <cstdint>
#include <cstdlib>

#include "forms/forms.h"
#include "names/cashier_window.h"
#include "names/login_window.h"
#include "platform/ui/runtime.h"
#include "shared/exchange_guard.h"
#include "shared/message_box.h"
#include "shared/shared_state.h"

namespace corvanta {

int show_message(const std::string& text, const std::string& title, int extra_width,
                 int extra_height) {
    Runtime& rt = runtime();
    // Off the UI thread the call repeats itself there, and its result comes back through the
    // captured variable.
    if (!rt.on_ui_thread()) {
        int result = 0;
        rt.call_on_ui([&] { result = show_message(text, title, extra_width, extra_height); });
        return result;
    }
    MessageBoxRequest& request = shared_state().message_box;
    request.message_title = title;
    request.message_text = text;
    request.extra_width = extra_width;
    request.extra_height = extra_height;
    // Reset first, so a box closed without confirming reports 0 rather than the previous box's
    // answer.
    request.message_result = 0;
    rt.load_window(forms::message_box_window(), WindowLoad::Modal, nullptr, attach_message_box);
    return shared_state().message_box.message_result;
}

int wait_processing_events(double amount, int unit) {
    static constexpr double kMsPerUnit[] = {1, 1000, 60000, 3600000};
    // Units outside 0 to 3 count as milliseconds. For example, 1.5 with unit 1 gives 1500 ms, and
    // the cast drops any fraction of a millisecond.
    double per_unit = unit >= 0 && unit <= 3 ? kMsPerUnit[unit] : 1;
    runtime().wait_processing_events(static_cast<std::int64_t>(amount * per_unit));
    return 1;
}

void pump_events() {
    Runtime& rt = runtime();
    if (rt.on_ui_thread()) rt.do_events();
}

Window& open_window(std::string_view name) {
    Window* w = runtime().find_window(name);
    if (!w) throw MissingControl(std::string(name) + " is not open");
    return *w;
}

Window& cashier_window() {
    return open_window(names::cashier::kWindow);
}

int cashier_page() {
    return cashier_window()[names::cashier::kPages].value();
}

void shake_window(std::string_view name) {
    Runtime& rt = runtime();
    // Looked up at every step: the waits handle input, and a click may close the window.
    for (int i = 0; i < 3; ++i) {
        Window* w = rt.find_window(name);
        if (!w) return;
        const int left = w->left();
        w->set_left(left + 10);
        wait_processing_events(80);
        if (!(w = rt.find_window(name))) return;
        w->set_left(left);
        wait_processing_events(40);
        rt.do_events();
    }
}

bool may_end_now() {
    if (!exchange_under_way()) return true;
    // The request is kept, so the program ends once the exchange is over.
    end_after_exchange();
    static constexpr const char* kEnding = "正在完成当前交易，完成后自动退出…";
    Runtime& rt = runtime();
    if (Window* cashier = rt.find_window(names::cashier::kWindow)) {
        const std::string& title = cashier->title();
        // Checked first so that repeated requests append the notice only once.
        if (title.find(kEnding) == std::string::npos) cashier->set_title(title + " — " + kEnding);
    } else if (Window* login = rt.find_window(names::login::kWindow)) {
        (*login)[names::login::kStatus].set_text(kEnding);
    }
    return false;
}

void request_program_end() {
    if (may_end_now()) end_program();
}

void end_program() {
    Runtime& rt = runtime();
    if (!rt.on_ui_thread()) rt.call_on_ui([] { runtime().end_program(0); });
    rt.end_program(0);
    std::abort();  // a runtime's end never comes back: the process goes, or the test unwinds
}

}  // namespace corvanta

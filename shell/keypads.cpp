#include "shell/keypads.h"

#include <string_view>
#include <vector>

#include "common/number_text.h"
#include "names/cashier_window.h"
#include "platform/ui/runtime.h"

namespace corvanta {
namespace {

// Moving the focus into an amount box empties it (the pages' got-focus handlers), so the first key
// after the focus was elsewhere starts a new amount; a box that has the focus keeps its text.
Control& focus_amount(Window& w, const names::cashier::PaymentPage& page) {
    Control& amount = w[page.amount];
    if (!amount.has_focus()) w.set_focus(&amount);
    return amount;
}

void press_keypad_key(Window& w, const names::cashier::PaymentPage& page, int key_code) {
    focus_amount(w, page);
    runtime().queue_key_press(w, key_code);
}

// The keys a point button presses for an amount box holding `amount`: a 0 and a point into an
// empty box, a point after "0", "00" or a whole number of at least 1; none after a point, or for a
// text whose integer is 0 otherwise ("000", "-").
std::vector<int> point_button_keys(std::string_view amount) {
    if (amount.empty()) return {'0', keys::kOemPeriod};
    if (amount == "0" || amount == "00") return {keys::kOemPeriod};
    if (text_to_integer(amount) >= 1 && amount.find('.') == std::string_view::npos)
        return {keys::kOemPeriod};
    return {};
}

void press_point_button(Window& w, const names::cashier::PaymentPage& page) {
    // The keys queued here arrive after this handler, so the text is read before any of them.
    const Control& amount = focus_amount(w, page);
    for (int key_code : point_button_keys(amount.text())) runtime().queue_key_press(w, key_code);
}

void attach_keypad(Window& w, const names::cashier::PaymentPage& page) {
    for (int digit = 0; digit < 10; ++digit) {
        const int key_code = '0' + digit;
        w[page.digit_keys[digit]].on_click = [&w, &page, key_code] {
            press_keypad_key(w, page, key_code);
        };
    }
    // Named "00", the button shows a delete sign and erases the character before the caret.
    w[page.erase_key].on_click = [&w, &page] { press_keypad_key(w, page, keys::kBackspace); };
    w[page.point_key].on_click = [&w, &page] { press_point_button(w, page); };
}

}  // namespace

void attach_keypads(Window& cashier) {
    attach_keypad(cashier, names::cashier::kWechatPage);
    attach_keypad(cashier, names::cashier::kAlipayPage);
}

}  // namespace corvanta

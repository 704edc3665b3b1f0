/*
 * Wires the Baidu page of the cashier window. The collect key only shows a message asking for
 * Baidu payment parameters. Enter in the amount box does the same unless the box is empty or
 * exactly "-". Esc and the cancel key do nothing, and the picture button opens the configured
 * wallet page.
 */
#include "payments/baidu_page.h"

#include <string>

#include "names/cashier_window.h"
#include "platform/services/processes.h"
#include "platform/services/settings.h"
#include "platform/ui/runtime.h"
#include "shared/cashier_looks.h"
#include "shared/shared_routines.h"

namespace corvanta {

void start_baidu_payment() {
    show_message("请先配置百度支付参数");
}

void cancel_baidu_input() {}

void baidu_amount_key_down(int key_code) {
    if (key_code == keys::kEnter) {
        const std::string& amount = cashier_window()[names::cashier::kBaiduPage.amount].text();
        if (!amount.empty() && amount != "-") start_baidu_payment();
    } else if (key_code == keys::kEscape) {
        cancel_baidu_input();
    }
}

void open_baidu_wallet_page() {
    const std::string url = setting("baidu_wallet_page_url");
    // Only a value that is_web_address accepts is opened; an empty or any other setting does
    // nothing.
    if (is_web_address(url)) runtime().open_web_address(url);
}

void attach_baidu_page(Window& w) {
    w[names::cashier::kBaiduPage.collect_key].on_click = [] { start_baidu_payment(); };
    w[names::cashier::kBaiduPage.cancel_key].on_click = [] { cancel_baidu_input(); };
    w[names::cashier::kBaiduPage.page_button].on_click = [] { open_baidu_wallet_page(); };
    Control& amount = w[names::cashier::kBaiduPage.amount];
    amount.on_key_down = [](const KeyEvent& key) {
        baidu_amount_key_down(key.key_code);
        return false;
    };
    Control& frame = w[names::cashier::kBaiduPage.amount_frame];
    // Entering the box clears what was typed and shows the focus frame; leaving it hides the frame
    // again.
    amount.on_got_focus = [&amount, &frame] {
        amount.set_text("");
        show_baidu_amount_frame(frame, true);
    };
    amount.on_lost_focus = [&frame] { show_baidu_amount_frame(frame, false); };
}

}  // namespace corvanta

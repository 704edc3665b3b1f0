/*
 * Wires the Alipay page of the cashier window. attach_alipay_page binds the events of every
 * control. start_alipay_payment checks the amount, the shop's status, the goods name, the appid
 * and the related order number. It then either arms the scan box (merchant scans) or runs the QR
 * collection at once (customer scans). An Enter in the scan box checks the amount and the code
 * again and runs the barcode collection. Both collections go through AlipayPageHooks, which
 * attach_alipay_page fills. g_burst is shared by the scan box's key, char and focus handlers.
 */
#include "payments/alipay_page.h"

#include <string>
#include <string_view>

#include "common/encoding.h"
#include "common/text_cut.h"
#include "names/cashier_window.h"
#include "payments/alipay_barcode_payment.h"
#include "payments/alipay_order_query.h"
#include "payments/alipay_qr_payment.h"
#include "payments/alipay_refund.h"
#include "payments/amount_box.h"
#include "payments/payment_steps.h"
#include "payments/scan_box.h"
#include "platform/services/clipboard.h"
#include "platform/services/processes.h"
#include "platform/services/settings.h"
#include "platform/ui/runtime.h"
#include "records/voice.h"
#include "shared/cashier_looks.h"
#include "shared/exchange_guard.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"
#include "shared/shop_options.h"

namespace corvanta {
namespace {

namespace zfb = names::cashier;

constexpr const char* kBanned = "您正在被禁止使用，请联系管理员";
constexpr const char* kNoAppId = "您未配置支付宝支付必要参数，无法使用，请联系客服。";
// A remark cell of a paid row ends with the 28-digit trade number.
constexpr std::size_t kTradeNumberBytes = 28;

// Bound once in attach_alipay_page. It is reset when the scan box gains the focus, and when an
// Enter arrives while an exchange is under way.
ScanBurst g_burst;

Window& page() {
    return cashier_window();
}

Control& box(const char* name) {
    return page()[name];
}

bool chosen(const char* mode) {
    return box(mode).checked();
}

// A hook that has not been set, for instance before attach_alipay_page has run, does nothing.
void run_hook(const std::function<void()>& hook) {
    if (!hook) return;
    auto copy = hook;  // the hook may be replaced while it runs
    copy();
}

// The prefix depends on the chosen mode: "ZFBSK_" for merchant scans and "ZFBSM_" for customer
// scans, followed by current_time_ms(). With neither mode chosen, the box keeps its text.
void write_automatic_number() {
    Control& attach = box(zfb::kAlipayPage.attach);
    if (chosen(zfb::kAlipayPage.merchant_scans))
        attach.set_text("ZFBSK_" + current_time_ms());
    else if (chosen(zfb::kAlipayPage.customer_scans))
        attach.set_text("ZFBSM_" + current_time_ms());
}

// The attach box is disabled while numbers are automatic, so no typed number can replace the
// written one.
void automatic_numbers_on() {
    show_switch(box(zfb::kAlipayPage.auto_order_switch), true);
    box(zfb::kAlipayPage.attach).set_enabled(false);
}

// Turning automatic numbers off empties the box and puts the focus in it, so the cashier types the
// number next.
void automatic_numbers_off() {
    show_switch(box(zfb::kAlipayPage.auto_order_switch), false);
    Control& attach = box(zfb::kAlipayPage.attach);
    attach.set_enabled(true);
    attach.set_text("");
    page().set_focus(&attach);
}

/// The related order number of a start: a new automatic one of `prefix` while automatic numbers
/// are on, else the typed one, which may not be empty.
bool related_order_number_ready(const char* prefix) {
    Control& attach = box(zfb::kAlipayPage.attach);
    // With automatic numbers on, every start writes a new number over whatever the box held.
    if (box(zfb::kAlipayPage.auto_order).checked()) {
        attach.set_text(prefix + current_time_ms());
        return true;
    }
    if (!attach.text().empty()) return true;
    show_message("关联订单不能为空");
    return false;
}

// Exactly one of the two indicators shows as on.
void show_mode(bool merchant_scans) {
    show_mode_indicator(box(zfb::kAlipayPage.merchant_scans_indicator), merchant_scans);
    show_mode_indicator(box(zfb::kAlipayPage.customer_scans_indicator), !merchant_scans);
}

}  // namespace

AlipayPageHooks& alipay_page_hooks() {
    static AlipayPageHooks hooks;
    return hooks;
}

void start_alipay_payment() {
    if (exchange_under_way()) return;
    Window& w = page();
    const std::string amount = box(zfb::kAlipayPage.amount).text();
    if (amount.empty()) {
        show_message("请输入收款金额！");
        return;
    }
    // Merchant status "1" stops any start. submit_alipay_code repeats this test on the scan box's
    // Enter.
    if (shared_state().shop.merchant_status == "1") {
        show_message(kBanned);
        return;
    }
    if (!amount_may_go_out(amount, BillChannel::Alipay, AmountUse::Payment)) return;
    if (box(zfb::kAlipayPage.goods).text().empty()) {
        show_message("商品名称不能为空");
        w.set_focus(&box(zfb::kAlipayPage.goods));
        return;
    }
    // An attach box that still shows its placeholder holds no typed number. Automatic numbers are
    // therefore switched on, and related_order_number_ready then writes one.
    if (box(zfb::kAlipayPage.attach).text() == kAttachBoxPlaceholder) {
        box(zfb::kAlipayPage.auto_order).set_checked(true);
        automatic_numbers_on();
    }
    const bool appid_missing = shared_state().payment.alipay_appid.empty();
    // Merchant scans do not collect here: the start only enables the scan box, focuses it and
    // announces the amount. The collection waits for the code's Enter in submit_alipay_code.
    // Customer scans collect at once through the QR hook.
    if (chosen(zfb::kAlipayPage.merchant_scans)) {
        if (appid_missing) {
            show_message(kNoAppId);
            return;
        }
        if (!related_order_number_ready("ZFBSK_")) return;
        Control& scan = box(zfb::kAlipayPage.scan);
        scan.set_enabled(true);
        w.set_focus(&scan);
        announce_amount(box(zfb::kAlipayPage.amount).text());
    } else if (chosen(zfb::kAlipayPage.customer_scans)) {
        if (appid_missing) {
            show_message(kNoAppId, "", 100);
            return;
        }
        if (!related_order_number_ready("ZFBSM_")) return;
        announce_amount(box(zfb::kAlipayPage.amount).text());
        run_hook(alipay_page_hooks().collect_alipay_by_qr);
    }
}

// Enter refuses an empty amount, and any amount holding "-" (for example "-5"), before
// start_alipay_payment makes its own checks. Escape clears the input.
void alipay_amount_key_down(int key_code) {
    if (key_code == keys::kEnter) {
        if (exchange_under_way()) return;
        const std::string& amount = box(zfb::kAlipayPage.amount).text();
        if (amount.empty())
            show_message("请输入收款金额！");
        else if (amount.find('-') != std::string::npos)
            show_message("收款金额输入错误！");
        else
            start_alipay_payment();
    } else if (key_code == keys::kEscape) {
        reset_alipay_input();
    }
}

void reset_alipay_input() {
    Window& w = page();
    box(zfb::kAlipayPage.amount).set_text("");
    // The focus leaves the scan box first: it is a whole-number box, which would read its
    // placeholder as 0 and empty it when the focus left it afterwards.
    w.set_focus(&box(zfb::kAlipayPage.amount));
    // The scan box goes back to its placeholder and stays disabled until the next merchant-scans
    // start enables it.
    Control& scan = box(zfb::kAlipayPage.scan);
    scan.set_text(kScanBoxPlaceholder);
    scan.set_enabled(false);
}

void submit_alipay_code(const KeyEvent& key) {
    if (key.key_code != keys::kEnter) return;
    // During an exchange the Enter is dropped and the burst cleared, so a scanner's Enter cannot
    // start a second payment.
    if (exchange_under_way()) {
        g_burst.reset();
        return;
    }
    if (!options::hand_typing_allowed()) g_burst.admit(box(zfb::kAlipayPage.scan), key.time_ms);
    if (shared_state().shop.merchant_status == "1") {
        show_message(kBanned);
        return;
    }
    const std::string& amount = box(zfb::kAlipayPage.amount).text();
    // Only merchant-scans mode with an amount collects. In customer-scans mode, an Enter in the
    // scan box does nothing more.
    if (chosen(zfb::kAlipayPage.merchant_scans) && !amount.empty()) {
        // The amount may have been changed since the start armed the box.
        if (!amount_may_go_out(amount, BillChannel::Alipay, AmountUse::Payment) ||
            refuse_empty_payment_code(box(zfb::kAlipayPage.scan)))
            return;
        run_hook(alipay_page_hooks().collect_alipay_by_barcode);
    }
}

// The result is what g_burst.hold returns for the character. With hand typing allowed, the burst
// is never consulted and false is returned for every character.
bool filter_alipay_code_char(const KeyEvent& key) {
    if (options::hand_typing_allowed()) return false;
    return g_burst.hold(box(zfb::kAlipayPage.scan), key);
}

// The switch flips the tick box itself. A new automatic number is written only when numbers are
// turned on.
void toggle_alipay_auto_order() {
    Control& auto_order = box(zfb::kAlipayPage.auto_order);
    if (auto_order.checked()) {
        auto_order.set_checked(false);
        automatic_numbers_off();
    } else {
        automatic_numbers_on();
        auto_order.set_checked(true);
        write_automatic_number();
    }
}

// Reads the tick box's state as it stands after the click, and brings the switch and the attach
// box in line with it.
void alipay_auto_order_clicked() {
    if (box(zfb::kAlipayPage.auto_order).checked()) {
        automatic_numbers_on();
        write_automatic_number();
    } else {
        automatic_numbers_off();
    }
}

// Each mode handler redraws the indicators only when its own button is chosen after the click.
void choose_alipay_merchant_scans_mode() {
    if (chosen(zfb::kAlipayPage.merchant_scans)) show_mode(true);
}

void choose_alipay_customer_scans_mode() {
    if (chosen(zfb::kAlipayPage.customer_scans)) show_mode(false);
}

// Copies the cell under the mouse, or empty text when no row is hit. A cell holding "/" is taken
// for a paid row's remark, goods + "/" + trade number. Only its last 28 bytes, counted in GBK, are
// copied, which is the trade number. Any other cell is copied whole, trimmed.
void copy_alipay_list_cell(int x, int y) {
    Control& list = box(zfb::kAlipayPage.bill_list);
    const ListCell hit = list_cell_at(list, x, y);
    std::string text = hit.row < 0 ? std::string() : list.cell(hit.row, hit.column);
    if (text.find('/') != std::string::npos) text = gbk_byte_suffix(text, kTradeNumberBytes);
    set_clipboard_text(trimmed(text));
}

// The click does nothing unless the setting holds a web address.
void open_alipay_signup_page() {
    const std::string url = setting("alipay_signup_page_url");
    if (is_web_address(url)) runtime().open_web_address(url);
}

// Fills the hooks, without which run_hook skips both collections, and binds g_burst. It then sets
// every handler of the page.
void attach_alipay_page(Window& w) {
    alipay_page_hooks().collect_alipay_by_barcode = collect_alipay_by_barcode;
    alipay_page_hooks().collect_alipay_by_qr = collect_alipay_by_qr;
    g_burst.bind();
    w[zfb::kAlipayPage.bill_list].on_double_click = [](const MouseEvent& e) {
        copy_alipay_list_cell(e.x, e.y);
    };
    w[zfb::kAlipayPage.collect_key].on_click = [] { start_alipay_payment(); };
    w[zfb::kAlipayPage.cancel_key].on_click = [] { reset_alipay_input(); };
    w[zfb::kAlipayPage.amount].on_key_down = [](const KeyEvent& key) {
        alipay_amount_key_down(key.key_code);
        // Each key handler returns false, so the key still reaches its box.
        return false;
    };
    Control& scan = w[zfb::kAlipayPage.scan];
    scan.on_key_down = [](const KeyEvent& key) {
        submit_alipay_code(key);
        return false;
    };
    scan.on_char = [](const KeyEvent& key) { return filter_alipay_code_char(key); };
    w[zfb::kAlipayPage.auto_order_switch].on_click = [] { toggle_alipay_auto_order(); };
    w[zfb::kAlipayPage.auto_order].on_click = [] { alipay_auto_order_clicked(); };
    w[zfb::kAlipayPage.merchant_scans].on_click = [] { choose_alipay_merchant_scans_mode(); };
    w[zfb::kAlipayPage.customer_scans].on_click = [] { choose_alipay_customer_scans_mode(); };
    w[zfb::kAlipayPage.page_button].on_click = [] { open_alipay_signup_page(); };
    w[zfb::kAlipayPage.order_query].on_click = [] { show_alipay_order_query(); };
    w[zfb::kAlipayPage.refund].on_click = [] { refund_alipay_payment(); };
    w[zfb::kAlipayPage.order_query_box].on_key_down = [](const KeyEvent& key) {
        alipay_order_box_key_down(key.key_code);
        return false;
    };

    Control& amount = w[zfb::kAlipayPage.amount];
    // Entering the amount box always empties it, so every payment starts from a fresh amount.
    amount.on_got_focus = [&amount] {
        amount.set_text("");
        show_alipay_amount_frame(box(zfb::kAlipayPage.amount_frame), true);
    };
    amount.on_lost_focus = [] {
        show_alipay_amount_frame(box(zfb::kAlipayPage.amount_frame), false);
    };
    // Unlike the WeChat page's, the scan box stays empty when it is left.
    scan.on_got_focus = [&scan] {
        scan.set_text("");
        g_burst.reset();
        show_alipay_scan_frame(box(zfb::kAlipayPage.scan_frame), true);
    };
    scan.on_lost_focus = [] { show_alipay_scan_frame(box(zfb::kAlipayPage.scan_frame), false); };
    struct PlaceholderBox {
        const char* name;
        const char* placeholder;
    };
    // Each of these boxes shows its placeholder while empty: it is emptied when entered, and
    // refilled on leaving only if still empty. start_alipay_payment and show_alipay_order_query
    // compare the boxes' text with these placeholders.
    for (const PlaceholderBox& b :
         {PlaceholderBox{zfb::kAlipayPage.goods, kGoodsBoxPlaceholder},
          PlaceholderBox{zfb::kAlipayPage.attach, kAttachBoxPlaceholder},
          PlaceholderBox{zfb::kAlipayPage.order_query_box, kOrderBoxPlaceholder}}) {
        Control& c = w[b.name];
        const char* placeholder = b.placeholder;
        c.on_got_focus = [&c] { c.set_text(""); };
        c.on_lost_focus = [&c, placeholder] {
            if (c.text().empty()) c.set_text(placeholder);
        };
    }
}

}  // namespace corvanta

/*
 * Drives the input side of the WeChat page. attach_wechat_page connects each control event to the
 * functions here and fills the hooks. start_wechat_payment checks the inputs and then either arms
 * the scan box or calls the QR hook. While hand typing is off, the scan box's characters pass
 * through g_burst and reach the box only when the burst's Enter arrives in submit_wechat_code.
 * That function then starts the barcode payment or the coupon hook. Both g_burst and the hooks are
 * shared by every handler. Every start is skipped while exchange_under_way() is true.
 */
#include "payments/wechat_page.h"

#include <string_view>

#include "common/encoding.h"
#include "names/cashier_window.h"
#include "payments/amount_box.h"
#include "payments/card_coupons.h"
#include "payments/payment_steps.h"
#include "payments/red_envelopes.h"
#include "payments/scan_box.h"
#include "payments/wechat_barcode_payment.h"
#include "payments/wechat_order_query.h"
#include "payments/wechat_payment_steps.h"
#include "payments/wechat_qr_payment.h"
#include "payments/wechat_refund.h"
#include "platform/services/clipboard.h"
#include "platform/ui/runtime.h"
#include "records/voice.h"
#include "shared/cashier_looks.h"
#include "shared/exchange_guard.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"
#include "shared/shop_options.h"

namespace corvanta {
namespace {

constexpr const char* kNoParameters = "您未配置参数，请联系客服或进入配置页面自助配置。";
constexpr const char* kBanned = "您正在被禁止使用，请联系管理员";
// A remark cell of a paid row ends with the 28-digit transaction id.
constexpr std::size_t kTransactionIdBytes = 28;

// Shared by the character filter and the Enter handler; reset when the scan box gains focus or
// when an Enter arrives during an exchange.
ScanBurst g_burst;

Window& page() {
    return cashier_window();
}

// `mode` names a radio control of the page; its checked state decides the mode.
bool chosen(std::string_view mode) {
    return page()[mode].checked();
}

void empty_box(Control& box) {
    box.set_text("");
}

// Only an empty box gets its placeholder back, so typed text stays when focus leaves.
void put_back_placeholder(Control& box, const char* placeholder) {
    if (box.text().empty()) box.set_text(placeholder);
}

void forget_burst() {
    g_burst.reset();
}

/// The related order number of the chosen mode; none in the coupon mode.
void write_automatic_number() {
    // The number is a mode prefix followed by current_time_ms(). In coupon mode the box keeps
    // whatever it held.
    Control& attach = page()[names::cashier::kWechatPage.attach];
    if (chosen(names::cashier::kWechatPage.merchant_scans))
        attach.set_text("WXSK_" + current_time_ms());
    else if (chosen(names::cashier::kWechatPage.customer_scans))
        attach.set_text("WXSM_" + current_time_ms());
}

/// The related order number at the collect button: a new automatic one while automatic numbers are
/// on, else the typed one, which may not be empty.
bool related_order_number_ready() {
    Window& w = page();
    // In automatic mode a fresh number replaces the old one at every start.
    if (w[names::cashier::kWechatPage.auto_order].checked()) {
        write_automatic_number();
        return true;
    }
    // A placeholder in the box never reaches this test, because start_wechat_payment switches to
    // automatic numbers when it sees one.
    if (!w[names::cashier::kWechatPage.attach].text().empty()) return true;
    show_message("关联订单不能为空");
    return false;
}

void automatic_numbers_on() {
    Window& w = page();
    show_switch(w[names::cashier::kWechatPage.auto_order_switch], true);
    // The box is disabled while numbers are automatic, so a generated number cannot be typed over.
    w[names::cashier::kWechatPage.attach].set_enabled(false);
}

void automatic_numbers_off() {
    Window& w = page();
    show_switch(w[names::cashier::kWechatPage.auto_order_switch], false);
    Control& attach = w[names::cashier::kWechatPage.attach];
    attach.set_enabled(true);
    // Switching off empties the box and focuses it, so the cashier can type the number straight
    // away.
    empty_box(attach);
    w.set_focus(&attach);
}

// Only the app id and the merchant id are tested here.
bool wechat_parameters_missing() {
    const PaymentParameters& p = shared_state().payment;
    return p.wechat_appid.empty() || p.wechat_mch_id.empty();
}

/// The mode indicators: the chosen one filled.
void show_mode(std::string_view chosen_indicator) {
    // Comparing string_view with const char* compares the texts, so the indicator whose name
    // equals chosen_indicator is drawn filled.
    for (const char* indicator : {names::cashier::kWechatPage.merchant_scans_indicator,
                                  names::cashier::kWechatPage.customer_scans_indicator,
                                  names::cashier::kWechatCouponModeIndicator})
        show_mode_indicator(page()[indicator], chosen_indicator == indicator);
}

/// What choosing either scanning mode does besides its indicator.
void idle_scan_box() {
    // The scan box stays disabled with its placeholder until start_wechat_payment arms it in
    // merchant-scans mode.
    Window& w = page();
    Control& scan = w[names::cashier::kWechatPage.scan];
    scan.set_enabled(false);
    scan.set_text(kScanBoxPlaceholder);
    w.set_focus(&w[names::cashier::kWechatPage.amount]);
    show_wechat_scan_frame(w[names::cashier::kWechatPage.scan_frame], false);
}

void run_hook(const std::function<void()>& hook) {
    // An unset hook does nothing.
    if (!hook) return;
    auto copy = hook;  // the hook may be replaced while it runs
    copy();
}

}  // namespace

// Created on first call; attach_wechat_page fills its members, and the handlers read them only
// when they run.
WeChatPageHooks& wechat_page_hooks() {
    static WeChatPageHooks hooks;
    return hooks;
}

void start_wechat_payment() {
    // Each failed check below shows its message, where it has one, and returns before anything is
    // armed or announced.
    if (exchange_under_way()) return;
    Window& w = page();
    if (w[names::cashier::kWechatPage.amount].text().empty()) {
        show_message("请输入收款金额！");
        return;
    }
    // A merchant_status of "1" gets the banned message and stops here.
    if (shared_state().shop.merchant_status == "1") {
        show_message(kBanned);
        return;
    }
    // Reached only with an amount typed, because the empty test comes first; coupon mode then only
    // points the cashier to the scan box.
    if (chosen(names::cashier::kWechatCouponMode)) {
        show_message("卡券核销无需填写金额，直接在扫码区域扫描\r\n\r\n顾客的卡券即可。", "友情提醒",
                     0, 10);
        w.set_focus(&w[names::cashier::kWechatPage.scan]);
        return;
    }
    if (!amount_may_go_out(w[names::cashier::kWechatPage.amount].text(), BillChannel::Wechat,
                           AmountUse::Payment))
        return;
    if (w[names::cashier::kWechatPage.goods].text().empty()) {
        show_message("商品名称不能为空");
        w.set_focus(&w[names::cashier::kWechatPage.goods]);
        return;
    }
    Control& auto_order = w[names::cashier::kWechatPage.auto_order];
    // A box still showing its placeholder means nothing was typed, so automatic numbering is
    // turned on rather than sending the placeholder.
    if (w[names::cashier::kWechatPage.attach].text() == kAttachBoxPlaceholder) {
        auto_order.set_checked(true);
        automatic_numbers_on();
    }

    // Merchant scans only arms and focuses the scan box; the payment itself starts in
    // submit_wechat_code when the scanned code's Enter arrives. With no mode chosen, nothing
    // follows the checks.
    if (chosen(names::cashier::kWechatPage.merchant_scans)) {
        if (wechat_parameters_missing()) {
            show_message(kNoParameters);
            return;
        }
        if (!related_order_number_ready()) return;
        Control& scan = w[names::cashier::kWechatPage.scan];
        scan.set_enabled(true);
        w.set_focus(&scan);
        announce_amount(w[names::cashier::kWechatPage.amount].text());
    } else if (chosen(names::cashier::kWechatPage.customer_scans)) {
        if (wechat_parameters_missing()) {
            show_message(kNoParameters, "", 50);
            return;
        }
        if (!related_order_number_ready()) return;
        announce_amount(w[names::cashier::kWechatPage.amount].text());
        run_hook(wechat_page_hooks().collect_wechat_by_qr);
    }
}

// Enter refuses a '-' anywhere in the amount, so "-5" and "5-" are both refused; Esc resets.
void confirm_wechat_amount(int key_code) {
    if (key_code == keys::kEnter) {
        if (exchange_under_way()) return;
        const std::string& amount = page()[names::cashier::kWechatPage.amount].text();
        if (amount.empty())
            show_message("请输入收款金额！");
        else if (amount.find('-') != std::string::npos)
            show_message("收款金额输入错误！");
        else
            start_wechat_payment();
    } else if (key_code == keys::kEscape) {
        reset_wechat_input();
    }
}

// Focusing the amount fires its got-focus handler, which empties it again and shows its frame. The
// scan box is disabled only after focus has left it.
void reset_wechat_input() {
    Window& w = page();
    empty_box(w[names::cashier::kWechatPage.amount]);
    Control& scan = w[names::cashier::kWechatPage.scan];
    scan.set_text(kScanBoxPlaceholder);
    w.set_focus(&w[names::cashier::kWechatPage.amount]);
    scan.set_enabled(false);
}

void submit_wechat_code(const KeyEvent& key) {
    if (key.key_code != keys::kEnter) return;
    // A code scanned during an exchange is dropped along with any held characters, so nothing
    // carries over into the next code.
    if (exchange_under_way()) {
        forget_burst();
        return;
    }
    Window& w = page();
    // Passes this Enter's time, so the burst's gap rule covers the closing Enter as well.
    if (!options::hand_typing_allowed())
        g_burst.admit(w[names::cashier::kWechatPage.scan], key.time_ms);
    if (shared_state().shop.merchant_status == "1") {
        show_message(kBanned);
        return;
    }
    const std::string& amount = w[names::cashier::kWechatPage.amount].text();
    // The barcode payment needs both the merchant-scans mode and an amount; an empty amount skips
    // it without a message.
    if (chosen(names::cashier::kWechatPage.merchant_scans) && !amount.empty()) {
        // The amount may have been changed since the start armed the box.
        if (!amount_may_go_out(amount, BillChannel::Wechat, AmountUse::Payment) ||
            refuse_empty_payment_code(w[names::cashier::kWechatPage.scan]))
            return;
        collect_wechat_by_barcode();
    }
    // Tested separately from the barcode branch, so only the chosen mode decides.
    if (chosen(names::cashier::kWechatCouponMode))
        run_hook(wechat_page_hooks().consume_card_coupon);
}

bool filter_wechat_scan_character(const KeyEvent& key) {
    // With hand typing allowed, every character reaches the box unheld.
    if (options::hand_typing_allowed()) return false;
    return g_burst.hold(page()[names::cashier::kWechatPage.scan], key);
}

void toggle_wechat_auto_order() {
    Control& auto_order = page()[names::cashier::kWechatPage.auto_order];
    // Switching on writes a new number at once; switching off leaves the box empty for typing.
    if (auto_order.checked()) {
        auto_order.set_checked(false);
        automatic_numbers_off();
    } else {
        auto_order.set_checked(true);
        automatic_numbers_on();
        write_automatic_number();
    }
}

void apply_wechat_auto_order() {
    if (page()[names::cashier::kWechatPage.auto_order].checked()) {
        automatic_numbers_on();
        write_automatic_number();
    } else {
        automatic_numbers_off();
    }
}

void choose_merchant_scans_mode() {
    // The click handler runs on every click, so only a chosen mode is applied.
    if (!chosen(names::cashier::kWechatPage.merchant_scans)) return;
    show_mode(names::cashier::kWechatPage.merchant_scans_indicator);
    idle_scan_box();
}

void choose_customer_scans_mode() {
    if (!chosen(names::cashier::kWechatPage.customer_scans)) return;
    show_mode(names::cashier::kWechatPage.customer_scans_indicator);
    idle_scan_box();
}

void copy_wechat_list_cell(int x, int y) {
    Control& list = page()[names::cashier::kWechatPage.bill_list];
    const ListCell hit = list_cell_at(list, x, y);
    // A negative row means no cell was hit, and an empty text is put on the clipboard.
    std::string text = hit.row < 0 ? std::string() : list.cell(hit.row, hit.column);
    // For a remark cell holding "/" only the last 28 GBK bytes are kept. For "text/" followed by a
    // 28-digit id, only the id is copied.
    if (text.find('/') != std::string::npos) text = gbk_byte_suffix(text, kTransactionIdBytes);
    set_clipboard_text(text);
}

void attach_wechat_page(Window& w) {
    // The QR and coupon hooks are read at click time, so setting the coupon hooks at the end of
    // this function still covers every click.
    wechat_page_hooks().collect_wechat_by_qr = collect_wechat_by_qr;
    g_burst.bind();

    w[names::cashier::kWechatPage.bill_list].on_double_click = [](const MouseEvent& e) {
        copy_wechat_list_cell(e.x, e.y);
    };
    w[names::cashier::kWechatPage.collect_key].on_click = [] { start_wechat_payment(); };
    w[names::cashier::kWechatPage.cancel_key].on_click = [] { reset_wechat_input(); };
    w[names::cashier::kWechatPage.order_query].on_click = [] { show_wechat_order_query(); };
    w[names::cashier::kWechatPage.refund].on_click = [] { refund_wechat_payment(); };
    // The key handlers return false, so the key also goes on to the box.
    w[names::cashier::kWechatPage.order_query_box].on_key_down = [](const KeyEvent& key) {
        order_box_key_down(key.key_code);
        return false;
    };
    w[names::cashier::kWechatPage.amount].on_key_down = [](const KeyEvent& key) {
        confirm_wechat_amount(key.key_code);
        return false;
    };
    Control& scan = w[names::cashier::kWechatPage.scan];
    scan.on_key_down = [](const KeyEvent& key) {
        submit_wechat_code(key);
        return false;
    };
    scan.on_char = [](const KeyEvent& key) { return filter_wechat_scan_character(key); };
    w[names::cashier::kWechatPage.auto_order_switch].on_click = [] { toggle_wechat_auto_order(); };
    w[names::cashier::kWechatPage.auto_order].on_click = [] { apply_wechat_auto_order(); };
    w[names::cashier::kWechatPage.merchant_scans].on_click = [] { choose_merchant_scans_mode(); };
    w[names::cashier::kWechatPage.customer_scans].on_click = [] { choose_customer_scans_mode(); };
    w[names::cashier::kWechatCouponMode].on_click = [] {
        run_hook(wechat_page_hooks().choose_coupon_mode);
    };

    Control& amount = w[names::cashier::kWechatPage.amount];
    // Gaining focus empties the amount, so a new amount always starts blank.
    amount.on_got_focus = [&amount] {
        empty_box(amount);
        show_wechat_amount_frame(page()[names::cashier::kWechatPage.amount_frame], true);
    };
    amount.on_lost_focus = [] {
        show_wechat_amount_frame(page()[names::cashier::kWechatPage.amount_frame], false);
    };
    scan.on_got_focus = [&scan] {
        empty_box(scan);
        // A new focus starts a new burst, so characters held from before do not join the next
        // code.
        forget_burst();
        show_wechat_scan_frame(page()[names::cashier::kWechatPage.scan_frame], true);
    };
    // Unlike the other boxes, the scan box gets its placeholder back whatever it held.
    scan.on_lost_focus = [&scan] {
        show_wechat_scan_frame(page()[names::cashier::kWechatPage.scan_frame], false);
        scan.set_text(kScanBoxPlaceholder);
    };
    struct PlaceholderBox {
        const char* name;
        const char* placeholder;
    };
    // Gaining focus empties the box even when it holds typed text, not only when it shows the
    // placeholder.
    for (const PlaceholderBox& b :
         {PlaceholderBox{names::cashier::kWechatPage.goods, kGoodsBoxPlaceholder},
          PlaceholderBox{names::cashier::kWechatPage.attach, kAttachBoxPlaceholder},
          PlaceholderBox{names::cashier::kWechatPage.order_query_box, kOrderBoxPlaceholder}}) {
        Control& box = w[b.name];
        // Copied into the lambda as a pointer to the constant text, so the lambda does not depend
        // on the loop's temporary list.
        const char* placeholder = b.placeholder;
        box.on_got_focus = [&box] { empty_box(box); };
        box.on_lost_focus = [&box, placeholder] { put_back_placeholder(box, placeholder); };
    }
    wechat_page_hooks().choose_coupon_mode = choose_coupon_mode;
    wechat_page_hooks().consume_card_coupon = consume_card_coupon;
    // The page button opens the red envelope window and needs no check.
    w[names::cashier::kWechatPage.page_button].on_click = [] { open_red_envelope_window(); };
}

}  // namespace corvanta

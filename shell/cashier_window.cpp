/*
 * Sets up and runs CashierWindow, the main window: its tab pages, tray behaviour, scrolling notice
 * line, hot keys and the labels for payment parameters and merchant status. attach_cashier_window
 * binds every page module's handlers; on_created then runs init_cashier_window, which fills labels
 * from shared_state() and loads the settings page before acting on its tick boxes. Closing goes
 * through may_end_now, and destruction ends the program. The notice timer pauses while the window
 * is in the tray, and notice_stopped_at carries that moment to show_again.
 */
#include "shell/cashier_window.h"

#include <cstdint>
#include <ctime>

#include "common/encoding.h"
#include "forms/cashier_pictures.h"
#include "forms/forms.h"
#include "names/cashier_window.h"
#include "payments/access_token.h"
#include "payments/alipay_page.h"
#include "payments/baidu_page.h"
#include "payments/page_statistics.h"
#include "payments/payment_recovery.h"
#include "payments/wechat_page.h"
#include "payments/wechat_statement.h"
#include "payments/workbook_exports.h"
#include "platform/services/processes.h"
#include "platform/services/settings.h"
#include "platform/ui/runtime.h"
#include "records/bill_book.h"
#include "records/receipts.h"
#include "shared/cashier_looks.h"
#include "shared/exchange_guard.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"
#include "shell/account_windows.h"
#include "shell/guestbook_page.h"
#include "shell/keypads.h"
#include "shell/list_striping.h"
#include "shell/reconciliation_windows.h"
#include "shell/settings_page.h"

namespace corvanta {
namespace {

// Two hours in milliseconds between access-token refreshes.
constexpr int kTokenInterval = 7'200'000;
constexpr int kMarqueeInterval = 20;
constexpr Colour kRed = 0x0000FF;
constexpr const char* kTrayPicture = "cashier_logo.png";

struct TabButton {
    const char* name;
    int page;
};
constexpr TabButton kTabButtons[] = {
    {names::cashier::kWechatTab, 0},    {names::cashier::kAlipayTab, 1},
    {names::cashier::kBaiduTab, 2},     {names::cashier::kSettingsTab, 3},
    {names::cashier::kGuestbookTab, 4},
};

// The tray menu, in the form's order; separators are items of their own.
enum MenuItem {
    // Indexes 2 and 6 are the separators, so they have no entry here and choose_menu_item ignores
    // them.
    kOpenWindow = 0,
    kReprint = 1,
    kExportWechat = 3,
    kExportAlipay = 4,
    kDayReport = 5,
    kHelp = 7,
    kExit = 8,
};

// The hot keys in registration order, each with its slot.
struct HotKeySlot {
    int key_code;
    int HotKeyIds::*slot;
};
constexpr HotKeySlot kHotKeys[] = {
    {keys::kF1, &HotKeyIds::f1},   {keys::kF2, &HotKeyIds::f2}, {keys::kF3, &HotKeyIds::f3},
    {keys::kF4, &HotKeyIds::f4},   {keys::kF5, &HotKeyIds::f5}, {keys::kF9, &HotKeyIds::f9},
    {keys::kF10, &HotKeyIds::f10},
};

void show_page(Window& w, int page) {
    Control& tabs = w[names::cashier::kPages];
    // Buttons are repainted only when the page actually changes; the value is set either way.
    if (tabs.value() != page) {
        for (const TabButton& b : kTabButtons)
            w[b.name].set_pictures(b.page == page ? forms::pictures::kCashierTabSelected
                                                  : forms::pictures::kCashierTab);
    }
    tabs.set_value(page);
}

void click_tab_button(Window& w, int page) {
    show_page(w, page);
    // Page 0's bill list is striped once in init_cashier_window, while the Alipay, Baidu and
    // guestbook lists are striped at each click of their tab. Pages 3 and 4 reload their content
    // at each click.
    switch (page) {
        case 0:
            w.set_focus(&w[names::cashier::kWechatPage.amount]);
            break;
        case 1:
            w.set_focus(&w[names::cashier::kAlipayPage.amount]);
            stripe_list_rows(w, w[names::cashier::kAlipayPage.bill_list]);
            break;
        case 2:
            w.set_focus(&w[names::cashier::kBaiduPage.amount]);
            stripe_list_rows(w, w[names::cashier::kBaiduPage.bill_list]);
            break;
        case 3:
            load_notice_page(w);
            break;
        case 4:
            stripe_list_rows(w, w[names::cashier::kGuestbookList]);
            load_guestbook();
            break;
    }
}

// When the notice line stopped moving as the window went to the tray; -1 while it moves.
std::int64_t notice_stopped_at = -1;

void hide_to_tray(Window& w) {
    const SharedState& s = shared_state();
    // Where no notification area exists the window stays on the task bar, minimised but reachable.
    if (!runtime().show_tray_icon(w, kTrayPicture,
                                  s.server_info.product_title + s.server_info.latest_version))
        return;
    // Hidden only after the tray icon exists, so the window never loses both its task-bar entry
    // and its icon.
    w.set_visible(false);
    // Nobody sees the line while the window is in the tray: it waits there instead of waking the
    // program 50 times a second, and is put where its ticks would have taken it when it comes back.
    notice_stopped_at = runtime().steady_ms();
    w[names::cashier::kNoticeTimer].set_enabled(false);
}

// Where `ticks` ticks of move_notice_line take a line at `left`, `width` wide, in a window `span`
// wide: down to -width, then on from span - 1, a round of span + width ticks.
int notice_left_after(std::int64_t ticks, int left, int width, int span) {
    const std::int64_t to_end = std::int64_t{left} + width;
    // Worked example: left 5, width 10, span 100 gives to_end 15. Fifteen ticks reach -10, tick 16
    // wraps to 99, and tick 126 is 99 again, one round of 110 later.
    if (ticks <= to_end) return static_cast<int>(left - ticks);
    // The first tick past to_end lands on span - 1, as move_notice_line does by resetting to span
    // and stepping back one.
    return static_cast<int>(span - 1 - (ticks - to_end - 1) % (std::int64_t{span} + width));
}

void show_again(Window& w) {
    w.set_visible(true);
    w.set_minimised(false);
    runtime().remove_tray_icon(w);
    // -1 means hide_to_tray never paused the timer, so the line is already where it should be.
    if (notice_stopped_at < 0) return;
    Control& notice = w[names::cashier::kNoticeLine];
    // Whole 20 ms ticks missed in the tray; for example, 10 seconds away gives 500 ticks.
    const std::int64_t missed = (runtime().steady_ms() - notice_stopped_at) / kMarqueeInterval;
    notice.set_left(notice_left_after(missed, notice.left(), notice.width(), w.width()));
    // Cleared before the timer restarts, so a later show_again without a hide does not move the
    // line again.
    notice_stopped_at = -1;
    w[names::cashier::kNoticeTimer].set_enabled(true);
}

void choose_menu_item(Window& w, int item) {
    switch (item) {
        case kOpenWindow:
            show_again(w);
            break;
        case kReprint:
            reprint_last_receipt();
            break;
        case kExportWechat:
            export_wechat_list();
            break;
        case kExportAlipay:
            export_alipay_list();
            break;
        case kDayReport:
            show_day_report(shared_state().shop.business_date);
            break;
        case kHelp: {
            // The address comes from the settings and is opened only when is_web_address accepts
            // it.
            std::string help = setting("help_page_url");
            if (is_web_address(help)) runtime().open_web_address(help);
            break;
        }
        case kExit:
            // Exit asks rather than ends, so an exchange under way completes first.
            request_program_end();
    }
}

void move_notice_line(Window& w) {
    Control& notice = w[names::cashier::kNoticeLine];
    // Once the line's right edge reaches the window's left edge, it restarts just inside the right
    // edge: it is set to the window width here, and the step below makes it width - 1.
    if (notice.left() + notice.width() == 0) notice.set_left(w.width());
    notice.set_left(notice.left() - 1);
}

/// A payment parameter as its page shows it: masked, or `unset` when the server gave none.
std::string shown_parameter(const std::string& value, const char* unset) {
    // With keep 3, "12345678" becomes "123**678"; mask_middle shows values of six bytes or fewer
    // whole.
    return value.empty() ? std::string(unset) : mask_middle(value, 3);
}

void show_parameter_labels(Window& w) {
    const PaymentParameters& p = shared_state().payment;
    // Only flags "1" and "0" rewrite the WeChat labels; any other value leaves the form's text. A
    // sub-merchant value of "0" is shown as it is, unmasked and without the 【特约】 mark.
    if (p.sub_merchant_flag == "1") {
        w[names::cashier::kWechatAppid].set_text(
            p.wechat_sub_appid == "0" ? p.wechat_sub_appid : mask_middle(p.wechat_sub_appid, 3));
        w[names::cashier::kWechatMchId].set_text(
            p.wechat_sub_mch_id == "0" ? p.wechat_sub_mch_id
                                       : mask_middle(p.wechat_sub_mch_id, 3) + " 【特约】");
    } else if (p.sub_merchant_flag == "0") {
        w[names::cashier::kWechatAppid].set_text(
            shown_parameter(p.wechat_appid, "未配置微信支付参数appid"));
        w[names::cashier::kWechatMchId].set_text(
            shown_parameter(p.wechat_mch_id, "未配置微信支付参数mch_id"));
    }
    w[names::cashier::kAlipayAccount].set_text(
        shown_parameter(p.alipay_account, "未配置支付宝支付参数zh"));
    w[names::cashier::kAlipayAppid].set_text(
        shown_parameter(p.alipay_appid, "未配置支付宝支付参数appid"));
}

void show_merchant_labels(Window& w) {
    const ShopContext& shop = shared_state().shop;
    w[names::cashier::kAlipayPage.merchant_name].set_text(shop.merchant_name.empty()
                                                              ? "商户全称：未配置支付支付参数"
                                                              : "商户全称：" + shop.merchant_name);
    Control& status = w[names::cashier::kAlipayPage.merchant_status];
    // A status other than "0" or "1" leaves the label's form text, which the loop below still
    // copies to the other pages.
    if (shop.merchant_status == "0") {
        status.set_text("商户状态：正常");
    } else if (shop.merchant_status == "1") {
        status.set_text("商户状态：封禁中");
        // Red goes to all three pages' status labels, since the copy below carries only the text.
        for (const char* name : {names::cashier::kAlipayPage.merchant_status,
                                 names::cashier::kWechatPage.merchant_status,
                                 names::cashier::kBaiduPage.merchant_status})
            w[name].set_colours(kRed, w[name].back_colour());
    }
    for (const names::cashier::PaymentPage* page :
         {&names::cashier::kWechatPage, &names::cashier::kBaiduPage}) {
        w[page->merchant_name].set_text(w[names::cashier::kAlipayPage.merchant_name].text());
        w[page->merchant_status].set_text(status.text());
    }
}

void register_hot_keys(Window& w) {
    SharedState& s = shared_state();
    Control& receiver = w[names::cashier::kHotKeyReceiver];
    for (const HotKeySlot& k : kHotKeys)
        s.hot_keys.*k.slot = runtime().register_hot_key(w, receiver, k.key_code);
    // A copy of the identifiers as registered, kept apart from hot_keys, which the settings toggle
    // can change later.
    s.registered_hot_keys = s.hot_keys;
}

}  // namespace

std::string today_yyyymmdd() {
    std::time_t now = static_cast<std::time_t>(runtime().now_ms() / 1000);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40];  // room for any int the fields could hold, though a real date needs 9
    // tm_year counts from 1900 and tm_mon from 0, hence the additions; four-digit years give eight
    // digits.
    std::snprintf(text, sizeof text, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return text;
}

std::string mask_middle(std::string_view text, int keep) {
    // Lengths are GBK bytes, in which a Chinese character takes two, so the stars stand for bytes,
    // not characters.
    const std::size_t bytes = gbk_byte_length(text);
    // A negative keep counts as 0, which stars every byte of a non-empty text.
    const std::size_t k = keep < 0 ? 0 : static_cast<std::size_t>(keep);
    // A text no longer than both kept ends together is returned whole, since nothing would be left
    // to hide.
    if (bytes <= 2 * k) return std::string(text);
    return gbk_byte_prefix(text, k) + std::string(bytes - 2 * k, '*') + gbk_byte_suffix(text, k);
}

void open_cashier_window() {
    runtime().load_window(forms::cashier_window(), WindowLoad::Modeless, nullptr,
                          attach_cashier_window);
}

void init_cashier_window(Window& w) {
    SharedState& s = shared_state();
    Runtime& rt = runtime();

    // Fixed when the window opens; the tray menu's day report uses this date.
    s.shop.business_date = today_yyyymmdd();
    stripe_list_rows(w, w[names::cashier::kWechatPage.bill_list]);
    // The close, minimise and account buttons carry their pictures in the form.
    s.shop.device_info = s.shop.account;
    show_parameter_labels(w);
    show_merchant_labels(w);
    // Each page's automatic-order switch starts off at every opening.
    for (const char* toggle : {names::cashier::kWechatPage.auto_order_switch,
                               names::cashier::kAlipayPage.auto_order_switch,
                               names::cashier::kBaiduPage.auto_order_switch})
        show_switch(w[toggle], false);

    w[names::cashier::kNoticeTimer].set_interval(kMarqueeInterval);
    w[names::cashier::kAccessTokenTimer].set_interval(kTokenInterval);
    // Called at once rather than waiting a whole kTokenInterval for the timer.
    access_token_timer();

    w[names::cashier::kNoticeLine].set_text(s.server_info.notice_text);
    rt.start_timer(1000, [] { runtime().trim_working_set(); });
    const std::string caption = s.server_info.product_title + s.server_info.running_version;
    w.set_title(caption);
    w[names::cashier::kTitle].set_text(caption);

    // Comes before the checks of kLocalBill and kHotKeys below, which read the settings page's
    // controls.
    load_settings_page(w);

    if (w[names::cashier::kLocalBill].checked()) {
        open_local_bill();
        show_bill_statistics(BillChannel::Wechat);
        show_bill_statistics(BillChannel::Alipay);
    }
    // Without the tick no key is registered and every slot stays 0, so dispatch_hot_key ignores
    // all ids.
    if (w[names::cashier::kHotKeys].checked()) register_hot_keys(w);
    w.set_focus(&w[names::cashier::kWechatPage.amount]);
    // Payments a crash cut short are asked about once the window is up and the sign-in's exchange
    // is over, before the cashier's first one.
    after_exchange(recover_open_payments);
    // Then, once a day, the day before is reconciled (when the shop asked for it).
    after_exchange(reconcile_day_before_if_due);
}

void dispatch_hot_key(Window& w, int id) {
    const HotKeyIds& ids = shared_state().hot_keys;
    // Slots of unregistered keys hold 0, so an id of 0 would otherwise match them.
    if (id == 0) return;
    if (id == ids.f10) {
        show_again(w);
    } else if (id == ids.f9) {
        // Minimised first, so that show_again's set_minimised(false) restores it; it goes to the
        // tray only while still visible, that is, not already there.
        w.set_minimised(true);
        if (w.visible()) hide_to_tray(w);
    } else if (id == ids.f1) {
        show_page(w, 0);
        w.set_focus(&w[names::cashier::kWechatPage.amount]);
    } else if (id == ids.f2) {
        show_page(w, 1);
        w.set_focus(&w[names::cashier::kAlipayPage.amount]);
    } else if (id == ids.f3) {
        show_page(w, 2);
    } else if (id == ids.f4) {
        show_page(w, 3);
    } else if (id == ids.f5) {
        show_page(w, 4);
    }
}

void attach_cashier_window(Window& w) {
    w.on_created = [&w] { init_cashier_window(w); };
    // Refusing the close keeps the window while an exchange is under way; may_end_now arranges the
    // end for afterwards.
    w.on_query_close = [] { return may_end_now(); };
    w.on_destroyed = [] { end_program(); };
    attach_statistics_buttons(w);
    attach_settings_page(w);
    attach_access_token_timer(w);
    attach_wechat_page(w);
    attach_alipay_page(w);
    attach_reconciliation_buttons(w);
    attach_baidu_page(w);
    attach_keypads(w);
    attach_guestbook_page(w);
    attach_export_buttons(w);
    attach_statement_button(w);

    for (const TabButton& b : kTabButtons) {
        int page = b.page;
        w[b.name].on_click = [&w, page] { click_tab_button(w, page); };
    }
    w[names::cashier::kHotKeyReceiver].on_hot_key = [&w](int id) { dispatch_hot_key(w, id); };
    w[names::cashier::kMinimiseButton].on_click = [&w] { w.set_minimised(true); };
    w[names::cashier::kAccountButton].on_click = [&w] { open_user_info_window(w); };
    w.on_moved = [&w] {
        // A move that leaves the window minimised but still shown sends it to the tray.
        if (w.minimised() && w.visible()) hide_to_tray(w);
    };
    w.on_tray = [&w](int event) {
        if (event == 3) runtime().popup_menu(w[names::cashier::kTrayMenu]);
    };
    w[names::cashier::kWechatPage.bill_list].on_mouse_down = [&w](const MouseEvent& e) {
        // The WeChat bill list opens the same menu as the tray, so the reprint and exports are at
        // hand there too.
        if (e.button == 2) runtime().popup_menu(w[names::cashier::kTrayMenu]);
    };
    w[names::cashier::kTrayMenu].on_menu = [&w](int item) { choose_menu_item(w, item); };
    w[names::cashier::kCloseButton].on_click = [] { request_program_end(); };
    w[names::cashier::kNoticeTimer].on_tick = [&w] { move_notice_line(w); };
    // Reset at each attach, so a newly opened window does not inherit a pause from an earlier one.
    notice_stopped_at = -1;
}

}  // namespace corvanta

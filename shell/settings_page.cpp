#include "shell/settings_page.h"

#include <string>

#include "platform/services/http.h"
#include "records/bill_book.h"
#include "records/printers.h"
#include "records/receipts.h"
#include "shared/cashier_looks.h"
#include "shared/program_files.h"
#include "shared/shared_state.h"
#include "shell/shop_options.h"

namespace corvanta {
namespace {

constexpr const char* kPrinterList = "组合框_选择打印机";
constexpr const char* kNoticeMarker = "Varnok pay system server accessed";

// What a receipt looks like, shown while the shop edits its texts.
constexpr const char* kSampleBody[] = {
    "操 作 员：cashier01(测试)", "订 单 号：1022039283848884921", "用 户 名：微信用户名",
    "商品名称：购买xxx商品",     "关联订单：20151201000012",      "消费金额：15元",
    "支付时间：2015年12月1日",   "支付方式：微信刷卡支付",        "支付状态：成功",
};

/// Rebuilds 预览效果 from the receipt texts and the sample body.
void update_receipt_preview(Window& w) {
    std::string body;
    for (const char* line : kSampleBody) {
        if (!body.empty()) body += "\r\n";
        body += line;
    }
    w["预览效果"].set_text(frame_receipt(body, ReceiptForm::Short));
}

/// Click of btn_print_ok: switches receipt printing off, or on (list refreshed, saved choice
/// selected again).
void toggle_printing(Window& w) {
    Control& print_ok = w["print_ok"];
    Control& combo = w[kPrinterList];
    Control& qr_print = w["print_ok_sm"];
    Control& qr_toggle = w["btn_print_ok_sm"];
    if (print_ok.checked()) {
        // The printer names stay: switching on again selects the saved choice but prints on the
        // last one taken.
        print_ok.set_checked(false);
        show_switch(w["btn_print_ok"], false);
        combo.set_value(-1);
        combo.set_enabled(false);
        qr_print.set_enabled(false);
        qr_print.set_checked(false);
        qr_toggle.set_enabled(false);
        show_switch(qr_toggle, false);
        return;
    }
    print_ok.set_checked(true);
    combo.set_enabled(true);
    qr_print.set_enabled(true);
    qr_toggle.set_enabled(true);
    show_switch(w["btn_print_ok"], true);
    // Printers added since the window opened appear now.
    list_printers_with_saved_choice(combo);
}

/// Item chosen in 组合框_选择打印机: takes the shown name as the chosen printer; no printer shown
/// switches printing off (the toggle keeps its look).
void take_chosen_printer(Window& w) {
    Control& combo = w[kPrinterList];
    if (combo.value() == -1) {
        combo.set_enabled(false);
        w["print_ok"].set_checked(false);
    }
    take_shown_printer(combo);
}

/// Click of btn_short_key: the hot keys registered when the window opened stay registered; the
/// option only switches whether they act.
void toggle_hot_keys(Window& w) {
    SharedState& s = shared_state();
    Control& option = w["short_key"];
    if (option.checked()) {
        option.set_checked(false);
        show_switch(w["btn_short_key"], false);
        s.hot_keys = HotKeyIds{};
    } else {
        option.set_checked(true);
        show_switch(w["btn_short_key"], true);
        s.hot_keys = s.registered_hot_keys;
    }
}

/// Click of btn_local_bill: makes sure the book's file exists (telling the cashier), then switches
/// the option. The book opens only at the next run.
void toggle_local_bill(Window& w) {
    if (!make_sure_local_bill_exists()) return;
    Control& option = w["local_bill"];
    const bool on = !option.checked();
    option.set_checked(on);
    show_switch(w["btn_local_bill"], on);
}

}  // namespace

void load_settings_page(Window& w) {
    load_shop_options(w);
    if (w["print_ok"].checked()) {
        w[kPrinterList].set_enabled(true);
        w["print_ok_sm"].set_enabled(true);
    }
    load_printer_choice(w);
}

void load_notice_page(Window& w) {
    const std::string page = shared_state().endpoints.base_url + "notice.html";
    HttpResult reply = http_get(page);
    Control& browser = w["超文本浏览框1"];
    if (reply.body.find(kNoticeMarker) != std::string::npos)
        browser.set_text(page);
    else
        browser.set_text(program_path("notice.html"));
}

void attach_settings_page(Window& w) {
    for (const char* box : {"print_1", "print_2", "print_3", "print_4", "print_5"})
        w[box].on_change = [&w] { update_receipt_preview(w); };
    w["测试打印"].on_click = [&w] { print_receipt(w["预览效果"].text()); };
    w["btn_print_ok"].on_click = [&w] { toggle_printing(w); };
    w[kPrinterList].on_click = [&w] { take_chosen_printer(w); };
    w["btn_short_key"].on_click = [&w] { toggle_hot_keys(w); };
    w["btn_local_bill"].on_click = [&w] { toggle_local_bill(w); };
}

}  // namespace corvanta

#include "shell/settings_page.h"

#include <string>
#include <utility>

#include "names/cashier_window.h"
#include "platform/services/http.h"
#include "records/bill_book.h"
#include "records/printers.h"
#include "records/receipts.h"
#include "shared/cashier_looks.h"
#include "shared/program_files.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"
#include "shell/shop_options.h"

namespace corvanta {
namespace {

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
    w[names::cashier::kReceiptPreview].set_text(frame_receipt(body, ReceiptForm::Short));
}

/// Lists the print queues in 组合框_选择打印机 again and selects the saved choice. Raises no
/// item-chosen event; the chosen printer stays.
void list_printers(Control& combo) {
    // The old names go before the print system is asked: its message may show meanwhile.
    combo.set_items({});
    PrinterList printers = list_printers_with_saved_choice();
    combo.set_items(std::move(printers.names));
    combo.set_value(printers.saved_choice);
}

/// Takes the printer that `combo` shows as the one receipts go to (none shown: the current
/// default).
void take_shown_printer(const Control& combo) {
    const int index = combo.value();
    const auto& items = combo.items();
    choose_printer(index >= 0 && index < static_cast<int>(items.size()) ? items[index]
                                                                        : std::string());
}

/// Click of btn_print_ok: switches receipt printing off, or on (list refreshed, saved choice
/// selected again).
void toggle_printing(Window& w) {
    Control& print_ok = w[names::cashier::kPrintReceipts];
    Control& combo = w[names::cashier::kPrinterChoice];
    Control& qr_print = w[names::cashier::kPrintQrCode];
    Control& qr_toggle = w[names::cashier::kPrintQrCodeSwitch];
    if (print_ok.checked()) {
        // The printer names stay: switching on again selects the saved choice but prints on the
        // last one taken.
        print_ok.set_checked(false);
        show_switch(w[names::cashier::kPrintReceiptsSwitch], false);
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
    show_switch(w[names::cashier::kPrintReceiptsSwitch], true);
    // Printers added since the window opened appear now.
    list_printers(combo);
}

/// Item chosen in 组合框_选择打印机: takes the shown name as the chosen printer; no printer shown
/// switches printing off (the toggle keeps its look).
void take_chosen_printer(Window& w) {
    Control& combo = w[names::cashier::kPrinterChoice];
    if (combo.value() == -1) {
        combo.set_enabled(false);
        w[names::cashier::kPrintReceipts].set_checked(false);
    }
    take_shown_printer(combo);
}

/// Click of btn_short_key: the hot keys registered when the window opened stay registered; the
/// option only switches whether they act.
void toggle_hot_keys(Window& w) {
    SharedState& s = shared_state();
    Control& option = w[names::cashier::kHotKeys];
    if (option.checked()) {
        option.set_checked(false);
        show_switch(w[names::cashier::kHotKeysSwitch], false);
        s.hot_keys = HotKeyIds{};
    } else {
        option.set_checked(true);
        show_switch(w[names::cashier::kHotKeysSwitch], true);
        s.hot_keys = s.registered_hot_keys;
    }
}

/// The toggle rule of the options that only switch: the hidden box and its switch's look.
/// Returns the new state.
bool toggle_option(Window& w, const char* option, const char* toggle) {
    Control& box = w[option];
    const bool on = !box.checked();
    box.set_checked(on);
    show_switch(w[toggle], on);
    return on;
}

/// Click of btn_local_bill: makes sure the book's file exists (telling the cashier), then switches
/// the option. The book opens only at the next run.
void toggle_local_bill(Window& w) {
    if (!make_sure_local_bill_exists()) return;
    toggle_option(w, names::cashier::kLocalBill, names::cashier::kLocalBillSwitch);
}

/// Click of btn_sys_sound: the male voice follows. Voice off leaves it unticked and greyed, voice
/// on enables it again, still unticked.
void toggle_announcing(Window& w) {
    const bool on =
        toggle_option(w, names::cashier::kAnnounceAmounts, names::cashier::kAnnounceAmountsSwitch);
    Control& male = w[names::cashier::kMaleVoice];
    Control& male_switch = w[names::cashier::kMaleVoiceSwitch];
    male.set_checked(false);
    male.set_enabled(on);
    male_switch.set_enabled(on);
    // Disabled, the switch shows the grey picture of its skin.
    show_switch(male_switch, false);
}

/// Click of 保存设置. A file that could not be written is reported: the old file stays, and
/// saying "saved" would leave the shop believing its options were kept.
void save_settings(Window& w) {
    if (w[names::cashier::kPrintReceipts].checked() &&
        w[names::cashier::kPrinterChoice].value() == -1) {
        show_message("请选择打印机");
        return;
    }
    if (save_shop_options(w))
        show_message("保存成功，请重新登录！");
    else
        show_message("保存设置失败，请检查config_p.ini是否可写。");
}

constexpr const char* kHelpText =
    " 刷 按钮：刷新全部本地账单和当日全部订单；\r\n\r\n"
    " 全 按钮：导出本地全部的历史账单，默认保存在软件的logs目录下；\r\n\r\n"
    " 当 按钮：导出本地全部的当天账单，默认保存在软件的logs目录下；\r\n\r\n"
    " 退 按钮：导出本地全部退款账单，默认保存在软件的logs目录下；\r\n\r\n"
    " 帮 按钮：帮助；\r\n\r\n"
    "F1:微信 F2:支付宝 F3:百度 F4:设置 F5:互动 F6:订单查询 F7:订单退款 F9:最小化 F10:最大化";

void show_bill_list_help() {
    show_message(kHelpText, "提醒：", 300, 150);
}

}  // namespace

void load_settings_page(Window& w) {
    load_shop_options(w);
    if (w[names::cashier::kPrintReceipts].checked()) {
        w[names::cashier::kPrinterChoice].set_enabled(true);
        w[names::cashier::kPrintQrCode].set_enabled(true);
    }
    load_printer_choice(w);
}

void load_printer_choice(Window& w) {
    Control& combo = w[names::cashier::kPrinterChoice];
    list_printers(combo);
    take_shown_printer(combo);
}

void load_notice_page(Window& w) {
    const std::string page = shared_state().endpoints.base_url + "notice.html";
    HttpResult reply = http_get(page);
    Control& browser = w[names::cashier::kNoticeBrowser];
    if (reply.body.find(kNoticeMarker) != std::string::npos)
        browser.set_text(page);
    else
        browser.set_text(program_path("notice.html"));
}

void attach_settings_page(Window& w) {
    for (const char* box : {names::cashier::kReceiptHeading, names::cashier::kReceiptTitle,
                            names::cashier::kReceiptSlogan, names::cashier::kReceiptFooter,
                            names::cashier::kAfterSales})
        w[box].on_change = [&w] { update_receipt_preview(w); };
    w[names::cashier::kTestPrint].on_click = [&w] {
        print_receipt(w[names::cashier::kReceiptPreview].text());
    };
    w[names::cashier::kPrintReceiptsSwitch].on_click = [&w] { toggle_printing(w); };
    w[names::cashier::kPrinterChoice].on_click = [&w] { take_chosen_printer(w); };
    w[names::cashier::kHotKeysSwitch].on_click = [&w] { toggle_hot_keys(w); };
    w[names::cashier::kLocalBillSwitch].on_click = [&w] { toggle_local_bill(w); };
    const std::pair<const char*, const char*> plain_toggles[] = {
        {names::cashier::kTypedCodes, names::cashier::kTypedCodesSwitch},
        {names::cashier::kManyInstances, names::cashier::kManyInstancesSwitch},
        {names::cashier::kMaleVoice, names::cashier::kMaleVoiceSwitch},
        {names::cashier::kPrintQrCode, names::cashier::kPrintQrCodeSwitch},
        {names::cashier::kQrCodeToPosDisplay, names::cashier::kQrCodeToPosDisplaySwitch},
        {names::cashier::kAutoReconcile, names::cashier::kAutoReconcileSwitch},
    };
    for (const auto& [option, toggle] : plain_toggles)
        w[toggle].on_click = [&w, option, toggle] { toggle_option(w, option, toggle); };
    w[names::cashier::kAnnounceAmountsSwitch].on_click = [&w] { toggle_announcing(w); };
    w[names::cashier::kSaveSettings].on_click = [&w] { save_settings(w); };
    // The Baidu page's help button does nothing.
    w[names::cashier::kWechatPage.help].on_click = show_bill_list_help;
    w[names::cashier::kAlipayPage.help].on_click = show_bill_list_help;
}

}  // namespace corvanta

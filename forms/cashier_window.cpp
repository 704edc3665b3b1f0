// The cashier window: a header band with the logo, the title and the account, minimise and close
// buttons; five picture tab buttons over the page area `选择夹1` (0 WeChat Pay, 1 Alipay, 2 Baidu
// wallet, 3 settings and notice, 4 feedback board); the notice line under the pages; and the
// controls nobody sees (hot-key receiver, timers, tray menu, the list that carries a statement into
// a workbook).
//
// Not controls of this form, although the window's handlers use them: the bill store's two
// connections (数据库连接1, 数据库连接2) and its record set (记录集1), the save dialog
// (通用对话框_公用), the workbook writer (Excel程序1, Excel工作簿1) and the print job (打印机1).
// Each is a platform service here. The drawing board that stripes the lists lives on
// DrawingBoardWindow; the working-set trim and the tray icon belong to the runtime.
//
// The three payment pages share one layout, so a cashier finds the same thing in the same place on
// each: keypad at the left, amount, scan box, goods name, related order number, modes and the order
// box in the middle, the bill list below them; merchant lines, statistics and the QR picture at
// the right.
#include "names/cashier_window.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "forms/cashier_pictures.h"
#include "forms/form_builder.h"
#include "forms/forms.h"

namespace corvanta::forms {
namespace {

namespace n = names::cashier;

constexpr Colour kWhite = 0xFFFFFF;
constexpr Colour kGreyText = 0x606060;
constexpr Colour kDarkText = 0x303030;
constexpr Colour kRed = 0x0000FF;
constexpr Colour kTeal = 0x9BA32B;
constexpr Colour kTealDark = 0x808722;

const std::string kPages = n::kPages;
constexpr int kPageWidth = 838;
constexpr int kPageHeight = 508;

const Pictures kKey{"key_normal.png", "key_hover.png", "key_pressed.png", ""};
const Pictures kDeleteKey{"key_delete_normal.png", "key_delete_hover.png", "key_delete_pressed.png",
                          ""};
const Pictures kCollectKey{"key_collect_normal.png", "key_collect_hover.png",
                           "key_collect_pressed.png", ""};
const Pictures kCancelKey{"key_cancel_normal.png", "key_cancel_hover.png", "key_cancel_pressed.png",
                          ""};
const Pictures kAccount{"account_normal.png", "account_hover.png", "account_pressed.png", ""};
const Pictures kMinimise{"minimise_normal.png", "minimise_hover.png", "minimise_pressed.png", ""};
const Pictures kEnvelopeButton{"envelope_button_246x24_normal.png",
                               "envelope_button_246x24_hover.png",
                               "envelope_button_246x24_pressed.png", ""};

/// The teal buttons come drawn at the size they are shown, so none is stretched.
Pictures button_pictures(int width, int height) {
    const std::string stem = "button_" + std::to_string(width) + "x" + std::to_string(height);
    return {stem + "_normal.png", stem + "_hover.png", stem + "_pressed.png", ""};
}

ControlDef in_page(ControlDef c, int page) {
    return on_page(std::move(c), kPages, page);
}

ControlDef text_label(std::string name, int left, int top, int width, int height,
                      std::string caption, Colour colour = kGreyText) {
    return coloured(
        control(ControlKind::Label, std::move(name), left, top, width, height, std::move(caption)),
        colour);
}

ControlDef picture_label(std::string name, int left, int top, int width, int height,
                         std::string picture) {
    ControlDef c = control(ControlKind::Label, std::move(name), left, top, width, height);
    c.pictures.normal = std::move(picture);
    return c;
}

ControlDef button(std::string name, int left, int top, int width, int height, std::string caption) {
    ControlDef c = with_pictures(control(ControlKind::PictureButton, std::move(name), left, top,
                                         width, height, std::move(caption)),
                                 button_pictures(width, height));
    c.text_colour = kWhite;
    return c;
}

ControlDef text_box(std::string name, int left, int top, int width, int height,
                    std::string text = {}) {
    ControlDef c = edit_box(std::move(name), left, top, width, height);
    c.text = std::move(text);
    return c;
}

ControlDef list_view(std::string name, int left, int top, int width, int height,
                     std::vector<std::string> columns, std::vector<int> widths) {
    ControlDef c = control(ControlKind::ListView, std::move(name), left, top, width, height);
    c.items = std::move(columns);
    c.column_widths = std::move(widths);
    return c;
}

/// An option: the hidden check box that holds it and the switch the cashier clicks, at the same
/// place. Every option starts off.
void add_toggle(std::vector<ControlDef>& out, int page, const char* option, const char* toggle,
                int left, int top, bool box_enabled = true) {
    ControlDef box = hidden(control(ControlKind::CheckBox, option, left, top, 46, 24));
    box.enabled = box_enabled;
    out.push_back(in_page(box, page));
    out.push_back(
        in_page(with_pictures(control(ControlKind::PictureButton, toggle, left, top, 46, 24),
                              pictures::kSwitchOff),
                page));
}

// ---------------------------------------------------------------------------------------------
// The payment pages.

/// A mode radio, the indicator picture beside it, and its caption.
struct Mode {
    const char* radio;
    const char* indicator;
    const char* caption;
};

struct ChannelPage {
    int page = 0;
    const n::PaymentPage* names = nullptr;
    std::string amount_frame_picture;
    std::vector<Mode> modes;
    std::vector<std::string> list_columns;
    std::vector<const char*> parameter_labels;  // under the merchant lines
    std::string page_button_caption;
    Pictures page_button_pictures;
    int list_top = 290;
};

// The statistics grid: captions at x 592, one row every 22 pixels from y 91. The figures sit in
// the gaps of seven spaces of the captions (laid out with spaces half a Chinese character wide):
// the totals from x 652, the day's figures from x 772, each 42 pixels, room for five digits.
constexpr int kStatisticsLeft = 592;
constexpr int kTotalsLeft = 652;
constexpr int kDayFiguresLeft = 772;
constexpr int kFigureWidth = 42;
constexpr std::array<const char*, 5> kStatisticsRows = {
    "全部订单：       笔 当日订单：       笔", "全部成功：       笔 当日成功：       笔",
    "成功金额：       元 当日金额：       元", "全部退款：       笔 当日退款：       笔",
    "退款金额：       元 当日退款：       元",
};

const std::vector<int> kBillColumnWidths = {56, 110, 56, 96, 44, 96, 44, 200};

void add_payment_page(std::vector<ControlDef>& out, const ChannelPage& ch) {
    const int page = ch.page;
    const n::PaymentPage& names = *ch.names;
    auto add = [&](ControlDef c) { out.push_back(in_page(std::move(c), page)); };

    // Keypad: three columns of 60 x 60 keys, cancel and collect two rows high in the fourth column.
    struct Key {
        const char* name;
        const char* caption;  // none: the key that erases, drawn as a delete key
    };
    const auto& digit = names.digit_keys;
    const std::array<std::array<Key, 3>, 4> grid = {{
        {{{digit[1], "1"}, {digit[2], "2"}, {digit[3], "3"}}},
        {{{digit[4], "4"}, {digit[5], "5"}, {digit[6], "6"}}},
        {{{digit[7], "7"}, {digit[8], "8"}, {digit[9], "9"}}},
        {{{digit[0], "0"}, {names.point_key, "."}, {names.erase_key, nullptr}}},
    }};
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 3; ++col) {
            const Key& key = grid[row][col];
            const int left = 8 + 62 * col, top = 8 + 62 * row;
            if (!key.caption) {
                add(with_pictures(control(ControlKind::PictureButton, key.name, left, top, 60, 60),
                                  kDeleteKey));
                continue;
            }
            ControlDef k = with_pictures(
                control(ControlKind::PictureButton, key.name, left, top, 60, 60, key.caption),
                kKey);
            k.text_colour = kDarkText;
            k.font_size = 16;
            k.bold = true;
            add(k);
        }
    }
    // The two tall keys beside the digits: reset and collect.
    auto tall_key = [&](const char* name, int top, const char* caption, const Pictures& pictures,
                        Colour text) {
        ControlDef k = with_pictures(
            control(ControlKind::PictureButton, name, 194, top, 60, 122, caption), pictures);
        k.text_colour = text;
        k.font_size = 13;
        k.bold = true;
        add(k);
    };
    tall_key(names.cancel_key, 8, "取消", kCancelKey, kGreyText);
    tall_key(names.collect_key, 132, "收款", kCollectKey, kWhite);

    ControlDef page_button = with_pictures(control(ControlKind::PictureButton, names.page_button, 8,
                                                   256, 246, 24, ch.page_button_caption),
                                           ch.page_button_pictures);
    page_button.text_colour = kWhite;
    add(page_button);

    // Amount and scan box, each on its frame.
    add(picture_label(names.amount_frame, 266, 8, 270, 60, ch.amount_frame_picture));
    ControlDef amount = edit_box(names.amount, 310, 19, 214, 38, InputMode::Decimal, 9);
    amount.align = Align::Right;
    amount.font_size = 18;
    amount.bold = true;
    add(amount);

    add(picture_label(names.scan_frame, 266, 74, 270, 85, pictures::kScanFrameIdle));
    ControlDef scan = edit_box(names.scan, 296, 100, 210, 32, InputMode::WholeNumber, 18);
    scan.text = "手机付款码扫描区";
    scan.align = Align::Centre;
    scan.enabled = false;
    scan.font_size = 12;
    add(scan);

    add(text_box(names.goods, 266, 165, 270, 24, "购物消费"));
    add(text_box(names.attach, 266, 195, 216, 24, "关联订单号(必填)"));
    add_toggle(out, page, names.auto_order, names.auto_order_switch, 490, 195);

    // Modes: the indicator picture shows the choice and the radio over it takes the click; the
    // picture lies where the radio's own indicator would be, so that one is not drawn.
    for (std::size_t i = 0; i < ch.modes.size(); ++i) {
        const int left = 266 + 92 * static_cast<int>(i);
        const Mode& mode = ch.modes[i];
        add(picture_label(mode.indicator, left, 229, 15, 15,
                          i == 0 ? pictures::kRadioOn : pictures::kRadioOff));
        ControlDef radio =
            control(ControlKind::RadioBox, mode.radio, left, 225, 86, 22, mode.caption);
        radio.value = page;  // one radio group per page
        radio.checked = i == 0;
        add(radio);
    }

    add(text_box(names.order_query_box, 266, 256, 150, 24, "订单号(查询)/交易号(退款)"));
    add(button(names.order_query, 422, 256, 54, 24, "查询"));
    add(button(names.refund, 482, 256, 54, 24, "退款"));

    add(list_view(names.bill_list, 8, ch.list_top, 546, kPageHeight - 8 - ch.list_top,
                  ch.list_columns, kBillColumnWidths));

    // Right column: merchant lines, then the statistics grid and its buttons, then the QR picture.
    add(text_label(names.merchant_name, kStatisticsLeft, 6, 240, 18, "商户全称："));
    add(text_label(names.merchant_status, kStatisticsLeft, 26, 240, 18, "商户状态："));
    for (std::size_t i = 0; i < ch.parameter_labels.size(); ++i)
        add(text_label(ch.parameter_labels[i], kStatisticsLeft, 46 + 20 * static_cast<int>(i), 240,
                       18, ""));

    for (int row = 0; row < 5; ++row) {
        const int top = 91 + 22 * row;
        add(text_label(names.statistics_captions[row], kStatisticsLeft, top, 240, 20,
                       kStatisticsRows[row]));
        for (int column = 0; column < 2; ++column) {
            add(coloured(
                control(ControlKind::TransparentLabel, names.figures[row + 5 * column],
                        column == 0 ? kTotalsLeft : kDayFiguresLeft, top, kFigureWidth, 20, "Null"),
                kRed));
        }
    }
    const std::array<std::pair<const char*, const char*>, 5> statistics_buttons = {{
        {names.refresh_statistics, "刷"},
        {names.export_all, "全"},
        {names.export_day, "当"},
        {names.export_refunds, "退"},
        {names.help, "帮"},
    }};
    for (int i = 0; i < 5; ++i)
        add(button(statistics_buttons[i].first, kStatisticsLeft + 49 * i, 205, 44, 24,
                   statistics_buttons[i].second));

    // The idle picture and the QR picture share one place; the QR picture shows once a code exists.
    ControlDef idle = control(ControlKind::PictureBox, names.idle_picture, 562, 234, 270, 270);
    idle.pictures.normal = "qr_idle.png";
    add(idle);
    add(hidden(control(ControlKind::PictureBox, names.qr_picture, 562, 234, 270, 270)));
}

ChannelPage wechat_page() {
    ChannelPage ch;
    ch.page = 0;
    ch.names = &n::kWechatPage;
    ch.amount_frame_picture = pictures::kAmountFrameWx;
    ch.modes = {
        {n::kWechatPage.merchant_scans, n::kWechatPage.merchant_scans_indicator, "商户刷卡"},
        {n::kWechatPage.customer_scans, n::kWechatPage.customer_scans_indicator, "顾客扫码"},
        {n::kWechatCouponMode, n::kWechatCouponModeIndicator, "卡券核销"}};
    ch.list_columns = {"店铺", "关联订单号", "金额", "用户微信(openid)",
                       "优惠", "支付时间",   "状态", "备注/微信交易号"};
    ch.parameter_labels = {n::kWechatAppid, n::kWechatMchId};
    ch.page_button_caption = "让红包飞";
    ch.page_button_pictures = kEnvelopeButton;
    ch.list_top = 324;  // the statement row sits above the list on this page
    return ch;
}

ChannelPage alipay_page() {
    ChannelPage ch;
    ch.page = 1;
    ch.names = &n::kAlipayPage;
    ch.amount_frame_picture = pictures::kAmountFrameZfb;
    ch.modes = {
        {n::kAlipayPage.merchant_scans, n::kAlipayPage.merchant_scans_indicator, "商户刷卡"},
        {n::kAlipayPage.customer_scans, n::kAlipayPage.customer_scans_indicator, "顾客扫码"}};
    ch.list_columns = {"店铺", "关联订单号", "金额", "支付宝账户",
                       "优惠", "支付时间",   "状态", "备注/支付宝交易号"};
    ch.parameter_labels = {n::kAlipayAccount, n::kAlipayAppid};
    ch.page_button_caption = "开通支付宝收款";
    ch.page_button_pictures = button_pictures(246, 24);
    ch.list_top = 324;  // the row of the day to reconcile sits above the list on this page
    return ch;
}

ChannelPage baidu_page() {
    ChannelPage ch;
    ch.page = 2;
    ch.names = &n::kBaiduPage;
    // No scanning here; the scan frame keeps the page like the others.
    ch.amount_frame_picture = pictures::kAmountFrameBd;
    ch.modes = {{n::kBaiduPage.merchant_scans, n::kBaiduPage.merchant_scans_indicator, "商户刷卡"},
                {n::kBaiduPage.customer_scans, n::kBaiduPage.customer_scans_indicator, "顾客扫码"}};
    ch.list_columns = {"店铺", "关联订单号", "金额", "百度钱包账户",
                       "优惠", "支付时间",   "状态", "备注/百度交易号"};
    ch.page_button_caption = "打开百度钱包";
    ch.page_button_pictures = button_pictures(246, 24);
    return ch;
}

/// The reconciliation of the row's day and its end-of-day report, in the same place on both pages.
void add_reconcile_buttons(std::vector<ControlDef>& out, int page, const char* reconcile,
                           const char* report) {
    out.push_back(in_page(button(reconcile, 352, 290, 54, 24, "对账"), page));
    out.push_back(in_page(button(report, 412, 290, 54, 24, "日结"), page));
}

/// The WeChat page's row for the official statement of a past day.
void add_statement_row(std::vector<ControlDef>& out) {
    out.push_back(
        in_page(text_label(n::kStatementCaption, 8, 292, 104, 20, "官 方 对 账 单："), 0));
    out.push_back(in_page(control(ControlKind::DateBox, n::kStatementDate, 114, 290, 130, 24), 0));
    out.push_back(in_page(button(n::kDownloadStatement, 250, 290, 96, 24, "下载对账单"), 0));
    add_reconcile_buttons(out, 0, n::kWechatReconcile, n::kWechatDayReport);
}

/// The Alipay page's row of the day to reconcile, laid out as the WeChat page's statement row.
void add_alipay_reconcile_row(std::vector<ControlDef>& out) {
    out.push_back(
        in_page(text_label(n::kAlipayReconcileCaption, 8, 292, 104, 20, "对 账 日 期："), 1));
    out.push_back(
        in_page(control(ControlKind::DateBox, n::kAlipayReconcileDate, 114, 290, 130, 24), 1));
    add_reconcile_buttons(out, 1, n::kAlipayReconcile, n::kAlipayDayReport);
}

// ---------------------------------------------------------------------------------------------
// Page 3: receipt options, printer, option switches, save, and the notice page.

void add_settings_page(std::vector<ControlDef>& out) {
    constexpr int page = 3;
    auto add = [&](ControlDef c) { out.push_back(in_page(std::move(c), page)); };

    add(text_label(n::kPrinterCaption, 16, 14, 76, 20, "打 印 机："));
    ControlDef printers = control(ControlKind::ComboBox, n::kPrinterChoice, 96, 12, 320, 24);
    printers.enabled = false;  // until printing is switched on
    printers.value = -1;
    add(printers);

    // The copies box sits in the gap of its sentence.
    add(text_label(n::kCopiesCaption, 16, 46, 200, 20, "同时打印：        份小票？"));
    add(edit_box(n::kCopies, 77, 44, 24, 24, InputMode::Digits, 1));

    struct ReceiptOption {
        const char* label;
        const char* caption;
        const char* box;
        int max_length;
    };
    const std::array<ReceiptOption, 5> receipt = {{
        {n::kReceiptHeadingCaption, "打印票头：", n::kReceiptHeading, 16},
        {n::kReceiptTitleCaption, "票据台头：", n::kReceiptTitle, 32},
        {n::kReceiptSloganCaption, "宣传标语：", n::kReceiptSlogan, 0},
        {n::kReceiptFooterCaption, "票据页尾：", n::kReceiptFooter, 32},
        {n::kAfterSalesCaption, "售后信息：", n::kAfterSales, 32},
    }};
    for (int i = 0; i < 5; ++i) {
        const int top = 76 + 38 * i;
        add(text_label(receipt[i].label, 16, top + 6, 76, 20, receipt[i].caption));
        ControlDef box =
            edit_box(receipt[i].box, 96, top, 320, 32, InputMode::Text, receipt[i].max_length);
        box.multiline = true;  // a heading or footer may take several lines
        add(box);
    }

    ControlDef preview = control(ControlKind::EditBox, n::kReceiptPreview, 16, 270, 400, 196);
    preview.multiline = true;
    add(preview);
    add(button(n::kTestPrint, 320, 474, 96, 24, "测试打印"));

    struct Option {
        const char* box;
        const char* toggle;
        const char* label;
        const char* caption;
    };
    const std::array<Option, 9> options = {{
        {n::kHotKeys, n::kHotKeysSwitch, n::kHotKeysCaption, "是否启用快捷键？"},
        {n::kPrintReceipts, n::kPrintReceiptsSwitch, n::kPrintReceiptsCaption, "是否打印小票？"},
        {n::kPrintQrCode, n::kPrintQrCodeSwitch, n::kPrintQrCodeCaption, "将二维码打印在小票上？"},
        {n::kQrCodeToPosDisplay, n::kQrCodeToPosDisplaySwitch, n::kQrCodeToPosDisplayCaption,
         "将二维码推送至POS机副显示屏？"},
        {n::kTypedCodes, n::kTypedCodesSwitch, n::kTypedCodesCaption, "允许手工录入条码？"},
        {n::kAnnounceAmounts, n::kAnnounceAmountsSwitch, n::kAnnounceAmountsCaption,
         "开启语音报金额数？"},
        {n::kMaleVoice, n::kMaleVoiceSwitch, n::kMaleVoiceCaption, "选用男子普通话声音？"},
        {n::kManyInstances, n::kManyInstancesSwitch, n::kManyInstancesCaption,
         "允许运行多个实例？"},
        {n::kLocalBill, n::kLocalBillSwitch, n::kLocalBillCaption, "启用本地对账单？"},
    }};
    for (int i = 0; i < 9; ++i) {
        const int top = 12 + 28 * i;
        const Option& option = options[i];
        add(text_label(option.label, 436, top + 2, 300, 20, option.caption, kDarkText));
        // The QR print means something only while receipts are printed, which starts off.
        add_toggle(out, page, option.box, option.toggle, 776, top,
                   std::string_view(option.box) != n::kPrintQrCode);
    }

    // The reconciliation of the day before at the day's first sign-in, left of the save button.
    add(text_label(n::kAutoReconcileCaption, 436, 278, 130, 20, "是否自动对账？", kDarkText));
    add_toggle(out, page, n::kAutoReconcile, n::kAutoReconcileSwitch, 570, 274);

    ControlDef save = with_pictures(
        control(ControlKind::PictureButton, n::kSaveSettings, 622, 270, 200, 32, "保存设置"),
        pictures::kActionButton);
    save.text_colour = kWhite;
    add(save);

    add(control(ControlKind::WebBrowser, n::kNoticeBrowser, 436, 312, 386, 188));
}

// ---------------------------------------------------------------------------------------------
// Page 4: the feedback board.

void add_guestbook_page(std::vector<ControlDef>& out) {
    constexpr int page = 4;
    auto add = [&](ControlDef c) { out.push_back(in_page(std::move(c), page)); };

    add(list_view(n::kGuestbookList, 8, 4, 821, 379,
                  {"GID", "留言内容", "管理回复", "留言时间", "作者"}, {58, 350, 236, 93, 80}));

    // At rest the message box shows its hint, red and centred, a few lines down.
    ControlDef message = edit_box(n::kGuestbookMessage, 8, 392, 615, 108);
    message.multiline = true;
    message.text = "\r\n\r\n\r\n\r\n请注意您的言辞，不要发布违规留言。";
    message.align = Align::Centre;
    message.text_colour = kRed;
    add(message);

    add(button(n::kShowAllMessages, 631, 392, 96, 24, "查看全部留言"));
    add(button(n::kShowMyMessages, 733, 392, 96, 24, "查看我的留言"));
    add(text_label(n::kMessageCountCaption, 631, 424, 70, 20, "留言条数："));
    add(text_box(n::kMessageCount, 703, 420, 126, 24, "100"));
    add(text_box(n::kGuestbookCaptcha, 631, 448, 142, 24));
    add(control(ControlKind::PictureBox, n::kGuestbookCaptchaPicture, 779, 448, 50, 24));
    add(button(n::kSubmitMessage, 631, 476, 198, 24, "我要提交留言"));
}

// ---------------------------------------------------------------------------------------------

ControlDef tab_button(std::string name, int left, bool selected) {
    std::string caption = name;
    ControlDef c = with_pictures(
        control(ControlKind::PictureButton, std::move(name), left, 35, 113, 87, std::move(caption)),
        selected ? pictures::kCashierTabSelected : pictures::kCashierTab);
    c.text_colour = kTealDark;
    c.font_size = 11;
    c.bold = true;
    return c;
}

FormDef make() {
    FormDef f;
    f.name = n::kWindow;
    f.title = "Corvanta";
    f.width = 860;
    f.height = 660;
    f.frameless = true;  // drawn by its own band and buttons
    f.background = "cashier_background.png";

    std::vector<ControlDef>& c = f.controls;

    // Header band.
    c.push_back(coloured(control(ControlKind::ShapeBox, n::kFrame, 0, 0, 860, 660), kTeal));
    ControlDef logo = control(ControlKind::PictureBox, n::kLogo, 12, 10, 24, 24);
    logo.pictures.normal = "cashier_logo.png";
    c.push_back(logo);
    ControlDef title = coloured(
        control(ControlKind::TransparentLabel, n::kTitle, 42, 8, 296, 28, "Corvanta"), kWhite);
    title.font_size = 13;
    title.bold = true;
    c.push_back(title);
    c.push_back(with_pictures(
        control(ControlKind::PictureButton, n::kAccountButton, 756, 8, 28, 28), kAccount));
    c.push_back(with_pictures(
        control(ControlKind::PictureButton, n::kMinimiseButton, 790, 8, 28, 28), kMinimise));
    c.push_back(with_pictures(control(ControlKind::PictureButton, n::kCloseButton, 824, 8, 28, 28),
                              pictures::kClose));

    c.push_back(tab_button(n::kWechatTab, 284, true));
    c.push_back(tab_button(n::kAlipayTab, 397, false));
    c.push_back(tab_button(n::kBaiduTab, 510, false));
    c.push_back(tab_button(n::kSettingsTab, 623, false));
    c.push_back(tab_button(n::kGuestbookTab, 736, false));

    // The page area: its own headers stay unseen, the picture buttons above select the pages.
    ControlDef tabs = control(ControlKind::TabControl, kPages, 11, 122, kPageWidth, kPageHeight);
    tabs.items = {"微信支付", "支付宝支付", "百度钱包", "参数设置", "网友互动"};
    tabs.value = 0;
    tabs.back_colour = kWhite;
    c.push_back(tabs);

    add_payment_page(c, wechat_page());
    add_statement_row(c);
    add_alipay_reconcile_row(c);
    add_payment_page(c, alipay_page());
    add_payment_page(c, baidu_page());
    add_settings_page(c);
    add_guestbook_page(c);

    // Under the pages: the notice line, which the marquee moves in from the right edge.
    c.push_back(coloured(
        control(ControlKind::TransparentLabel, n::kNoticeLine, 834, 633, 2000, 20, "公告："),
        kGreyText));

    // Unseen: the hot-key receiver, the statement's carrier list, the timers and the tray menu.
    c.push_back(hidden(control(ControlKind::Label, n::kHotKeyReceiver, 340, 12, 60, 16)));
    ControlDef statement =
        hidden(control(ControlKind::ListView, n::kStatementList, 163, 67, 26, 26));
    statement.items = {"交易时间", "公众账号ID",       "商户号",       "子商户号",
                       "设备号",   "微信订单号",       "商户订单号",   "用户标识",
                       "交易类型", "交易状态",         "付款银行",     "货币种类",
                       "总金额",   "企业红包金额",     "微信退款单号", "商户退款单号",
                       "退款金额", "企业红包退款金额", "退款类型",     "退款状态",
                       "商品名称", "商户数据包",       "手续费",       "费率"};
    statement.column_widths.assign(statement.items.size(), 80);
    c.push_back(statement);
    // Both timers stand still until the window's set-up gives them their intervals.
    c.push_back(control(ControlKind::Timer, n::kNoticeTimer, 0, 0, 0, 0));
    c.push_back(control(ControlKind::Timer, n::kAccessTokenTimer, 0, 0, 0, 0));
    // "-" is a separator line; the chosen index counts separators too.
    ControlDef menu = control(ControlKind::Menu, n::kTrayMenu, 0, 0, 0, 0);
    menu.items = {
        "打开主窗口", "重打上一单小票", "-",   "导出微信报表", "导出支付宝报表", "日结报表",
        "-",          "帮助",           "退出"};
    c.push_back(menu);
    return f;
}

}  // namespace

const FormDef& cashier_window() {
    static const FormDef def = make();
    return def;
}

}  // namespace corvanta::forms

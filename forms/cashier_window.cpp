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
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "forms/cashier_pictures.h"
#include "forms/form_builder.h"
#include "forms/forms.h"

namespace corvanta::forms {
namespace {

constexpr Colour kWhite = 0xFFFFFF;
constexpr Colour kGreyText = 0x606060;
constexpr Colour kDarkText = 0x303030;
constexpr Colour kRed = 0x0000FF;
constexpr Colour kTeal = 0x9BA32B;
constexpr Colour kTealDark = 0x808722;

const std::string kPages = "选择夹1";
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

/// An option: the hidden check box that holds it and the switch the cashier clicks, named `btn_` +
/// the check box's name, at the same place. Every option starts off.
void add_toggle(std::vector<ControlDef>& out, int page, const std::string& option, int left,
                int top, bool box_enabled = true) {
    ControlDef box = hidden(control(ControlKind::CheckBox, option, left, top, 46, 24));
    box.enabled = box_enabled;
    out.push_back(in_page(box, page));
    out.push_back(in_page(
        with_pictures(control(ControlKind::PictureButton, "btn_" + option, left, top, 46, 24),
                      pictures::kSwitchOff),
        page));
}

// ---------------------------------------------------------------------------------------------
// The payment pages.

struct ChannelPage {
    int page = 0;
    std::string prefix;  // before the page's own control names: "", "zfb_", "bd_"
    std::string tag;     // inside the names of the statistics and merchant controls: wx, zfb, bd
    std::string amount_frame;
    std::string amount_frame_picture;
    std::string scan_frame;
    std::vector<std::string> modes;
    std::string list;
    std::vector<std::string> list_columns;
    std::array<std::string, 5> statistics_captions;
    int first_value_label = 1;                  // bill_bq numbering of the page's first figure
    std::vector<std::string> parameter_labels;  // under the merchant lines
    std::string page_button, page_button_caption;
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
    const std::string& p = ch.prefix;
    auto add = [&](ControlDef c) { out.push_back(in_page(std::move(c), page)); };

    // Keypad: three columns of 60 x 60 keys, cancel and collect two rows high in the fourth column.
    const std::array<std::array<const char*, 3>, 4> grid = {{
        {"1", "2", "3"},
        {"4", "5", "6"},
        {"7", "8", "9"},
        {"0", "point", "00"},
    }};
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 3; ++col) {
            const std::string key = grid[row][col];
            const int left = 8 + 62 * col, top = 8 + 62 * row;
            if (key == "00") {  // erases: drawn as a delete key
                add(with_pictures(
                    control(ControlKind::PictureButton, p + "btn_00", left, top, 60, 60),
                    kDeleteKey));
                continue;
            }
            ControlDef k = with_pictures(control(ControlKind::PictureButton, p + "btn_" + key, left,
                                                 top, 60, 60, key == "point" ? "." : key),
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
            control(ControlKind::PictureButton, p + name, 194, top, 60, 122, caption), pictures);
        k.text_colour = text;
        k.font_size = 13;
        k.bold = true;
        add(k);
    };
    tall_key("btn_esc", 8, "取消", kCancelKey, kGreyText);
    tall_key("btn_ent", 132, "收款", kCollectKey, kWhite);

    ControlDef page_button = with_pictures(control(ControlKind::PictureButton, ch.page_button, 8,
                                                   256, 246, 24, ch.page_button_caption),
                                           ch.page_button_pictures);
    page_button.text_colour = kWhite;
    add(page_button);

    // Amount and scan box, each on its frame.
    add(picture_label(ch.amount_frame, 266, 8, 270, 60, ch.amount_frame_picture));
    ControlDef amount = edit_box(p + "allcash", 310, 19, 214, 38, InputMode::Decimal, 9);
    amount.align = Align::Right;
    amount.font_size = 18;
    amount.bold = true;
    add(amount);

    add(picture_label(ch.scan_frame, 266, 74, 270, 85, pictures::kScanFrameIdle));
    ControlDef scan = edit_box(p + "code_sk", 296, 100, 210, 32, InputMode::WholeNumber, 18);
    scan.text = "手机付款码扫描区";
    scan.align = Align::Centre;
    scan.enabled = false;
    scan.font_size = 12;
    add(scan);

    add(text_box(p + "bjk_body", 266, 165, 270, 24, "购物消费"));
    add(text_box(p + "bjk_attach", 266, 195, 216, 24, "关联订单号(必填)"));
    add_toggle(out, page, p + "auto_order", 490, 195);

    // Modes: the indicator picture shows the choice and the radio over it takes the click; the
    // picture lies where the radio's own indicator would be, so that one is not drawn.
    for (std::size_t i = 0; i < ch.modes.size(); ++i) {
        const int left = 266 + 92 * static_cast<int>(i);
        const std::string mode = p + ch.modes[i];
        add(picture_label(mode + "_bq", left, 229, 15, 15,
                          i == 0 ? pictures::kRadioOn : pictures::kRadioOff));
        ControlDef radio = control(ControlKind::RadioBox, mode, left, 225, 86, 22, ch.modes[i]);
        radio.value = page;  // one radio group per page
        radio.checked = i == 0;
        add(radio);
    }

    add(text_box(p + "bjk_orderquery", 266, 256, 150, 24, "订单号(查询)/交易号(退款)"));
    add(button(p + "btn_orderquery", 422, 256, 54, 24, "查询"));
    add(button(p + "btn_orderback", 482, 256, 54, 24, "退款"));

    add(list_view(ch.list, 8, ch.list_top, 546, kPageHeight - 8 - ch.list_top, ch.list_columns,
                  kBillColumnWidths));

    // Right column: merchant lines, then the statistics grid and its buttons, then the QR picture.
    add(text_label("标签_" + ch.tag + "_商户全称", kStatisticsLeft, 6, 240, 18, "商户全称："));
    add(text_label("标签_" + ch.tag + "_商户状态", kStatisticsLeft, 26, 240, 18, "商户状态："));
    for (std::size_t i = 0; i < ch.parameter_labels.size(); ++i)
        add(text_label(ch.parameter_labels[i], kStatisticsLeft, 46 + 20 * static_cast<int>(i), 240,
                       18, ""));

    for (int row = 0; row < 5; ++row) {
        const int top = 91 + 22 * row;
        add(text_label(ch.statistics_captions[row], kStatisticsLeft, top, 240, 20,
                       kStatisticsRows[row]));
        for (int column = 0; column < 2; ++column) {
            const int number = ch.first_value_label + row + 5 * column;
            add(coloured(
                control(ControlKind::TransparentLabel, "bill_bq" + std::to_string(number),
                        column == 0 ? kTotalsLeft : kDayFiguresLeft, top, kFigureWidth, 20, "Null"),
                kRed));
        }
    }
    const std::array<std::pair<std::string, std::string>, 5> statistics_buttons = {{
        {"btn_" + ch.tag + "_flash", "刷"},
        {"btn_" + ch.tag + "_导出全部", "全"},
        {"btn_" + ch.tag + "_导出当天", "当"},
        {"btn_" + ch.tag + "_导出退款", "退"},
        {ch.tag + "_帮助", "帮"},
    }};
    for (int i = 0; i < 5; ++i)
        add(button(statistics_buttons[i].first, kStatisticsLeft + 49 * i, 205, 44, 24,
                   statistics_buttons[i].second));

    // The idle picture and the QR picture share one place; the QR picture shows once a code exists.
    ControlDef idle = control(ControlKind::PictureBox, p + "图片框0", 562, 234, 270, 270);
    idle.pictures.normal = "qr_idle.png";
    add(idle);
    add(hidden(control(ControlKind::PictureBox, p + "图片框1", 562, 234, 270, 270)));
}

ChannelPage wechat_page() {
    ChannelPage ch;
    ch.page = 0;
    ch.prefix = "";
    ch.tag = "wx";
    ch.amount_frame = "标签25";
    ch.amount_frame_picture = pictures::kAmountFrameWx;
    ch.scan_frame = "标签27";
    ch.modes = {"商户刷卡", "顾客扫码", "卡券核销"};
    ch.list = "超级列表框_1";
    ch.list_columns = {"店铺", "关联订单号", "金额", "用户微信(openid)",
                       "优惠", "支付时间",   "状态", "备注/微信交易号"};
    ch.statistics_captions = {"标签3", "标签4", "标签5", "标签6", "标签7"};
    ch.first_value_label = 1;
    ch.parameter_labels = {"标签_wx_appid", "标签_wx_mch_id"};
    ch.page_button = "图形按钮1";
    ch.page_button_caption = "让红包飞";
    ch.page_button_pictures = kEnvelopeButton;
    ch.list_top = 324;  // the statement row sits above the list on this page
    return ch;
}

ChannelPage alipay_page() {
    ChannelPage ch;
    ch.page = 1;
    ch.prefix = "zfb_";
    ch.tag = "zfb";
    ch.amount_frame = "标签26";
    ch.amount_frame_picture = pictures::kAmountFrameZfb;
    ch.scan_frame = "标签28";
    ch.modes = {"商户刷卡", "顾客扫码"};
    ch.list = "超级列表框_2";
    ch.list_columns = {"店铺", "关联订单号", "金额", "支付宝账户",
                       "优惠", "支付时间",   "状态", "备注/支付宝交易号"};
    ch.statistics_captions = {"标签11", "标签12", "标签14", "标签20", "标签19"};
    ch.first_value_label = 11;
    ch.parameter_labels = {"标签1", "标签2"};  // the Alipay account and appid
    ch.page_button = "图形按钮2";
    ch.page_button_caption = "开通支付宝收款";
    ch.page_button_pictures = button_pictures(246, 24);
    return ch;
}

ChannelPage baidu_page() {
    ChannelPage ch;
    ch.page = 2;
    ch.prefix = "bd_";
    ch.tag = "bd";
    ch.amount_frame = "标签31";
    ch.amount_frame_picture = pictures::kAmountFrameBd;
    ch.scan_frame = "标签_bd_扫码框";  // no scanning here; the frame keeps the page like the others
    ch.modes = {"商户刷卡", "顾客扫码"};
    ch.list = "超级列表框_3";
    ch.list_columns = {"店铺", "关联订单号", "金额", "百度钱包账户",
                       "优惠", "支付时间",   "状态", "备注/百度交易号"};
    ch.statistics_captions = {"标签35", "标签36", "标签37", "标签38", "标签39"};
    ch.first_value_label = 21;
    ch.page_button = "图形按钮3";
    ch.page_button_caption = "打开百度钱包";
    ch.page_button_pictures = button_pictures(246, 24);
    return ch;
}

/// The WeChat page's row for the official statement of a past day.
void add_statement_row(std::vector<ControlDef>& out) {
    out.push_back(in_page(text_label("标签29", 8, 292, 104, 20, "官 方 对 账 单："), 0));
    out.push_back(in_page(control(ControlKind::DateBox, "日期框1", 114, 290, 130, 24), 0));
    out.push_back(in_page(button("下载微信对账单", 250, 290, 96, 24, "下载对账单"), 0));
}

// ---------------------------------------------------------------------------------------------
// Page 3: receipt options, printer, option switches, save, and the notice page.

void add_settings_page(std::vector<ControlDef>& out) {
    constexpr int page = 3;
    auto add = [&](ControlDef c) { out.push_back(in_page(std::move(c), page)); };

    add(text_label("标签_打印机", 16, 14, 76, 20, "打 印 机："));
    ControlDef printers = control(ControlKind::ComboBox, "组合框_选择打印机", 96, 12, 320, 24);
    printers.enabled = false;  // until printing is switched on
    printers.value = -1;
    add(printers);

    // The copies box sits in the gap of its sentence.
    add(text_label("标签_打印份数", 16, 46, 200, 20, "同时打印：        份小票？"));
    add(edit_box("print_6", 77, 44, 24, 24, InputMode::Integer, 1));

    struct ReceiptOption {
        const char* label;
        const char* caption;
        const char* box;
        int max_length;
    };
    const std::array<ReceiptOption, 5> receipt = {{
        {"标签_打印票头", "打印票头：", "print_1", 16},
        {"标签_票据台头", "票据台头：", "print_2", 32},
        {"标签_宣传标语", "宣传标语：", "print_3", 0},
        {"标签_票据页尾", "票据页尾：", "print_4", 32},
        {"标签_售后信息", "售后信息：", "print_5", 32},
    }};
    for (int i = 0; i < 5; ++i) {
        const int top = 76 + 38 * i;
        add(text_label(receipt[i].label, 16, top + 6, 76, 20, receipt[i].caption));
        ControlDef box =
            edit_box(receipt[i].box, 96, top, 320, 32, InputMode::Text, receipt[i].max_length);
        box.multiline = true;  // a heading or footer may take several lines
        add(box);
    }

    ControlDef preview = control(ControlKind::EditBox, "预览效果", 16, 270, 400, 196);
    preview.multiline = true;
    add(preview);
    add(button("测试打印", 320, 474, 96, 24, "测试打印"));

    struct Option {
        const char* name;
        const char* caption;
    };
    const std::array<Option, 9> options = {{
        {"short_key", "是否启用快捷键？"},
        {"print_ok", "是否打印小票？"},
        {"print_ok_sm", "将二维码打印在小票上？"},
        {"print_ok_sp", "将二维码推送至POS机副显示屏？"},
        {"text_in", "允许手工录入条码？"},
        {"sys_sound", "开启语音报金额数？"},
        {"man_voice", "选用男子普通话声音？"},
        {"app_runs", "允许运行多个实例？"},
        {"local_bill", "启用本地对账单？"},
    }};
    for (int i = 0; i < 9; ++i) {
        const int top = 12 + 28 * i;
        const std::string name = options[i].name;
        add(text_label("标签_" + name, 436, top + 2, 300, 20, options[i].caption, kDarkText));
        // The QR print means something only while receipts are printed, which starts off.
        add_toggle(out, page, name, 776, top, name != "print_ok_sm");
    }

    ControlDef save = with_pictures(
        control(ControlKind::PictureButton, "保存设置", 622, 270, 200, 32, "保存设置"),
        pictures::kActionButton);
    save.text_colour = kWhite;
    add(save);

    add(control(ControlKind::WebBrowser, "超文本浏览框1", 436, 312, 386, 188));
}

// ---------------------------------------------------------------------------------------------
// Page 4: the feedback board.

void add_guestbook_page(std::vector<ControlDef>& out) {
    constexpr int page = 4;
    auto add = [&](ControlDef c) { out.push_back(in_page(std::move(c), page)); };

    add(list_view("超级列表框1", 8, 4, 821, 379,
                  {"GID", "留言内容", "管理回复", "留言时间", "作者"}, {58, 350, 236, 93, 80}));

    // At rest the message box shows its hint, red and centred, a few lines down.
    ControlDef message = edit_box("编辑框_留言内容", 8, 392, 615, 108);
    message.multiline = true;
    message.text = "\r\n\r\n\r\n\r\n请注意您的言辞，不要发布违规留言。";
    message.align = Align::Centre;
    message.text_colour = kRed;
    add(message);

    add(button("查看全部留言", 631, 392, 96, 24, "查看全部留言"));
    add(button("查看我的留言", 733, 392, 96, 24, "查看我的留言"));
    add(text_label("标签_留言数量", 631, 424, 70, 20, "留言条数："));
    add(text_box("编辑框_留言数量", 703, 420, 126, 24, "100"));
    add(text_box("编辑框_留言验证码", 631, 448, 142, 24));
    add(control(ControlKind::PictureBox, "图片框2", 779, 448, 50, 24));
    add(button("我要提交留言", 631, 476, 198, 24, "我要提交留言"));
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
    f.name = "CashierWindow";
    f.title = "Corvanta";
    f.width = 860;
    f.height = 660;
    f.frameless = true;  // drawn by its own band and buttons
    f.background = "cashier_background.png";

    std::vector<ControlDef>& c = f.controls;

    // Header band.
    c.push_back(coloured(control(ControlKind::ShapeBox, "外形框1", 0, 0, 860, 660), kTeal));
    ControlDef logo = control(ControlKind::PictureBox, "图片框_minlogo", 12, 10, 24, 24);
    logo.pictures.normal = "cashier_logo.png";
    c.push_back(logo);
    ControlDef title = coloured(
        control(ControlKind::TransparentLabel, "bq_软件主名称", 42, 8, 296, 28, "Corvanta"),
        kWhite);
    title.font_size = 13;
    title.bold = true;
    c.push_back(title);
    c.push_back(
        with_pictures(control(ControlKind::PictureButton, "btn_set", 756, 8, 28, 28), kAccount));
    c.push_back(
        with_pictures(control(ControlKind::PictureButton, "btn_min", 790, 8, 28, 28), kMinimise));
    c.push_back(with_pictures(control(ControlKind::PictureButton, "btn_shutdown", 824, 8, 28, 28),
                              pictures::kClose));

    c.push_back(tab_button("微信支付", 284, true));
    c.push_back(tab_button("支付宝支付", 397, false));
    c.push_back(tab_button("百度钱包", 510, false));
    c.push_back(tab_button("参数设置", 623, false));
    c.push_back(tab_button("网友互动", 736, false));

    // The page area: its own headers stay unseen, the picture buttons above select the pages.
    ControlDef tabs = control(ControlKind::TabControl, kPages, 11, 122, kPageWidth, kPageHeight);
    tabs.items = {"微信支付", "支付宝支付", "百度钱包", "参数设置", "网友互动"};
    tabs.value = 0;
    tabs.back_colour = kWhite;
    c.push_back(tabs);

    add_payment_page(c, wechat_page());
    add_statement_row(c);
    add_payment_page(c, alipay_page());
    add_payment_page(c, baidu_page());
    add_settings_page(c);
    add_guestbook_page(c);

    // Under the pages: the notice line, which the marquee moves in from the right edge.
    c.push_back(coloured(
        control(ControlKind::TransparentLabel, "透明标签_公告", 834, 633, 2000, 20, "公告："),
        kGreyText));

    // Unseen: the hot-key receiver, the statement's carrier list, the timers and the tray menu.
    c.push_back(hidden(control(ControlKind::Label, "热键标签", 340, 12, 60, 16)));
    ControlDef statement =
        hidden(control(ControlKind::ListView, "超级列表框_dzd", 163, 67, 26, 26));
    statement.items = {"交易时间", "公众账号ID",       "商户号",       "子商户号",
                       "设备号",   "微信订单号",       "商户订单号",   "用户标识",
                       "交易类型", "交易状态",         "付款银行",     "货币种类",
                       "总金额",   "企业红包金额",     "微信退款单号", "商户退款单号",
                       "退款金额", "企业红包退款金额", "退款类型",     "退款状态",
                       "商品名称", "商户数据包",       "手续费",       "费率"};
    statement.column_widths.assign(statement.items.size(), 80);
    c.push_back(statement);
    // Both timers stand still until the window's set-up gives them their intervals.
    c.push_back(control(ControlKind::Timer, "时钟_公告", 0, 0, 0, 0));
    c.push_back(control(ControlKind::Timer, "时钟_access_token", 0, 0, 0, 0));
    // "-" is a separator line; the chosen index counts separators too.
    ControlDef menu = control(ControlKind::Menu, "菜单", 0, 0, 0, 0);
    menu.items = {"打开主窗口", "重打上一单小票", "-",   "导出微信报表", "导出支付宝报表",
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

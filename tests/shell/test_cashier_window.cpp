// CashierWindow after a good sign-in: its set-up, and the shell around the pages (tab buttons, hot
// keys, tray icon and menu, notice line and page, row striping).
#include <filesystem>
#include <fstream>

#include "common/encoding.h"
#include "names/cashier_window.h"
#include "names/login_window.h"
#include "names/message_box_window.h"
#include "platform/services/bitmap.h"
#include "platform/services/files.h"
#include "sandbox/wechat_pay.h"
#include "shared/shared_state.h"
#include "shell/cashier_window.h"
#include "shell/list_striping.h"
#include "shell_fixture.h"
#include "support/workbook_reader.h"

namespace corvanta::testing {
namespace {

using sandbox::HttpRequest;
using sandbox::HttpResponse;

class CashierWindowTest : public ShellTest {
  protected:
    void SetUp() override { ShellTest::SetUp(); }

    // Writes the given lines under a [程序配置] header into config_p.ini, converted from UTF-8 to GBK.
    // Callers must end each line with \r\n themselves. The tests call it before
    // sign_in_to_cashier, so the window's set-up sees the options.
    void write_options(const std::string& lines) {
        write_program_file("config_p.ini", utf8_to_gbk("[程序配置]\r\n" + lines));
    }
};

// mask_middle keeps the first and last three bytes and stars out the middle, so texts of six bytes
// or fewer come back unchanged. For example, "abcdefg" has seven bytes: 7 - 6 = 1 star. The
// eight-byte GBK case shows the kept ends shrinking to whole two-byte characters rather than
// splitting one.
TEST(MaskMiddle, KeepsThreeBytesAtEachEndOfTheGbkText) {
    struct Case {
        const char* text;
        const char* masked;
    } cases[] = {
        {"", ""},
        {"0", "0"},
        {"abcdef", "abcdef"},          // six bytes: unchanged
        {"abcdefg", "abc*efg"},        // seven bytes: one star
        {"1234567890", "123****890"},  // ten digits
        {"微信商户", "微**户"},        // eight GBK bytes; a two-byte character is never split
    };
    // Streaming c.text names the failing case in the message, since several cases share one loop.
    for (const auto& c : cases) EXPECT_EQ(mask_middle(c.text, 3), c.masked) << c.text;
}

// An ordinary merchant (sub-merchant flag "0", status "0") with the 允许报数 and 打印票头 options switched
// on.
TEST_F(CashierWindowTest, SetUpFillsRecordsLabelsAndOptions) {
    config().accounts["demo"].info.wechat_appid = "wx1234567890abcd";
    config().accounts["demo"].info.sub_merchant_flag = "0";
    config().accounts["demo"].info.merchant_status = "0";
    write_options("允许报数=1\r\n打印票头=好再来\r\n");
    Window& w = sign_in_to_cashier();
    const SharedState& s = shared_state();

    // The business date is taken from the runtime's clock, not from the account record.
    EXPECT_EQ(s.shop.business_date, "20231114");  // the runtime's clock: 2023-11-14 22:13 UTC
    EXPECT_EQ(s.shop.device_info, "demo");
    // The appid has sixteen bytes. Three are kept at each end, so 16 - 6 = 10 stars stand between
    // "wx1" and "bcd".
    EXPECT_EQ(w[names::cashier::kWechatAppid].text(), "wx1**********bcd");
    EXPECT_EQ(w[names::cashier::kAlipayPage.merchant_status].text(), "商户状态：正常");
    EXPECT_EQ(w[names::cashier::kWechatPage.merchant_status].text(), "商户状态：正常");
    // The Baidu page shows the same merchant name as the Alipay page.
    EXPECT_EQ(w[names::cashier::kBaiduPage.merchant_name].text(),
              w[names::cashier::kAlipayPage.merchant_name].text());
    // Notice line ticks every 20 ms; the access token is refreshed every 7'200'000 ms, i.e. every
    // two hours.
    EXPECT_EQ(w[names::cashier::kNoticeTimer].interval(), 20);
    EXPECT_EQ(w[names::cashier::kAccessTokenTimer].interval(), 7'200'000);
    EXPECT_FALSE(s.payment.wechat_access_token.empty());  // fetched at once
    EXPECT_EQ(w.title(), "Corvanta收银4.1");
    EXPECT_EQ(w[names::cashier::kTitle].text(), "Corvanta收银4.1");
    EXPECT_EQ(w[names::cashier::kNoticeLine].text(), "欢迎光临");
    EXPECT_TRUE(w[names::cashier::kAnnounceAmounts].checked());
    EXPECT_EQ(w[names::cashier::kReceiptHeading].text(), "好再来");
    // Set-up leaves the focus on the first page's amount field, ready for typing.
    EXPECT_EQ(w.focused(), &w[names::cashier::kWechatPage.amount]);
    EXPECT_EQ(s.hot_keys.f1, 0);  // 用快捷键 off: no keys registered
}

// Sub-merchant flag "1" marks the masked mch id with 【特约】, status "1" labels all three pages 封禁中,
// and an empty Alipay account shows the not-configured text.
TEST_F(CashierWindowTest, SubMerchantLabelsAndBannedShop) {
    auto& info = config().accounts["demo"].info;
    info.sub_merchant_flag = "1";
    info.wechat_sub_appid = "0";
    info.wechat_sub_mch_id = "1900000109";
    info.merchant_status = "1";
    info.alipay_account = "";
    Window& w = sign_in_to_cashier();
    EXPECT_EQ(w[names::cashier::kWechatAppid].text(), "0");
    // The ten-digit mch id is masked as in the mask test: 1900000109 becomes 190****109, then the
    // 【特约】 mark follows.
    EXPECT_EQ(w[names::cashier::kWechatMchId].text(), "190****109 【特约】");
    EXPECT_EQ(w[names::cashier::kAlipayAccount].text(), "未配置支付宝支付参数zh");
    for (const char* label :
         {names::cashier::kAlipayPage.merchant_status, names::cashier::kWechatPage.merchant_status,
          names::cashier::kBaiduPage.merchant_status}) {
        EXPECT_EQ(w[label].text(), "商户状态：封禁中") << label;
        // Each banned label also takes the same text colour value, checked on all three pages.
        EXPECT_EQ(w[label].text_colour(), 0x0000FFu) << label;
    }
}

// With 是否打印=1 the printer list and the QR-code print option are enabled, and 打印机器选择项 picks a
// destination by its index.
TEST_F(CashierWindowTest, PrintingOptionEnablesTheListAndTakesTheSavedPrinter) {
    rt->printing().set_destinations(std::vector<std::string>{"receipt58", "kitchen80"});
    rt->printing().set_default("receipt58");
    write_options("是否打印=1\r\n打印机器选择项=1\r\n");
    Window& w = sign_in_to_cashier();
    EXPECT_TRUE(w[names::cashier::kPrinterChoice].enabled());
    EXPECT_TRUE(w[names::cashier::kPrintQrCode].enabled());
    // Index 1 into {"receipt58", "kitchen80"} selects kitchen80, which is copied into the shared
    // settings.
    EXPECT_EQ(w[names::cashier::kPrinterChoice].value(), 1);
    EXPECT_EQ(shared_state().settings.chosen_printer_name, "kitchen80");
}

// The ldb folder has to exist first; with 本地账单=1 set-up creates xx.mdb inside it, and an empty
// book shows zero figures on both pages.
TEST_F(CashierWindowTest, LocalBillOptionCreatesTheBookAndFillsBothGrids) {
    std::filesystem::create_directory(program_folder() + "/ldb");
    write_options("本地账单=1\r\n");
    Window& w = sign_in_to_cashier();
    EXPECT_TRUE(std::filesystem::exists(program_folder() + "/ldb/xx.mdb"));
    EXPECT_EQ(w[names::cashier::kWechatPage.figures[0]].text(), "0");
    EXPECT_EQ(w[names::cashier::kAlipayPage.figures[2]].text(), "0");
}

// Registered keys get ids counting up from 33001 in a fixed key order. A key another owner already
// holds gets 0 but still uses up its number: F4 is 33004, not 33003.
TEST_F(CashierWindowTest, HotKeysCountFrom33001AndATakenKeyGetsZero) {
    write_options("用快捷键=1\r\n");
    // Taking F3 before sign-in makes the cashier's own registration of F3 fail.
    rt->take_hot_key(keys::kF3);
    sign_in_to_cashier();
    const HotKeyIds& ids = shared_state().hot_keys;
    EXPECT_EQ(ids.f1, 33001);
    EXPECT_EQ(ids.f2, 33002);
    EXPECT_EQ(ids.f3, 0);
    EXPECT_EQ(ids.f4, 33004);
    // F10 is 33007, so two further keys take 33005 and 33006 between F4 and F10.
    EXPECT_EQ(ids.f10, 33007);
}

// F1, F2 and F4 select pages 0, 1 and 3; F9 hides the window to the tray and F10 brings it back.
// The 快捷键 switch only mutes and unmutes the keys.
TEST_F(CashierWindowTest, HotKeysActAndTheOptionSwitchesThemOffAndOn) {
    write_options("用快捷键=1\r\n");
    Window& w = sign_in_to_cashier();
    Control& tabs = w[names::cashier::kPages];
    rt->press_hot_key(keys::kF2);
    EXPECT_EQ(tabs.value(), 1);
    EXPECT_EQ(w.focused(), &w[names::cashier::kAlipayPage.amount]);
    // The selected tab shows the selected picture and the others revert to the normal one.
    EXPECT_EQ(w[names::cashier::kAlipayTab].pictures().normal, "cashier_tab_selected.png");
    EXPECT_EQ(w[names::cashier::kWechatTab].pictures().normal, "cashier_tab_normal.png");
    rt->press_hot_key(keys::kF4);
    EXPECT_EQ(tabs.value(), 3);
    EXPECT_EQ(w[names::cashier::kNoticeBrowser].text(), "");  // F4 loads no notice page

    // F9 hides the window and puts up a tray icon whose tip is the window title.
    rt->press_hot_key(keys::kF9);
    EXPECT_FALSE(w.visible());
    ASSERT_NE(rt->tray_icon(w), nullptr);
    EXPECT_EQ(rt->tray_icon(w)->tip, "Corvanta收银4.1");
    // F10 shows the window again, not minimised, and removes the tray icon.
    rt->press_hot_key(keys::kF10);
    EXPECT_TRUE(w.visible());
    EXPECT_FALSE(w.minimised());
    EXPECT_EQ(rt->tray_icon(w), nullptr);

    rt->click(w[names::cashier::kHotKeysSwitch]);  // off: the keys stay registered but do nothing
    EXPECT_FALSE(w[names::cashier::kHotKeys].checked());
    rt->press_hot_key(keys::kF1);
    // Still page 3: F1 was ignored while the switch was off.
    EXPECT_EQ(tabs.value(), 3);
    rt->click(w[names::cashier::kHotKeysSwitch]);
    rt->press_hot_key(keys::kF1);
    // Switched back on, F1 selects page 0 and focuses that page's amount field, as on the first
    // selection.
    EXPECT_EQ(tabs.value(), 0);
    EXPECT_EQ(w.focused(), &w[names::cashier::kWechatPage.amount]);
}

// Clicking a tab selects its page, focuses the page's amount field and stripes its bill list.
// Clicking the already selected tab does both again.
TEST_F(CashierWindowTest, TabButtonsSelectPagesAndRepeatTheirStep) {
    Window& w = sign_in_to_cashier();
    // Two rows give the list a measurable row height (see ListWithFewerThanTwoRowsHasRowHeightZero
    // below).
    w[names::cashier::kAlipayPage.bill_list].add_row({"a"});
    w[names::cashier::kAlipayPage.bill_list].add_row({"b"});
    rt->click(w[names::cashier::kAlipayTab]);
    EXPECT_EQ(w[names::cashier::kPages].value(), 1);
    EXPECT_EQ(w.focused(), &w[names::cashier::kAlipayPage.amount]);
    EXPECT_EQ(w[names::cashier::kAlipayPage.bill_list].background_picture(), stripe_picture_path());
    // Moving the focus away and clearing the background lets the second click be seen redoing both
    // steps.
    w.set_focus(&w[names::cashier::kAlipayPage.scan]);
    w[names::cashier::kAlipayPage.bill_list].set_background_picture("");
    rt->click(w[names::cashier::kAlipayTab]);  // again: the focus and the stripe once more
    EXPECT_EQ(w.focused(), &w[names::cashier::kAlipayPage.amount]);
    EXPECT_EQ(w[names::cashier::kAlipayPage.bill_list].background_picture(), stripe_picture_path());
    EXPECT_EQ(w[names::cashier::kAlipayTab].pictures().normal, "cashier_tab_selected.png");
}

// The settings tab shows the server's notice page only when the fetched body contains the exact
// marker text; otherwise it falls back to notice.html in the program folder.
TEST_F(CashierWindowTest, NoticePageComesFromTheServerOnlyWithItsMarker) {
    Window& w = sign_in_to_cashier();
    // The route is set before the click because the page is fetched when the tab is clicked.
    server_->http().route("/notice.html", [](const HttpRequest&) {
        HttpResponse r;
        r.body = "<html>Varnok pay system server accessed 公告</html>";
        return r;
    });
    rt->click(w[names::cashier::kSettingsTab]);
    EXPECT_EQ(w[names::cashier::kNoticeBrowser].text(),
              shared_state().endpoints.base_url + "notice.html");
    server_->http().route("/notice.html", [](const HttpRequest&) {
        HttpResponse r;
        r.body = "<html>varnok pay system server accessed</html>";  // the marker is case-sensitive
        return r;
    });
    rt->click(w[names::cashier::kSettingsTab]);
    EXPECT_EQ(w[names::cashier::kNoticeBrowser].text(), program_folder() + "/notice.html");
}

// The minimise button hides the window into the tray; only a right click (code 3) on the icon
// opens the menu, whose first item reopens the window.
TEST_F(CashierWindowTest, TrayMenuOpensOnlyOnRightClickAndFromTheWechatList) {
    Window& w = sign_in_to_cashier();
    rt->click(w[names::cashier::kMinimiseButton]);
    EXPECT_TRUE(w.minimised());
    EXPECT_FALSE(w.visible());
    // Left click and double click: nothing (no menu is armed yet, so a menu would fail the test).
    EXPECT_TRUE(rt->use_tray_icon(w, 1));
    EXPECT_TRUE(rt->use_tray_icon(w, 2));
    rt->arm_menu([](Control& menu) {
        EXPECT_EQ(menu.items()[0], "打开主窗口");
        return 0;
    });
    // The armed menu returns item 0, 打开主窗口, which shows the window and removes the icon.
    rt->use_tray_icon(w, 3);
    EXPECT_TRUE(w.visible());
    EXPECT_EQ(rt->tray_icon(w), nullptr);

    // The last item, 退出, is chosen from the same menu opened by a mouse-down on the WeChat bill
    // list; it ends the program by throwing ProgramEnded.
    rt->arm_menu([](Control& menu) { return static_cast<int>(menu.items().size()) - 1; });  // 退出
    EXPECT_THROW(w[names::cashier::kWechatPage.bill_list].user_mouse_down(MouseEvent{2, 5, 5}),
                 ProgramEnded);
}

// While the window is shown the tray click does nothing, so the armed menu waits for the bill
// list. Item 1, reprint, finds no previous receipt.
TEST_F(CashierWindowTest, ReprintWithoutAReceiptSaysSoFromTheMenu) {
    Window& w = sign_in_to_cashier();
    messages.clear();
    confirm_messages();
    rt->arm_menu([](Control&) { return 1; });  // 重打上一单小票
    rt->use_tray_icon(w, 3);                   // no tray icon while shown: nothing
    // The message-box answer armed by confirm_messages is still unused, proving the tray click
    // opened nothing.
    EXPECT_EQ(rt->armed_left(names::message_box::kWindow), 1);
    w[names::cashier::kWechatPage.bill_list].user_mouse_down(MouseEvent{2, 1, 1});
    expect_single_message("提示", "您没有上一单小票可以打印。");
}

// Menu items 3 and 4 export the WeChat and Alipay bill lists to workbooks; both are reached from a
// mouse-down on the WeChat list.
TEST_F(CashierWindowTest, TheMenusExportItemsWriteTheirPagesBillLists) {
    Window& w = sign_in_to_cashier();
    w[names::cashier::kWechatPage.bill_list].add_row({"demo", "WXSK_1"});
    w[names::cashier::kAlipayPage.bill_list].add_row({"demo", "ZFBSK_1"});
    struct Item {
        int index;
        const char* file;
        const char* second_title;
        const char* order;
    } items[] = {{3, "wx.xls", "微信订单号", "WXSK_1"}, {4, "zfb.xls", "支付宝订单号", "ZFBSK_1"}};
    for (const Item& item : items) {
        messages.clear();
        confirm_messages();
        rt->arm_menu([&item](Control&) { return item.index; });
        // The armed save path is what the export's file dialog returns.
        rt->arm_save_path(program_folder() + "/" + item.file);
        w[names::cashier::kWechatPage.bill_list].user_mouse_down(MouseEvent{2, 1, 1});
        expect_single_message("提示", "导出成功!");
        const test::ReadSheet sheet =
            test::read_workbook(program_folder() + "/" + item.file).sheets.at(0);
        // Row 0 of the first sheet is the title row, and row 1 holds the added order; column 1
        // carries each page's order-number title and value.
        EXPECT_EQ(sheet.at(0, 1).value, item.second_title);
        EXPECT_EQ(sheet.at(1, 1).value, item.order);
    }
}

// The notice line moves one pixel left per 20 ms tick. Once its right edge reaches 0 (left ==
// -width), the next tick restarts it at the window's width - 1. So -width + 1 → -width → w.width()
// - 1.
TEST_F(CashierWindowTest, NoticeLineRestartsAtTheWindowsRightEdge) {
    Window& w = sign_in_to_cashier();
    Control& line = w[names::cashier::kNoticeLine];
    line.set_left(-line.width() + 1);
    rt->advance(20);
    EXPECT_EQ(line.left(), -line.width());
    rt->advance(20);
    EXPECT_EQ(line.left(), w.width() - 1);
}

// In the tray the line stands still; back in sight it is where its ticks would have taken it,
// whether it went by a part of its way, across its restart or round several times.
TEST_F(CashierWindowTest, NoticeLineComesBackFromTheTrayWhereItsTicksWouldHaveTakenIt) {
    // Hot keys are switched on so F9 and F10 can hide and show the window.
    write_options("用快捷键=1\r\n");
    Window& w = sign_in_to_cashier();
    Control& line = w[names::cashier::kNoticeLine];
    const int width = line.width(), span = w.width();
    // ticked replays the tick rule from the previous test: when left + width is 0 it jumps to
    // span, then steps one pixel left.
    auto ticked = [&](int left, int ticks) {
        for (int i = 0; i < ticks; ++i) {
            if (left + width == 0) left = span;
            --left;
        }
        return left;
    };
    struct Case {
        int left, hidden_ms;
    };
    // Cases run part-way, across the restart and round several laps. A lap is span + width ticks.
    // For example, -width + 3 hidden 200 ms gives 10 ticks: three reach -width, the fourth wraps
    // to span - 1, and six more end at span - 7.
    for (Case c : {Case{500, 100}, Case{-width + 3, 200}, Case{span - 1, 20 * (span + width)},
                   Case{0, 20 * (3 * (span + width) + 17)}}) {
        SCOPED_TRACE(::testing::Message() << c.left << " hidden " << c.hidden_ms << " ms");
        line.set_left(c.left);
        rt->press_hot_key(keys::kF9);
        ASSERT_FALSE(w.visible());
        rt->advance(c.hidden_ms);
        // While hidden the line has not moved at all.
        EXPECT_EQ(line.left(), c.left);
        rt->press_hot_key(keys::kF10);
        ASSERT_TRUE(w.visible());
        // Each 20 ms hidden counts as one tick; hidden_ms / 20 is exact for every case.
        const int back = ticked(c.left, c.hidden_ms / 20);
        EXPECT_EQ(line.left(), back);
        // After coming back, ticking carries on from the restored position.
        rt->advance(20);
        EXPECT_EQ(line.left(), ticked(back, 1));
    }
}

// The stripe picture is a 24-bit BMP one pixel wide and two row heights tall: h rows of
// kStripeFirst above h rows of kStripeSecond. Others cannot read the file.
TEST_F(CashierWindowTest, StripePictureAlternatesTheTwoRowColours) {
    Window& w = sign_in_to_cashier();
    Control& list = w[names::cashier::kGuestbookList];
    list.add_row({"1"});
    list.add_row({"2"});
    list.add_row({"3"});
    stripe_list_rows(w, list);
    auto bytes = read_whole_file(list.background_picture());
    ASSERT_TRUE(bytes);
    const int h = HeadlessRuntime::kListRowHeight;
    // The whole column is filled with the second colour first, then its first h pixels are
    // overwritten with the first.
    std::vector<std::uint32_t> expected(2 * h, kStripeSecond);
    std::fill(expected.begin(), expected.begin() + h, kStripeFirst);
    EXPECT_EQ(*bytes, encode_bmp24(1, 2 * h, expected));
    EXPECT_EQ(std::filesystem::status(list.background_picture()).permissions() &
                  std::filesystem::perms::others_read,
              std::filesystem::perms::none);
}

// When the stripe path is a symbolic link, striping replaces the link with a regular file instead
// of writing into the file it points to.
TEST_F(CashierWindowTest, StripeIsNeverWrittenThroughALink) {
    Window& w = sign_in_to_cashier();
    const std::string target = program_folder() + "/victim.txt";
    write_program_file("victim.txt", "keep me");
    std::filesystem::remove(stripe_picture_path());
    std::filesystem::create_symlink(target, stripe_picture_path());
    stripe_list_rows(w, w[names::cashier::kGuestbookList]);
    std::ifstream in(target);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(stripe_picture_path()));
}

// list_row_height returns 0 for lists of zero or one row and the runtime's row height once there
// are two.
TEST_F(CashierWindowTest, ListWithFewerThanTwoRowsHasRowHeightZero) {
    Window& w = sign_in_to_cashier();
    EXPECT_EQ(list_row_height(w, w[names::cashier::kWechatPage.bill_list]), 0);
    w[names::cashier::kWechatPage.bill_list].add_row({"x"});
    EXPECT_EQ(list_row_height(w, w[names::cashier::kWechatPage.bill_list]), 0);
    w[names::cashier::kWechatPage.bill_list].add_row({"y"});
    EXPECT_EQ(list_row_height(w, w[names::cashier::kWechatPage.bill_list]),
              HeadlessRuntime::kListRowHeight);
}

TEST_F(CashierWindowTest, ClosingTheCashierWindowEndsTheProgram) {
    Window& w = sign_in_to_cashier();
    EXPECT_THROW(rt->click(w[names::cashier::kCloseButton]), ProgramEnded);
}

// Each of three ways of asking to end, made 4000 ms into a payment, leaves the program running
// until the paid row is in the book.
TEST_F(CashierWindowTest, AnEndAskedForDuringAPaymentWaitsUntilItIsBooked) {
    // A payment whose customer confirms on the phone: queries 1 and 2 find it waiting, query 3
    // paid.
    constexpr const char* kConfirmingCode = "134567890123450000";
    struct Case {
        const char* name;
        std::function<void(HeadlessRuntime&, Window&)> ask;
    };
    const std::vector<Case> cases = {
        {"the shut-down button",
         [](HeadlessRuntime& rt, Window& w) { rt.click(w[names::cashier::kCloseButton]); }},
        {"退出 in the menu",
         [](HeadlessRuntime& rt, Window& w) {
             rt.arm_menu([](Control& menu) { return static_cast<int>(menu.items().size()) - 1; });
             w[names::cashier::kWechatPage.bill_list].user_mouse_down(MouseEvent{2, 5, 5});
         }},
        {"the window's close button", [](HeadlessRuntime&, Window& w) { w.user_close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round builds its own folder, options, sandbox and sign-in; fresh() at the end
        // resets things before the next round.
        std::filesystem::create_directory(program_folder() + "/ldb");
        write_options("本地账单=1\r\n");
        sandbox::WeChatPay pay(server_->http(), sandbox::default_wechat_pay_config(config()),
                               "/wechat-pay/");
        // The variable points the cashier's WeChat Pay calls at the sandbox before sign-in.
        setenv("CORVANTA_WECHAT_PAY_API_BASE", pay.base_url().c_str(), 1);
        Window& w = sign_in_to_cashier();

        rt->focus(w[names::cashier::kWechatPage.amount]);
        // 12.5 and Enter give the amount, so the code typed next starts the payment.
        rt->type_text(w, "12.5\r");
        const std::int64_t started = rt->steady_ms();
        bool ended_while_paying = true;
        std::string title_while_paying;
        // The ask runs mid-payment; its result and the window title are recorded at that moment.
        rt->schedule_at(started + 4000, [&] {
            c.ask(*rt, w);
            ended_while_paying = rt->ended();
            title_while_paying = w.title();
        });
        // ended_at stays -1 unless ProgramEnded is thrown, and then holds the runtime time of the
        // end.
        std::int64_t ended_at = -1;
        try {
            rt->type_text(w, std::string(kConfirmingCode) + "\r", 4);
            rt->advance(1);
        } catch (const ProgramEnded& end) {
            ended_at = end.at_ms;
        }

        // At the moment of asking the program had not ended, and the title said it would end once
        // the current trade finished.
        EXPECT_FALSE(ended_while_paying);
        EXPECT_NE(title_while_paying.find("正在完成当前交易，完成后自动退出"), std::string::npos);
        EXPECT_EQ(pay.calls_for("pay/orderquery").size(), 6u)
            << "three queries, each after its GET";
        // The book holds the paid row: one order, one success, 12.5 yuan.
        EXPECT_EQ(w[names::cashier::kWechatPage.figures[0]].text(), "1");
        EXPECT_EQ(w[names::cashier::kWechatPage.figures[1]].text(), "1");
        EXPECT_EQ(w[names::cashier::kWechatPage.figures[2]].text(), "12.5");
        EXPECT_TRUE(rt->ended());
        // The end came at least 6000 ms after the payment began, well after the 4000 ms ask.
        EXPECT_GE(ended_at, started + 6000);
        // The end closed the book: its one file, nothing left beside it.
        std::vector<std::string> beside;
        for (const auto& entry : std::filesystem::directory_iterator(program_folder() + "/ldb"))
            beside.push_back(entry.path().filename().string());
        // Only xx.mdb is left in the ldb folder once the book is closed.
        EXPECT_EQ(beside, std::vector<std::string>{"xx.mdb"});
        fresh();
    }
}

}  // namespace
}  // namespace corvanta::testing

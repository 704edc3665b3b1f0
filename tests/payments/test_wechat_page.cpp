// The WeChat page's input side: the checks before a payment starts and what each refusal leaves,
// the automatic order numbers, the modes, the placeholders and frames, what the scan box lets
// through from a scanner and from a person's hands, and the copy of a bill-list cell.
#include <functional>
#include <string>
#include <vector>

#include "forms/cashier_pictures.h"
#include "names/cashier_window.h"
#include "payments/wechat_page.h"
#include "platform/services/clipboard.h"
#include "shared/shared_state.h"
#include "test_wechat_fixture.h"

namespace corvanta::testing {
namespace {

namespace pictures = forms::pictures;

// The refusal shown both when the appid is missing and when the merchant number is missing; two
// cases below expect it.
constexpr const char* kNoParameters = "您未配置参数，请联系客服或进入配置页面自助配置。";
// The merchant-scans number written when the virtual clock has not moved. Customer-scans writes
// the same digits after WXSM_, and a start 2500 ms later reads WXSK_1700000002500.
constexpr const char* kFirstNumber = "WXSK_1700000000000";

class WeChatInputTest : public WeChatPageTest {
  public:
    void SetUp() override {
        WeChatPageTest::SetUp();
        set_option(names::cashier::kAnnounceAmounts,
                   false);  // the voice's pauses would move the clock
        // Hooks are cleared before and after each test, so a hook assigned in one test cannot
        // stand in for a start or coupon handler in the next.
        wechat_page_hooks() = {};
    }
    void TearDown() override {
        wechat_page_hooks() = {};
        WeChatPageTest::TearDown();
    }

    /// Chooses a mode as the cashier does: a click on its radio.
    void choose(const char* mode) { ASSERT_TRUE(rt->click(box(mode))); }

    /// The coupon mode as its own handler leaves the page: chosen, the scan box armed.
    void choose_coupon_mode_armed() {
        choose(names::cashier::kWechatCouponMode);
        box(names::cashier::kWechatPage.scan).set_enabled(true);
    }

    // Counts every request the test server saw, not only merchant API calls, so a stray call to
    // the public platform also makes it false.
    bool nothing_sent() const { return server->requests().empty(); }
};

// --- the start
// ------------------------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    // Runs before the amount is typed, so it can pick a mode, move the focus or clear a box first.
    std::function<void(WeChatInputTest&)> arrange;
    // Typed into the amount box only when it is not empty; an empty amount leaves the box
    // untouched.
    std::string amount;
    // true presses Enter, false clicks the collect button.
    bool by_enter;
    std::string text, title;
    // The enlargement the page asks for the message box. Most cases expect 0, 0; the coupon hint
    // expects 0, 10 and the customer-scans missing-parameters case expects 50, 0.
    int extra_width, extra_height;
    const char* focus;  // the control that has the focus afterwards
};

// Each case arranges one failing precondition, starts by Enter or by the button, and checks the
// message, the focus and that nothing started.
TEST_F(WeChatInputTest, EachStartCheckRefusesWithItsMessageAndStartsNothing) {
    const std::vector<RefusalCase> cases = {
        {"no amount (collect button)", [](auto&) {}, "", false, "请输入收款金额！", "", 0, 0,
         names::cashier::kWechatPage.amount},
        {"no amount (Enter)", [](auto&) {}, "", true, "请输入收款金额！", "", 0, 0,
         names::cashier::kWechatPage.amount},
        {"no amount in the coupon mode: the amount comes first",
         [](WeChatInputTest& t) { t.choose_coupon_mode_armed(); }, "", false, "请输入收款金额！",
         "", 0, 0, names::cashier::kWechatCouponMode},
        {"a negative amount confirmed with Enter", [](auto&) {}, "-5", true, "收款金额输入错误！",
         "", 0, 0, names::cashier::kWechatPage.amount},
        {"a banned shop", [](auto&) { shared_state().shop.merchant_status = "1"; }, "12", true,
         "您正在被禁止使用，请联系管理员", "", 0, 0, names::cashier::kWechatPage.amount},
        {"the coupon mode needs no amount",
         [](WeChatInputTest& t) {
             t.choose_coupon_mode_armed();
             t.rt->focus(t.box(names::cashier::kWechatPage.amount));
         },
         "12", true, "卡券核销无需填写金额，直接在扫码区域扫描\r\n\r\n顾客的卡券即可。", "友情提醒",
         0, 10, names::cashier::kWechatPage.scan},
        {"no goods name",
         [](WeChatInputTest& t) { t.box(names::cashier::kWechatPage.goods).set_text(""); }, "12",
         true, "商品名称不能为空", "", 0, 0, names::cashier::kWechatPage.goods},
        {"no WeChat appid", [](auto&) { shared_state().payment.wechat_appid.clear(); }, "12", true,
         kNoParameters, "", 0, 0, names::cashier::kWechatPage.amount},
        {"no merchant number, customer scans",
         [](WeChatInputTest& t) {
             shared_state().payment.wechat_mch_id.clear();
             t.choose(names::cashier::kWechatPage.customer_scans);
         },
         "12", true, kNoParameters, "", 50, 0, names::cashier::kWechatPage.amount},
        {"no related order number while automatic numbers are off",
         [](WeChatInputTest& t) { t.box(names::cashier::kWechatPage.attach).set_text(""); }, "12",
         false, "关联订单不能为空", "", 0, 0, names::cashier::kWechatPage.amount},
        {"no related order number, customer scans",
         [](WeChatInputTest& t) {
             t.box(names::cashier::kWechatPage.attach).set_text("");
             t.choose(names::cashier::kWechatPage.customer_scans);
         },
         "12", true, "关联订单不能为空", "", 0, 0, names::cashier::kWechatPage.amount},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool qr_started = false;
        // Records whether a customer-scans QR payment began, so the customer-scans cases show that
        // their refusal came before that start.
        wechat_page_hooks().collect_wechat_by_qr = [&] { qr_started = true; };
        c.arrange(*this);
        if (!c.amount.empty()) {
            rt->focus(box(names::cashier::kWechatPage.amount));
            rt->type_text(cashier(), c.amount);
        }
        // Read after arranging and typing, so the comparison below shows the refusal wrote no
        // automatic number into the box.
        const std::string attach_before = box(names::cashier::kWechatPage.attach).text();
        answer_messages();

        if (c.by_enter)
            rt->press_key(cashier(), keys::kEnter);
        else
            rt->click(box(names::cashier::kWechatPage.collect_key));

        // Exactly one message per case: the refusal stops at its own check.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, c.text);
        EXPECT_EQ(messages[0].title, c.title);
        EXPECT_EQ(messages[0].extra_width, c.extra_width);
        EXPECT_EQ(messages[0].extra_height, c.extra_height);
        // When this fails, the streamed text names the control that holds the focus instead.
        EXPECT_TRUE(box(c.focus).has_focus())
            << "focus on " << (cashier().focused() ? cashier().focused()->name() : "nothing");
        EXPECT_EQ(box(names::cashier::kWechatPage.attach).text(), attach_before);
        EXPECT_FALSE(qr_started);
        // No sound and no request: the refusal comes before the amount announcement and before any
        // call.
        EXPECT_TRUE(rt->sound().played().empty());
        EXPECT_TRUE(nothing_sent());
        // Each case starts from a fresh page. The cases after the banned shop still expect their
        // own messages, so the state a case arranges must not carry over.
        fresh();
    }
}

// A negative amount is no charge by whichever key it comes.
TEST_F(WeChatInputTest, TheCollectButtonRefusesANegativeAmountAsEnterDoes) {
    // Announcements are on, so the empty pieces() at the end shows the negative amount was refused
    // before any voice.
    set_option(names::cashier::kAnnounceAmounts, true);
    rt->type_text(cashier(), "-5");
    answer_messages();
    rt->click(box(names::cashier::kWechatPage.collect_key));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "收款金额输入错误！");
    // The refusal leaves the scan box disarmed.
    EXPECT_FALSE(box(names::cashier::kWechatPage.scan).enabled());
    // The message took the focus from the amount box and gave it back: the box empties when it
    // gets the focus.
    EXPECT_EQ(box(names::cashier::kWechatPage.amount).text(), "");
    EXPECT_TRUE(pieces().empty());
}

TEST_F(WeChatInputTest, TheMerchantScansStartArmsTheScanBoxAndAnnouncesTheAmount) {
    set_option(names::cashier::kAnnounceAmounts, true);
    box(names::cashier::kWechatPage.attach).set_text("A-1001");
    rt->type_text(cashier(), "12.50");
    rt->press_key(cashier(), keys::kEnter);

    EXPECT_EQ(box(names::cashier::kWechatPage.amount).text(), "12.5")
        << "rewritten when the focus left it";
    EXPECT_EQ(box(names::cashier::kWechatPage.attach).text(), "A-1001");
    EXPECT_FALSE(box(names::cashier::kWechatPage.auto_order).checked());
    Control& scan_box = box(names::cashier::kWechatPage.scan);
    EXPECT_TRUE(scan_box.enabled());
    EXPECT_TRUE(scan_box.has_focus());
    EXPECT_EQ(scan_box.text(), "");
    EXPECT_EQ(box(names::cashier::kWechatPage.scan_frame).pictures().normal,
              pictures::kScanFrameWx);
    EXPECT_EQ(box(names::cashier::kWechatPage.amount_frame).pictures().normal,
              pictures::kAmountFrameWx);
    // Seven pieces for 12.5: what is announced is the rewritten amount, not the typed 12.50.
    EXPECT_EQ(pieces(), (std::vector<std::string>{"微信收费", "1", "十", "2", "点", "5", "元"}));
    EXPECT_TRUE(nothing_sent());

    scan(kPaidCode);
    ASSERT_EQ(posts("pay/micropay").size(), 1u);
    // With automatic numbers off, the trade number is the account, a hyphen, then the related
    // order text as typed: kAccount + "-A-1001".
    EXPECT_EQ(posts("pay/micropay")[0].field("out_trade_no"), std::string(kAccount) + "-A-1001");
    EXPECT_EQ(posts("pay/micropay")[0].field("body"), "购物消费")
        << "the goods placeholder is a goods name";
}

TEST_F(WeChatInputTest,
       ThePlaceholderOrderNumberSwitchesAutomaticNumbersOnWithAFreshNumberEachStart) {
    // The attach box still holds its placeholder, and starting with it turns automatic numbers on.
    rt->type_text(cashier(), "12");
    rt->press_key(cashier(), keys::kEnter);
    EXPECT_TRUE(box(names::cashier::kWechatPage.auto_order).checked());
    EXPECT_FALSE(box(names::cashier::kWechatPage.attach).enabled());
    EXPECT_EQ(box(names::cashier::kWechatPage.auto_order_switch).pictures(), pictures::kSwitchOn);
    EXPECT_EQ(box(names::cashier::kWechatPage.attach).text(), kFirstNumber);

    rt->click(box(names::cashier::kWechatPage.cancel_key));
    // After 2500 ms of virtual time the next number's suffix has grown by exactly 2500, so the
    // suffix follows the virtual clock in milliseconds.
    rt->advance(2500);
    rt->type_text(cashier(), "12");
    rt->click(box(names::cashier::kWechatPage.collect_key));
    EXPECT_EQ(box(names::cashier::kWechatPage.attach).text(), "WXSK_1700000002500");
    EXPECT_TRUE(box(names::cashier::kWechatPage.auto_order).checked());
}

TEST_F(WeChatInputTest, TheCustomerScansStartMakesItsNumberAnnouncesThenStartsTheQrPayment) {
    set_option(names::cashier::kAnnounceAmounts, true);
    std::size_t pieces_before_qr = 0;
    int qr_starts = 0;
    // The hook notes how many pieces had played when the QR start ran, so a count of 3 shows the
    // announcement came first.
    wechat_page_hooks().collect_wechat_by_qr = [&] {
        pieces_before_qr = rt->sound().played().size();
        ++qr_starts;
    };
    choose(names::cashier::kWechatPage.customer_scans);
    rt->type_text(cashier(), "3");
    rt->press_key(cashier(), keys::kEnter);

    EXPECT_EQ(qr_starts, 1);
    EXPECT_EQ(pieces_before_qr, 3u) << "微信收费, 3, 元整";
    // Customer-scans uses the WXSM_ prefix where merchant-scans uses WXSK_.
    EXPECT_EQ(box(names::cashier::kWechatPage.attach).text(), "WXSM_1700000000000");
    // The customer-scans start goes to the QR flow and never arms the scan box.
    EXPECT_FALSE(box(names::cashier::kWechatPage.scan).enabled());
    EXPECT_TRUE(nothing_sent());
}

TEST_F(WeChatInputTest, TheResetEmptiesTheAmountAndIdlesTheScanBox) {
    for (bool by_escape : {true, false}) {
        SCOPED_TRACE(by_escape ? "Esc in the amount box" : "the reset button");
        rt->focus(box(names::cashier::kWechatPage.amount));
        rt->type_text(cashier(), "7");
        // Arming first gives the reset an armed scan box to idle; typing 8 afterwards gives it an
        // amount to empty.
        rt->press_key(cashier(), keys::kEnter);
        ASSERT_TRUE(box(names::cashier::kWechatPage.scan).has_focus());
        rt->focus(box(names::cashier::kWechatPage.amount));
        rt->type_text(cashier(), "8");
        if (by_escape)
            rt->press_key(cashier(), keys::kEscape);
        else
            rt->click(box(names::cashier::kWechatPage.cancel_key));
        EXPECT_EQ(box(names::cashier::kWechatPage.amount).text(), "");
        EXPECT_TRUE(box(names::cashier::kWechatPage.amount).has_focus());
        EXPECT_EQ(box(names::cashier::kWechatPage.scan).text(), "手机付款码扫描区");
        EXPECT_FALSE(box(names::cashier::kWechatPage.scan).enabled());
    }
}

// --- the scan box
// -----------------------------------------------------------------------------------

TEST_F(WeChatInputTest, WithoutHandEntryOnlyAScannersBurstReachesThePayment) {
    struct Case {
        const char* name;
        bool hand_entry;  // text_in
        std::function<void(WeChatInputTest&)> type;
        // Empty means no payment may start and the missing-code message is expected.
        std::string code_sent;
    };
    // gap is the virtual milliseconds between keystrokes; 30 still counts as a scanner and 31 does
    // not, so the default longest gap is 30 inclusive.
    auto typed = [](std::string text, std::int64_t gap) {
        return [=](WeChatInputTest& t) { t.rt->type_text(t.cashier(), text, gap); };
    };
    const std::string code = kPaidCode;
    const std::vector<Case> cases = {
        {"a scanner, 4 ms apart", false, typed(code + "\r", 4), code},
        {"a scanner at the longest gap", false, typed(code + "\r", 30), code},
        {"just over the longest gap", false, typed(code + "\r", 31), ""},
        {"a person typing, 150 ms apart", false, typed(code + "\r", 150), ""},
        {"a burst whose Enter comes late", false,
         [&](WeChatInputTest& t) {
             t.rt->type_text(t.cashier(), code, 4);
             // A 200 ms pause before Enter breaks the burst, so the held code is dropped.
             t.rt->advance(200);
             t.rt->press_key(t.cashier(), keys::kEnter);
         },
         ""},
        {"a person's digits, then a scan", false,
         [&](WeChatInputTest& t) {
             // The slow digits are discarded and only the later burst is sent.
             t.rt->type_text(t.cashier(), "999", 150);
             t.rt->advance(150);
             t.rt->type_text(t.cashier(), code + "\r", 4);
         },
         code},
        {"a scan, then a person's digit before Enter", false,
         [&](WeChatInputTest& t) {
             // The 150 ms pause drops the held code; "9" plus Enter at 4 ms is a one-key burst, so
             // "9" is what gets sent.
             t.rt->type_text(t.cashier(), code, 4);
             t.rt->advance(150);
             t.rt->type_text(t.cashier(), "9\r", 4);
         },
         "9"},
        {"hand entry allowed: a scanner", true, typed(code + "\r", 4), code},
        {"hand entry allowed: a person", true, typed(code + "\r", 150), code},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_option(names::cashier::kTypedCodes, c.hand_entry);
        // A script for "9" is included so the case that sends "9" gets a payment answer.
        set_scripts({script_for(code), script_for("9")});
        rt->type_text(cashier(), "12");
        rt->press_key(cashier(), keys::kEnter);
        ASSERT_TRUE(box(names::cashier::kWechatPage.scan).has_focus());

        // Message boxes are answered only in the cases that expect the missing-code message.
        if (c.code_sent.empty()) answer_messages();
        c.type(*this);

        const auto micropay = posts("pay/micropay");
        if (c.code_sent.empty()) {
            // Nothing reached the box: said on screen, nothing sent, the box waits for a scan.
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, "未读到付款码，请扫描顾客的付款码。");
            EXPECT_TRUE(micropay.empty());
            EXPECT_TRUE(bill_rows().empty());
            EXPECT_TRUE(box(names::cashier::kWechatPage.scan).has_focus());
        } else {
            ASSERT_EQ(micropay.size(), 1u);
            EXPECT_EQ(micropay[0].field("auth_code"), c.code_sent);
            EXPECT_EQ(bill_rows().size(), 1u);
        }
        fresh();
    }
}

TEST_F(WeChatInputTest, WithoutHandEntryTypingShowsNothingInTheScanBox) {
    rt->type_text(cashier(), "12");
    rt->press_key(cashier(), keys::kEnter);
    // Slow keys without hand entry never show in the box.
    rt->type_text(cashier(), "1345", 150);
    EXPECT_EQ(box(names::cashier::kWechatPage.scan).text(), "");
    rt->type_text(cashier(), "1345", 4);
    EXPECT_EQ(box(names::cashier::kWechatPage.scan).text(), "")
        << "a burst is held until its Enter";

    // With hand entry on, the same slow keys show. With no Enter pressed, nothing is sent.
    set_option(names::cashier::kTypedCodes, true);
    rt->type_text(cashier(), "1345", 150);
    EXPECT_EQ(box(names::cashier::kWechatPage.scan).text(), "1345");
    EXPECT_TRUE(nothing_sent());
}

TEST_F(WeChatInputTest, TheLongestScannerGapIsASetting) {
    setenv("CORVANTA_SCANNER_BURST_GAP_MS", "60", 1);
    // The gap is read when the page is bound, so unsetting the variable afterwards leaves the
    // value 60 in force.
    attach_wechat_page(cashier());  // the page reads it when it is bound
    unsetenv("CORVANTA_SCANNER_BURST_GAP_MS");
    rt->type_text(cashier(), "12");
    rt->press_key(cashier(), keys::kEnter);
    // Keys 50 ms apart are over the default 30 but within 60, so the code still counts as a burst.
    rt->type_text(cashier(), std::string(kPaidCode) + "\r", 50);
    ASSERT_EQ(posts("pay/micropay").size(), 1u);
    EXPECT_EQ(posts("pay/micropay")[0].field("auth_code"), kPaidCode);
}

TEST_F(WeChatInputTest, EnterInTheScanBoxStartsWhatTheModeSays) {
    // A banned shop is refused before anything starts.
    rt->type_text(cashier(), "12");
    rt->press_key(cashier(), keys::kEnter);
    // The ban is set after the scan box is armed, so the refusal comes from the check Enter makes
    // in the scan box, not from the amount start.
    shared_state().shop.merchant_status = "1";
    answer_messages();
    scan(kPaidCode);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "您正在被禁止使用，请联系管理员");
    EXPECT_TRUE(nothing_sent());
    shared_state().shop.merchant_status = "0";

    // The coupon mode hands the scanned code to the coupon, and no payment starts.
    std::string coupon_code;
    // The hook captures the scan box text at the moment the coupon handler would run.
    wechat_page_hooks().consume_card_coupon = [&] {
        coupon_code = box(names::cashier::kWechatPage.scan).text();
    };
    choose_coupon_mode_armed();
    rt->focus(box(names::cashier::kWechatPage.scan));
    // A 12-character burst at 4 ms ends with Enter, so the coupon path gets the whole code.
    rt->type_text(cashier(), "123456789012\r", 4);
    EXPECT_EQ(coupon_code, "123456789012");
    EXPECT_TRUE(nothing_sent());
}

// --- automatic numbers and modes ----------------------------------------------------------------

TEST_F(WeChatInputTest, TheAutomaticNumberSwitchWritesTheModesNumberOrEmptiesTheBox) {
    struct Case {
        const char* mode;
        std::string number;  // written when switched on
    } cases[] = {{names::cashier::kWechatPage.merchant_scans, kFirstNumber},
                 {names::cashier::kWechatPage.customer_scans, "WXSM_1700000000000"},
                 {names::cashier::kWechatCouponMode, "关联订单号(必填)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        choose(c.mode);
        // The first click turns automatic numbers on and the second turns them off.
        rt->click(box(names::cashier::kWechatPage.auto_order_switch));
        EXPECT_TRUE(box(names::cashier::kWechatPage.auto_order).checked());
        EXPECT_EQ(box(names::cashier::kWechatPage.auto_order_switch).pictures(),
                  pictures::kSwitchOn);
        EXPECT_FALSE(box(names::cashier::kWechatPage.attach).enabled());
        // In the coupon mode, switching on writes the placeholder rather than a generated number.
        EXPECT_EQ(box(names::cashier::kWechatPage.attach).text(), c.number);

        rt->click(box(names::cashier::kWechatPage.auto_order_switch));
        EXPECT_FALSE(box(names::cashier::kWechatPage.auto_order).checked());
        EXPECT_EQ(box(names::cashier::kWechatPage.auto_order_switch).pictures(),
                  pictures::kSwitchOff);
        EXPECT_TRUE(box(names::cashier::kWechatPage.attach).enabled());
        // Switching off empties the attach box and moves the focus into it for typing.
        EXPECT_TRUE(box(names::cashier::kWechatPage.attach).has_focus());
        EXPECT_EQ(box(names::cashier::kWechatPage.attach).text(), "");
        fresh();
    }
}

TEST_F(WeChatInputTest, TheHiddenBoxsClickAppliesItsStateWithoutChangingIt) {
    Control& auto_order = box(names::cashier::kWechatPage.auto_order);
    auto_order.set_checked(true);
    // The handler is called directly on the hidden box after its state is set; it applies that
    // state and does not flip it.
    auto_order.on_click();
    EXPECT_TRUE(auto_order.checked());
    EXPECT_EQ(box(names::cashier::kWechatPage.auto_order_switch).pictures(), pictures::kSwitchOn);
    EXPECT_FALSE(box(names::cashier::kWechatPage.attach).enabled());
    EXPECT_EQ(box(names::cashier::kWechatPage.attach).text(), kFirstNumber);

    auto_order.set_checked(false);
    auto_order.on_click();
    EXPECT_FALSE(auto_order.checked());
    EXPECT_EQ(box(names::cashier::kWechatPage.auto_order_switch).pictures(), pictures::kSwitchOff);
    EXPECT_TRUE(box(names::cashier::kWechatPage.attach).enabled());
    EXPECT_TRUE(box(names::cashier::kWechatPage.attach).has_focus());
    EXPECT_EQ(box(names::cashier::kWechatPage.attach).text(), "");
}

TEST_F(WeChatInputTest, ChoosingAScanningModeIdlesTheScanBoxAndShowsTheChoice) {
    int coupon_mode_clicks = 0;
    // Counts coupon-radio clicks, so the end of the test shows the scanning modes never reached
    // it.
    wechat_page_hooks().choose_coupon_mode = [&] { ++coupon_mode_clicks; };
    for (const char* mode :
         {names::cashier::kWechatPage.customer_scans, names::cashier::kWechatPage.merchant_scans}) {
        SCOPED_TRACE(mode);
        // The scan box armed and waiting, an amount typed.
        box(names::cashier::kWechatPage.amount).set_text("12");
        box(names::cashier::kWechatPage.scan).set_enabled(true);
        rt->focus(box(names::cashier::kWechatPage.scan));
        ASSERT_EQ(box(names::cashier::kWechatPage.scan_frame).pictures().normal,
                  pictures::kScanFrameWx);

        choose(mode);

        // An indicator is named after its mode with _bq appended; only the chosen mode's indicator
        // shows the on radio.
        for (const char* indicator : {names::cashier::kWechatPage.merchant_scans_indicator,
                                      names::cashier::kWechatPage.customer_scans_indicator,
                                      names::cashier::kWechatCouponModeIndicator})
            EXPECT_EQ(box(indicator).pictures().normal,
                      std::string(indicator) == std::string(mode) + "_bq" ? pictures::kRadioOn
                                                                          : pictures::kRadioOff)
                << indicator;
        EXPECT_FALSE(box(names::cashier::kWechatPage.scan).enabled());
        EXPECT_EQ(box(names::cashier::kWechatPage.scan).text(), "手机付款码扫描区");
        EXPECT_EQ(box(names::cashier::kWechatPage.scan_frame).pictures().normal,
                  pictures::kScanFrameIdle);
        EXPECT_TRUE(box(names::cashier::kWechatPage.amount).has_focus());
        // The amount box gets the focus and is emptied as it gets it.
        EXPECT_EQ(box(names::cashier::kWechatPage.amount).text(), "");
        EXPECT_EQ(box(names::cashier::kWechatPage.amount_frame).pictures().normal,
                  pictures::kAmountFrameWxFocus);
    }
    choose(names::cashier::kWechatCouponMode);
    // Only the coupon radio reached its hook, once.
    EXPECT_EQ(coupon_mode_clicks, 1);
}

// --- placeholders and frames --------------------------------------------------------------------

TEST_F(WeChatInputTest, EveryBoxEmptiesWhenFocusedAndTakesItsPlaceholderBackWhenLeftEmpty) {
    struct Case {
        const char* name;
        const char* placeholder;
    } cases[] = {
        {names::cashier::kWechatPage.goods, "购物消费"},
        {names::cashier::kWechatPage.attach, "关联订单号(必填)"},
        {names::cashier::kWechatPage.order_query_box, "订单号(查询)/交易号(退款)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Control& b = box(c.name);
        // The text is set without focusing the box, so the next step can show it is emptied when
        // the box gets the focus.
        b.set_text("typed before");
        rt->focus(b);
        EXPECT_EQ(b.text(), "");
        rt->focus(box(names::cashier::kWechatPage.amount));
        // Leaving a box empty puts its placeholder back.
        EXPECT_EQ(b.text(), c.placeholder);
        rt->focus(b);
        // The ampersand, quotes and emoji survive leaving the box, with no placeholder written
        // over them.
        rt->type_text(cashier(), "R&D \"1\" 🍞");
        rt->focus(box(names::cashier::kWechatPage.amount));
        EXPECT_EQ(b.text(), "R&D \"1\" 🍞");
    }
}

TEST_F(WeChatInputTest, TheAmountAndScanFramesFollowTheFocus) {
    Control& amount = box(names::cashier::kWechatPage.amount);
    // The amount box holds the focus when the page opens.
    EXPECT_EQ(box(names::cashier::kWechatPage.amount_frame).pictures().normal,
              pictures::kAmountFrameWxFocus);
    rt->type_text(cashier(), "12.50");
    // The box takes nine characters: "12.50" and then "1234"; the final 5 is dropped.
    rt->type_text(cashier(), "12345");
    EXPECT_EQ(amount.text(), "12.501234") << "a tenth character is not taken";
    rt->focus(box(names::cashier::kWechatPage.goods));
    // Moving the focus to goods keeps the nine characters as typed.
    EXPECT_EQ(amount.text(), "12.501234");
    EXPECT_EQ(box(names::cashier::kWechatPage.amount_frame).pictures().normal,
              pictures::kAmountFrameWx);
    rt->focus(amount);
    EXPECT_EQ(amount.text(), "");

    // With hand entry allowed the scan box shows what is typed; leaving it brings the placeholder
    // back even over a code.
    set_option(names::cashier::kTypedCodes, true);
    // The amount box was emptied when it regained the focus, so "1.2" is its whole text.
    rt->type_text(cashier(), "1.2");
    rt->press_key(cashier(), keys::kEnter);
    EXPECT_EQ(amount.text(), "1.2");
    Control& scan_box = box(names::cashier::kWechatPage.scan);
    ASSERT_TRUE(scan_box.has_focus());
    rt->type_text(cashier(), "1345");
    EXPECT_EQ(scan_box.text(), "1345");
    rt->focus(box(names::cashier::kWechatPage.goods));
    // Leaving the scan box puts its placeholder back even though a code was typed.
    EXPECT_EQ(scan_box.text(), "手机付款码扫描区");
    EXPECT_EQ(box(names::cashier::kWechatPage.scan_frame).pictures().normal,
              pictures::kScanFrameIdle);
    rt->focus(scan_box);
    EXPECT_EQ(scan_box.text(), "");
    EXPECT_EQ(box(names::cashier::kWechatPage.scan_frame).pictures().normal,
              pictures::kScanFrameWx);
}

// --- the list cell copy -------------------------------------------------------------------------

TEST_F(WeChatInputTest, ADoubleClickedCellGoesToTheClipboardItsTransactionIdAlone) {
    // The 28-character transaction id is the part expected from the paid row's remark.
    const std::string id = "4200001234202405151234567890";
    Control& list = box(names::cashier::kWechatPage.bill_list);
    list.add_row({kAccount, "shop01-WXSK_1", "12.5元", "刷卡:小李(o1)", "0元", "2024年", "成功",
                  "购物消费/" + id});
    list.add_row({kAccount, "shop01-WXSK_2", "-", "-", "-", "-", "失败", "FAIL/交易失败"});
    list.add_row({kAccount, "-", "-", "-", "-", "-", "付款中",
                  "/一a" + std::string("二三四五六七八九十百千万亿")});
    // Columns from the left: 56, 110, 56, 96, 44, 96, 44, 200; rows 20 high.
    const int remark_x = 56 + 110 + 56 + 96 + 44 + 96 + 44 + 5;
    struct Case {
        const char* name;
        int x, y;
        std::string copied;
    };
    // Rows are 20 px high, so y 5, 25 and 45 hit rows 0, 1 and 2; y 59 is the last pixel of row 2
    // and y 60 is below it. x 60 lies in the second column (56 to 165), and remark_x + 200 = 707
    // is past the last column's right edge at 702.
    const std::vector<Case> cases = {
        {"a paid row's remark: the transaction id", remark_x, 5, id},
        {"a cell without a slash, whole", 60, 25, "shop01-WXSK_2"},
        {"a short cell with a slash: its last 28 bytes are all of it", remark_x, 25,
         "FAIL/交易失败"},
        {"never half a character", remark_x, 45, "a二三四五六七八九十百千万亿"},
        {"the last pixel line of the last row", 60, 59, "-"},
        {"below the last row: nothing", 60, 60, ""},
        {"far below the last row: nothing", remark_x, 300, ""},
        {"above the first row: nothing", 60, -1, ""},
        {"right of the last column: nothing", remark_x + 200, 5, ""},
        {"left of the list: nothing", -1, 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clipboard is preset, so an empty result shows it was overwritten rather than left
        // alone.
        set_clipboard_text("before");
        // The double-click is handled (true) even when the point misses every cell.
        EXPECT_TRUE(list.user_double_click(MouseEvent{1, c.x, c.y}));
        EXPECT_EQ(clipboard_text(), c.copied);
    }
    list.clear_rows();
    set_clipboard_text("before");
    // Called directly with no rows, it still clears the clipboard.
    copy_wechat_list_cell(5, 5);
    EXPECT_EQ(clipboard_text(), "") << "an empty list";
}

}  // namespace
}  // namespace corvanta::testing

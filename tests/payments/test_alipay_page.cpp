// The Alipay page's input side: the checks before a payment starts and what each refusal leaves,
// the automatic ZFBSK_/ZFBSM_ numbers, the modes (their indicators only), what the scan box lets
// through from a scanner and from a person's hands, the placeholders and frames (the scan box left
// empty), the copy of a bill-list cell and the sign-up page. The payments themselves are stood in
// for by the page's hooks, which note what the page handed them.
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "forms/cashier_pictures.h"
#include "names/cashier_window.h"
#include "payments/alipay_page.h"
#include "platform/services/clipboard.h"
#include "shared/shared_state.h"
#include "test_wechat_fixture.h"

namespace corvanta::testing {
namespace {

namespace pictures = forms::pictures;
namespace zfb = names::cashier;

// Written into the shared payment state in SetUp so the app-id check passes. The refusal cases
// clear it to trip that check.
constexpr const char* kAlipayAppId = "2016083001821457";
// An 18-digit code. The burst cases expect exactly these 18 digits to reach the barcode payment.
constexpr const char* kAlipayCode = "286543210987654321";
constexpr const char* kNoAppId = "您未配置支付宝支付必要参数，无法使用，请联系客服。";
constexpr const char* kScanPlaceholder = "手机付款码扫描区";
// While the related-order box shows this text, a start switches automatic numbers on. An empty box
// is refused instead (see the start checks).
constexpr const char* kAttachPlaceholder = "关联订单号(必填)";

/// What the page handed a payment when it started one.
struct Start {
    // Set from the hook that fired: "barcode" for merchant scans, "qr" for customer scans.
    std::string kind;  // "barcode" or "qr"
    std::string code, amount, goods, attach;
    // Lets the customer-scans test show that the announcement finished before the QR payment
    // started.
    std::size_t pieces_before;  // sound pieces played before it started
};

class AlipayInputTest : public WeChatPageTest {
  public:
    // Builds on the WeChat fixture, binds the Alipay page to the same cashier window and makes
    // Alipay the chosen page. Each start is recorded into starts instead of being paid, and the
    // focus is left on the amount box.
    void SetUp() override {
        WeChatPageTest::SetUp();
        attach_alipay_page(cashier());
        shared_state().payment.alipay_appid = kAlipayAppId;
        box(zfb::kPages).set_value(1);
        set_option(zfb::kAnnounceAmounts, false);  // the voice's pauses would move the clock
        starts.clear();
        // This must follow attach_alipay_page, because binding the page installs the real payments
        // over any hooks.
        stand_in_for_payments();
        rt->focus(box(zfb::kAlipayPage.amount));
    }
    void TearDown() override {
        // The hooks capture this, so they are cleared before the base teardown and no call can
        // reach a destroyed fixture.
        alipay_page_hooks() = {};
        WeChatPageTest::TearDown();
    }

    /// The page's hooks note what it hands a payment instead of running one (binding the page
    /// puts the real payments in).
    void stand_in_for_payments() {
        // The first hook stands for the barcode payment and the second for the QR payment.
        alipay_page_hooks() = {[this] { note("barcode"); }, [this] { note("qr"); }};
    }

    void note(const char* kind) {
        // A snapshot of the boxes at the moment the payment would start, so later edits by the
        // test don't change what is checked.
        starts.push_back({kind, box(zfb::kAlipayPage.scan).text(),
                          box(zfb::kAlipayPage.amount).text(), box(zfb::kAlipayPage.goods).text(),
                          box(zfb::kAlipayPage.attach).text(), rt->sound().played().size()});
    }

    /// Chooses a mode as the cashier does: a click on its radio.
    void choose(const char* mode) { ASSERT_TRUE(rt->click(box(mode))); }

    /// An amount typed into zfb_allcash (focused first), then Enter.
    void enter_alipay_amount(const std::string& amount) {
        // Focusing first matters: the typed text goes to whichever control has the focus.
        rt->focus(box(zfb::kAlipayPage.amount));
        rt->type_text(cashier(), amount);
        rt->press_key(cashier(), keys::kEnter);
    }

    std::vector<Start> starts;
};

// --- the start -----------------------------------------------------------------------------------

TEST_F(AlipayInputTest, EachStartCheckRefusesWithItsMessageAndStartsNothing) {
    // One refusal per row. The expectations after it show that no refusal starts a payment, plays
    // a sound, sends a request, arms the scan box or rewrites the related order number.
    struct Case {
        const char* name;
        std::function<void(AlipayInputTest&)> arrange;
        std::string amount;
        bool by_enter;
        std::string text;
        int extra_width;
        // The goods-name refusal moves the focus to the goods box. Every other refusal leaves it
        // on the amount box.
        const char* focus;  // the control that has the focus afterwards
    };
    auto none = [](AlipayInputTest&) {};
    auto customer_scans = [](AlipayInputTest& t) { t.choose(zfb::kAlipayPage.customer_scans); };
    const std::vector<Case> cases = {
        {"no amount (collect key)", none, "", false, "请输入收款金额！", 0,
         zfb::kAlipayPage.amount},
        {"no amount (Enter)", none, "", true, "请输入收款金额！", 0, zfb::kAlipayPage.amount},
        {"a negative amount confirmed with Enter", none, "-5", true, "收款金额输入错误！", 0,
         zfb::kAlipayPage.amount},
        {"a minus between digits", none, "1-2", true, "收款金额输入错误！", 0,
         zfb::kAlipayPage.amount},
        {"a minus at the end, customer scans", customer_scans, "12-", true, "收款金额输入错误！", 0,
         zfb::kAlipayPage.amount},
        {"a banned shop", [](auto&) { shared_state().shop.merchant_status = "1"; }, "12", true,
         "您正在被禁止使用，请联系管理员", 0, zfb::kAlipayPage.amount},
        {"no goods name", [](AlipayInputTest& t) { t.box(zfb::kAlipayPage.goods).set_text(""); },
         "12", true, "商品名称不能为空", 0, zfb::kAlipayPage.goods},
        {"no Alipay app id, merchant scans",
         [](auto&) { shared_state().payment.alipay_appid.clear(); }, "12", true, kNoAppId, 0,
         zfb::kAlipayPage.amount},
        {"no Alipay app id, customer scans: a wider message",
         [&](AlipayInputTest& t) {
             shared_state().payment.alipay_appid.clear();
             customer_scans(t);
         },
         "12", false, kNoAppId, 100, zfb::kAlipayPage.amount},
        {"no related order number while automatic numbers are off",
         [](AlipayInputTest& t) { t.box(zfb::kAlipayPage.attach).set_text(""); }, "12", false,
         "关联订单不能为空", 0, zfb::kAlipayPage.amount},
        {"no related order number, customer scans",
         [&](AlipayInputTest& t) {
             t.box(zfb::kAlipayPage.attach).set_text("");
             customer_scans(t);
         },
         "12", true, "关联订单不能为空", 0, zfb::kAlipayPage.amount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row restarts from the voice on and a typed order number "A-1". That makes "no sound
        // played" and "attach unchanged" real checks, not leftovers from SetUp.
        set_option(zfb::kAnnounceAmounts, true);
        box(zfb::kAlipayPage.attach).set_text("A-1");
        c.arrange(*this);
        rt->focus(box(zfb::kAlipayPage.amount));
        rt->type_text(cashier(), c.amount);
        const std::string attach_before = box(zfb::kAlipayPage.attach).text();
        // Set before the key press so the refusal's dialog is captured in messages rather than
        // blocking.
        answer_messages();

        if (c.by_enter)
            rt->press_key(cashier(), keys::kEnter);
        else
            rt->click(box(zfb::kAlipayPage.collect_key));

        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, c.text);
        EXPECT_EQ(messages[0].title, "");
        EXPECT_EQ(messages[0].extra_width, c.extra_width);
        EXPECT_EQ(messages[0].extra_height, 0);
        EXPECT_TRUE(box(c.focus).has_focus())
            << "focus on " << (cashier().focused() ? cashier().focused()->name() : "nothing");
        EXPECT_EQ(box(zfb::kAlipayPage.attach).text(), attach_before);
        EXPECT_FALSE(box(zfb::kAlipayPage.auto_order).checked());
        EXPECT_FALSE(box(zfb::kAlipayPage.scan).enabled());
        EXPECT_TRUE(starts.empty());
        EXPECT_TRUE(rt->sound().played().empty());
        EXPECT_TRUE(server->requests().empty());
        // Resets the page between rows so one row's state (mode, cleared app id, ban) does not
        // carry into the next.
        fresh();
    }
}

// The related-order box still holds its placeholder, so the start switches automatic numbers on
// before the app-id check refuses. The number itself would only be written later, so the box keeps
// its placeholder text.
TEST_F(AlipayInputTest, TheSwitchToAutomaticNumbersHasHappenedWhenALaterCheckRefuses) {
    shared_state().payment.alipay_appid.clear();
    answer_messages();
    enter_alipay_amount("12");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kNoAppId);
    EXPECT_TRUE(box(zfb::kAlipayPage.auto_order).checked());
    EXPECT_FALSE(box(zfb::kAlipayPage.attach).enabled());
    EXPECT_EQ(box(zfb::kAlipayPage.auto_order_switch).pictures(), pictures::kSwitchOn);
    EXPECT_EQ(box(zfb::kAlipayPage.attach).text(), kAttachPlaceholder) << "no number written yet";
    EXPECT_TRUE(starts.empty());
}

// A negative amount is no charge by whichever key it comes.
TEST_F(AlipayInputTest, TheCollectKeyRefusesANegativeAmountAsEnterDoes) {
    // Goes to the amount box, which SetUp focused.
    rt->type_text(cashier(), "-5");
    answer_messages();
    rt->click(box(zfb::kAlipayPage.collect_key));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "收款金额输入错误！");
    EXPECT_FALSE(box(zfb::kAlipayPage.scan).enabled());
    // The message took the focus from the amount box and gave it back: the box empties when it
    // gets the focus.
    EXPECT_EQ(box(zfb::kAlipayPage.amount).text(), "");
    EXPECT_TRUE(starts.empty());
}

TEST_F(AlipayInputTest, TheMerchantScansStartArmsTheScanBoxAndTheScanStartsTheBarcodePayment) {
    set_option(zfb::kAnnounceAmounts, true);
    box(zfb::kAlipayPage.attach).set_text("A-1001");
    // Characters that need escaping in a form body (&, =, quote, a 4-byte emoji) show that the
    // goods name reaches the payment unchanged.
    box(zfb::kAlipayPage.goods).set_text("果汁&水=1 \"甜\"🍊");
    enter_alipay_amount("12.50");

    EXPECT_EQ(box(zfb::kAlipayPage.amount).text(), "12.5") << "rewritten when the focus left it";
    EXPECT_EQ(box(zfb::kAlipayPage.attach).text(), "A-1001");
    EXPECT_FALSE(box(zfb::kAlipayPage.auto_order).checked());
    Control& scan_box = box(zfb::kAlipayPage.scan);
    EXPECT_TRUE(scan_box.enabled());
    EXPECT_TRUE(scan_box.has_focus());
    EXPECT_EQ(scan_box.text(), "");
    EXPECT_EQ(box(zfb::kAlipayPage.scan_frame).pictures().normal, pictures::kScanFrameZfb);
    EXPECT_EQ(box(zfb::kAlipayPage.amount_frame).pictures().normal, pictures::kAmountFrameZfb);
    // 12.5 is spoken in pieces: the page name, the tens digit, the tens word, the units digit, the
    // point, the decimal digit, then the unit.
    EXPECT_EQ(pieces(), (std::vector<std::string>{"支付宝收费", "1", "十", "2", "点", "5", "元"}));
    EXPECT_TRUE(starts.empty()) << "the payment waits for the scanner";

    scan(kAlipayCode);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].kind, "barcode");
    EXPECT_EQ(starts[0].code, kAlipayCode);
    EXPECT_EQ(starts[0].amount, "12.5");
    EXPECT_EQ(starts[0].goods, "果汁&水=1 \"甜\"🍊");
    EXPECT_EQ(starts[0].attach, "A-1001");
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(AlipayInputTest,
       ThePlaceholderOrderNumberSwitchesAutomaticNumbersOnWithAFreshNumberEachStart) {
    struct Case {
        const char* mode;
        const char* prefix;
    };
    for (const Case& c : {Case{zfb::kAlipayPage.merchant_scans, "ZFBSK_"},
                          Case{zfb::kAlipayPage.customer_scans, "ZFBSM_"}}) {
        SCOPED_TRACE(c.mode);
        choose(c.mode);
        enter_alipay_amount("12");
        EXPECT_TRUE(box(zfb::kAlipayPage.auto_order).checked());
        EXPECT_FALSE(box(zfb::kAlipayPage.attach).enabled());
        EXPECT_EQ(box(zfb::kAlipayPage.auto_order_switch).pictures(), pictures::kSwitchOn);
        // The number is the mode's prefix plus the virtual clock in milliseconds. The first start
        // gives 1700000000000; after rt->advance(2500) the next start gives 1700000002500.
        EXPECT_EQ(box(zfb::kAlipayPage.attach).text(), std::string(c.prefix) + "1700000000000");

        // Cancel empties the amount and focuses it (see the reset test), so the next typed "12"
        // lands in the amount box.
        rt->click(box(zfb::kAlipayPage.cancel_key));
        rt->advance(2500);
        rt->type_text(cashier(), "12");
        rt->click(box(zfb::kAlipayPage.collect_key));
        EXPECT_EQ(box(zfb::kAlipayPage.attach).text(), std::string(c.prefix) + "1700000002500");
        EXPECT_TRUE(box(zfb::kAlipayPage.auto_order).checked());
        fresh();
    }
}

TEST_F(AlipayInputTest, TheCustomerScansStartMakesItsNumberAnnouncesThenRunsTheQrPayment) {
    set_option(zfb::kAnnounceAmounts, true);
    choose(zfb::kAlipayPage.customer_scans);
    enter_alipay_amount("3");

    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].kind, "qr");
    // For amount 3, three pieces (page name, digit, whole-unit word) are played before the QR hook
    // fires. Customer scans does not wait for a scan.
    EXPECT_EQ(starts[0].pieces_before, 3u) << "支付宝收费, 3, 元整";
    EXPECT_EQ(starts[0].attach, "ZFBSM_1700000000000");
    EXPECT_EQ(starts[0].amount, "3");
    EXPECT_FALSE(box(zfb::kAlipayPage.scan).enabled());
    // The QR start leaves the scan box disabled, showing its placeholder.
    EXPECT_EQ(box(zfb::kAlipayPage.scan).text(), kScanPlaceholder);
}

TEST_F(AlipayInputTest, WithoutTheVoiceOptionNeitherModeAnnouncesTheAmount) {
    // The voice option stays off, as SetUp left it.
    choose(zfb::kAlipayPage.customer_scans);
    enter_alipay_amount("3");
    choose(zfb::kAlipayPage.merchant_scans);
    enter_alipay_amount("4");
    scan(kAlipayCode);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_TRUE(rt->sound().played().empty());
}

TEST_F(AlipayInputTest, TheResetEmptiesTheAmountAndIdlesTheScanBox) {
    enum class Reset { Escape, KeyFromAmount, KeyFromScanBox };
    for (Reset reset : {Reset::Escape, Reset::KeyFromAmount, Reset::KeyFromScanBox}) {
        SCOPED_TRACE(static_cast<int>(reset));
        enter_alipay_amount("7");
        ASSERT_TRUE(box(zfb::kAlipayPage.scan).has_focus());
        // Refocusing the amount box empties it, and typing "8" gives the reset something to clear.
        // The scan-box case resets with the amount from the start still in place.
        if (reset != Reset::KeyFromScanBox) {
            rt->focus(box(zfb::kAlipayPage.amount));
            rt->type_text(cashier(), "8");
        }
        if (reset == Reset::Escape)
            rt->press_key(cashier(), keys::kEscape);
        else
            rt->click(box(zfb::kAlipayPage.cancel_key));
        EXPECT_EQ(box(zfb::kAlipayPage.amount).text(), "");
        EXPECT_TRUE(box(zfb::kAlipayPage.amount).has_focus());
        EXPECT_EQ(box(zfb::kAlipayPage.scan).text(), kScanPlaceholder);
        EXPECT_FALSE(box(zfb::kAlipayPage.scan).enabled());
    }
    EXPECT_TRUE(starts.empty());
}

// --- the scan box --------------------------------------------------------------------------------

TEST_F(AlipayInputTest, WithoutHandEntryOnlyAScannersBurstReachesThePayment) {
    struct Case {
        const char* name;
        bool hand_entry;  // text_in
        std::function<void(AlipayInputTest&)> type;
        std::string code;  // what the barcode payment found in zfb_code_sk
    };
    // Builds a typing action with `gap` milliseconds between characters. 4 ms reads as a scanner,
    // 150 ms as a person.
    auto typed = [](std::string text, std::int64_t gap) {
        return [=](AlipayInputTest& t) { t.rt->type_text(t.cashier(), text, gap); };
    };
    const std::string code = kAlipayCode;
    // The rule itself is the WeChat page's (one burst filter); these show this box keeps it.
    const std::vector<Case> cases = {
        {"a scanner, 4 ms apart", false, typed(code + "\r", 4), code},
        {"a person typing, 150 ms apart", false, typed(code + "\r", 150), ""},
        {"a person's digits, then a scan", false,
         [&](AlipayInputTest& t) {
             t.rt->type_text(t.cashier(), "999", 150);
             // A pause after the slow digits, so they cannot join the scanner burst that follows.
             t.rt->advance(150);
             t.rt->type_text(t.cashier(), code + "\r", 4);
         },
         code},
        {"a scan too long for this box keeps its first 18 digits", false, typed(code + "77\r", 4),
         code},
        {"letters among the digits are not this box's", false, typed("28ab65\r", 4), "2865"},
        {"hand entry allowed: a person", true, typed(code + "\r", 150), code},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_option(zfb::kTypedCodes, c.hand_entry);
        enter_alipay_amount("12");
        ASSERT_TRUE(box(zfb::kAlipayPage.scan).has_focus());

        // Messages are collected only for rows that expect the "no code read" refusal.
        if (c.code.empty()) answer_messages();
        c.type(*this);

        if (c.code.empty()) {
            // Nothing reached the box: said on screen, no payment, the box waits for a scan.
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, "未读到付款码，请扫描顾客的付款码。");
            EXPECT_TRUE(starts.empty());
            EXPECT_TRUE(box(zfb::kAlipayPage.scan).has_focus());
        } else {
            ASSERT_EQ(starts.size(), 1u);
            EXPECT_EQ(starts[0].kind, "barcode");
            EXPECT_EQ(starts[0].code, c.code);
        }
        fresh();
    }
}

TEST_F(AlipayInputTest, WithoutHandEntryTypingShowsNothingInTheScanBox) {
    enter_alipay_amount("12");
    // At 150 ms apart with hand entry off, the characters are discarded.
    rt->type_text(cashier(), "2865", 150);
    EXPECT_EQ(box(zfb::kAlipayPage.scan).text(), "");
    // A fast burst without its Enter is held back, not shown.
    rt->type_text(cashier(), "2865", 4);
    EXPECT_EQ(box(zfb::kAlipayPage.scan).text(), "") << "a burst is held until its Enter";

    set_option(zfb::kTypedCodes, true);
    rt->type_text(cashier(), "2865", 150);
    // With hand entry on, slow typing shows in the box but starts nothing until Enter.
    EXPECT_EQ(box(zfb::kAlipayPage.scan).text(), "2865");
    EXPECT_TRUE(starts.empty());
}

TEST_F(AlipayInputTest, EnterInTheScanBoxStartsOnlyAMerchantScansPaymentWithAnAmount) {
    struct Case {
        const char* name;
        std::function<void(AlipayInputTest&)> after_start;  // between the start and the scan
        std::size_t starts;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {"merchant scans with an amount", [](auto&) {}, 1, {}},
        {"customer scans chosen meanwhile",
         [](AlipayInputTest& t) { t.choose(zfb::kAlipayPage.customer_scans); },
         0,
         {}},
        {"the amount emptied meanwhile",
         [](AlipayInputTest& t) { t.rt->focus(t.box(zfb::kAlipayPage.amount)); },
         0,
         {}},
        {"a shop banned meanwhile",
         [](auto&) { shared_state().shop.merchant_status = "1"; },
         0,
         {"您正在被禁止使用，请联系管理员"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enter_alipay_amount("12");
        c.after_start(*this);
        // Some rows move the focus away, so the scan box is focused again before the scan arrives.
        rt->focus(box(zfb::kAlipayPage.scan));
        answer_messages();
        scan(kAlipayCode);
        EXPECT_EQ(starts.size(), c.starts);
        std::vector<std::string> shown;
        for (const auto& m : messages) shown.push_back(m.text);
        EXPECT_EQ(shown, c.messages);
        fresh();
    }
}

TEST_F(AlipayInputTest, TheLongestScannerGapIsASetting) {
    // The page reads this variable when it is bound, so it is set before rebinding and can be
    // unset right after.
    setenv("CORVANTA_SCANNER_BURST_GAP_MS", "60", 1);
    attach_alipay_page(cashier());  // the page reads it when it is bound
    unsetenv("CORVANTA_SCANNER_BURST_GAP_MS");
    stand_in_for_payments();
    enter_alipay_amount("12");
    // A 50 ms gap exceeds the scanner speed used elsewhere but is within the 60 ms setting, so it
    // still counts as a burst.
    rt->type_text(cashier(), std::string(kAlipayCode) + "\r", 50);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].code, kAlipayCode);
}

// --- automatic numbers and modes -----------------------------------------------------------------

TEST_F(AlipayInputTest, TheAutomaticNumberSwitchWritesTheModesNumberOrEmptiesTheBox) {
    struct Case {
        const char* mode;
        std::string number;  // written when switched on
    };
    for (const Case& c : {Case{zfb::kAlipayPage.merchant_scans, "ZFBSK_1700000000000"},
                          Case{zfb::kAlipayPage.customer_scans, "ZFBSM_1700000000000"}}) {
        SCOPED_TRACE(c.mode);
        choose(c.mode);
        // A click on the visible switch toggles the hidden checkbox.
        rt->click(box(zfb::kAlipayPage.auto_order_switch));
        EXPECT_TRUE(box(zfb::kAlipayPage.auto_order).checked());
        EXPECT_EQ(box(zfb::kAlipayPage.auto_order_switch).pictures(), pictures::kSwitchOn);
        EXPECT_FALSE(box(zfb::kAlipayPage.attach).enabled());
        EXPECT_EQ(box(zfb::kAlipayPage.attach).text(), c.number);

        rt->click(box(zfb::kAlipayPage.auto_order_switch));
        EXPECT_FALSE(box(zfb::kAlipayPage.auto_order).checked());
        EXPECT_EQ(box(zfb::kAlipayPage.auto_order_switch).pictures(), pictures::kSwitchOff);
        EXPECT_TRUE(box(zfb::kAlipayPage.attach).enabled());
        // Switching off hands the emptied related-order box to the cashier to type a number.
        EXPECT_TRUE(box(zfb::kAlipayPage.attach).has_focus());
        EXPECT_EQ(box(zfb::kAlipayPage.attach).text(), "");
        fresh();
    }
}

TEST_F(AlipayInputTest, TheHiddenBoxsClickAppliesItsStateWithoutChangingIt) {
    Control& auto_order = box(zfb::kAlipayPage.auto_order);
    // Setting the state and then calling on_click directly shows that the click applies the
    // current state rather than toggling it.
    auto_order.set_checked(true);
    auto_order.on_click();
    EXPECT_TRUE(auto_order.checked());
    EXPECT_EQ(box(zfb::kAlipayPage.auto_order_switch).pictures(), pictures::kSwitchOn);
    EXPECT_FALSE(box(zfb::kAlipayPage.attach).enabled());
    // With the default merchant-scans mode and the clock at 1700000000000, the number is ZFBSK_
    // plus that time.
    EXPECT_EQ(box(zfb::kAlipayPage.attach).text(), "ZFBSK_1700000000000");

    auto_order.set_checked(false);
    auto_order.on_click();
    EXPECT_FALSE(auto_order.checked());
    EXPECT_EQ(box(zfb::kAlipayPage.auto_order_switch).pictures(), pictures::kSwitchOff);
    EXPECT_TRUE(box(zfb::kAlipayPage.attach).enabled());
    EXPECT_TRUE(box(zfb::kAlipayPage.attach).has_focus());
    EXPECT_EQ(box(zfb::kAlipayPage.attach).text(), "");
}

TEST_F(AlipayInputTest, ChoosingAModeMovesOnlyItsIndicators) {
    enter_alipay_amount("12");
    Control& scan_box = box(zfb::kAlipayPage.scan);
    for (const char* mode : {zfb::kAlipayPage.customer_scans, zfb::kAlipayPage.merchant_scans}) {
        SCOPED_TRACE(mode);
        choose(mode);
        for (const char* indicator :
             {zfb::kAlipayPage.merchant_scans_indicator, zfb::kAlipayPage.customer_scans_indicator})
            EXPECT_EQ(box(indicator).pictures().normal,
                      std::string(indicator) == std::string(mode) + "_bq" ? pictures::kRadioOn
                                                                          : pictures::kRadioOff)
                << indicator;
        // Unlike the WeChat page's choice, the scan box stays armed and the amount stays.
        EXPECT_TRUE(scan_box.enabled());
        EXPECT_EQ(scan_box.text(), "");
        EXPECT_EQ(box(zfb::kAlipayPage.amount).text(), "12");
    }
    rt->focus(scan_box);
    scan(kAlipayCode);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].code, kAlipayCode);
}

// --- placeholders and frames ---------------------------------------------------------------------

TEST_F(AlipayInputTest, EveryBoxEmptiesWhenFocusedAndTakesItsPlaceholderBackWhenLeftEmpty) {
    struct Case {
        const char* name;
        const char* placeholder;  // "" : the box stays empty
    } cases[] = {
        {zfb::kAlipayPage.goods, "购物消费"},
        {zfb::kAlipayPage.attach, kAttachPlaceholder},
        {zfb::kAlipayPage.order_query_box, "订单号(查询)/交易号(退款)"},
        {zfb::kAlipayPage.scan, ""},
    };
    // With hand entry on and the scan box enabled by hand, the scan box takes typed text like the
    // other boxes.
    set_option(zfb::kTypedCodes, true);
    box(zfb::kAlipayPage.scan).set_enabled(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Control& b = box(c.name);
        b.set_text("1234");
        rt->focus(b);
        EXPECT_EQ(b.text(), "");
        rt->focus(box(zfb::kAlipayPage.amount));
        EXPECT_EQ(b.text(), c.placeholder);
        rt->focus(b);
        rt->type_text(cashier(), "2024");
        rt->focus(box(zfb::kAlipayPage.amount));
        EXPECT_EQ(b.text(), "2024") << "a typed text is kept when the box is left";
        rt->focus(b);
        EXPECT_EQ(b.text(), "") << "and emptied when it is entered again";
    }
}

TEST_F(AlipayInputTest, TheAmountAndScanFramesFollowTheFocus) {
    Control& amount = box(zfb::kAlipayPage.amount);
    EXPECT_EQ(box(zfb::kAlipayPage.amount_frame).pictures().normal, pictures::kAmountFrameZfbFocus);
    rt->type_text(cashier(), "12.50");
    rt->type_text(cashier(), "12345");
    // The amount box takes at most 9 characters: "12.50" plus "12345" keeps "12.501234".
    EXPECT_EQ(amount.text(), "12.501234") << "a tenth character is not taken";
    rt->focus(box(zfb::kAlipayPage.goods));
    EXPECT_EQ(amount.text(), "12.501234");
    EXPECT_EQ(box(zfb::kAlipayPage.amount_frame).pictures().normal, pictures::kAmountFrameZfb);
    rt->focus(amount);
    // Refocusing the amount box empties even a typed amount.
    EXPECT_EQ(amount.text(), "");
    EXPECT_EQ(box(zfb::kAlipayPage.amount_frame).pictures().normal, pictures::kAmountFrameZfbFocus);

    // Unlike the WeChat page's, the scan box stays empty when it is left.
    set_option(zfb::kTypedCodes, true);
    enter_alipay_amount("1.2");
    Control& scan_box = box(zfb::kAlipayPage.scan);
    ASSERT_TRUE(scan_box.has_focus());
    EXPECT_EQ(box(zfb::kAlipayPage.scan_frame).pictures().normal, pictures::kScanFrameZfb);
    rt->type_text(cashier(), "2865");
    rt->focus(box(zfb::kAlipayPage.goods));
    EXPECT_EQ(scan_box.text(), "2865");
    EXPECT_EQ(box(zfb::kAlipayPage.scan_frame).pictures().normal, pictures::kScanFrameIdle);
    rt->focus(scan_box);
    EXPECT_EQ(scan_box.text(), "");
    rt->focus(box(zfb::kAlipayPage.goods));
    EXPECT_EQ(scan_box.text(), "");
}

// --- the list cell copy and the sign-up page -----------------------------------------------------

TEST_F(AlipayInputTest, ADoubleClickedCellGoesToTheClipboardItsTradeNumberAlone) {
    const std::string trade_no = "2024051522001400001234567890";
    Control& list = box(zfb::kAlipayPage.bill_list);
    // In the remark column, the text after the "/" is the trade number. That part alone is what a
    // double click copies.
    list.add_row({kAccount, "shop01-ZFBSK_1", "12.50元", "159****5620", "0", "2024-05-15", "成功",
                  "购物消费/" + trade_no});
    list.add_row({kAccount, "shop01-ZFBSK_2", "3元", "-", "0", "-", "失败", "交易失败"});
    list.add_row({kAccount, "-", "-", "-", "-", "-", "-", "/一二三四五六七八九十百千万亿壹"});
    // Starts 5 pixels in and adds the widths of columns 0 to 6, landing just inside column 7, the
    // remark.
    int remark_x = 5;
    for (int column = 0; column < 7; ++column) remark_x += list.column_widths()[column];
    const int top = rt->list_row_top(list, 0);
    // Every row is taken to be as tall as row 0, so row r is hit at top + r * height + 2.
    const int height = rt->list_row_bottom(list, 0) - top;
    struct Case {
        const char* name;
        int x, row;
        std::string copied;
    };
    const std::vector<Case> cases = {
        {"a paid row's remark: the trade number", remark_x, 0, trade_no},
        {"a cell without a slash, whole", 5 + list.column_widths()[0], 1, "shop01-ZFBSK_2"},
        {"a remark without a slash, whole", remark_x, 1, "交易失败"},
        {"never half a character", remark_x, 2, "二三四五六七八九十百千万亿壹"},
        {"below the last row: nothing", remark_x, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting the clipboard for each row proves every copy was written by that double click.
        set_clipboard_text("before");
        EXPECT_TRUE(list.user_double_click(MouseEvent{1, c.x, top + c.row * height + 2}));
        EXPECT_EQ(clipboard_text(), c.copied);
    }
}

TEST_F(AlipayInputTest, TheSignUpPageOpensTheAddressOfTheBuild) {
    setenv("CORVANTA_ALIPAY_SIGNUP_PAGE_URL", "https://open.example.com/f2f?from=corvanta", 1);
    rt->click(box(zfb::kAlipayPage.page_button));
    // A value that is not an address opens nothing, so only the first click is recorded.
    setenv("CORVANTA_ALIPAY_SIGNUP_PAGE_URL", "not an address", 1);
    rt->click(box(zfb::kAlipayPage.page_button));
    unsetenv("CORVANTA_ALIPAY_SIGNUP_PAGE_URL");
    ASSERT_EQ(rt->opened_addresses().size(), 1u);
    EXPECT_EQ(rt->opened_addresses()[0].url, "https://open.example.com/f2f?from=corvanta");
}

}  // namespace
}  // namespace corvanta::testing

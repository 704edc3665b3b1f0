// WeChat card coupons on the WeChat page against the simulated public platform: the mode, the
// three requests byte for byte, the confirmation, the receipt, the provider's refusals and odd
// replies, the times, and the one exchange at a time.
#include <functional>
#include <string>
#include <vector>

#include "forms/cashier_pictures.h"
#include "names/cashier_window.h"
#include "names/message_box_window.h"
#include "payments/card_coupons.h"
#include "payments/wechat_page.h"
#include "shared/shared_state.h"
#include "support/time_zone.h"
#include "test_wechat_fixture.h"

namespace corvanta::testing {
namespace {

using sandbox::FaultKind;
using sandbox::HttpRequest;

// Added to the platform by add_default_coupons in SetUp. After a consume the platform marks it
// CONSUMED, so a test that consumes it more than once calls fresh() in between.
constexpr const char* kCode = "811234567890";        // 小李's, can be consumed
constexpr const char* kNotYetCode = "819876543210";  // can_consume false
// The card id the default coupons carry. Tests expect it back in the card/get body and in the
// confirmation, success and receipt texts.
constexpr const char* kCardId = "pCvt5t7Rq2Kd9Wm4Xn6Bz1Ls8Hf3";
// Separates the receipt's sections, and appears three times in the expected receipt.
constexpr const char* kRule = "==================================";  // 34

// The WeChat page's fixture with the default coupons added to the simulated public platform, five
// receipt texts filled in and spoken amounts turned off, plus helpers for answering and declining
// boxes, consuming without scanner timing and canning replies.
class CardCouponTest : public WeChatPageTest {
  public:
    // The shop's machine keeps Beijing time unless a test says otherwise.
    testing::ScopedTimeZone zone{"Asia/Shanghai"};

    void SetUp() override {
        WeChatPageTest::SetUp();
        // The platform's configuration is changed by copying it, editing the copy and setting it
        // back. canned() follows the same pattern.
        sandbox::PublicPlatformConfig config = public_platform->config();
        sandbox::add_default_coupons(config);
        public_platform->set_config(config);
        // Paired by index with boxes[]. The expected receipt is built from these in the order
        // heading, rule, title, slogan, rule, coupon lines, rule, footer, after-sales.
        const char* texts[] = {"老王便利店", "消费凭证", "欢迎再来", "谢谢惠顾", "售后电话 123"};
        const char* boxes[] = {names::cashier::kReceiptHeading, names::cashier::kReceiptTitle,
                               names::cashier::kReceiptSlogan, names::cashier::kReceiptFooter,
                               names::cashier::kAfterSales};
        // The bound 5 must match the length of both arrays.
        for (int i = 0; i < 5; ++i) box(boxes[i]).set_text(texts[i]);
        // The base fixture ticks this option, so coupon tests start with no voice, and an empty
        // pieces() is what a consumed coupon leaves.
        set_option(names::cashier::kAnnounceAmounts, false);
    }

    /// The cashier picks the coupon mode (its reminder confirmed).
    void choose_mode() {
        // Armed before the click, because the reminder box opens while the click is handled.
        answer_messages(1);
        ASSERT_TRUE(rt->click(box(names::cashier::kWechatCouponMode)));
    }

    /// Answers the next message box by closing it (the cashier declines).
    void decline_next() {
        // Records the box the same way answer_messages does, but closes it instead of confirming.
        // The page then reports the operation as cancelled and sends no consume.
        rt->arm(names::message_box::kWindow, [this](Window& w) {
            const MessageBoxRequest& r = shared_state().message_box;
            messages.push_back(
                {r.message_text, r.message_title, r.extra_width, r.extra_height, rt->steady_ms()});
            rt->click(w[names::message_box::kCloseButton]);
        });
    }

    /// A code in the scan box and Enter's consumption, without the scanner's timing.
    void consume(const std::string& code) {
        box(names::cashier::kWechatPage.scan).set_text(code);
        // The text is set directly and the page's consume routine called, so no per-character
        // timing or Enter key is involved.
        consume_card_coupon();
    }

    std::vector<HttpRequest> requests(const char* path) const {
        // Requests are stored under the server's full path, which path_of derives from the API
        // path.
        return server->requests_for(public_platform->path_of(path));
    }

    void canned(const char* path, std::string reply) {
        sandbox::PublicPlatformConfig config = public_platform->config();
        // A canned reply for an API path replaces the platform's own answer for that path.
        config.canned_replies[path] = std::move(reply);
        public_platform->set_config(config);
    }

    // begin_time is spliced in as a raw member together with its trailing comma, so passing ""
    // leaves it out entirely while end_time stays fixed.
    static std::string coupon_reply(const std::string& begin_time) {
        return R"({"errcode":0,"errmsg":"ok","card":{"card_id":"pX",)" + begin_time +
               R"("end_time":1722441599},"openid":"oCvt5t0Zq8Yk2mR4nW7pL1sD9fGh","can_consume":true,"user_card_status":"NORMAL"})";
    }

    // Read at the moment of the call, so the expectations follow the token in shared state,
    // including one a test has overwritten.
    std::string token() const { return shared_state().payment.wechat_access_token; }
};

// The expected confirmation for the default coupon: fields are separated by a blank line (two
// CRLFs), the description's values keep their JSON quotes, and the last field has no trailing line
// break.
std::string confirmation(const std::string& begin, const std::string& can_consume) {
    return "卡券ID：" + std::string(kCardId) + "\r\n\r\n起始时间：" + begin +
           "\r\n\r\n终止时间：2024年7月31日23时59分59秒\r\n\r\n用户微信：小李(" + kLiOpenId +
           ")\r\n\r\n可否核销：" + can_consume +
           "\r\n\r\n卡券状态：NORMAL\r\n\r\n卡券类型：\"CASH\"\r\n\r\n卡券标题：\"10元代金券\"\r\n"
           "\r\n"
           "卡券内容：\"满50元可用\"\r\n\r\n商户名称：\"老王便利店\"\r\n\r\n注意事项："
           "\"请出示二维码核销卡券\"";
}

// Clicking the coupon mode confirms a reminder with no extra size, lights only the coupon radio,
// and enables and focuses the scan box under the WeChat frame.
TEST_F(CardCouponTest, ChoosingTheModeMarksItRemindsAndArmsTheScanBox) {
    choose_mode();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "请在扫码区域扫描顾客卡包中的优惠券码");
    EXPECT_EQ(messages[0].title, "卡券核销提醒：");
    EXPECT_EQ(messages[0].extra_width, 0);
    EXPECT_EQ(messages[0].extra_height, 0);
    EXPECT_EQ(box(names::cashier::kWechatCouponModeIndicator).pictures().normal,
              forms::pictures::kRadioOn);
    EXPECT_EQ(box(names::cashier::kWechatPage.merchant_scans_indicator).pictures().normal,
              forms::pictures::kRadioOff);
    EXPECT_EQ(box(names::cashier::kWechatPage.customer_scans_indicator).pictures().normal,
              forms::pictures::kRadioOff);
    Control& scan = box(names::cashier::kWechatPage.scan);
    EXPECT_TRUE(scan.enabled());
    EXPECT_TRUE(scan.has_focus());
    EXPECT_EQ(box(names::cashier::kWechatPage.scan_frame).pictures().normal,
              forms::pictures::kScanFrameWx);
}

TEST_F(CardCouponTest, AScannedCouponIsLookedUpConfirmedConsumedAndPrinted) {
    choose_mode();
    // Together with the reminder armed by choose_mode, three boxes are answered, which matches the
    // count checked below.
    answer_messages(2);  // the confirmation, then the success
    scan(kCode);

    // The three requests, byte for byte, each with the token and the default form headers.
    const auto query = requests("card/code/get");
    const auto description = requests("card/get");
    const auto consumed = requests("card/code/consume");
    ASSERT_EQ(query.size(), 1u);
    ASSERT_EQ(description.size(), 1u);
    ASSERT_EQ(consumed.size(), 1u);
    // The exact layout the page writes, with three-space indents and spaces around the colon; the
    // card/get body below uses four spaces and no space before the colon.
    EXPECT_EQ(query[0].body,
              "{\r\n   \"code\" : \"811234567890\",\r\n   \"check_consume\" : true\r\n}");
    EXPECT_EQ(description[0].body, "{\r\n    \"card_id\": \"" + std::string(kCardId) + "\"\r\n}");
    EXPECT_EQ(consumed[0].body, "{\r\n   \"code\" : \"811234567890\"\r\n}");
    // Pointers let one loop check the three requests in place without copying them.
    for (const auto* r : {&query[0], &description[0], &consumed[0]}) {
        EXPECT_EQ(r->method, "POST");
        EXPECT_EQ(r->query, "access_token=" + token());
        EXPECT_EQ(r->header("Content-Type"), "application/x-www-form-urlencoded");
    }
    // The holder's nickname, without the language.
    const auto info = server->requests_for(public_platform->user_info_path());
    ASSERT_EQ(info.size(), 1u);
    // The openid is the query reply's value and follows the token.
    EXPECT_EQ(info[0].query, "access_token=" + token() + "&openid=" + kLiOpenId);
    // The scan box is emptied once the coupon is done.
    EXPECT_TRUE(box(names::cashier::kWechatPage.scan).text().empty());

    ASSERT_EQ(messages.size(), 3u);
    // The default coupon's begin time shows only to the hour because its minutes and seconds are
    // zero.
    EXPECT_EQ(messages[1].text, confirmation("2024年5月1日8时", "可以核销(ture)"));
    EXPECT_EQ(messages[1].title, "是否卡券核销？");
    EXPECT_EQ(messages[1].extra_width, 50);
    EXPECT_EQ(messages[1].extra_height, 250);

    // Virtual 1,700,000,000 s is 2023-11-15 06:13:20 in Beijing; the scan took milliseconds.
    const std::string when = "2023年11月15日6时13分20秒";
    const std::string holder = "小李(" + std::string(kLiOpenId) + ")";
    EXPECT_EQ(messages[2].text, "核销状态：核销成功：\r\n\r\n卡券ID：" + std::string(kCardId) +
                                    "\r\n\r\n核销时间：" + when + "\r\n\r\n用户微信：" + holder);
    EXPECT_EQ(messages[2].title, "核销成功");
    EXPECT_EQ(messages[2].extra_width, 20);
    EXPECT_EQ(messages[2].extra_height, 90);

    // Unlike the message box, the receipt puts each line after a single CRLF with no blank lines
    // between fields.
    const std::string receipt =
        std::string("老王便利店\r\n") + kRule + "\r\n消费凭证\r\n欢迎再来\r\n" + kRule +
        "\r\n核销状态：核销成功：\r\n卡券ID：" + kCardId + "\r\n核销时间：" + when +
        "\r\n用户微信：" + holder + "\r\n" + kRule + "\r\n谢谢惠顾\r\n售后电话 123\r\n";
    EXPECT_EQ(shared_state().cashier.last_receipt, receipt);
    ASSERT_EQ(rt->printing().jobs().size(), 1u);
    // The default destination is "Office", so the job's printer shows that the chosen receipt
    // printer is used.
    EXPECT_EQ(rt->printing().jobs()[0].printer, kPrinter);

    // No bill row, no voice, the mode kept, the coupon now consumed at the provider.
    EXPECT_TRUE(bill_rows().empty());
    EXPECT_TRUE(pieces().empty());
    EXPECT_TRUE(box(names::cashier::kWechatCouponMode).checked());
    EXPECT_TRUE(box(names::cashier::kWechatPage.scan).enabled());
    // A successful consume changes the coupon's status at the simulated provider as well.
    EXPECT_EQ(public_platform->config().coupons.at(kCode).user_card_status, "CONSUMED");
}

TEST_F(CardCouponTest, DecliningSendsNoConsumeAndPrintsNothing) {
    // Handlers are used in the order armed: the confirmation is declined, and the cancellation
    // notice that follows is confirmed.
    decline_next();
    answer_messages(1);
    consume(kNotYetCode);
    ASSERT_EQ(messages.size(), 2u);
    // Not consumable yet, and still offered.
    EXPECT_EQ(messages[0].text, confirmation("2030年1月1日8时", "不可核销(false)"));
    EXPECT_EQ(messages[1].text, "你已经取消了卡券核销操作");
    EXPECT_EQ(messages[1].title, "");
    EXPECT_TRUE(requests("card/code/consume").empty());
    EXPECT_TRUE(rt->printing().jobs().empty());
    EXPECT_TRUE(shared_state().cashier.last_receipt.empty());
}

TEST_F(CardCouponTest, AConsumedCouponWithPrintingOffKeepsItsReceiptUnprinted) {
    // Without choose_mode no reminder is shown, so two answers cover the confirmation and the
    // success.
    set_option(names::cashier::kPrintReceipts, false);
    answer_messages(2);
    consume(kCode);
    EXPECT_EQ(requests("card/code/consume").size(), 1u);
    // The receipt is still composed and kept in shared state; only the print job is skipped.
    EXPECT_NE(shared_state().cashier.last_receipt.find("核销状态：核销成功："), std::string::npos);
    EXPECT_TRUE(rt->printing().jobs().empty());
}

TEST_F(CardCouponTest, TimesShowOnTheMachinesClockFromSixtyFourBitSeconds) {
    struct Case {
        const char* zone;
        const char* begin_member;  // spliced before end_time
        const char* shown;
    };
    // Trailing zero fields are dropped: 1714525230 is 9:00:30 in Beijing and keeps 0分, 1714525260
    // is 9:01:00 and drops the seconds, and a UTC midnight drops the hour too. A non-numeric or
    // absent begin_time shows as second 0. 2147483648 is one past the 32-bit signed range.
    const std::vector<Case> cases = {
        {"Asia/Shanghai", R"("begin_time":0,)", "1970年1月1日8时"},
        {"Asia/Shanghai", R"("begin_time":"abc",)", "1970年1月1日8时"},
        {"Asia/Shanghai", "", "1970年1月1日8时"},  // no begin_time at all
        {"Asia/Shanghai", R"("begin_time":1704067200,)", "2024年1月1日8时"},
        {"Asia/Shanghai", R"("begin_time":1714525230,)", "2024年5月1日9时0分30秒"},
        {"Asia/Shanghai", R"("begin_time":1714525260,)", "2024年5月1日9时1分"},
        {"Asia/Shanghai", R"("begin_time":2147483648,)", "2038年1月19日11时14分8秒"},
        {"Asia/Shanghai", R"("begin_time":4102444800,)", "2100年1月1日8时"},
        // A machine that keeps UTC shows the very same moments eight hours earlier.
        {"UTC", R"("begin_time":0,)", "1970年1月1日"},
        {"UTC", R"("begin_time":1704067200,)", "2024年1月1日"},
        {"UTC", R"("begin_time":1714525230,)", "2024年5月1日1时0分30秒"},
        {"UTC", R"("begin_time":2147483648,)", "2038年1月19日3时14分8秒"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.begin_member);
        // The zone lasts for one iteration only, overriding the fixture's Beijing zone.
        const testing::ScopedTimeZone in(c.zone);
        // Nothing is rebuilt between cases, so the boxes recorded by the previous case are cleared
        // here.
        messages.clear();
        // Replacing the query reply is enough, because declining leaves the stored coupon
        // unconsumed.
        canned("card/code/get", coupon_reply(c.begin_member));
        decline_next();
        answer_messages(1);
        consume(kCode);
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_NE(messages[0].text.find("\r\n\r\n起始时间：" + std::string(c.shown) + "\r\n\r\n"),
                  std::string::npos)
            << messages[0].text;
    }
}

TEST_F(CardCouponTest, TheConsumeTimeIsTheMachinesClockLikeTheBillList) {
    for (const auto& [zone, when] : {std::pair{"Asia/Shanghai", "2023年11月15日6时13分20秒"},
                                     std::pair{"UTC", "2023年11月14日22时13分20秒"}}) {
        SCOPED_TRACE(zone);
        const testing::ScopedTimeZone in(zone);
        answer_messages(2);
        // The same fixed virtual second appears as 06:13:20 in Beijing and 22:13:20 the day before
        // in UTC.
        consume(kCode);
        EXPECT_NE(shared_state().cashier.last_receipt.find(std::string("核销时间：") + when),
                  std::string::npos)
            << shared_state().cashier.last_receipt;
        // The coupon is now CONSUMED and the receipt is kept, so each zone starts from a rebuilt
        // fixture.
        fresh();
    }
}

TEST_F(CardCouponTest, RefusalsAndOddRepliesEndWithTheirMessages) {
    struct Case {
        const char* name;
        std::function<void(CardCouponTest&)> arrange;
        const char* code;
        // Whether the confirmation appears, which decides how many boxes are answered and
        // expected.
        bool confirm_asked;
        std::string text;
        int extra_height;
        // The number of consume requests the case expects to reach the provider.
        std::size_t consumes;
    };
    // Every failure of the query shares this prefix, followed by the error code and message.
    const std::string query_error = "API查询卡券错误\r\n\r\n错误代码：";
    const std::vector<Case> cases = {
        {"an unknown code", [](auto&) {}, "123", false,
         query_error + "40056\r\n\r\n错误信息：invalid serial code ", 50, 0},
        {"an empty code is sent too", [](auto&) {}, "", false,
         query_error + "40056\r\n\r\n错误信息：invalid serial code ", 50, 0},
        {"a token the provider does not take",
         [](auto&) { shared_state().payment.wechat_access_token = "stale"; }, kCode, false,
         query_error +
             "40001\r\n\r\n错误信息：invalid credential, access_token is invalid or not latest ",
         50, 0},
        {"no reply to the query",
         [](CardCouponTest& t) {
             // With an empty body, both the error code and the message in the text come out empty.
             t.server->set_fault(t.public_platform->path_of("card/code/get"), FaultKind::EmptyBody);
         },
         kCode, false, query_error + "\r\n\r\n错误信息：", 50, 0},
        {"a query reply without errcode",
         [](CardCouponTest& t) { t.canned("card/code/get", R"({"errmsg":"ok","card":{}})"); },
         kCode, false, query_error + "\r\n\r\n错误信息：", 50, 0},
        {"a reordered query reply whose errcode comes last",
         [](CardCouponTest& t) {
             // A reply whose errcode comes after the card object is expected to be treated like
             // one without an errcode.
             t.canned("card/code/get",
                      R"({"card":{"card_id":"pX","begin_time":0,"end_time":0},"errcode":0})");
         },
         kCode, false, query_error + "\r\n\r\n错误信息：", 50, 0},
        {"a consume refused after the question",
         [](CardCouponTest& t) {
             t.canned("card/code/consume",
                      R"({"errcode":40127,"errmsg":"user card status is not normal","card":{}})");
         },
         kCode, true, "卡券核销失败40127\r\n\r\nuser card status is not normal", 0, 1},
        {"a consume refused with the provider's hint (its errmsg cut finds no end)",
         [](CardCouponTest& t) {
             // Only the code is expected after the prefix here; the provider's message is left
             // out.
             t.canned(
                 "card/code/consume",
                 R"({"errcode":40099,"errmsg":"invalid code, this code has consumed. hint: [x]"})");
         },
         kCode, true, "卡券核销失败40099\r\n\r\n", 0, 1},
        {"no reply to the consume",
         [](CardCouponTest& t) {
             // A consume that gets no reply is reported with a taller box (60) and empty fields.
             t.server->set_fault(t.public_platform->path_of("card/code/consume"),
                                 FaultKind::EmptyBody);
         },
         kCode, true, "核销异常或网络错误\r\n\r\n\r\n\r\n", 60, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilt before each case, so faults, canned replies and a changed token do not leak into
        // the next one.
        fresh();
        c.arrange(*this);
        answer_messages(c.confirm_asked ? 2 : 1);
        consume(c.code);
        // Failures go straight to their message with no success box, so confirm_asked alone sets
        // the count.
        ASSERT_EQ(messages.size(), c.confirm_asked ? 2u : 1u);
        EXPECT_EQ(messages.back().text, c.text);
        EXPECT_EQ(messages.back().title, "");
        EXPECT_EQ(messages.back().extra_width, 0);
        EXPECT_EQ(messages.back().extra_height, c.extra_height);
        EXPECT_EQ(requests("card/code/consume").size(), c.consumes);
        EXPECT_TRUE(rt->printing().jobs().empty());
    }
}

TEST_F(CardCouponTest, AFailedDescriptionStillAsksWithEmptyValues) {
    // When card/get fails, the description's fields come out empty but the question is still
    // asked.
    server->set_fault(public_platform->path_of("card/get"), FaultKind::EmptyBody);
    decline_next();
    answer_messages(1);
    consume(kCode);
    ASSERT_EQ(messages.size(), 2u);
    const std::string& text = messages[0].text;
    for (const char* empty :
         {"卡券类型：\r\n", "卡券标题：\r\n", "卡券内容：\r\n", "商户名称：\r\n"})
        EXPECT_NE(text.find(empty), std::string::npos) << empty;
    // With nothing to show for the last field, the text ends right after its label.
    EXPECT_TRUE(text.ends_with("注意事项："));
}

TEST_F(CardCouponTest, QuotesInTheCodeAndTheCardIdStayInsideTheirJsonStrings) {
    canned(
        "card/code/get",
        R"({"errcode":0,"errmsg":"ok","card":{"card_id":"p\"X\\Y","begin_time":0,"end_time":0},"openid":"o1","can_consume":true,"user_card_status":"NORMAL"})");
    decline_next();
    answer_messages(1);
    // The code's quote must be escaped in the query body, as 81\"x.
    consume(R"(81"x)");
    EXPECT_EQ(requests("card/code/get")[0].body,
              "{\r\n   \"code\" : \"81\\\"x\",\r\n   \"check_consume\" : true\r\n}");
    // The id is the reply's value, sent back as the same JSON string.
    EXPECT_EQ(requests("card/get")[0].body, "{\r\n    \"card_id\": \"p\\\"X\\\\Y\"\r\n}");
    // The message shows the unescaped id as decoded from the reply.
    EXPECT_TRUE(messages[0].text.starts_with("卡券ID：p\"X\\Y\r\n"));
}

TEST_F(CardCouponTest, ASecondEnterOrCollectWhileACouponIsUnderWayIsIgnored) {
    choose_mode();
    // Enter and the collect button while the query is out, and again during the question.
    rt->during_exchange([this] {
        box(names::cashier::kWechatPage.scan).set_text(kCode);
        rt->press_key(cashier(), keys::kEnter);
        rt->click(box(names::cashier::kWechatPage.collect_key));
    });
    // The question's handler tries another Enter before confirming. The reminder uses
    // choose_mode's handler and the success uses answer_messages below.
    rt->arm(names::message_box::kWindow, [this](Window& w) {
        messages.push_back({shared_state().message_box.message_text, "", 0, 0, rt->steady_ms()});
        submit_wechat_code(KeyEvent{keys::kEnter, 0, rt->steady_ms()});
        rt->click(w[names::message_box::kConfirmButton]);
    });
    answer_messages(1);
    scan(kCode);
    // One query and one consume show that neither extra attempt started a second exchange.
    EXPECT_EQ(requests("card/code/get").size(), 1u);
    EXPECT_EQ(requests("card/code/consume").size(), 1u);
    EXPECT_EQ(messages.size(), 3u);  // reminder, question, success: nothing else
}

}  // namespace
}  // namespace corvanta::testing

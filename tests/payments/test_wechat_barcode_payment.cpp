// The WeChat barcode payment from the cashier's keys to the bill book, against the simulated
// merchant API: what each micropay reply and each course of the poll leaves in the list, the book,
// the receipt and the voice, when every request leaves on the virtual clock, and that the page is
// ready again afterwards whatever happened.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "names/cashier_window.h"
#include "payments/wechat_barcode_payment.h"
#include "records/bill_book.h"
#include "records/receipts.h"
#include "shared/exchange_guard.h"
#include "shared/shared_state.h"
#include "support/time_zone.h"
#include "test_wechat_fixture.h"

namespace corvanta::testing {
namespace {

using sandbox::FaultKind;
using sandbox::MicropayOutcome;
using sandbox::QueryOutcome;
using sandbox::ReplyStyle;
using sandbox::WeChatPayScript;

// The transaction id every paid script returns. It ends the paid remarks and appears on the
// receipt.
constexpr const char* kTransactionId = "4200001234202405151234567890";
// The scripted time_end as the program writes it in Beijing time. The book keeps this text in
// every zone, and the list shows it in Asia/Shanghai.
constexpr const char* kPayTime = "2024年05月15日09时30分05秒";
// The first automatic number: the virtual clock reads 0 when the amount is confirmed.
const std::string kOrderNo = std::string(kAccount) + "-WXSK_1700000000000";
// "12.5" announced: 微信收费 1000 ms, 1 十 2 at 500 each, 点 500, 5 800.
constexpr std::int64_t kChargeSpoken = 3800;
// Then the scanner's burst: 18 digits and Enter, 4 ms apart. The micropay leaves at once.
constexpr std::int64_t kSent = kChargeSpoken + 18 * 4;

// Adds checks of the WeChat page's idle state, of the list and bill rows, and of request times.
// All of them are for a 12.5-yuan payment under kOrderNo.
class WeChatBarcodeTest : public WeChatPageTest {
  public:
    /// The page ready for the next payment.
    void expect_ready() {
        // Ready means the scan box shows its placeholder and is disabled, the amount box is empty
        // and has the focus, the scan frame shows its idle picture, and no exchange is held open.
        EXPECT_EQ(box(names::cashier::kWechatPage.scan).text(), "手机付款码扫描区");
        EXPECT_FALSE(box(names::cashier::kWechatPage.scan).enabled());
        EXPECT_EQ(box(names::cashier::kWechatPage.amount).text(), "");
        EXPECT_TRUE(box(names::cashier::kWechatPage.amount).has_focus());
        EXPECT_EQ(box(names::cashier::kWechatPage.scan_frame).pictures().normal,
                  "scan_frame_idle.png");
        EXPECT_FALSE(exchange_under_way());
    }

    /// The one bill row of a failed or unknown outcome.
    void expect_unpaid_row(const std::string& state, const std::string& remark,
                           const std::string& order_no = kOrderNo) {
        // Compares the only bill row. Transaction number, payer and time are '-' for a failed or
        // unknown outcome, and the date, merchant and shop come from the fixture.
        const std::vector<LocalBillRow> rows = bill_rows();
        ASSERT_EQ(rows.size(), 1u);
        const LocalBillRow& r = rows[0];
        EXPECT_EQ(r.kind, "商户刷卡");
        EXPECT_EQ(r.date, kBusinessDate);
        EXPECT_EQ(r.merchant, kMerchantName);
        EXPECT_EQ(r.shop, kAccount);
        EXPECT_EQ(r.transaction_no, "-");
        EXPECT_EQ(r.order_no, order_no);
        // An unknown outcome keeps the amount asked for: the customer may have paid it.
        EXPECT_EQ(r.amount, state == "未知" ? "12.5" : "0");
        EXPECT_EQ(r.payer, "-");
        EXPECT_EQ(r.time, "-");
        EXPECT_EQ(r.discount, "0");
        EXPECT_EQ(r.state, state);
        EXPECT_EQ(r.remark, remark);
        EXPECT_EQ(r.api, "微信");
    }

    /// A paid row of 小李 for 12.5 yuan.
    void expect_paid_row(const std::string& remark) {
        // Paid: the payer is the nickname with the openid in brackets, and the time is kPayTime
        // whatever the machine's zone.
        const std::vector<LocalBillRow> rows = bill_rows();
        ASSERT_EQ(rows.size(), 1u);
        const LocalBillRow& r = rows[0];
        EXPECT_EQ(r.kind, "商户刷卡");
        EXPECT_EQ(r.transaction_no, kTransactionId);
        EXPECT_EQ(r.order_no, kOrderNo);
        EXPECT_EQ(r.amount, "12.5");
        EXPECT_EQ(r.payer, std::string("小李(") + kLiOpenId + ")");
        EXPECT_EQ(r.time, kPayTime);
        EXPECT_EQ(r.discount, "0");
        EXPECT_EQ(r.state, "成功");
        EXPECT_EQ(r.remark, remark);
        EXPECT_EQ(r.api, "微信");
    }

    /// Pays 12.5 yuan; returns the list row as it stood right after the first exchanges.
    std::vector<std::string> pay_watching_the_row() {
        // The snapshot is scheduled 1 ms after the micropay leaves, after the first query and
        // before the first 3000 ms wait ends. Callers check it only when more than one query ran,
        // which is when the order is still paying at that moment.
        std::vector<std::string> row;
        rt->schedule_at(kSent + 1, [&] { row = list_row(0); });
        pay("12.5");
        return row;
    }

    /// One micropay, then `queries` order queries: the first at once, then one every 3000 ms.
    void expect_queries(int queries) {
        std::vector<std::int64_t> expected;
        // For queries = 3 the expected times are kSent, kSent + 3000 and kSent + 6000. The
        // micropay leaves once, at kSent.
        for (int i = 0; i < queries; ++i) expected.push_back(kSent + 3000 * i);
        EXPECT_EQ(post_times("pay/micropay"), std::vector<std::int64_t>{kSent});
        EXPECT_EQ(post_times("pay/orderquery"), expected);
    }

    // The eight list cells of a paid 12.5-yuan order: shop, order number, amount, payer with the
    // "刷卡:" prefix, discount, pay time, state and remark.
    std::vector<std::string> paid_cells(const std::string& remark) const {
        return {kAccount, kOrderNo, "12.5元", std::string("刷卡:小李(") + kLiOpenId + ")",
                "0元",    kPayTime, "成功",   remark};
    }
};

// --- the micropay reply
// ---------------------------------------------------------------------------

struct MicropayCase {
    // arrange scripts the reply; cells is the whole list row; state and remark describe the bill
    // row.
    const char* name;
    std::function<void(WeChatBarcodeTest&)> arrange;
    std::vector<std::string> cells;
    const char* state;  // of the bill row; nullptr: paid
    std::string remark;
    std::string amount = "12.5";
};

// A script for kPaidCode whose micropay ends with the given outcome and error code and text.
WeChatPayScript refusing(MicropayOutcome outcome, const char* err_code = "",
                         const char* err_code_des = "") {
    WeChatPayScript s;
    s.auth_code_pattern = kPaidCode;
    s.micropay = outcome;
    s.err_code = err_code;
    s.err_code_des = err_code_des;
    return s;
}

// A script for kPaidCode that pays with kTransactionId and a fixed time_end, its reply written in
// the given style.
WeChatPayScript paid_in_style(ReplyStyle style) {
    WeChatPayScript s;
    s.auth_code_pattern = kPaidCode;
    s.transaction_id = kTransactionId;
    s.time_end = "20240515093005";
    s.reply_style = style;
    return s;
}

TEST_F(WeChatBarcodeTest, EachMicropayReplyEndsOnItsOutcomeWithoutAnyQuery) {
    const std::string paid_remark = std::string("购物消费/") + kTransactionId;
    // A paid remark is the goods text, then '/' and the transaction id. The list cells of refusals
    // differ in whether the order number and amount show, but every unpaid bill row keeps
    // kOrderNo.
    const std::vector<MicropayCase> cases = {
        {"paid at once", [](auto&) {}, paid_cells(paid_remark), nullptr, "微信商户刷卡收款成功"},
        {"paid, the reply's tags in upper case",
         [](WeChatBarcodeTest& t) { t.set_scripts({paid_in_style(ReplyStyle::UpperCaseTags)}); },
         paid_cells(paid_remark), nullptr, "微信商户刷卡收款成功"},
        {"paid, the reply signed with another key (read as it is)",
         [](WeChatBarcodeTest& t) { t.set_scripts({paid_in_style(ReplyStyle::WrongSignature)}); },
         paid_cells(paid_remark), nullptr, "微信商户刷卡收款成功"},
        {"the request signed with a key the provider does not know",
         [](auto&) { shared_state().payment.wechat_api_key = "0000000000000000000000000000000X"; },
         {kAccount, "-", "-", "-", "-", "-", "失败",
          "签名错误，请联系管理员，若你更改过支付参数，请更新参数"},
         "失败",
         "签名错误，请联系管理员，若你更改过支付参数，请更新参数"},
        // The program refuses what no provider takes before it is sent; a merchant whose own
        // limit is lower still meets the provider's refusal.
        {"an amount above the merchant's limit at the provider",
         [](WeChatBarcodeTest& t) {
             // Lowering the provider's own limit below the 1250 sent makes the provider refuse the
             // amount.
             sandbox::WeChatPayConfig config = t.wechat_pay->config();
             config.max_total_fee = 1000;
             t.wechat_pay->set_config(config);
         },
         {kAccount, "-", "-", "-", "-", "-", "失败", "金额格式错误或收款金额太大"},
         "失败",
         "金额格式错误或收款金额太大"},
        {"err_code FAIL",
         [](WeChatBarcodeTest& t) {
             t.set_scripts({refusing(MicropayOutcome::ResultFail, "FAIL", "交易失败")});
         },
         {kAccount, kOrderNo, "-", "-", "-", "-", "失败", "FAIL/交易失败"},
         "失败",
         "FAIL/交易失败"},
        {"an expired payment code",
         [](WeChatBarcodeTest& t) {
             t.set_scripts({refusing(MicropayOutcome::ResultFail, "AUTHCODEEXPIRE",
                                     "二维码已过期，请用户在微信上刷新后再试")});
         },
         {kAccount, kOrderNo, "12.5元", "-", "-", "-", "失败",
          "AUTHCODEEXPIRE/二维码已过期，请用户在微信上刷新后再试"},
         "失败",
         "AUTHCODEEXPIRE/二维码已过期，请用户在微信上刷新后再试"},
        {"return_code FAIL",
         [](WeChatBarcodeTest& t) {
             WeChatPayScript s = refusing(MicropayOutcome::ReturnFail);
             s.return_msg = "系统繁忙,请稍后再试";
             t.set_scripts({s});
         },
         {kAccount, kOrderNo, "12.5元", "-", "-", "-", "失败", "FAIL/系统繁忙,请稍后再试"},
         "失败",
         "FAIL/系统繁忙,请稍后再试"},
        {"any other refusal is booked like the named ones",
         [](WeChatBarcodeTest& t) {
             t.set_scripts({refusing(MicropayOutcome::ResultFail, "NOTENOUGH", "余额不足")});
         },
         {kAccount, kOrderNo, "-", "-", "-", "-", "失败", "NOTENOUGH/余额不足"},
         "失败",
         "NOTENOUGH/余额不足"},
    };
    for (const MicropayCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        pay(c.amount);

        ASSERT_EQ(posts("pay/micropay").size(), 1u);
        // 12.5 yuan goes as 1250 fen.
        EXPECT_EQ(posts("pay/micropay")[0].field("total_fee"), "1250");
        // Every case here ends on the micropay reply, without any order query.
        EXPECT_TRUE(posts("pay/orderquery").empty());
        EXPECT_EQ(list_row(0), c.cells);
        if (c.state) {
            expect_unpaid_row(c.state, c.remark);
            // A refusal prints nothing and leaves no last receipt.
            EXPECT_TRUE(rt->printing().jobs().empty());
            EXPECT_EQ(shared_state().cashier.last_receipt, "");
        } else {
            expect_paid_row(c.remark);
            // A paid order prints a single copy by default.
            EXPECT_EQ(rt->printing().jobs().size(), 1u);
        }
        // No message appears for any of these outcomes, paid or refused.
        EXPECT_TRUE(messages.empty());
        expect_ready();
        fresh();
    }
}

TEST_F(WeChatBarcodeTest, ACutReplyIsReadAsFarAsItGoes) {
    // The first half of a paid reply still says SUCCESS, but its amounts and ids are gone: it is
    // taken as paid with what it holds, as a paid reply lacking those elements is.
    set_scripts({paid_in_style(ReplyStyle::Truncated)});
    pay("12.5");

    // A paid reply cut short: the missing amounts give 0元 in the list and 0 in the book. The
    // missing time leaves only the date-part characters.
    const std::vector<std::string> row = list_row(0);
    ASSERT_EQ(row.size(), 8u);
    EXPECT_EQ(row[6], "成功");
    EXPECT_EQ(row[2], "0元");
    EXPECT_EQ(row[5], "年月日时分秒");
    ASSERT_EQ(bill_rows().size(), 1u);
    EXPECT_EQ(bill_rows()[0].state, "成功");
    EXPECT_EQ(bill_rows()[0].amount, "0");
    expect_ready();
}

// --- a payment request whose outcome stays open
// ----------------------------------------------------

struct OpenOutcomeCase {
    // paying_remark is cell 7 while the poll waits. queries counts the order queries, and 10 marks
    // the time-out. state_cell and remark_cell are the list row's last two cells at the end.
    const char* name;
    std::function<void(WeChatBarcodeTest&)> arrange;
    std::string paying_remark;  // cell 7 after the first query
    int queries;
    std::string state_cell, remark_cell;
    const char* state;  // of the bill row; nullptr: paid
    std::string remark;
};

// A pending micropay whose order the query reports as paid with kTransactionId and the same
// time_end, unless the case changes trade_state.
WeChatPayScript pending_with(const char* err_code, const char* err_code_des) {
    WeChatPayScript s = refusing(MicropayOutcome::Pending, err_code, err_code_des);
    s.transaction_id = kTransactionId;
    s.time_end = "20240515093005";
    return s;
}

TEST_F(WeChatBarcodeTest, APaymentWhoseOutcomeStaysOpenIsQueriedNotFailed) {
    const std::string paid_remark = std::string("SUCCESS/") + kTransactionId;
    // Makes an arrange step that faults the micropay reply and, with queries_too, every order
    // query as well.
    auto fault_on = [](FaultKind kind, bool queries_too) {
        return [=](WeChatBarcodeTest& t) {
            t.server->set_fault(t.wechat_pay->micropay_path(), kind, 2500);
            if (queries_too) t.server->set_fault(t.wechat_pay->orderquery_path(), kind);
        };
    };
    // For a pending code, the list's first remark is that code and its text; for a missing or
    // unreadable reply, it is the no-reply note.
    const std::vector<OpenOutcomeCase> cases = {
        {"SYSTEMERROR, then paid",
         [](WeChatBarcodeTest& t) { t.set_scripts({pending_with("SYSTEMERROR", "系统超时")}); },
         "SYSTEMERROR/系统超时", 1, "成功", paid_remark, nullptr, "SUCCESS"},
        {"BANKERROR, then paid at the third query",
         [](WeChatBarcodeTest& t) {
             WeChatPayScript s = pending_with("BANKERROR", "银行系统异常");
             s.pending_queries = 2;
             t.set_scripts({s});
         },
         "USERPAYING/需要用户输入支付密码", 3, "成功", paid_remark, nullptr, "SUCCESS"},
        {"SYSTEMERROR, then the order failed",
         [](WeChatBarcodeTest& t) {
             WeChatPayScript s = pending_with("SYSTEMERROR", "系统超时");
             s.trade_state = "PAYERROR";
             t.set_scripts({s});
         },
         "SYSTEMERROR/系统超时", 1, "失败", "PAYERROR/支付失败，请重新下单支付", "失败",
         "支付密码错误"},
        {"SYSTEMERROR, then never settled",
         [](WeChatBarcodeTest& t) {
             WeChatPayScript s = pending_with("SYSTEMERROR", "系统超时");
             s.pending_queries = -1;
             s.pending_state = "NOTPAY";
             t.set_scripts({s});
         },
         "SYSTEMERROR/系统超时", 10, "未知", "支付超时，请重新发起支付", "未知",
         "支付超时，请查询该笔交易是否支付成功"},
        {"the reply came after the time-out: the order was paid", fault_on(FaultKind::Delay, false),
         "网络或服务器无应答。", 1, "成功", paid_remark, nullptr, "SUCCESS"},
        {"an empty reply, and the provider knows no such order",
         fault_on(FaultKind::EmptyBody, false), "网络或服务器无应答。", 1, "查询失败",
         "ORDERNOTEXIST/此交易订单号不存在", "失败",
         "订单查询失败：ORDERNOTEXIST/此交易订单号不存在"},
        {"no reply to the payment nor to any query", fault_on(FaultKind::ResetConnection, true),
         "网络或服务器无应答。", 10, "未知", "网络或服务器无应答。", "未知",
         "收款异常，网络异常或电脑配置太低。"},
        {"an error page, then no reply to any query", fault_on(FaultKind::Status500, true),
         "网络或服务器无应答。", 10, "未知", "网络或服务器无应答。", "未知",
         "收款异常，网络异常或电脑配置太低。"},
        {"replies without CDATA sections say nothing, to the payment nor to the queries",
         [](WeChatBarcodeTest& t) { t.set_scripts({paid_in_style(ReplyStyle::NoCData)}); },
         "网络或服务器无应答。", 10, "未知", "网络或服务器无应答。", "未知",
         "收款异常，网络异常或电脑配置太低。"},
    };
    for (const OpenOutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        // Ten queries are the poll's end without a settled order. Only that case shows a message,
        // so only it arms a handler.
        const bool timed_out = c.queries == 10;
        if (timed_out) answer_messages();
        const std::vector<std::string> paying_row = pay_watching_the_row();
        expect_queries(c.queries);
        if (c.queries > 1) {
            // While the poll waits, the row shows the order number and amount with the paying
            // state.
            const std::vector<std::string> expected_paying = {
                kAccount, kOrderNo, "12.5元", "-", "-", "-", "付款中", c.paying_remark};
            EXPECT_EQ(paying_row, expected_paying);
        }
        const std::vector<std::string> row = list_row(0);
        ASSERT_EQ(row.size(), 8u);
        EXPECT_EQ(row[6], c.state_cell);
        EXPECT_EQ(row[7], c.remark_cell);
        if (c.state)
            expect_unpaid_row(c.state, c.remark);
        else
            expect_paid_row(c.remark);
        if (timed_out) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, "超时，请通过订单号单独查询此笔订单是否交易成功。");
            // 27000 = 9 × 3000: the message comes with the tenth query, nine waits after the
            // first.
            EXPECT_EQ(messages[0].at_ms, kSent + 27000);
        } else {
            EXPECT_TRUE(messages.empty());
        }
        expect_ready();
        fresh();
    }
}

TEST_F(WeChatBarcodeTest, AMicropayReplyThatNamesNoOutcomeIsQueriedAndBookedOnce) {
    // The provider took the money (or did not), but its reply to the payment says nothing one can
    // read: the order is queried, never booked as refused.
    struct Case {
        const char* name;
        std::function<void(WeChatBarcodeTest&)> arrange;
        std::string state_cell, remark_cell;
        const char* state;  // of the one bill row
        std::string remark;
    };
    const std::string paid_remark = std::string("SUCCESS/") + kTransactionId;
    // Makes an arrange step where only the first reply's style changes; the order is paid or, with
    // UserPaying, still being confirmed.
    auto first_reply = [](ReplyStyle style, MicropayOutcome outcome = MicropayOutcome::Paid) {
        return [=](WeChatBarcodeTest& t) {
            WeChatPayScript s = paid_in_style(ReplyStyle::Normal);
            s.micropay = outcome;
            s.first_reply_style = style;
            t.set_scripts({s});
        };
    };
    const std::vector<Case> cases = {
        {"paid, a gateway's error page in place of the reply", first_reply(ReplyStyle::HtmlError),
         "成功", paid_remark, "成功", "SUCCESS"},
        {"paid, garbage in place of the reply", first_reply(ReplyStyle::Garbage), "成功",
         paid_remark, "成功", "SUCCESS"},
        {"the customer confirming, the reply cut short",
         first_reply(ReplyStyle::Truncated, MicropayOutcome::UserPaying), "成功", paid_remark,
         "成功", "SUCCESS"},
        {"an error code the program does not know, and the order was paid",
         [](WeChatBarcodeTest& t) { t.set_scripts({pending_with("UNKNOWN_ERROR", "未知错误")}); },
         "成功", paid_remark, "成功", "SUCCESS"},
        {"a refusal without its error code, and the provider knows no such order",
         [](WeChatBarcodeTest& t) {
             // A FAIL result without err_code names no refusal the program reads, so the order is
             // queried; the query then finds no such order.
             t.answer_with(t.wechat_pay->micropay_path(),
                           "<xml><return_code><![CDATA[SUCCESS]]></return_code><result_code><!["
                           "CDATA[FAIL]]></result_code></xml>");
         },
         "查询失败", "ORDERNOTEXIST/此交易订单号不存在", "失败",
         "订单查询失败：ORDERNOTEXIST/此交易订单号不存在"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        pay("12.5");

        // Each case queries once, right after the micropay.
        expect_queries(1);
        const std::vector<std::string> row = list_row(0);
        ASSERT_EQ(row.size(), 8u);
        EXPECT_EQ(row[6], c.state_cell);
        EXPECT_EQ(row[7], c.remark_cell);
        if (std::string(c.state) == "成功") {
            expect_paid_row(c.remark);
            EXPECT_EQ(rt->printing().jobs().size(), 1u);
            // The last piece spoken is the success.
            EXPECT_EQ(pieces().back(), "收费成功");
        } else {
            expect_unpaid_row(c.state, c.remark);
        }
        EXPECT_TRUE(messages.empty());
        expect_ready();
        fresh();
    }
}

TEST_F(WeChatBarcodeTest, AReplyThatMatchesSeveralOutcomesBooksOnlyTheFirst) {
    // The provider never sends such replies, but a proxy or a fault might: one payment, one row.
    struct Case {
        const char* name;
        std::string elements;
        std::string remark;
    };
    // The expected remarks show the order of the rules. err_code FAIL and AUTHCODEEXPIRE win over
    // return_code FAIL, and return_code FAIL wins over USERPAYING, which elsewhere starts the
    // poll.
    const std::vector<Case> cases = {
        {"err_code FAIL with return_code FAIL",
         "<return_code><![CDATA[FAIL]]></return_code><return_msg><![CDATA[参数错误]]></return_msg>"
         "<result_code><![CDATA[FAIL]]></result_code><err_code><![CDATA[FAIL]]></err_code>"
         "<err_code_des><![CDATA[交易失败]]></err_code_des>",
         "FAIL/交易失败"},
        {"an expired code with return_code FAIL",
         "<return_code><![CDATA[FAIL]]></return_code><return_msg><![CDATA[参数错误]]></return_msg>"
         "<result_code><![CDATA[FAIL]]></result_code><err_code><![CDATA[AUTHCODEEXPIRE]]></"
         "err_code>"
         "<err_code_des><![CDATA[二维码已过期]]></err_code_des>",
         "AUTHCODEEXPIRE/二维码已过期"},
        {"USERPAYING with return_code FAIL: refused, not polled",
         "<return_code><![CDATA[FAIL]]></return_code><return_msg><![CDATA[参数错误]]></return_msg>"
         "<result_code><![CDATA[FAIL]]></result_code><err_code><![CDATA[USERPAYING]]></err_code>"
         "<err_code_des><![CDATA[需要用户输入支付密码]]></err_code_des>",
         "FAIL/参数错误"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The micropay gets this fixed XML in place of the scripted reply.
        answer_with(wechat_pay->micropay_path(), "<xml>" + c.elements + "</xml>");

        pay("12.5");

        // No case is polled, and every case is booked as failed exactly once.
        EXPECT_TRUE(server->requests_for(wechat_pay->orderquery_path()).empty());
        EXPECT_EQ(list_row(0).at(6), "失败");
        EXPECT_EQ(list_row(0).at(7), c.remark);
        expect_unpaid_row("失败", c.remark);
        expect_ready();
        fresh();
    }
}

// --- a paid order
// ---------------------------------------------------------------------------------

TEST_F(WeChatBarcodeTest, APaidOrderGivesTheReceiptTheVoiceAndTheStatistics) {
    WeChatPayScript s = paid_in_style(ReplyStyle::Normal);
    // A 150-fen coupon: the list and the book show 11 paid (1250 − 150 fen) and a 1.5 discount.
    s.coupon_fee = 150;
    set_scripts({s});
    // Two receipt copies, with custom goods and heading.
    box(names::cashier::kCopies).set_text("2");
    box(names::cashier::kWechatPage.goods).set_text("咖啡 & 蛋糕");
    box(names::cashier::kReceiptHeading).set_text("老王便利店");

    pay("12.5");

    const auto micropay = posts("pay/micropay");
    ASSERT_EQ(micropay.size(), 1u);
    EXPECT_TRUE(micropay[0].signature_valid);
    // The request must hold exactly these fields in this order, with sign last. nonce_str and sign
    // are read back from the request because they change each time.
    const std::vector<std::pair<std::string, std::string>> expected_fields = {
        {"appid", kAppId},
        {"attach", "商品附加信息，备注"},
        {"auth_code", kPaidCode},
        {"body", "咖啡 & 蛋糕"},
        {"device_info", kAccount},
        {"mch_id", kMchId},
        {"nonce_str", micropay[0].field("nonce_str")},
        {"out_trade_no", kOrderNo},
        {"spbill_create_ip", "192.168.1.10"},
        {"total_fee", "1250"},
        {"sign", micropay[0].field("sign")},
    };
    EXPECT_EQ(micropay[0].fields, expected_fields);
    EXPECT_EQ(micropay[0].field("nonce_str").size(), 32u);
    // The micropay leaves at kSent, right after the scanner's burst.
    EXPECT_EQ(post_times("pay/micropay"), std::vector<std::int64_t>{kSent});

    const std::string payer = std::string("小李(") + kLiOpenId + ")";
    // The remark is the goods text, then '/' and the transaction id; the payer cell carries the
    // "刷卡:" prefix.
    EXPECT_EQ(list_row(0), (std::vector<std::string>{
                               kAccount, kOrderNo, "11元", "刷卡:" + payer, "1.5元", kPayTime,
                               "成功", std::string("咖啡 & 蛋糕/") + kTransactionId}));
    ASSERT_EQ(bill_rows().size(), 1u);
    EXPECT_EQ(bill_rows()[0].amount, "11");
    EXPECT_EQ(bill_rows()[0].discount, "1.5");
    EXPECT_EQ(bill_rows()[0].payer, payer);

    const std::string body = std::string("操 作 员：shop01\r\n微信交易号：\r\n") + kTransactionId +
                             "\r\n用 户 名：小李\r\n商品名称：咖啡 & 蛋糕\r\n关联订单号：\r\n" +
                             kOrderNo + "\r\n消费金额：11元\r\n优惠金额：1.5元\r\n支付时间：" +
                             kPayTime + "\r\n支付方式：微信刷卡支付\r\n支付状态：成功";
    const std::string receipt = frame_receipt(body, ReceiptForm::Full);
    // The last receipt kept in shared state is the framed text itself.
    EXPECT_EQ(shared_state().cashier.last_receipt, receipt);
    const auto& jobs = rt->printing().jobs();
    ASSERT_EQ(jobs.size(), 2u);
    for (const auto& job : jobs) {
        EXPECT_EQ(job.printer, kPrinter);
        EXPECT_EQ(job.job.lines, receipt_lines(receipt));
    }
    // Copies print 1000 ms apart, the first as soon as the order is paid.
    EXPECT_EQ(jobs[0].at_ms, kSent);
    EXPECT_EQ(jobs[1].at_ms, kSent + 1000);

    // The charge when the amount was confirmed, the success once the receipts are out.
    const std::vector<std::string> expected_pieces = {"微信收费", "1", "十", "2",
                                                      "点",       "5", "元", "收费成功"};
    EXPECT_EQ(pieces(), expected_pieces);
    // The success is spoken at kSent + 2000, after the second copy.
    EXPECT_EQ(rt->sound().played().back().at_ms, kSent + 2000);

    // Orders, successes and the paid sum, in total and for the day.
    for (const char* label :
         {names::cashier::kWechatPage.figures[0], names::cashier::kWechatPage.figures[1],
          names::cashier::kWechatPage.figures[5], names::cashier::kWechatPage.figures[6]})
        EXPECT_EQ(box(label).text(), "1") << label;
    // Figures 2 and 7 hold the paid sum, 11, not the 12.5 asked. Figures 0, 1, 5 and 6 count the
    // order and its success.
    EXPECT_EQ(box(names::cashier::kWechatPage.figures[2]).text(), "11");
    EXPECT_EQ(box(names::cashier::kWechatPage.figures[7]).text(), "11");
    expect_ready();
}

TEST_F(WeChatBarcodeTest, ThePayTimeShowsOnTheMachinesClockAndIsBookedAsWeChatGaveIt) {
    // WeChat's time_end is Beijing time (09:30:05 is 01:30:05 UTC): the list and the receipt show
    // it on the machine's clock; the book keeps WeChat's own, as its statements give it.
    const std::vector<std::pair<const char*, const char*>> zones = {
        {"UTC", "2024年05月15日01时30分05秒"},
        {"America/New_York", "2024年05月14日21时30分05秒"},
        {"Asia/Shanghai", kPayTime},
    };
    for (const auto& [zone, shown] : zones) {
        SCOPED_TRACE(zone);
        // The zone holds for this iteration only.
        const ScopedTimeZone in(zone);
        set_scripts({paid_in_style(ReplyStyle::Normal)});
        pay("12.5");
        // The list and the receipt show the time converted to the zone set; the book keeps
        // kPayTime unchanged.
        EXPECT_EQ(list_row(0)[5], shown);
        EXPECT_NE(shared_state().cashier.last_receipt.find(std::string("支付时间：") + shown),
                  std::string::npos);
        ASSERT_EQ(bill_rows().size(), 1u);
        EXPECT_EQ(bill_rows()[0].time, kPayTime);
        fresh();
    }
}

TEST_F(WeChatBarcodeTest, APaidOneFenShowsItsAmountAndSendsOneFen) {
    pay("0.01");
    ASSERT_EQ(posts("pay/micropay").size(), 1u);
    // 0.01 yuan goes as 1 fen and is booked as 0.01.
    EXPECT_EQ(posts("pay/micropay")[0].field("total_fee"), "1");
    EXPECT_EQ(list_row(0)[2], "0.01元");
    EXPECT_EQ(bill_rows().at(0).amount, "0.01");
}

TEST_F(WeChatBarcodeTest, ThePayerFollowsTheSubMerchantRule) {
    // flag and sub_appid go into the payment parameters; look_ups is how many user-info requests
    // the payment makes.
    struct Case {
        const char* name;
        const char* flag;
        const char* sub_appid;
        std::string payer;
        std::size_t look_ups;
    };
    // Flag 0 names the payer by openid. Flag 1 with sub_appid "0" gives a fixed note and no
    // look-up. Flag 1 with kSubAppId names the payer through the sub openid, here kAnnaOpenId's.
    const std::vector<Case> cases = {
        {"an ordinary merchant: openid", "0", "0", std::string("小李(") + kLiOpenId + ")", 1},
        {"a sub-merchant without an official account: no look-up", "1", "0",
         "特约商户需在后台添加公众号()", 0},
        {"a sub-merchant with its own appid: sub_openid", "1", kSubAppId,
         std::string("Anna, \\\"面包\\\" 🍞(") + kAnnaOpenId + ")", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaymentParameters& p = shared_state().payment;
        p.sub_merchant_flag = c.flag;
        p.wechat_sub_appid = c.sub_appid;
        // The sub-merchant id is set in every case, even for the ordinary merchant.
        p.wechat_sub_mch_id = kSubMchId;

        pay("12.5");

        EXPECT_EQ(list_row(0).at(3), "刷卡:" + c.payer);
        EXPECT_EQ(bill_rows().at(0).payer, c.payer);
        EXPECT_EQ(server->requests_for(public_platform->user_info_path()).size(), c.look_ups);
        fresh();
    }
}

TEST_F(WeChatBarcodeTest, WithoutTheBillOptionNothingIsBookedAndTheRestIsTheSame) {
    set_option(names::cashier::kLocalBill, false);
    pay("12.5");
    // The list row is the same as with the option on.
    EXPECT_EQ(list_row(0), paid_cells(std::string("购物消费/") + kTransactionId));
    EXPECT_TRUE(bill_rows().empty());
    EXPECT_EQ(rt->printing().jobs().size(), 1u);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(box(names::cashier::kWechatPage.figures[0]).text(), "Null")
        << "the statistics are not refreshed";
    expect_ready();
}

TEST_F(WeChatBarcodeTest, ARefusedBillRowIsToldAndThePaymentGoesOn) {
    close_local_bill();  // the option ticked, the book gone
    answer_messages();
    pay("12.5");
    ASSERT_EQ(messages.size(), 1u);
    // A failed insert is reported once; the list row, the receipt and the voice still follow.
    EXPECT_EQ(messages[0].text, "添加到本地账单失败");
    EXPECT_EQ(list_row(0)[6], "成功");
    EXPECT_EQ(rt->printing().jobs().size(), 1u);
    EXPECT_EQ(pieces().back(), "收费成功");
    expect_ready();
}

// An interrupted copy left the book's file empty: the cashier window's opening writes the book in
// its place, and the payment books its row without a word.
TEST_F(WeChatBarcodeTest, AnEmptyBookFileIsRebuiltAndThePaymentBooksItsRow) {
    close_local_bill();
    // An empty file in place of the book: reopening writes a new one, and the payment books its
    // row there.
    std::filesystem::resize_file(folder + "/ldb/xx.mdb", 0);
    open_local_bill();
    pay("12.5");
    EXPECT_TRUE(messages.empty());
    expect_paid_row("微信商户刷卡收款成功");
    expect_ready();
}

// --- the poll
// -------------------------------------------------------------------------------------

struct PollCase {
    // arrange edits the UserPaying script before it is set. timed_out marks the cases that end
    // with the time-out message.
    const char* name;
    std::function<void(WeChatBarcodeTest&, WeChatPayScript&)> arrange;
    int queries;
    std::string state_cell, remark_cell;
    const char* state;  // of the bill row
    std::string remark;
    bool timed_out = false;
};

TEST_F(WeChatBarcodeTest, AUserPayingOrderIsPolledUntilItSettles) {
    const std::string paid_remark = std::string("SUCCESS/") + kTransactionId;
    // Query replies stay pending `pending` times, then settle with the given outcome and
    // trade_state; -1 never settles.
    auto settles = [](int pending, QueryOutcome outcome, const char* state) {
        return [=](WeChatBarcodeTest&, WeChatPayScript& s) {
            s.pending_queries = pending;
            s.settles_as = outcome;
            s.trade_state = state;
        };
    };
    // Query replies stay pending, then the query itself is refused with the given error code and
    // text.
    auto refused_query = [](int pending, const char* err_code, const char* err_code_des) {
        return [=](WeChatBarcodeTest&, WeChatPayScript& s) {
            s.pending_queries = pending;
            s.settles_as = QueryOutcome::ResultFail;
            s.err_code = err_code;
            s.err_code_des = err_code_des;
        };
    };
    // Ten queries, the last at kSent + 27000, end the poll as unknown. return_code FAIL, an
    // unknown refusal and CLOSED are not read as outcomes, so each keeps the poll going.
    const std::vector<PollCase> cases = {
        {"paid at the third query", settles(2, QueryOutcome::TradeState, "SUCCESS"), 3, "成功",
         paid_remark, "成功", "SUCCESS"},
        {"paid at the first query", settles(0, QueryOutcome::TradeState, "SUCCESS"), 1, "成功",
         paid_remark, "成功", "SUCCESS"},
        {"a wrong password", settles(1, QueryOutcome::TradeState, "PAYERROR"), 2, "失败",
         "PAYERROR/支付失败，请重新下单支付", "失败", "支付密码错误"},
        {"the order is gone", settles(1, QueryOutcome::TradeState, "ORDERNOTEXIST"), 2, "失败",
         "ORDERNOTEXIST/订单不存在", "失败", "订单不存在"},
        {"an empty trade state", settles(1, QueryOutcome::TradeState, ""), 2, "失败",
         "系统异常或网络错误，请联系管理员", "失败", "系统异常或网络错误"},
        {"the query refused", refused_query(1, "ORDERNOTEXIST", "此交易订单号不存在"), 2,
         "查询失败", "ORDERNOTEXIST/此交易订单号不存在", "失败",
         "订单查询失败：ORDERNOTEXIST/此交易订单号不存在"},
        {"queries the provider could not answer count, and the poll goes on",
         [](WeChatBarcodeTest&, WeChatPayScript& s) {
             // The provider errs on two queries, then reports paid: three queries in all.
             s.erring_queries = 2;
             s.pending_queries = 0;
         },
         3, "成功", paid_remark, "成功", "SUCCESS"},
        {"return_code FAIL says nothing of the order: the poll goes on",
         [](WeChatBarcodeTest&, WeChatPayScript& s) {
             s.pending_queries = 0;
             s.settles_as = QueryOutcome::ReturnFail;
         },
         10, "未知", "支付超时，请重新发起支付", "未知", "支付超时，请查询该笔交易是否支付成功",
         true},
        {"a query refused with a code the program does not know: the poll goes on",
         refused_query(0, "INVALID_TRANSACTIONID", "无效transaction_id"), 10, "未知",
         "支付超时，请重新发起支付", "未知", "支付超时，请查询该笔交易是否支付成功", true},
        {"closed, then never anything else", settles(0, QueryOutcome::TradeState, "CLOSED"), 10,
         "未知", "支付超时，请重新发起支付", "未知", "支付超时，请查询该笔交易是否支付成功", true},
        {"the customer never confirms", settles(-1, QueryOutcome::TradeState, "SUCCESS"), 10,
         "未知", "支付超时，请重新发起支付", "未知", "支付超时，请查询该笔交易是否支付成功", true},
        {"not paid, ever",
         [](WeChatBarcodeTest&, WeChatPayScript& s) {
             s.pending_queries = -1;
             s.pending_state = "NOTPAY";
         },
         10, "未知", "支付超时，请重新发起支付", "未知", "支付超时，请查询该笔交易是否支付成功",
         true},
        {"no query ever gets a reply",
         [](WeChatBarcodeTest& t, WeChatPayScript&) {
             t.server->set_fault(t.wechat_pay->orderquery_path(), FaultKind::EmptyBody);
         },
         10, "未知", "支付超时，请重新发起支付", "未知", "支付超时，请查询该笔交易是否支付成功",
         true},
        {"query replies without CDATA say nothing",
         [](WeChatBarcodeTest& t, WeChatPayScript&) {
             t.answer_with(
                 t.wechat_pay->orderquery_path(),
                 "<xml><return_code>SUCCESS</return_code><result_code>SUCCESS</result_code>"
                 "<trade_state>SUCCESS</trade_state><cash_fee>1250</cash_fee></xml>");
         },
         10, "未知", "支付超时，请重新发起支付", "未知", "支付超时，请查询该笔交易是否支付成功",
         true},
    };
    for (const PollCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every poll case starts from a paid script whose micropay answers USERPAYING.
        WeChatPayScript s = paid_in_style(ReplyStyle::Normal);
        s.micropay = MicropayOutcome::UserPaying;
        c.arrange(*this, s);
        set_scripts({s});
        if (c.timed_out) answer_messages();
        const std::vector<std::string> paying_row = pay_watching_the_row();
        expect_queries(c.queries);
        // Each query is signed, names kOrderNo and carries a 32-character nonce; successive
        // queries use different nonces.
        for (const auto& query : posts("pay/orderquery")) {
            EXPECT_TRUE(query.signature_valid);
            EXPECT_EQ(query.field("out_trade_no"), kOrderNo);
            EXPECT_EQ(query.field("nonce_str").size(), 32u);
        }
        if (posts("pay/orderquery").size() > 1) {
            EXPECT_NE(posts("pay/orderquery")[0].field("nonce_str"),
                      posts("pay/orderquery")[1].field("nonce_str"));
        }
        if (c.queries > 1) {
            const std::vector<std::string> expected_paying = {
                kAccount, kOrderNo, "12.5元", "-",
                "-",      "-",      "付款中", "USERPAYING/需要用户输入支付密码"};
            // While waiting, the row shows USERPAYING with its text.
            EXPECT_EQ(paying_row, expected_paying);
        }

        const std::vector<std::string> row = list_row(0);
        ASSERT_EQ(row.size(), 8u);
        EXPECT_EQ(row[6], c.state_cell);
        EXPECT_EQ(row[7], c.remark_cell);
        if (std::string(c.state) == "成功")
            expect_paid_row(c.remark);
        else
            expect_unpaid_row(c.state, c.remark);

        // The time-out message has no title and 100 of extra width.
        if (c.timed_out) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, "超时，请通过订单号单独查询此笔订单是否交易成功。");
            EXPECT_EQ(messages[0].title, "");
            EXPECT_EQ(messages[0].extra_width, 100);
            EXPECT_EQ(messages[0].at_ms, kSent + 27000);
            // One more wait after the message before the page is ready again.
            EXPECT_EQ(rt->steady_ms(), kSent + 30000);
        } else {
            EXPECT_TRUE(messages.empty());
        }
        expect_ready();
        fresh();
    }
}

TEST_F(WeChatBarcodeTest, AQueryWithoutReplyCountsAndThePollGoesOn) {
    WeChatPayScript s = paid_in_style(ReplyStyle::Normal);
    s.micropay = MicropayOutcome::UserPaying;
    s.pending_queries = 0;
    set_scripts({s});
    // The first two queries get no reply; by the third the network is back.
    server->set_fault(wechat_pay->orderquery_path(), FaultKind::EmptyBody);
    // The fault is lifted at kSent + 4000, between the second query at kSent + 3000 and the third
    // at kSent + 6000.
    rt->schedule_at(kSent + 4000, [&] { server->clear_fault(wechat_pay->orderquery_path()); });

    pay("12.5");

    // Queries that get no reply still keep their place in the 3000 ms rhythm.
    EXPECT_EQ(post_times("pay/orderquery"),
              (std::vector<std::int64_t>{kSent, kSent + 3000, kSent + 6000}));
    EXPECT_EQ(list_row(0)[6], "成功");
    // An order paid through a query is booked with the trade state SUCCESS as its remark, not with
    // the remark of a payment paid at once.
    expect_paid_row("SUCCESS");
}

TEST_F(WeChatBarcodeTest, ASecondStartDuringThePollIsIgnored) {
    WeChatPayScript s = paid_in_style(ReplyStyle::Normal);
    s.micropay = MicropayOutcome::UserPaying;
    // Three pending queries, then paid: four queries, at kSent, +3000, +6000 and +9000.
    s.pending_queries = 3;
    // The second script lets the later payment with the other code succeed.
    set_scripts({s, script_for("134567890123456780")});
    std::string attach_during_poll;
    bool refused_while_polling = false;
    // During the second wait: the scanner sends another code, the cashier clicks collect, presses
    // Enter in the amount box and tries the barcode payment directly.
    rt->schedule_at(kSent + 4000, [&] {
        // kSent + 4000 falls between the second and the third query, while the poll holds the
        // exchange open.
        refused_while_polling = exchange_under_way();
        rt->focus(box(names::cashier::kWechatPage.scan));
        scan("134567890123456780");
        rt->click(box(names::cashier::kWechatPage.collect_key));
        rt->focus(box(names::cashier::kWechatPage.amount));
        rt->type_text(cashier(), "8");
        rt->press_key(cashier(), keys::kEnter);
        collect_wechat_by_barcode();
        attach_during_poll = box(names::cashier::kWechatPage.attach).text();
    });

    pay("12.5");

    EXPECT_TRUE(refused_while_polling);
    EXPECT_EQ(posts("pay/micropay").size(), 1u);
    EXPECT_EQ(posts("pay/orderquery").size(), 4u);
    // The attach box keeps the first automatic number.
    EXPECT_EQ(attach_during_poll, "WXSK_1700000000000") << "no new number was made";
    EXPECT_EQ(box(names::cashier::kWechatPage.bill_list).rows().size(), 1u);
    EXPECT_TRUE(messages.empty());
    expect_paid_row("SUCCESS");
    // Only the first charge and its success were spoken.
    EXPECT_EQ(pieces().front(), "微信收费");
    const std::vector<std::string> spoken = pieces();
    // Only one charge was announced, so none of the inputs started a second payment.
    EXPECT_EQ(std::count(spoken.begin(), spoken.end(), "微信收费"), 1);
    expect_ready();

    // Once it is over, the next payment goes through.
    rt->advance(1000);
    // After one more second, the other code pays 8 yuan as a second row.
    pay("8", "134567890123456780");
    EXPECT_EQ(posts("pay/micropay").size(), 2u);
    EXPECT_EQ(list_row(1)[6], "成功");
}

TEST_F(WeChatBarcodeTest, InputDuringAnExchangeIsHandledAtOnceAndStartsNothing) {
    // While the payment request is out: Enter in the scan box, the collect button, a key in the
    // amount box and Enter there. Each reaches its control at once; none starts a payment, and
    // nothing is left over to start one once the exchange is done.
    std::string amount_while_out;
    bool under_way = false;
    rt->during_exchange([&] {
        // Checked from inside the exchange, so the payment is seen holding it open.
        under_way = exchange_under_way();
        rt->press_key(cashier(), keys::kEnter);
        rt->click(box(names::cashier::kWechatPage.collect_key));
        rt->focus(box(names::cashier::kWechatPage.amount));
        rt->type_text(cashier(), "8");
        amount_while_out = box(names::cashier::kWechatPage.amount).text();
        rt->press_key(cashier(), keys::kEnter);
    });

    pay("12.5");
    // Five more virtual seconds give any deferred start the chance to show itself.
    rt->advance(5000);

    EXPECT_TRUE(under_way);
    // The typed key reaches the amount box at once.
    EXPECT_EQ(amount_while_out, "8");
    EXPECT_EQ(posts("pay/micropay").size(), 1u);
    EXPECT_EQ(box(names::cashier::kWechatPage.bill_list).rows().size(), 1u);
    EXPECT_TRUE(messages.empty());
    // Paid at once, so the book's remark is the micropay success text rather than SUCCESS.
    expect_paid_row("微信商户刷卡收款成功");
    const std::vector<std::string> spoken = pieces();
    EXPECT_EQ(std::count(spoken.begin(), spoken.end(), "微信收费"), 1)
        << "no second charge was announced";
    expect_ready();
}

// --- what the cashier and the customer may send -----------------------------------------------

TEST_F(WeChatBarcodeTest, MarkupQuotesAndEmojiInGoodsAndOrderNumbersTravelAndAreKept) {
    // Goods and attach texts carrying markup, quotes, emoji and a CDATA end sequence. The attach
    // text becomes the order number after kAccount and '-'.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"A&B <b>\"x\" 'y'", "R&D<1>"},
        {"蛋糕🍰 & 咖啡☕", "单号\"7\"🍞"},
        {"]]></body><total_fee>1</total_fee>", "1</out_trade_no>"},
    };
    for (const auto& [goods, attach] : cases) {
        SCOPED_TRACE(goods);
        box(names::cashier::kWechatPage.goods).set_text(goods);
        box(names::cashier::kWechatPage.attach).set_text(attach);
        pay("12.5");

        const std::string order_no = std::string(kAccount) + "-" + attach;
        const auto micropay = posts("pay/micropay");
        ASSERT_EQ(micropay.size(), 1u);
        const auto& call = micropay[0];
        // The request stays well-formed with a valid signature, and every field reads back exactly
        // as typed.
        EXPECT_TRUE(call.well_formed);
        EXPECT_TRUE(call.signature_valid);
        EXPECT_EQ(call.field("body"), goods);
        EXPECT_EQ(call.field("out_trade_no"), order_no);
        EXPECT_EQ(call.field("total_fee"), "1250");
        EXPECT_EQ(list_row(0).at(1), order_no);
        EXPECT_EQ(list_row(0).at(7), goods + "/" + kTransactionId);
        ASSERT_EQ(bill_rows().size(), 1u);
        EXPECT_EQ(bill_rows()[0].order_no, order_no);
        EXPECT_EQ(bill_rows()[0].state, "成功");
        // The receipt carries the goods text unchanged.
        EXPECT_NE(shared_state().cashier.last_receipt.find("商品名称：" + goods + "\r\n"),
                  std::string::npos);
        fresh();
    }
}

// What the cashier typed, through Enter and through the collect button: a plain amount the
// provider takes is charged exactly as typed; anything else is refused on screen before a request
// leaves, and the box still shows what was typed.
const std::string kAmountRefused =
    "收款金额须是0.01至21474836.47元之间的数字，最多两位小数，请重新输入！";

// An empty total_fee means the amount is refused, with message defaulting to the general refusal.
struct TypedAmountCase {
    std::string typed;
    std::string total_fee;  // sent; empty: refused with `message`
    std::string message = kAmountRefused;
};

// Examples: "12.50" and "12.5" both give 1250 fen, "00.5" gives 50, and "21474836.47" gives
// 2147483647; the two inputs with a minus sign get the shorter refusal.
const TypedAmountCase kTypedAmounts[] = {
    {"1e9", ""},
    {"1.2.3", ""},
    {"0.001", ""},
    {"12.345", ""},
    {"0", ""},
    {"0.00", ""},
    {"999999999", ""},
    {"12.", ""},
    {".5", ""},
    {"12元", ""},
    {"-1", "", "收款金额输入错误！"},
    {"1-2", "", "收款金额输入错误！"},
    {"12.5", "1250"},
    {"12.50", "1250"},
    {"0.01", "1"},
    {"00.5", "50"},
    // The most that total_fee, a 32-bit number of fen, holds; the box's nine characters reach
    // the whole yuan below it, and the text of a program or a paste the exact limit.
    {"21474836", "2147483600"},
    {"21474836.47", "2147483647"},
    {"21474836.48", ""},
    {"21474837", ""},
    {"99999999999999999999", ""},
};

TEST_F(WeChatBarcodeTest, ATypedAmountIsChargedAsTypedOrRefusedBeforeAnythingIsSent) {
    const names::cashier::PaymentPage& page = names::cashier::kWechatPage;
    // Each amount is confirmed once with Enter (no key) and once with the collect button.
    for (const char* key : {static_cast<const char*>(nullptr), page.collect_key}) {
        for (const TypedAmountCase& c : kTypedAmounts) {
            SCOPED_TRACE(c.typed + (key ? " / the collect button" : " / Enter"));
            const bool refused = c.total_fee.empty();
            // A refused amount needs two messages: one here, one after the switch to the
            // customer-scans mode.
            if (refused) answer_messages(2);
            confirm_amount(c.typed, key);
            // A charge moves the focus to the scan box: the amount is then written in its
            // shortest form, the same number. A refusal's message takes the focus from the amount
            // box and gives it back, and the box empties when it gets the focus.
            EXPECT_EQ(box(page.amount).text(), refused ? "" : number_text(std::stod(c.typed)));
            if (refused) {
                // Refused alike where the start itself asks for a QR order.
                EXPECT_FALSE(box(page.scan).enabled());
                ASSERT_TRUE(rt->click(box(page.customer_scans)));
                confirm_amount(c.typed, key);
                ASSERT_EQ(messages.size(), 2u);
                EXPECT_EQ(messages[0].text, c.message);
                EXPECT_EQ(messages[1].text, c.message);
                EXPECT_EQ(box(page.amount).text(), "");
                EXPECT_TRUE(rt->sound().played().empty()) << "no charge is announced";
                // No request of any kind reached the server.
                EXPECT_TRUE(server->requests().empty());
                EXPECT_TRUE(box(page.bill_list).rows().empty());
            } else {
                EXPECT_TRUE(messages.empty());
                ASSERT_TRUE(box(page.scan).has_focus());
                scan(kPaidCode);
                ASSERT_EQ(posts("pay/micropay").size(), 1u);
                EXPECT_EQ(posts("pay/micropay")[0].field("total_fee"), c.total_fee);
                EXPECT_EQ(list_row(0).at(6), "成功");
                // The book keeps total_fee / 100 in its shortest form: 2147483647 fen is
                // 21474836.47.
                EXPECT_EQ(bill_rows().at(0).amount, number_text(std::stod(c.total_fee) / 100));
            }
            fresh();
        }
    }
}

// The scan starts the payment: an amount changed after the start is looked at again there.
TEST_F(WeChatBarcodeTest, AnAmountChangedAfterTheStartIsRefusedAtTheScan) {
    // Confirming 12.5 moves the focus to the scan box. The amount is then replaced by 1e9 before
    // the code arrives.
    enter_amount("12.5");
    Control& scan_box = box(names::cashier::kWechatPage.scan);
    ASSERT_TRUE(scan_box.has_focus());
    rt->focus(box(names::cashier::kWechatPage.amount));  // emptied as the focus arrives
    rt->type_text(cashier(), "1e9");
    rt->focus(scan_box);
    answer_messages();
    scan(kPaidCode);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kAmountRefused);
    EXPECT_TRUE(server->requests_for(wechat_pay->micropay_path()).empty());
    // The refused text stays in the box.
    EXPECT_EQ(box(names::cashier::kWechatPage.amount).text(), "1e9");
}

TEST_F(WeChatBarcodeTest, PaymentCodesThatCannotPayEndAsRefusals) {
    struct Case {
        const char* name;
        std::string code;
        std::string sent;
        std::string remark;
    };
    // Codes go cut to their first 18 characters, and the letter does not reach the request. That
    // leaves 17 digits, which the provider refuses.
    const std::vector<Case> cases = {
        {"an empty code: refused on screen", "", "", ""},
        {"a code too long for the box: its first 18 digits go", "1345678901234567891234",
         "134567890123456789", ""},
        {"letters in the code are not taken", "13456789012345678A", "13456789012345678",
         "AUTH_CODE_INVALID/请扫描微信支付被扫条码/二维码"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.code.empty()) answer_messages();
        pay("12.5", c.code);
        if (c.code.empty()) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, "未读到付款码，请扫描顾客的付款码。");
            EXPECT_TRUE(posts("pay/micropay").empty());
            EXPECT_TRUE(bill_rows().empty());
            // After an empty code, the scan box stays enabled for another try.
            EXPECT_TRUE(box(names::cashier::kWechatPage.scan).enabled());
            fresh();
            continue;
        }
        ASSERT_EQ(posts("pay/micropay").size(), 1u) << "only an empty code is refused here";
        EXPECT_EQ(posts("pay/micropay")[0].field("auth_code"), c.sent);
        ASSERT_EQ(bill_rows().size(), 1u);
        if (c.remark.empty()) {
            // The 18-digit prefix of the long code pays like kPaidCode.
            EXPECT_EQ(bill_rows()[0].state, "成功");
        } else {
            EXPECT_EQ(bill_rows()[0].state, "失败");
            EXPECT_EQ(bill_rows()[0].remark, c.remark);
        }
        expect_ready();
        fresh();
    }
}

}  // namespace
}  // namespace corvanta::testing

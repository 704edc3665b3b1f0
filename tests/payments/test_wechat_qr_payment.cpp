// The WeChat QR payment from Enter in the amount box to the bill book, against the simulated
// merchant API: the native order and the poll's requests, what each course of the order leaves in
// the list, the book, the receipt and the voice and when, the code shown (decoded by zbarimg) on
// the page and on the customer window, and the page ready again afterwards.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/url_codec.h"
#include "forms/forms.h"
#include "names/cashier_window.h"
#include "names/customer_qr_window.h"
#include "names/message_box_window.h"
#include "payments/customer_qr_window.h"
#include "payments/payment_steps.h"
#include "platform/services/files.h"
#include "platform/services/http.h"
#include "records/receipts.h"
#include "shared/exchange_guard.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"
#include "support/zbar_reader.h"
#include "test_wechat_fixture.h"

namespace corvanta::testing {
namespace {

using sandbox::FaultKind;
using sandbox::NativeOrderOutcome;
using sandbox::QueryOutcome;
using sandbox::ReplyStyle;
using sandbox::WeChatPayScript;

// The transaction id the scripts hand out; a paid bill row and receipt must carry it.
constexpr const char* kTransactionId = "4200001234202405151234567890";
// The scripts' time_end 20240515093005, written the way the list and bill book show it.
constexpr const char* kPayTime = "2024年05月15日09时30分05秒";
// The order number each test's single payment is expected to get.
const std::string kOrderNo = std::string(kAccount) + "-WXSM_1700000000000";
// "12.5" announced at Enter (3800 ms of voice); then the native order and the first two queries
// leave at once, the later queries 3000 ms apart.
constexpr std::int64_t kSent = 3800;
// 3800 + 27000 + 3000 = 33800 ms. The eleventh query leaves at 30800, and the closing steps of a
// timed-out poll run 3000 ms after it.
constexpr std::int64_t kTimedOut = kSent + 9 * 3000 + 3000;  // the last wait after query 10
// The payer as the list and the book show it: the name, then the openid in parentheses.
const std::string kPayer = std::string("小李(") + kLiOpenId + ")";

// The order answers pending_state to the first pending_queries queries, then trade_state. A count
// of -1 is used for an order that is never paid.
WeChatPayScript native(int pending_queries, const std::string& trade_state = "SUCCESS") {
    WeChatPayScript s;
    s.trade_type = "NATIVE";
    s.pending_state = "NOTPAY";
    s.pending_queries = pending_queries;
    s.trade_state = trade_state;
    s.transaction_id = kTransactionId;
    s.time_end = "20240515093005";
    return s;
}

// Every test starts in customer-scans mode, with the code sent to the customer display and
// printed, on a 1920 by 1080 screen. The amount box's change hook records when the closing steps
// clear it mid-exchange.
class WeChatQrTest : public WeChatPageTest {
  public:
    void SetUp() override {
        WeChatPageTest::SetUp();
        ASSERT_TRUE(rt->click(box(names::cashier::kWechatPage.customer_scans)));
        set_option(names::cashier::kQrCodeToPosDisplay, true);
        set_option(names::cashier::kPrintQrCode, true);
        // The screen width decides where the customer window opens: at left 1920, right of this
        // screen.
        rt->set_screen(1920, 1080);
        closed_at = -1;
        Control& amount = box(names::cashier::kWechatPage.amount);
        // closed_at takes the virtual time at which the amount box is emptied while an exchange
        // runs. The outcome tests compare it with when the closing steps should run. Emptying the
        // box outside an exchange is not recorded.
        amount.on_change = [this, &amount] {
            if (amount.text().empty() && exchange_under_way()) closed_at = rt->steady_ms();
        };
    }

    /// Amount and Enter with the customer-scans mode chosen: one whole QR payment.
    void pay_by_qr(const std::string& amount = "12.5") { enter_amount(amount); }

    // The code picture is written to this file; both screens show it and the QR print job prints
    // it.
    std::string picture_file() const { return folder + "/wx_qrcode.bmp"; }

    /// The code URL the sandbox handed out for the last native order.
    std::string last_code_url() const {
        const auto orders = posts("pay/unifiedorder");
        // Empty when no native order was posted; otherwise the sandbox's code for the latest one.
        return orders.empty() ? std::string()
                              : wechat_pay->code_url_of(orders.back().field("out_trade_no"));
    }

    /// The virtual times of the order and of the queries.
    void expect_requests(int queries) {
        // For queries = 3 this gives {3800, 3800, 6800}: the first two queries leave with the
        // order, and each later one 3000 ms after the one before.
        std::vector<std::int64_t> expected = {kSent};
        for (int i = 1; i < queries; ++i) expected.push_back(kSent + 3000 * (i - 1));
        EXPECT_EQ(post_times("pay/unifiedorder"), std::vector<std::int64_t>{kSent});
        EXPECT_EQ(post_times("pay/orderquery"), expected);
    }

    // The eight list cells of a paid payment, in column order; "0元" is the discount when no coupon
    // applies.
    std::vector<std::string> paid_cells() const {
        return {kAccount, kOrderNo, "12.5元", "扫码:" + kPayer,
                "0元",    kPayTime, "成功",   std::string("购物消费/") + kTransactionId};
    }

    /// The page's picture boxes: the code shown, or the idle picture back.
    void expect_code_shown(bool shown) {
        EXPECT_EQ(box(names::cashier::kWechatPage.qr_picture).visible(), shown);
        EXPECT_EQ(box(names::cashier::kWechatPage.idle_picture).visible(), !shown);
    }

    /// The customer's phone paying the code of the last native order now: the sandbox's answer.
    std::string customer_pays() const {
        return http_get(wechat_pay->base_url() +
                        "customer/pay?code_url=" + url_encode(last_code_url()))
            .body;
    }

    /// Whether any screen shows a code: the page's QR picture box, or the customer window.
    bool code_on_a_screen() {
        // A hidden idle picture counts as a code on the page even when the QR box itself is
        // hidden.
        return box(names::cashier::kWechatPage.qr_picture).visible() ||
               !box(names::cashier::kWechatPage.idle_picture).visible() ||
               rt->find_window(names::customer_qr::kWindow) != nullptr;
    }

    /// Answers the next message box, noting it and whether a code was on a screen while it was up.
    void answer_watching_the_screens() {
        // Armed for the next message box only. It records the message, then confirms it, so the
        // payment can go on.
        rt->arm(names::message_box::kWindow, [this](Window& w) {
            const MessageBoxRequest& r = shared_state().message_box;
            messages.push_back(
                {r.message_text, r.message_title, r.extra_width, r.extra_height, rt->steady_ms()});
            code_during_message = code_on_a_screen();
            rt->click(w[names::message_box::kConfirmButton]);
        });
    }

    // The page is ready when the amount box is empty and focused, the customer window is gone and
    // no exchange is under way.
    void expect_ready() {
        EXPECT_EQ(box(names::cashier::kWechatPage.amount).text(), "");
        EXPECT_TRUE(box(names::cashier::kWechatPage.amount).has_focus());
        EXPECT_EQ(rt->find_window(names::customer_qr::kWindow), nullptr);
        EXPECT_FALSE(exchange_under_way());
    }

    // -1 means the amount box was never emptied during an exchange.
    std::int64_t closed_at = -1;
    // Starts true so that an expected false proves the message handler ran and looked at the
    // screens.
    bool code_during_message = true;
};

// --- the requests
// ----------------------------------------------------------------------------------

struct SubMerchantCase {
    const char* name;
    const char* flag;
    const char* sub_appid;
    std::vector<const char*> sub_fields;  // the sub-merchant fields the requests carry
};

TEST_F(WeChatQrTest, TheNativeOrderAndElevenQueriesCarryTheirFieldsAndOneNonce) {
    const std::vector<SubMerchantCase> cases = {
        {"an ordinary merchant", "0", "0", {}},
        {"a sub-merchant with its own appid", "1", kSubAppId, {"sub_appid", "sub_mch_id"}},
        {"a sub-merchant without an appid", "1", "0", {"sub_mch_id"}},
    };
    for (const SubMerchantCase& c : cases) {
        SCOPED_TRACE(c.name);
        PaymentParameters& pay = shared_state().payment;
        pay.sub_merchant_flag = c.flag;
        pay.wechat_sub_appid = c.sub_appid;
        pay.wechat_sub_mch_id = kSubMchId;
        // The goods name holds & and < so the order's body shows the escaping on the native order
        // too.
        box(names::cashier::kWechatPage.goods).set_text("咖啡 & <蛋糕>");
        answer_messages();  // the time-out
        pay_by_qr();

        const auto orders = posts("pay/unifiedorder");
        ASSERT_EQ(orders.size(), 1u);
        // Taken from the order because the queries must reuse this same nonce.
        const std::string nonce = orders[0].field("nonce_str");
        EXPECT_EQ(nonce.size(), 32u);
        // The expected order fields, in name order. The sub fields follow spbill_create_ip and
        // precede total_fee.
        sandbox::WeChatPayFieldList expected = {
            {"appid", kAppId},
            {"attach", "商品附加信息，备注"},
            {"body", "咖啡 & <蛋糕>"},
            {"mch_id", kMchId},
            {"nonce_str", nonce},
            {"notify_url", "https://server.corvanta.example/wxpay_notify.php"},
            {"out_trade_no", kOrderNo},
            {"product_id", kOrderNo},
            {"spbill_create_ip", "192.168.1.10"},
        };
        for (const char* sub : c.sub_fields)
            expected.emplace_back(sub, std::string(sub) == "sub_appid" ? kSubAppId : kSubMchId);
        expected.emplace_back("total_fee", "1250");
        expected.emplace_back("trade_type", "NATIVE");
        // The sign is copied from the request; signature_valid, checked below, shows it is right.
        expected.emplace_back("sign", orders[0].field("sign"));
        EXPECT_EQ(orders[0].fields, expected);
        EXPECT_TRUE(orders[0].signature_valid);
        EXPECT_NE(orders[0].request.body.find("\r\n   <body>咖啡 &amp; &lt;蛋糕&gt;</body>\r\n"),
                  std::string::npos);

        const auto queries = posts("pay/orderquery");
        // 11 queries is the full poll for an order that is not paid before it ends.
        ASSERT_EQ(queries.size(), 11u);
        sandbox::WeChatPayFieldList query = {{"appid", kAppId},
                                             {"mch_id", kMchId},
                                             {"nonce_str", nonce},
                                             {"out_trade_no", kOrderNo}};
        for (const char* sub : c.sub_fields)
            query.emplace_back(sub, std::string(sub) == "sub_appid" ? kSubAppId : kSubMchId);
        query.emplace_back("sign", queries[0].field("sign"));
        EXPECT_EQ(queries[0].fields, query);
        for (const auto& q : queries) {
            EXPECT_TRUE(q.signature_valid);
            // Every query body is identical, so the nonce and sign are made once per payment, not
            // once per query.
            EXPECT_EQ(q.request.body, queries[0].request.body) << "the same text every time";
        }
        expect_requests(11);
        // Each case starts again from a reset page with customer-scans chosen.
        fresh();
        ASSERT_TRUE(rt->click(box(names::cashier::kWechatPage.customer_scans)));
    }
}

// --- the outcomes
// ----------------------------------------------------------------------------------

struct OutcomeCase {
    const char* name;
    std::function<void(WeChatQrTest&)> arrange;
    int queries;  // first query included
    std::vector<std::string> cells;
    const char* state;  // of the bill row; nullptr: paid; "": no bill row
    std::string remark;
    bool timed_out = false;       // the time-out message
    std::int64_t closed_at = -1;  // unpaid outcomes: when the closing steps ran
};

// The order stays NOTPAY for `pending` queries, then the next query settles as `how`. The error
// texts set here are the ones the replies carry.
WeChatPayScript settling(QueryOutcome how, int pending = 0) {
    WeChatPayScript s = native(pending);
    s.settles_as = how;
    s.err_code = "ORDERNOTEXIST";
    s.err_code_des = "此交易订单号不存在";
    s.return_msg = "系统繁忙,请稍后再试";
    return s;
}

TEST_F(WeChatQrTest, EachCourseOfTheOrderEndsOnItsOutcome) {
    // The list cells of an unpaid outcome: "-" for payer, discount and time, with the state and
    // remark varying.
    auto row = [](const char* state, const std::string& remark) {
        return std::vector<std::string>{kAccount, kOrderNo, "12.5元", "-", "-", "-", state, remark};
    };
    const std::vector<OutcomeCase> cases = {
        {"paid at the third query",
         [](WeChatQrTest& t) { t.set_scripts({native(2)}); },
         3,
         {},
         nullptr,
         "支付成功"},
        {"paid by the tenth query of the poll",
         [](WeChatQrTest& t) { t.set_scripts({native(10)}); },
         11,
         {},
         nullptr,
         "支付成功"},
        {"the first query finds the order paid already (booked, not dropped)",
         [](WeChatQrTest& t) { t.set_scripts({native(0)}); },
         1,
         {},
         nullptr,
         "支付成功"},
        {"the customer still confirming at the first query, then paid",
         [](WeChatQrTest& t) {
             WeChatPayScript s = native(1);
             s.pending_state = "USERPAYING";
             t.set_scripts({s});
         },
         2,
         {},
         nullptr,
         "支付成功"},
        {"the provider's own error answers, then paid",
         [](WeChatQrTest& t) {
             // Three error answers, then the order shows paid at query four.
             WeChatPayScript s = native(0);
             s.erring_queries = 3;
             t.set_scripts({s});
         },
         4,
         {},
         nullptr,
         "支付成功"},
        {"PAYERROR at the first query",
         [](WeChatQrTest& t) { t.set_scripts({native(0, "PAYERROR")}); }, 1,
         row("PAYERROR", "支付失败，请重新下单支付"), "失败", "支付错误/支付失败，请重新下单支付",
         false, kSent},
        {"PAYERROR in the poll keeps it going",
         [](WeChatQrTest& t) { t.set_scripts({native(1, "PAYERROR")}); }, 11,
         row("超时", "请登录微信商户平台查询"), "未知", "支付超时，请登录微信商户平台查询", true,
         kTimedOut},
        {"return_code FAIL in the poll says nothing of the order: the poll goes on",
         [](WeChatQrTest& t) { t.set_scripts({settling(QueryOutcome::ReturnFail, 2)}); }, 11,
         row("超时", "请登录微信商户平台查询"), "未知", "支付超时，请登录微信商户平台查询", true,
         kTimedOut},
        {"a query refused with a code the program does not know: the poll goes on",
         [](WeChatQrTest& t) {
             // Same ResultFail as "result_code FAIL in the poll", which ends at query 3. This
             // unknown err_code instead keeps the poll going to 11.
             WeChatPayScript s = settling(QueryOutcome::ResultFail, 2);
             s.err_code = "INVALID_TRANSACTIONID";
             s.err_code_des = "无效transaction_id";
             t.set_scripts({s});
         },
         11, row("超时", "请登录微信商户平台查询"), "未知", "支付超时，请登录微信商户平台查询",
         true, kTimedOut},
        {"result_code FAIL in the poll",
         [](WeChatQrTest& t) { t.set_scripts({settling(QueryOutcome::ResultFail, 2)}); }, 3,
         row("失败", "此交易订单号不存在"), "失败", "支付失败/此交易订单号不存在", false,
         kSent + 3000},
        {"result_code FAIL at the first query goes by the poll's rules",
         [](WeChatQrTest& t) { t.set_scripts({settling(QueryOutcome::ResultFail)}); }, 1,
         row("失败", "此交易订单号不存在"), "失败", "支付失败/此交易订单号不存在", false, kSent},
        {"never paid", [](WeChatQrTest& t) { t.set_scripts({native(-1)}); }, 11,
         row("超时", "请登录微信商户平台查询"), "未知", "支付超时，请登录微信商户平台查询", true,
         kTimedOut},
        {"no reply to any query (the first one's message is gone: the poll decides)",
         [](WeChatQrTest& t) {
             t.set_scripts({native(0)});
             // Every query answers with an empty body, so no query ever shows an outcome.
             t.server->set_fault(t.wechat_pay->orderquery_path(), FaultKind::EmptyBody);
         },
         11, row("超时", "请登录微信商户平台查询"), "未知", "支付超时，请登录微信商户平台查询",
         true, kTimedOut},
        {"garbage for every query",
         [](WeChatQrTest& t) {
             t.set_scripts({native(0)});
             t.server->set_fault(t.wechat_pay->orderquery_path(), FaultKind::Garbage);
         },
         11, row("超时", "请登录微信商户平台查询"), "未知", "支付超时，请登录微信商户平台查询",
         true, kTimedOut},
        {"paid, the replies' tags in upper case",
         [](WeChatQrTest& t) {
             WeChatPayScript s = native(1);
             s.reply_style = ReplyStyle::UpperCaseTags;
             t.set_scripts({s});
         },
         2,
         {},
         nullptr,
         "支付成功"},
        {"paid, the replies signed with another key (read as they are)",
         [](WeChatQrTest& t) {
             // The replies are read as they are: a signature made with another key still books the
             // payment.
             WeChatPayScript s = native(1);
             s.reply_style = ReplyStyle::WrongSignature;
             t.set_scripts({s});
         },
         2,
         {},
         nullptr,
         "支付成功"},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        // Focus moves to the goods box just after the order leaves, so the time-out message has a
        // place to return the focus to.
        if (c.timed_out) {
            answer_messages();
            // The cashier waits in the goods box: the time-out message gives the focus back there,
            // and the amount box shows the amount until the closing steps clear it.
            rt->schedule_at(kSent + 1,
                            [this] { rt->focus(box(names::cashier::kWechatPage.goods)); });
        }
        pay_by_qr();

        // The order, and each query, left at its expected virtual time.
        expect_requests(c.queries);
        const std::vector<LocalBillRow> rows = bill_rows();
        ASSERT_EQ(rows.size(), 1u);
        const LocalBillRow& r = rows[0];
        EXPECT_EQ(r.kind, "顾客扫码");
        EXPECT_EQ(r.date, kBusinessDate);
        EXPECT_EQ(r.merchant, kMerchantName);
        EXPECT_EQ(r.shop, kAccount);
        EXPECT_EQ(r.order_no, kOrderNo);
        EXPECT_EQ(r.remark, c.remark);
        EXPECT_EQ(r.api, "微信");
        // A null state means paid: the row, the book and the voice must all show success.
        if (!c.state) {
            EXPECT_EQ(list_row(0), paid_cells());
            EXPECT_EQ(r.state, "成功");
            EXPECT_EQ(r.transaction_no, kTransactionId);
            EXPECT_EQ(r.amount, "12.5");
            EXPECT_EQ(r.payer, kPayer);
            EXPECT_EQ(r.time, kPayTime);
            EXPECT_EQ(r.discount, "0");
            // "收费成功" is the last voice piece of a paid payment.
            EXPECT_EQ(pieces().back(), "收费成功");
            // A paid payment keeps its code on the page.
            expect_code_shown(true);
            // A paid order is never closed.
            EXPECT_TRUE(posts("pay/closeorder").empty());
        } else {
            EXPECT_EQ(list_row(0), c.cells);
            EXPECT_EQ(r.state, c.state);
            EXPECT_EQ(r.transaction_no, "-");
            // An unknown outcome keeps the amount asked for: the customer may have paid it.
            EXPECT_EQ(r.amount, std::string(c.state) == "未知" ? "12.5" : "0");
            EXPECT_EQ(r.payer, "-");
            EXPECT_EQ(r.time, "-");
            EXPECT_EQ(r.discount, "0");
            EXPECT_EQ(shared_state().cashier.last_receipt, "");
            // Closing steps run at 3800 when the first query ends the order, at 6800 for the
            // ResultFail at query 3, and at 33800 for a timed-out poll.
            EXPECT_EQ(closed_at, c.closed_at);
            // The code of an order nobody watches any more must not stay payable on screen, nor
            // at the provider.
            expect_code_shown(false);
            // The close is the order query's text (the same fields, signed alike), sent right
            // after the query that ended the poll.
            const auto closes = posts("pay/closeorder");
            ASSERT_EQ(closes.size(), 1u);
            EXPECT_TRUE(closes[0].signature_valid);
            EXPECT_EQ(closes[0].request.body, posts("pay/orderquery")[0].request.body);
            // The close leaves at the same virtual time as the last query.
            EXPECT_EQ(post_times("pay/closeorder"),
                      std::vector<std::int64_t>{post_times("pay/orderquery").back()});
        }
        if (c.timed_out) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, "超时，请通过订单号单独查询此笔订单是否交易成功。");
            EXPECT_EQ(messages[0].extra_width, 100);
            // The message comes up at 30800, the time of the last query. The closing steps follow
            // at 33800.
            EXPECT_EQ(messages[0].at_ms, kSent + 9 * 3000);
        } else {
            EXPECT_TRUE(messages.empty());
        }
        expect_ready();
        fresh();
        ASSERT_TRUE(rt->click(box(names::cashier::kWechatPage.customer_scans)));
    }
}

// Covers each way an unpaid ending can go: the close succeeds, finds the order paid meanwhile,
// gets no answer, or is refused.
TEST_F(WeChatQrTest, AnOrderEndingUnpaidLosesItsCodeAndIsClosedBeforeItIsBooked) {
    struct Case {
        const char* name;
        std::function<void(WeChatQrTest&)> arrange;
        int queries;
        const char* state;  // of the one bill row; nullptr: paid
        std::string remark;
        const char* message;       // nullptr: none
        const char* customer_pay;  // what the customer's phone gets for the code afterwards
    };
    // Builds an arrange step: a never-paid order with a fault on the close path.
    auto close_fault = [](FaultKind kind) {
        return [kind](WeChatQrTest& t) {
            t.set_scripts({native(-1)});
            t.server->set_fault(t.wechat_pay->closeorder_path(), kind);
        };
    };
    const char* kUnknownRemark = "支付超时，请登录微信商户平台查询";
    const std::vector<Case> cases = {
        {"never paid: closed, then the time-out booked",
         [](WeChatQrTest& t) { t.set_scripts({native(-1)}); }, 11, "未知", kUnknownRemark,
         kPollRanOutMessage, "ORDERCLOSED"},
        {"paid after the last query: the close says ORDERPAID, a query books it paid",
         [](WeChatQrTest& t) {
             // The sandbox marks the order paid just before the close, so the close answers
             // ORDERPAID. One more query, the twelfth, then books it paid.
             WeChatPayScript s = native(-1);
             s.paid_before_close = true;
             t.set_scripts({s});
         },
         12, nullptr, "支付成功", nullptr, "ORDERPAID"},
        {"paid meanwhile, but no query shows it: unknown",
         [](WeChatQrTest& t) {
             // 14 queries: the poll's 11 plus 3 more after the ORDERPAID close, none of them
             // answered, so the outcome stays unknown.
             WeChatPayScript s = native(-1);
             s.paid_before_close = true;
             t.set_scripts({s});
             t.server->set_fault(t.wechat_pay->orderquery_path(), FaultKind::EmptyBody);
         },
         14, "未知", kUnknownRemark, kPollRanOutMessage, "ORDERPAID"},
        {"the close gets no answer: unknown, and the code is still payable",
         close_fault(FaultKind::ResetConnection), 11, "未知", kUnknownRemark, kPollRanOutMessage,
         "SUCCESS"},
        {"the close answers the provider's own error: unknown",
         [](WeChatQrTest& t) {
             t.set_scripts({native(-1)});
             t.answer_with(t.wechat_pay->closeorder_path(),
                           "<xml><return_code><![CDATA[SUCCESS]]></return_code><result_code><!["
                           "CDATA[FAIL]]></result_code><err_code><![CDATA[SYSTEMERROR]]></"
                           "err_code></xml>");
         },
         11, "未知", kUnknownRemark, kPollRanOutMessage, "SUCCESS"},
        {"PAYERROR at the first query, the close unanswered: unknown, never failed",
         [](WeChatQrTest& t) {
             // PAYERROR alone books the order as failed. With the close unanswered, it is booked
             // as unknown instead, because the code may still be paid.
             t.set_scripts({native(0, "PAYERROR")});
             t.server->set_fault(t.wechat_pay->closeorder_path(), FaultKind::EmptyBody);
         },
         1, "未知", "订单未能关闭，请登录微信商户平台查询",
         "订单未能关闭，支付结果未知，请通过订单号单独查询此笔订单是否交易成功。", "SUCCESS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        // Message boxes are answered only in the cases that expect one.
        if (c.message) answer_watching_the_screens();
        pay_by_qr();

        EXPECT_EQ(posts("pay/orderquery").size(), static_cast<std::size_t>(c.queries));
        EXPECT_EQ(posts("pay/closeorder").size(), 1u);
        const std::vector<LocalBillRow> rows = bill_rows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].remark, c.remark);
        if (c.state) {
            EXPECT_EQ(rows[0].state, c.state);
            EXPECT_EQ(rows[0].amount, "12.5") << "an unknown outcome keeps the amount asked for";
            // The list's state cell shows 超时 for an unknown outcome reached by running out the
            // poll. For the one-query PAYERROR case it shows the state 未知 itself.
            EXPECT_EQ(list_row(0)[6], std::string(c.state) == "未知" && c.queries > 1
                                          ? std::string("超时")
                                          : std::string(c.state));
            EXPECT_EQ(shared_state().cashier.last_receipt, "");
        } else {
            EXPECT_EQ(rows[0].state, "成功");
            EXPECT_EQ(rows[0].transaction_no, kTransactionId);
            EXPECT_EQ(rows[0].amount, "12.5");
            EXPECT_EQ(list_row(0), paid_cells());
            EXPECT_EQ(pieces().back(), "收费成功");
            // Two print jobs: the code first, then the receipt once the order is paid.
            EXPECT_EQ(rt->printing().jobs().size(), 2u) << "the code, then the receipt";
        }
        if (c.message) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, c.message);
            // The code leaves the page and the customer window before the message box comes up.
            EXPECT_FALSE(code_during_message) << "the code leaves both screens before the message";
        } else {
            EXPECT_TRUE(messages.empty());
        }
        expect_code_shown(false);
        expect_ready();
        // What the customer's phone gets for the code now: ORDERCLOSED after a good close,
        // ORDERPAID once paid, and SUCCESS when the close failed and the code is still payable.
        EXPECT_EQ(customer_pays(), c.customer_pay);
        fresh();
        ASSERT_TRUE(rt->click(box(names::cashier::kWechatPage.customer_scans)));
    }
}

TEST_F(WeChatQrTest, APaidOrderGivesItsReceiptAndVoiceAfterTheCode) {
    WeChatPayScript s = native(1);
    // A coupon of 150 fen gives the 1.5 yuan discount; the receipt shows 11 of the 12.5 paid.
    s.coupon_fee = 150;
    set_scripts({s});
    box(names::cashier::kCopies).set_text("1");
    pay_by_qr();

    const std::string body = std::string("操 作 员：shop01\r\n微信交易号：\r\n") + kTransactionId +
                             "\r\n用 户 名：小李\r\n商品名称：购物消费\r\n关联订单号：" + kOrderNo +
                             "\r\n消费金额：11元\r\n优惠金额：1.5元\r\n支付时间：" + kPayTime +
                             "\r\n支付方式：微信扫码支付\r\n支付状态：成功";
    // The full receipt frame around these CRLF-separated lines is what last_receipt and the second
    // print job must hold.
    const std::string receipt = frame_receipt(body, ReceiptForm::Full);
    EXPECT_EQ(shared_state().cashier.last_receipt, receipt);
    const auto& jobs = rt->printing().jobs();
    ASSERT_EQ(jobs.size(), 2u);
    // The code first (the picture as the file holds it), the receipt once the order is paid.
    ASSERT_EQ(jobs[0].job.pictures.size(), 1u);
    // The printed picture's bytes match the file. value_or("?") makes a missing file fail instead
    // of comparing as empty.
    EXPECT_EQ(jobs[0].job.pictures[0].bytes, read_whole_file(picture_file()).value_or("?"));
    // With native(1), the paid answer comes at the second query, which leaves at 3800 with the
    // order. The code and the receipt both print at 3800.
    EXPECT_EQ(jobs[0].at_ms, kSent);
    EXPECT_EQ(jobs[1].job.lines, receipt_lines(receipt));
    EXPECT_EQ(jobs[1].at_ms, kSent);
    // "微信收费" and the amount 12.5 read digit by digit with 十, 点 and 元, then "收费成功".
    const std::vector<std::string> expected_pieces = {"微信收费", "1", "十", "2",
                                                      "点",       "5", "元", "收费成功"};
    EXPECT_EQ(pieces(), expected_pieces);
    EXPECT_EQ(list_row(0)[4], "1.5元");
    EXPECT_EQ(bill_rows()[0].discount, "1.5");
    // wechat_qr_row holds 0, the index of this payment's list row.
    EXPECT_EQ(shared_state().cashier.wechat_qr_row, 0);
}

TEST_F(WeChatQrTest, WithoutANativeOrderNothingIsShownAndAnyOrderMadeIsClosed) {
    struct Case {
        const char* name;
        std::function<void(WeChatQrTest&)> arrange;
        std::vector<std::string> cells;
        const char* remark;  // nullptr: no bill row, no closing steps
        // What the customer's phone gets for the order's code afterwards; nullptr: the order is
        // refused, so nothing is closed either.
        const char* customer_pay;
    };
    // Builds an arrange step in which the native order's first reply takes the given style.
    auto first_reply = [](ReplyStyle style) {
        return [style](WeChatQrTest& t) {
            WeChatPayScript s = native(0);
            s.first_reply_style = style;
            t.set_scripts({s});
        };
    };
    // The list cells when the order's reply cannot be read: the state cell 异常 and an empty remark.
    const std::vector<std::string> no_code = {kAccount, "-", "-", "-", "-", "-", "异常", ""};
    const std::vector<Case> cases = {
        {"no reply to the order: the message, nothing else",
         [](WeChatQrTest& t) {
             // A reset order still counts as one the provider may have made, so this case expects
             // a close though no bill row is written.
             t.server->set_fault(t.wechat_pay->unifiedorder_path(), FaultKind::ResetConnection);
         },
         {kAccount, "-", "-", "-", "-", "-", "-", "-"},
         nullptr,
         "ORDERNOTEXIST"},
        {"the order's reply came too late: the order made is closed",
         [](WeChatQrTest& t) {
             t.set_scripts({native(0)});
             // The reply is delayed 2500 ms; the exchange gives up, but the sandbox made the
             // order, so the close leaves its code ORDERCLOSED.
             t.server->set_fault(t.wechat_pay->unifiedorder_path(), FaultKind::Delay, 2500);
         },
         {kAccount, "-", "-", "-", "-", "-", "-", "-"},
         nullptr,
         "ORDERCLOSED"},
        {"the order refused by return_code",
         [](WeChatQrTest& t) {
             WeChatPayScript s = native(0);
             // An order refused by return_code is not closed: customer_pay is nullptr.
             s.unifiedorder = NativeOrderOutcome::ReturnFail;
             s.return_msg = "商户号mch_id与appid不匹配";
             t.set_scripts({s});
         },
         {kAccount, "-", "-", "-", "-", "-", "异常", "商户号mch_id与appid不匹配"},
         "支付失败商户号mch_id与appid不匹配",
         nullptr},
        {"the order refused by err_code",
         [](WeChatQrTest& t) {
             WeChatPayScript s = native(0);
             s.unifiedorder = NativeOrderOutcome::ResultFail;
             s.err_code = "ORDERPAID";
             s.err_code_des = "该订单已支付";
             t.set_scripts({s});
         },
         {kAccount, "-", "-", "-", "-", "-", "异常", "OK"},
         "支付失败OK",
         nullptr},
        {"a reply without code_url",
         [](WeChatQrTest& t) {
             WeChatPayScript s = native(0);
             // The order was made but its reply lacks code_url, so nothing is shown and the order
             // is closed.
             s.omit_code_url = true;
             t.set_scripts({s});
         },
         {kAccount, "-", "-", "-", "-", "-", "异常", "OK"},
         "支付失败OK",
         "ORDERCLOSED"},
        {"a reply cut short loses its code_url",
         first_reply(ReplyStyle::Truncated),
         {kAccount, "-", "-", "-", "-", "-", "异常", "OK"},
         "支付失败OK",
         "ORDERCLOSED"},
        {"a gateway's error page in place of the reply", first_reply(ReplyStyle::HtmlError),
         no_code, "支付失败", "ORDERCLOSED"},
        {"garbage in place of the reply", first_reply(ReplyStyle::Garbage), no_code, "支付失败",
         "ORDERCLOSED"},
        {"an empty code_url",
         [](WeChatQrTest& t) {
             WeChatPayScript s = native(0);
             s.code_url = "";
             t.set_scripts({s});
         },
         {kAccount, "-", "-", "-", "-", "-", "异常", "OK"},
         "支付失败OK",
         "ORDERCLOSED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        // Only the cases without a bill row raise a message box.
        if (!c.remark) answer_messages();
        pay_by_qr();

        // With no code to show, no query is ever sent.
        EXPECT_TRUE(posts("pay/orderquery").empty());
        EXPECT_EQ(list_row(0), c.cells);
        expect_code_shown(false);
        EXPECT_EQ(rt->find_window(names::customer_qr::kWindow), nullptr);
        // Nothing is printed, not even the code.
        EXPECT_TRUE(rt->printing().jobs().empty());
        if (c.remark) {
            ASSERT_EQ(bill_rows().size(), 1u);
            EXPECT_EQ(bill_rows()[0].state, "失败");
            EXPECT_EQ(bill_rows()[0].remark, c.remark);
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(box(names::cashier::kWechatPage.amount).text(), "");
        } else {
            EXPECT_TRUE(bill_rows().empty());
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, "网络或服务器无应答，请检查网络后重试");
            // The closing steps did not run; the message took the focus from the amount box and
            // gave it back, and the box empties when it gets the focus.
            EXPECT_EQ(box(names::cashier::kWechatPage.amount).text(), "");
        }
        // An order the provider may have made is closed, though nobody saw its code; one it
        // refused is not.
        const auto closes = posts("pay/closeorder");
        if (c.customer_pay) {
            ASSERT_EQ(closes.size(), 1u);
            EXPECT_EQ(closes[0].field("out_trade_no"), kOrderNo);
            EXPECT_TRUE(closes[0].signature_valid);
            const std::string code_url = last_code_url();
            // The customer's check only applies when the sandbox handed out a code for the order.
            if (!code_url.empty()) EXPECT_EQ(customer_pays(), c.customer_pay);
        } else {
            EXPECT_TRUE(closes.empty());
        }
        EXPECT_FALSE(exchange_under_way());
        fresh();
        ASSERT_TRUE(rt->click(box(names::cashier::kWechatPage.customer_scans)));
    }
}

// --- the code on the screens
// -----------------------------------------------------------------------

TEST_F(WeChatQrTest, EachPaymentShowsItsOwnCodeOnBothScreens) {
    std::vector<std::string> seen;
    for (int payment = 0; payment < 2; ++payment) {
        SCOPED_TRACE(payment);
        set_scripts({native(1)});
        std::string page_picture, customer_picture, decoded_at_poll;
        int customer_left = -1, customer_width = -1;
        // Scheduled relative to now, since the second payment starts later on the virtual clock.
        rt->schedule_at(rt->steady_ms() + kSent + 1, [&] {
            page_picture = box(names::cashier::kWechatPage.qr_picture).pictures().normal;
            if (Window* w = rt->find_window(names::customer_qr::kWindow)) {
                customer_picture = (*w)[names::customer_qr::kPicture].pictures().normal;
                customer_left = w->left();
                customer_width = w->width();
            }
            // zbarimg decodes the file while the poll runs, so the code shown must carry the
            // order's code URL.
            decoded_at_poll = zbar_decoded(picture_file());
        });
        pay_by_qr();

        const std::string code_url = last_code_url();
        // rfind with start 0 returns 0 only when the URL begins with the prefix.
        ASSERT_EQ(code_url.rfind("weixin://wxpay/bizpayurl?pr=", 0), 0u) << code_url;
        EXPECT_EQ(decoded_at_poll, code_url);
        EXPECT_EQ(page_picture, picture_file());
        EXPECT_EQ(customer_picture, picture_file());
        // The customer window opens just right of the 1920-pixel primary screen.
        EXPECT_EQ(customer_left, 1920) << "right of the primary screen";
        EXPECT_EQ(customer_width, 800);
        // Paid: the page keeps the code; the customer window is gone.
        expect_code_shown(true);
        EXPECT_EQ(box(names::cashier::kWechatPage.qr_picture).pictures().normal, picture_file());
        EXPECT_EQ(rt->find_window(names::customer_qr::kWindow), nullptr);
        seen.push_back(code_url);
    }
    // Each payment gets its own code, not a reused one.
    EXPECT_NE(seen[0], seen[1]);
}

TEST_F(WeChatQrTest, TheCustomerWindowStartsWithTheShopsPictureAndOnlyWhenAsked) {
    // Loaded by itself, it shows the program folder's qr_code.bmp, or nothing without one.
    const std::string waiting = folder + "/qr_code.bmp";
    // The content is not a picture; only the path the window loads is checked.
    ASSERT_TRUE(replace_file(waiting, "BM-not-really-a-picture"));
    for (bool present : {true, false}) {
        SCOPED_TRACE(present ? "qr_code.bmp present" : "qr_code.bmp missing");
        if (!present) std::filesystem::remove(waiting);
        // Loaded on its own, outside any payment.
        Window& w = rt->load_window(forms::customer_qr_window(), WindowLoad::Modeless, &cashier(),
                                    attach_customer_qr_window);
        EXPECT_EQ(w[names::customer_qr::kPicture].pictures().normal,
                  present ? waiting : std::string());
        EXPECT_EQ(w[names::customer_qr::kCaption].text(), "请扫描以下二维码以完成付款，谢谢！");
        w.close();
    }

    // print_ok_sp and print_ok_sm unticked: no customer window, no QR print; local_bill unticked:
    // no bill row; everything else as usual.
    set_option(names::cashier::kQrCodeToPosDisplay, false);
    // With the customer display and the QR print off, and the local bill book off, everything else
    // must run as usual.
    set_option(names::cashier::kPrintQrCode, false);
    set_option(names::cashier::kLocalBill, false);
    set_scripts({native(1)});
    bool customer_window_seen = false;
    rt->schedule_at(kSent + 1, [&] {
        customer_window_seen = rt->find_window(names::customer_qr::kWindow) != nullptr;
    });
    pay_by_qr();
    EXPECT_FALSE(customer_window_seen);
    ASSERT_EQ(rt->printing().jobs().size(), 1u);
    EXPECT_TRUE(rt->printing().jobs()[0].job.pictures.empty()) << "the receipt only";
    EXPECT_TRUE(bill_rows().empty());
    EXPECT_EQ(list_row(0), paid_cells());
    // The code file is still written even though it is neither shown on the customer window nor
    // printed.
    EXPECT_EQ(zbar_decoded(picture_file()), last_code_url());
}

TEST_F(WeChatQrTest, ACodeThatCannotBeDrawnOrWrittenLeavesTheBoxesEmpty) {
    struct Case {
        const char* name;
        std::function<void(WeChatQrTest&)> arrange;
        bool drawn;
    };
    const std::vector<Case> cases = {
        {"a code URL of 1,000 characters still fits",
         [](WeChatQrTest& t) {
             WeChatPayScript s = native(1);
             // 28 prefix characters plus 972 make 1000, well within a QR code's capacity.
             s.code_url = "weixin://wxpay/bizpayurl?pr=" + std::string(972, 'x');
             t.set_scripts({s});
         },
         true},
        {"a code URL beyond what a QR code holds",
         [](WeChatQrTest& t) {
             WeChatPayScript s = native(1);
             // 4028 characters exceed the 2953 bytes that the largest QR code holds.
             s.code_url = "weixin://wxpay/bizpayurl?pr=" + std::string(4000, 'x');
             t.set_scripts({s});
         },
         false},
        {"wx_qrcode.bmp is a folder",
         [](WeChatQrTest& t) {
             t.set_scripts({native(1)});
             std::filesystem::remove(t.picture_file());
             // A folder in place of the file makes writing the picture fail.
             std::filesystem::create_directory(t.picture_file());
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier payment's code is on the screens and in the file.
        set_scripts({native(0)});
        pay_by_qr();
        ASSERT_EQ(zbar_decoded(picture_file()), last_code_url());
        // Cleared so the job counts below are this payment's alone.
        rt->printing().clear_jobs();

        c.arrange(*this);
        std::string page_picture = "?", customer_picture = "?";
        bool qr_box_visible = false;
        rt->schedule_at(rt->steady_ms() + kSent + 1, [&] {
            page_picture = box(names::cashier::kWechatPage.qr_picture).pictures().normal;
            qr_box_visible = box(names::cashier::kWechatPage.qr_picture).visible();
            if (Window* w = rt->find_window(names::customer_qr::kWindow))
                customer_picture = (*w)[names::customer_qr::kPicture].pictures().normal;
        });
        pay_by_qr();

        // The QR box is visible even when it has no picture to show.
        EXPECT_TRUE(qr_box_visible);
        const auto& jobs = rt->printing().jobs();
        if (c.drawn) {
            EXPECT_EQ(page_picture, picture_file());
            EXPECT_EQ(customer_picture, picture_file());
            EXPECT_EQ(zbar_decoded(picture_file()), last_code_url());
            ASSERT_EQ(jobs.size(), 2u);
            EXPECT_EQ(jobs[0].job.pictures.size(), 1u);
        } else {
            // The boxes are emptied rather than left with the earlier payment's code.
            EXPECT_EQ(page_picture, "");
            EXPECT_EQ(customer_picture, "");
            ASSERT_EQ(jobs.size(), 1u) << "the receipt; no picture printed";
            EXPECT_TRUE(jobs[0].job.pictures.empty());
        }
        // The payment goes its way whether or not the code could be shown.
        EXPECT_EQ(bill_rows().back().state, "成功");
        expect_ready();
        fresh();
        ASSERT_TRUE(rt->click(box(names::cashier::kWechatPage.customer_scans)));
    }
}

// --- the page during the poll
// ----------------------------------------------------------------------

TEST_F(WeChatQrTest, ThePaymentKeepsWhatItTookAtTheStartAndIgnoresEverySecondStart) {
    // native(3) shows the order paid at the fourth query, which leaves at 9800.
    set_scripts({native(3)});
    std::vector<std::string> during;
    // 1500 ms after the order, between the queries at 3800 and 6800.
    rt->schedule_at(kSent + 1500, [&] {
        // The cashier types another amount, goods name and number, and starts again by Enter, by
        // the collect button, by the query and refund keys and buttons.
        Control& amount = box(names::cashier::kWechatPage.amount);
        rt->focus(amount);
        rt->type_text(cashier(), "99");
        box(names::cashier::kWechatPage.goods).set_text("别的");
        rt->press_key(cashier(), keys::kEnter);
        rt->click(box(names::cashier::kWechatPage.collect_key));
        Control& order_box = box(names::cashier::kWechatPage.order_query_box);
        rt->focus(order_box);
        order_box.set_text(kOrderNo);
        rt->press_key(cashier(), 117);
        rt->press_key(cashier(), 118);
        rt->click(box(names::cashier::kWechatPage.order_query));
        rt->click(box(names::cashier::kWechatPage.refund));
        during = list_row(0);
    });
    pay_by_qr();

    // Column 6, the state cell, shows the payment in progress.
    EXPECT_EQ(during[6], "进行中");
    EXPECT_EQ(posts("pay/unifiedorder").size(), 1u);
    // Still one order and four queries: none of the second starts sent anything.
    EXPECT_EQ(posts("pay/orderquery").size(), 4u);
    EXPECT_TRUE(messages.empty()) << "no refund confirmation, no query message";
    EXPECT_EQ(box(names::cashier::kWechatPage.bill_list).rows().size(), 1u);
    EXPECT_EQ(list_row(0), paid_cells());
    ASSERT_EQ(bill_rows().size(), 1u);
    EXPECT_EQ(bill_rows()[0].order_no, kOrderNo);
    EXPECT_EQ(pieces().back(), "收费成功");
    EXPECT_FALSE(exchange_under_way());
}

TEST_F(WeChatQrTest, AnEndAskedDuringThePollWaitsForTheOutcomeToBeBooked) {
    set_scripts({native(2)});
    bool ended_while_paying = true;
    // At 4800, between the queries at 3800 and 6800.
    rt->schedule_at(kSent + 1000, [&] {
        request_program_end();
        ended_while_paying = rt->ended();
    });
    std::int64_t ended_at = -1;
    // The end takes effect as ProgramEnded. advance(1) gives a pending end a step in which to fire
    // if pay_by_qr returned first.
    try {
        pay_by_qr();
        rt->advance(1);
    } catch (const ProgramEnded& end) {
        ended_at = end.at_ms;
    }
    EXPECT_FALSE(ended_while_paying);
    ASSERT_EQ(bill_rows().size(), 1u);
    EXPECT_EQ(bill_rows()[0].state, "成功");
    EXPECT_TRUE(rt->ended());
    // The end comes only after the third query, at 6800, booked the payment.
    EXPECT_GE(ended_at, kSent + 3000) << "after the third query paid it";
}

}  // namespace
}  // namespace corvanta::testing

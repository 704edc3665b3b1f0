// The WeChat order query and refund from the order box to the messages, the bill book, the receipt
// and the voice, against the simulated merchant API and the maker's refund proxy: what each reply
// and each page says, the exact requests, and the exchange held while they run.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/date_time_text.h"
#include "common/encoding.h"
#include "common/url_codec.h"
#include "names/cashier_window.h"
#include "names/message_box_window.h"
#include "payments/wechat_refund.h"
#include "records/receipts.h"
#include "sandbox/lost_reply.h"
#include "sandbox/maker_server.h"
#include "sandbox/wechat_refund_proxy.h"
#include "shared/exchange_guard.h"
#include "shared/shared_state.h"
#include "support/time_zone.h"
#include "test_wechat_fixture.h"

namespace corvanta::testing {
namespace {

using sandbox::FaultKind;
using sandbox::LostReply;
using sandbox::RefundPageStyle;
using sandbox::ReplyStyle;

// Tests the cashier's WeChat page end to end: the order query, the refund, and the look-up of
// refunds whose outcome was lost. Each test drives the page through the fixture's runtime by
// typing, clicking, pressing keys and answering message boxes. It runs against the simulated
// WeChat Pay API and the maker's refund proxy, then checks the posted requests, the recorded
// messages, bill rows, receipts, print jobs, voice pieces and focus. Loop tests share one fixture
// across cases, so each case arranges its own faults or orders and ends with fresh() before the
// next one. Amounts are seeded in fen and shown in yuan: 1250 fen is 12.5.
constexpr const char* kTransactionId = "4200001234202405141234567890";
// The shop's order number is the account, a '-' and a suffix. The query test uses that '-' to tell
// whether a typed number went to WeChat Pay as out_trade_no or as transaction_id.
const std::string kOrderNo = std::string(kAccount) + "-WXSM_1715682612000";
constexpr const char* kHint = "提示：";
// The order box shows this text while it is empty and unfocused. Both query and refund treat it as
// if nothing were typed.
constexpr const char* kPlaceholder = "订单号(查询)/交易号(退款)";
// The key codes handed to press_key for the two shortcut keys named by these constants.
constexpr int kF6 = 117, kF7 = 118;

// Builds the expected text of a paid-order message for the seeded 1250-fen order. The opening
// varies: the "refunded" case passes a different opening and appends a status line after the
// transaction number. The amounts read 12.5 because the seeded total_fee is 1250 fen.
std::string paid_text(const std::string& opening = "此笔交易已交易成功\r\n\r\n关联订单：") {
    return opening + kOrderNo +
           "\r\n交易金额：12.5元\r\n支付金额：12.5元\r\n交易时间：20240514183012\r\n交易账户："
           "小李\r\nOpen_id：" +
           kLiOpenId + "\r\n微信交易号：" + kTransactionId;
}

// Builds the expected text of a query failure. Both fields are echoed as given, so an empty
// err_code_des leaves nothing after its label.
std::string failure_text(const std::string& return_msg, const std::string& err_code_des) {
    return "订单拉取失败\r\n\r\n如系统弹出微信证书提示，请按步骤安装好证书后重试。\r\n\r\n"
           "return_msg:" +
           return_msg + "\r\n\r\nerr_code_des:" + err_code_des;
}

// Fixture for the WeChat page tests. It adds the maker's server and the refund proxy to the base
// page fixture, pointing the shared endpoints at the maker. It also has helpers that seed orders,
// fill the page and click its buttons, record or decline message boxes, and read back the proxy's
// requests.
class WeChatQueryRefundTest : public WeChatPageTest {
  public:
    // The base SetUp runs first because the proxy below is built on wechat_pay. The account is
    // added before the proxy exists, and base_url is redirected so that refunds reach the maker's
    // server. Finally the paid 1250-fen order that most cases use is seeded.
    void SetUp() override {
        WeChatPageTest::SetUp();
        maker = std::make_unique<sandbox::MakerServer>(sandbox::MakerConfig{});
        add_account(kAccount);
        proxy = std::make_unique<sandbox::WeChatRefundProxy>(*maker, *wechat_pay);
        shared_state().endpoints.base_url = maker->base_url();
        seed(kOrderNo, kTransactionId, 1250);
    }
    // The maker is stopped before the base fixture tears down. The proxy, built on the maker, is
    // released before the maker itself.
    void TearDown() override {
        maker->stop();
        WeChatPageTest::TearDown();
        proxy.reset();
        maker.reset();
    }

    /// An account of the maker's server on the fixture's merchant.
    void add_account(const std::string& name) { add_maker_account(*maker, name); }

    // Seeds an order on the simulated WeChat Pay for the fixture's merchant and app. By default it
    // is a paid (SUCCESS) order with no coupon, answered in the normal reply style.
    void seed(const std::string& out_trade_no, const std::string& transaction_id,
              std::int64_t total_fee, const std::string& state = "SUCCESS",
              std::int64_t coupon_fee = 0, ReplyStyle style = ReplyStyle::Normal) {
        sandbox::SeededOrder order;
        order.mch_id = kMchId;
        order.appid = kAppId;
        order.out_trade_no = out_trade_no;
        order.transaction_id = transaction_id;
        order.total_fee = total_fee;
        order.trade_state = state;
        order.coupon_fee = coupon_fee;
        order.reply_style = style;
        wechat_pay->seed_order(order);
    }

    /// The next message box is closed with its cross (the cashier declines), and recorded.
    void decline_message() {
        // Arms a handler for the next message box only. It copies the request from shared state,
        // with its text, title, extra size and steady-clock time, into messages, then closes the
        // box with its cross.
        rt->arm(names::message_box::kWindow, [this](Window& w) {
            const MessageBoxRequest& r = shared_state().message_box;
            messages.push_back(
                {r.message_text, r.message_title, r.extra_width, r.extra_height, rt->steady_ms()});
            rt->click(w[names::message_box::kCloseButton]);
        });
    }

    /// Puts `number` in the order box and clicks btn_orderquery.
    void query(const std::string& number) {
        // The number is set directly and the button clicked, so no focus moves here. A test that
        // needs focus behaviour uses the key path instead.
        box(names::cashier::kWechatPage.order_query_box).set_text(number);
        rt->click(box(names::cashier::kWechatPage.order_query));
    }

    /// The number in the order box, the amount in allcash, then btn_orderback.
    // The cashier writes the amount, then the number in the order box, and clicks the refund
    // button (which takes no focus): the order box holds the focus.
    void refund(const std::string& number, const std::string& amount) {
        // The amount is set first. Setting it after the focus moves to the order box would leave
        // the amount box last touched, so the order of these steps matters.
        box(names::cashier::kWechatPage.amount).set_text(amount);
        rt->focus(box(names::cashier::kWechatPage.order_query_box));
        box(names::cashier::kWechatPage.order_query_box).set_text(number);
        rt->click(box(names::cashier::kWechatPage.refund));
    }

    // The proxy's path for an account. The encoding test checks the odd-account form of this path.
    std::string proxy_path(const std::string& account = kAccount) const {
        return sandbox::WeChatRefundProxy::path_for(account);
    }
    // Only the requests the maker's server received on this account's proxy path. These are the
    // refund attempts that actually left the cashier.
    std::vector<sandbox::HttpRequest> refund_requests(const std::string& account = kAccount) {
        return maker->http().requests_for(proxy_path(account));
    }

    // The recorded messages reduced to (text, title) pairs. Tests compare these pairs against
    // their expected lists in order.
    std::vector<std::pair<std::string, std::string>> shown() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const ShownMessage& m : messages) out.emplace_back(m.text, m.title);
        return out;
    }

    // The owning pointers are released in TearDown, with proxy released before maker.
    std::unique_ptr<sandbox::MakerServer> maker;
    std::unique_ptr<sandbox::WeChatRefundProxy> proxy;
};

/// Arranges the fixture's paid order to be answered in `style`.
std::function<void(WeChatQueryRefundTest&)> replying_in(ReplyStyle style) {
    // Seeds kOrderNo again with SetUp's own values but a different reply style. Only the reply's
    // form changes, not the order.
    return [style](WeChatQueryRefundTest& t) {
        t.seed(kOrderNo, kTransactionId, 1250, "SUCCESS", 0, style);
    };
}

// --- the query
// -------------------------------------------------------------------------------------

struct QueryCase {
    // The label that SCOPED_TRACE reports when a case fails.
    const char* name;
    // Runs before the query, to seed orders, refund beforehand, set faults or change the key.
    std::function<void(WeChatQueryRefundTest&)> arrange;
    // Typed into the order box as it stands, whether blank, with markup, or 500 characters long.
    std::string number;
    // The messages expected in order; an empty list means the query shows nothing.
    std::vector<std::pair<std::string, std::string>> messages;  // text, title
};

TEST_F(WeChatQueryRefundTest, EachReplyShowsTheMessagesItCallsFor) {
    const auto no_such =
        std::make_pair(std::string("交易不存在，请检查关联订单号。"), std::string(kHint));
    const auto not_found =
        std::make_pair(failure_text("OK", "此交易订单号不存在"), std::string(kHint));
    const std::vector<QueryCase> cases = {
        {"paid, by the shop's number", [](auto&) {}, kOrderNo, {{paid_text(), "查询成功"}}},
        {"paid, by WeChat's number", [](auto&) {}, kTransactionId, {{paid_text(), "查询成功"}}},
        {"refunded",
         [](WeChatQueryRefundTest& t) {
             // Refunds 100 fen of the 1250 beforehand, through the simulated WeChat Pay directly,
             // so the order's reply carries a refund state.
             t.wechat_pay->refund({kMchId, "", "", kOrderNo, "1250", "100"});
         },
         kOrderNo,
         {{paid_text("此笔交易已交易成功，但有退款记录。\r\n\r\n关联订单：") +
               "\r\n交易状态：转入退款",
           "查询成功(此订单发生过退款操作)"}}},
        {"no such order: two messages",
         [](auto&) {},
         std::string(kAccount) + "-WXSM_1",
         {no_such, not_found}},
        {"a related number without the shop's prefix goes as transaction_id",
         [](auto&) {},
         "WXSK_1715682612000",
         {no_such, not_found}},
        {"blanks", [](auto&) {}, "   ", {no_such, not_found}},
        {"markup characters", [](auto&) {}, "a&b<c", {no_such, not_found}},
        {"500 characters", [](auto&) {}, std::string(500, '7'), {no_such, not_found}},
        {"the customer still confirming",
         [](WeChatQueryRefundTest& t) {
             // Seeded without a transaction number, since this customer has not finished paying.
             t.seed(std::string(kAccount) + "-U", "", 100, "USERPAYING");
         },
         std::string(kAccount) + "-U",
         {{"支付进行中，需要用户输入密码。", kHint}}},
        {"a failed payment",
         [](WeChatQueryRefundTest& t) {
             t.seed(std::string(kAccount) + "-E", "", 100, "PAYERROR");
         },
         std::string(kAccount) + "-E",
         {{"支付失败，请重新下单支付", kHint}}},
        {"unpaid: nothing",
         [](WeChatQueryRefundTest& t) { t.seed(std::string(kAccount) + "-N", "", 100, "NOTPAY"); },
         std::string(kAccount) + "-N",
         {}},
        {"closed: nothing",
         [](WeChatQueryRefundTest& t) { t.seed(std::string(kAccount) + "-C", "", 100, "CLOSED"); },
         std::string(kAccount) + "-C",
         {}},
        {"a paid order's reply with upper-case tags: nothing (the tests are case-sensitive)",
         replying_in(ReplyStyle::UpperCaseTags),
         kOrderNo,
         {}},
        {"a paid order's reply without CDATA: nothing",
         replying_in(ReplyStyle::NoCData),
         kOrderNo,
         {}},
        {"a paid order's reply cut short: nothing",
         replying_in(ReplyStyle::Truncated),
         kOrderNo,
         {}},
        {"a paid order's reply wrongly signed is read as it is",
         replying_in(ReplyStyle::WrongSignature),
         kOrderNo,
         {{paid_text(), "查询成功"}}},
        {"no reply: nothing",
         [](WeChatQueryRefundTest& t) {
             // The order query gets an empty body, which the page answers with no message at all.
             t.server->set_fault(t.wechat_pay->orderquery_path(), FaultKind::EmptyBody);
         },
         kOrderNo,
         {}},
        {"refused as a whole (return_code FAIL)",
         [](auto&) { shared_state().payment.wechat_api_key = "0000000000000000000000000000000X"; },
         kOrderNo,
         {{failure_text("签名错误", ""), kHint}}},
    };
    // All cases share the fixture. Counts such as the single orderquery post and the empty bill
    // book hold for each case only because fresh() closes the previous one.
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        // Exactly as many boxes are answered as the case expects, so an extra message would go
        // unanswered.
        answer_messages(static_cast<int>(c.messages.size()));
        query(c.number);

        EXPECT_EQ(shown(), c.messages);
        for (const ShownMessage& m : messages) {
            EXPECT_EQ(m.extra_width, 100);
            // The extra height depends on title and text. Hint messages starting with the failure
            // text "订单拉取失败" get 80 and other hints get 0, while every other title gets 100. Every
            // message gets an extra width of 100.
            EXPECT_EQ(m.extra_height,
                      m.title == kHint ? (m.text.rfind("订单拉取失败", 0) == 0 ? 80 : 0) : 100);
        }
        const auto queries = posts("pay/orderquery");
        ASSERT_EQ(queries.size(), 1u);
        // A number with a '-' (kOrderNo, account + "-U") was sent as out_trade_no, and a number
        // without one was sent as transaction_id. For example, "WXSK_1715682612000", blanks,
        // "a&b<c" and 500 sevens all go as transaction_id, and the other field is absent from the
        // post.
        const bool by_order_no = c.number.find('-') != std::string::npos;
        EXPECT_EQ(queries[0].field(by_order_no ? "out_trade_no" : "transaction_id"), c.number);
        EXPECT_FALSE(queries[0].has_field(by_order_no ? "transaction_id" : "out_trade_no"));
        // The box keeps what was typed after the query, including blanks and markup.
        EXPECT_EQ(box(names::cashier::kWechatPage.order_query_box).text(), c.number);
        EXPECT_TRUE(bill_rows().empty()) << "a query books nothing";
        // No exchange is left held once the query and its messages are done.
        EXPECT_FALSE(exchange_under_way());
        fresh();
    }
}

// Seeds 1 fen and 100 fen orders. 1 fen must read "0.01元" and 100 fen "1元", without a ".00".
TEST_F(WeChatQueryRefundTest, TheQueryShowsAmountsInYuanAndMakesANewNonceEachTime) {
    seed(std::string(kAccount) + "-F1", "4200001234202405140000000001", 1);
    seed(std::string(kAccount) + "-F100", "4200001234202405140000000100", 100);
    answer_messages(3);
    query(std::string(kAccount) + "-F1");
    query(std::string(kAccount) + "-F100");
    // The same order is queried twice, so the only difference between the two posts can be the
    // nonce.
    query(std::string(kAccount) + "-F100");
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_NE(messages[0].text.find("\r\n交易金额：0.01元\r\n支付金额：0.01元\r\n"),
              std::string::npos);
    EXPECT_NE(messages[1].text.find("\r\n交易金额：1元\r\n"), std::string::npos);
    EXPECT_EQ(messages[2].text, messages[1].text);
    const auto queries = posts("pay/orderquery");
    ASSERT_EQ(queries.size(), 3u);
    // Two identical queries must carry different 32-character nonces.
    EXPECT_NE(queries[1].field("nonce_str"), queries[2].field("nonce_str"));
    EXPECT_EQ(queries[1].field("nonce_str").size(), 32u);
}

// The expected time is the fourteen-digit time_end converted from Beijing time (UTC+8) to the
// machine's zone. In UTC, 18:30:12 becomes 10:30:12 on the same day.
TEST_F(WeChatQueryRefundTest, TheQueryShowsThePayTimeOnTheMachinesClock) {
    // time_end 20240514183012 is Beijing time: 10:30:12 on a machine that keeps UTC, in WeChat's
    // own fourteen digits.
    const ScopedTimeZone in("UTC");
    answer_messages();
    query(kOrderNo);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find("\r\n交易时间：20240514103012\r\n"), std::string::npos)
        << messages[0].text;
}

TEST_F(WeChatQueryRefundTest, AnEmptyBoxAsksForANumberAndSendsNothing) {
    // An empty box and the placeholder text are both treated as "no number". Each gets the same
    // hint, the box gets the focus back, and nothing is posted.
    for (const std::string& number : {std::string(), std::string(kPlaceholder)}) {
        SCOPED_TRACE(number);
        answer_messages();
        query(number);
        EXPECT_EQ(shown(), (std::vector<std::pair<std::string, std::string>>{
                               {"请输入需查询的关联订单号或者微信交易号", kHint}}));
        EXPECT_TRUE(box(names::cashier::kWechatPage.order_query_box).has_focus());
        EXPECT_TRUE(posts("pay/orderquery").empty());
        fresh();
    }
}

// Checks that F6 and F7 act on the order box while it has the focus. After each message has come
// and gone, the box is found empty and the keys themselves typed nothing into it.
TEST_F(WeChatQueryRefundTest, F6QueriesAndF7RefundsFromTheOrderBoxAndTheKeyGoesOn) {
    Control& order_box = box(names::cashier::kWechatPage.order_query_box);
    rt->focus(order_box);
    rt->type_text(cashier(), kOrderNo);
    answer_messages();
    // F6 is pressed with the order number typed, so the query runs on it as if btn_orderquery were
    // clicked.
    rt->press_key(cashier(), kF6);
    EXPECT_EQ(shown(),
              (std::vector<std::pair<std::string, std::string>>{{paid_text(), "查询成功"}}));
    // The message took the focus and gave it back: the box is empty for the refund's number.
    EXPECT_EQ(order_box.text(), "");

    messages.clear();
    // The typing lands in the order box, so the message must have handed the focus back.
    rt->type_text(cashier(), kTransactionId);
    EXPECT_EQ(order_box.text(), kTransactionId);
    box(names::cashier::kWechatPage.amount).set_text("5");
    std::vector<std::string> texts;
    // Records every text the box takes from here on, to prove that only empty text or the
    // placeholder ever appears during the F7 path.
    order_box.on_change = [&] { texts.push_back(order_box.text()); };
    // The confirmation is declined, so the refund stops at the cancel message and nothing is sent.
    decline_message();
    answer_messages();
    rt->press_key(cashier(), kF7);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].title, "退款操作提示");
    EXPECT_EQ(messages[1].text, "退款操作取消");
    // Each message takes the focus and gives it back (the box shows its placeholder while it is
    // empty without the focus); the keys typed nothing.
    EXPECT_EQ(order_box.text(), "");
    for (const std::string& text : texts) EXPECT_TRUE(text.empty() || text == kPlaceholder);
}

// In sub-merchant mode the order is seeded with sub_mch_id. The query must post that sub_mch_id
// and still show the same paid message.
TEST_F(WeChatQueryRefundTest, InSubMerchantModeThePaidMessageShowsTheOpenid) {
    PaymentParameters& pay = shared_state().payment;
    pay.sub_merchant_flag = "1";
    pay.wechat_sub_appid = kSubAppId;
    pay.wechat_sub_mch_id = kSubMchId;
    sandbox::SeededOrder order;
    order.mch_id = kMchId;
    order.sub_mch_id = kSubMchId;
    order.appid = kAppId;
    order.out_trade_no = kOrderNo;
    order.transaction_id = kTransactionId;
    order.total_fee = 1250;
    wechat_pay->seed_order(order);
    answer_messages();
    query(kOrderNo);
    EXPECT_EQ(shown(),
              (std::vector<std::pair<std::string, std::string>>{{paid_text(), "查询成功"}}));
    EXPECT_EQ(posts("pay/orderquery")[0].field("sub_mch_id"), kSubMchId);
}

// --- the refund
// ------------------------------------------------------------------------------------

struct RefundCase {
    // The label SCOPED_TRACE reports.
    const char* name;
    std::function<void(WeChatQueryRefundTest&)> arrange;
    // Typed into the order box and allcash as they stand, both possibly empty or malformed.
    std::string number, amount;
    // Whether the first box, the confirmation, is answered or closed with its cross.
    bool confirm;
    // An entry whose text is "*" matches any text, and only its title is checked.
    std::vector<std::pair<std::string, std::string>> after;  // messages after the confirmation
    // Whether a bill row, receipt, print job and voice piece are expected.
    bool refunded;
    std::string amount_after;  // allcash afterwards
    const char* focus;         // the control given the focus, if any
};

// Runs each refund path from the same fixture, one case after another. Every case starts with the
// confirmation box, titled "退款操作提示" and sized 70 by 130. What follows depends on the number, the
// amount, the query reply and the proxy's page style.
TEST_F(WeChatQueryRefundTest, TheRefundTakesEachPathFromCancelToSuccess) {
    const auto above = std::make_pair(
        std::string("退款的金额不能大于交易的金额，请重新输入退款金额"), std::string(kHint));
    const auto invalid = std::make_pair(std::string("退款的金额出错或网络错误"), std::string());
    const auto refused = std::make_pair(
        std::string("退款金额须是0.01至21474836.47元之间的数字，最多两位小数，请重新输入！"),
        std::string());
    // A success entry, whose full text is checked separately below against the booked row's
    // numbers.
    const auto success = std::make_pair(std::string("*"), std::string("退款成功"));
    const std::vector<RefundCase> cases = {
        {"declined",
         [](auto&) {},
         kOrderNo,
         "5",
         false,
         {{"退款操作取消", ""}},
         false,
         "",
         nullptr},
        {"no amount",
         [](auto&) {},
         kOrderNo,
         "",
         true,
         {{"请先输入需退款的金额", kHint}},
         false,
         "",
         names::cashier::kWechatPage.amount},
        {"no number",
         [](auto&) {},
         "",
         "5",
         true,
         {{"请先输入需退款的关联订单号或者微信交易号", kHint}},
         false,
         "5",
         names::cashier::kWechatPage.order_query_box},
        {"the placeholder",
         [](auto&) {},
         kPlaceholder,
         "5",
         true,
         {{"请先输入需退款的关联订单号或者微信交易号", kHint}},
         false,
         "5",
         names::cashier::kWechatPage.order_query_box},
        {"no query reply",
         [](WeChatQueryRefundTest& t) {
             // The order query's connection is reset. The refund then stops with a hint before
             // anything reaches the proxy.
             t.server->set_fault(t.wechat_pay->orderquery_path(), FaultKind::ResetConnection);
         },
         kOrderNo,
         "5",
         true,
         {{"订单提取失败,请联系管理员", kHint}},
         false,
         "5",
         nullptr},
        {"an order the provider does not know",
         [](auto&) {},
         std::string(kAccount) + "-x",
         "5",
         true,
         {{"1：订单拉取失败,请先确认是否有订单号输入错误；\r\n\r\n2：如系统弹出微信证书提示，"
           "请按步骤安装好证书后重试；\r\n\r\n此交易订单号不存在\r\n\r\nOK",
           kHint}},
         false,
         "5",
         nullptr},
        {"an unpaid order: nothing said",
         [](WeChatQueryRefundTest& t) { t.seed(std::string(kAccount) + "-N", "", 100, "NOTPAY"); },
         std::string(kAccount) + "-N",
         "5",
         true,
         {},
         false,
         "",
         nullptr},
        {"a query reply without CDATA: nothing said",
         replying_in(ReplyStyle::NoCData),
         kOrderNo,
         "5",
         true,
         {},
         false,
         "",
         nullptr},
        {"one fen more than the total",
         [](auto&) {},
         kOrderNo,
         "12.51",
         true,
         {above},
         false,
         "",
         names::cashier::kWechatPage.amount},
        {"the total", [](auto&) {}, kOrderNo, "12.5", true, {success}, true, "", nullptr},
        {"by WeChat's number",
         [](auto&) {},
         kTransactionId,
         "5",
         true,
         {success},
         true,
         "",
         nullptr},
        // What is no plain amount never reaches the proxy, and the box keeps it as typed.
        {"a third decimal",
         [](auto&) {},
         kOrderNo,
         "0.125",
         true,
         {refused},
         false,
         "0.125",
         nullptr},
        {"a negative amount", [](auto&) {}, kOrderNo, "-5", true, {refused}, false, "-5", nullptr},
        {"zero", [](auto&) {}, kOrderNo, "0.00", true, {refused}, false, "0.00", nullptr},
        {"a letter", [](auto&) {}, kOrderNo, "1e3", true, {refused}, false, "1e3", nullptr},
        {"more than is left after an earlier refund",
         [](WeChatQueryRefundTest& t) {
             // Refunds 1000 of the 1250 fen beforehand, leaving 250. A refund of 5 yuan (500 fen)
             // is then refused by the simulated API as exceeding the total.
             t.wechat_pay->refund({kMchId, "", "", kOrderNo, "1250", "1000"});
         },
         kOrderNo,
         "5",
         true,
         {{"退款失败\r\n\r\nerr_code_des:累计退款金额大于支付金额\r\n\r\nerr_code:ERROR", ""}},
         false,
         "",
         nullptr},
        {"the warning and the refund on one page",
         [](WeChatQueryRefundTest& t) {
             // The proxy's page carries both the invalid-amount warning and the refund result.
             // Both messages are expected, and the refund is booked.
             t.proxy->set_style(RefundPageStyle::InvalidFeeWithResult);
         },
         kOrderNo,
         "5",
         true,
         {invalid, success},
         true,
         "",
         nullptr},
        {"an order paid partly by a coupon, its cash amounts listed first",
         [](WeChatQueryRefundTest& t) {
             // 250 of the 1250 fen is paid by coupon. The proxy's page lists the cash amounts
             // first, yet the refund must still succeed.
             t.seed(kOrderNo, kTransactionId, 1250, "SUCCESS", 250);
             t.proxy->set_style(RefundPageStyle::CashFirst);
         },
         kOrderNo,
         "5",
         true,
         {success},
         true,
         "",
         nullptr},
    };
    for (const RefundCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        // A declined case closes the first box; an accepted case answers it. The boxes after it
        // are answered in the number the case expects.
        if (c.confirm)
            answer_messages();
        else
            decline_message();
        answer_messages(static_cast<int>(c.after.size()));
        refund(c.number, c.amount);

        // The confirmation is always the first message, even on paths that end before any request.
        ASSERT_EQ(messages.size(), 1 + c.after.size());
        EXPECT_EQ(messages[0].title, "退款操作提示");
        EXPECT_EQ(messages[0].extra_width, 70);
        EXPECT_EQ(messages[0].extra_height, 130);
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            const ShownMessage& m = messages[i + 1];
            EXPECT_EQ(m.title, c.after[i].second);
            if (c.after[i].first != "*") {
                EXPECT_EQ(m.text, c.after[i].first);
            }
        }
        const std::vector<LocalBillRow> rows = bill_rows();
        if (c.refunded) {
            ASSERT_EQ(rows.size(), 1u);
            const LocalBillRow& r = rows[0];
            // The booked amount is the amount text as typed, such as "12.5" or "5", not a
            // reformatted sum.
            const std::string refund = c.amount;
            EXPECT_EQ(r.kind, "交易退款");
            EXPECT_EQ(r.amount, refund);
            EXPECT_EQ(r.state, "退款");
            EXPECT_EQ(r.remark, "退款渠道：ORIGINAL");
            EXPECT_EQ(r.payer, "-");
            EXPECT_EQ(r.discount, "0");
            EXPECT_EQ(r.api, "微信");
            // The refund's WeChat number must begin with "50000".
            EXPECT_EQ(r.transaction_no.rfind("50000", 0), 0u) << r.transaction_no;
            // The success text is built from the row's own refund numbers, since the case cannot
            // know them in advance.
            const std::string expected_text =
                "退款成功：\r\n\r\n原始订单金额：12.5\r\n\r\n本次退款金额：" + refund +
                "\r\n\r\n关联订单号：" + kOrderNo + "\r\n\r\n微信交易号：" + kTransactionId +
                "\r\n\r\n微信退款单号：" + r.transaction_no + "\r\n\r\n商户退款单号：" +
                r.order_no + "\r\n\r\n退款渠道：ORIGINAL";
            EXPECT_EQ(messages.back().text, expected_text);
            EXPECT_EQ(messages.back().extra_width, 80);
            EXPECT_EQ(messages.back().extra_height, 170);
            // The receipt puts each number on its own line under its label, unlike the message,
            // which separates each label and number with a blank line.
            const std::string receipt = frame_receipt(
                "退款状态：退款成功：\r\n原始订单金额：12.5\r\n本次退款金额：" + refund +
                    "\r\n关联订单号：\r\n" + kOrderNo + "\r\n微信交易号：\r\n" + kTransactionId +
                    "\r\n微信退款单号：\r\n" + r.transaction_no + "\r\n商户退款单号：\r\n" +
                    r.order_no + "\r\n退款渠道：ORIGINAL",
                ReceiptForm::Full);
            EXPECT_EQ(shared_state().cashier.last_receipt, receipt);
            ASSERT_EQ(rt->printing().jobs().size(), 1u);
            EXPECT_EQ(rt->printing().jobs()[0].job.lines, receipt_lines(receipt));
            ASSERT_FALSE(pieces().empty());
            EXPECT_EQ(pieces().front(), "微信成功退款");
            // After a success the order box is emptied, so it shows its placeholder.
            EXPECT_EQ(box(names::cashier::kWechatPage.order_query_box).text(), kPlaceholder);
        } else {
            EXPECT_TRUE(rows.empty());
            EXPECT_TRUE(rt->printing().jobs().empty());
            EXPECT_TRUE(pieces().empty());
        }
        // A malformed amount is refused before the order query and before the proxy, so both
        // request lists must be empty.
        if (c.after.size() == 1 && c.after[0] == refused) {
            EXPECT_TRUE(refund_requests().empty());
            EXPECT_TRUE(posts("pay/orderquery").empty());
        }
        // The amount box afterwards is either emptied or left as typed, depending on the path. For
        // example, a malformed amount is kept as typed, while declining or a successful refund
        // empties it.
        EXPECT_EQ(box(names::cashier::kWechatPage.amount).text(), c.amount_after);
        if (c.focus) {
            EXPECT_TRUE(box(c.focus).has_focus());
        }
        EXPECT_FALSE(exchange_under_way());
        fresh();
    }
}

// Checks the proxy request's form body. The refund fee is the amount in fen ("0.5" becomes 50, "5"
// becomes 500), and the unused number field is sent empty. It also checks that an account with
// path characters is encoded into the path.
TEST_F(WeChatQueryRefundTest, TheRefundBodyAndPathCarryTheirValuesEncoded) {
    struct Case {
        const char* name;
        std::string account, number, amount, body;
    };
    const std::string odd_account = "店/a?b#c";
    const std::vector<Case> cases = {
        {"by the shop's number", kAccount, kOrderNo, "0.5",
         "transaction_id=&out_trade_no=" + kOrderNo + "&total_fee=1250&refund_fee=50"},
        {"by WeChat's number", kAccount, kTransactionId, "5",
         std::string("transaction_id=") + kTransactionId +
             "&out_trade_no=&total_fee=1250&refund_fee=500"},
        {"an account holding /, ? and #", odd_account, kOrderNo, "5",
         "transaction_id=&out_trade_no=" + kOrderNo + "&total_fee=1250&refund_fee=500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The account must exist on the maker's server before the refund. The proxy finds it by
        // the encoded path.
        add_account(c.account);
        shared_state().shop.account = c.account;
        answer_messages(2);
        refund(c.number, c.amount);
        const auto requests = refund_requests(c.account);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].body, c.body);
        EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
        ASSERT_EQ(bill_rows().size(), 1u) << "the proxy found the account and refunded";
        EXPECT_EQ(bill_rows()[0].amount, c.amount);
        fresh();
    }
    // The path encodes the account as GBK and then URL-encodes it. This keeps '/', '?' and '#' out
    // of the path's structure.
    EXPECT_EQ(sandbox::WeChatRefundProxy::path_for(odd_account),
              "/kafwechat/" + url_encode(utf8_to_gbk(odd_account)) + "/example/refund.php");
}

TEST_F(WeChatQueryRefundTest, TheRefundTimeIsTheLocalClocksTextAndALaterQuerySeesTheRefund) {
    // This sets TZ through the C library directly and calls tzset so that local-time conversion
    // picks it up. There is no scoped guard here.
    setenv("TZ", "UTC", 1);
    tzset();
    // The virtual clock starts at 2023-11-14 22:13:20 UTC; the refund goes at 9:05:00 next day.
    rt->advance(1'700'039'100'000 - rt->now_ms());
    set_option(names::cashier::kLocalBill, true);
    answer_messages(2);
    refund(kOrderNo, "5");
    ASSERT_EQ(bill_rows().size(), 1u);
    // The bill book's time has no zero padding and no seconds.
    EXPECT_EQ(bill_rows()[0].time, "2023年11月15日9时5分");

    messages.clear();
    answer_messages();
    query(kOrderNo);
    ASSERT_EQ(messages.size(), 1u);
    // The refund just made must show up in the next order query's title.
    EXPECT_EQ(messages[0].title, "查询成功(此订单发生过退款操作)");

    // Without the bill book: no row; receipt, message and voice as usual.
    fresh();
    // With the bill book turned off, no row is written. The receipt, the success message and the
    // voice still come.
    set_option(names::cashier::kLocalBill, false);
    answer_messages(2);
    refund(kOrderNo, "5");
    EXPECT_TRUE(bill_rows().empty());
    EXPECT_EQ(rt->printing().jobs().size(), 1u);
    EXPECT_EQ(messages.back().title, "退款成功");
    EXPECT_EQ(pieces().front(), "微信成功退款");
}

// --- a refund whose outcome is unknown
// ---------------------------------------------------------------

/// The message of a refund of the fixture's order that WeChat Pay made.
std::string refund_message(const std::string& opening, const std::string& refund,
                           const sandbox::WeChatPayRefund& made) {
    return opening + "\r\n\r\n原始订单金额：12.5\r\n\r\n本次退款金额：" + refund +
           "\r\n\r\n关联订单号：" + kOrderNo + "\r\n\r\n微信交易号：" + kTransactionId +
           "\r\n\r\n微信退款单号：" + made.refund_id + "\r\n\r\n商户退款单号：" +
           made.out_refund_no + "\r\n\r\n退款渠道：ORIGINAL";
}

// Each of these texts is compared whole against the shown message.
const std::string kSucceeded = "退款成功：";
const std::string kNotMade =
    "微信支付没有办理这笔退款，款项没有退出。\r\n\r\n如仍需退款，请重新操作。";
const std::string kUnknown =
    "退款结果未知：没有收到退款结果，向微信支付查询也没有得到答复。\r\n\r\n"
    "这笔退款可能已经办成，请勿用其他方式重复退款。\r\n\r\n"
    "稍后在此订单上再按退款（F7），系统会先向微信支付查询结果，不会重复退款；"
    "也可以查询此订单，或登录微信支付商户平台查看它的退款记录。";
const std::string kStillUnknown =
    "此订单上一笔退款的结果仍然未知，向微信支付查询也没有得到答复，为免重复退款，暂不能再次退款。"
    "\r\n\r\n请稍后再试；也可以查询此订单，或登录微信支付商户平台查看它的退款记录。";

/// The bill book's time of a refund that succeeded at `provider_time` ("yyyy-MM-dd HH:mm:ss").
std::string booked_time(const std::string& provider_time) {
    DateTime t;
    std::sscanf(provider_time.c_str(), "%d-%d-%d %d:%d:%d", &t.year, &t.month, &t.day, &t.hour,
                &t.minute, &t.second);
    return date_time_text(t);
}

// One way a refund's page is lost, and the status WeChat Pay gives the refund it made.
struct FoundCase {
    const char* name;
    std::function<void(WeChatQueryRefundTest&)> arrange;
    std::string status;  // of the refund WeChat Pay made
};

TEST_F(WeChatQueryRefundTest, ARefundWhosePageIsLostIsFoundAtWeChatPayAndBookedOnce) {
    // The proxy loses its page in the given way. Any refund made at WeChat Pay stays made, so only
    // the cashier is left without the outcome.
    auto lost = [](LostReply how) {
        return [how](WeChatQueryRefundTest& t) { t.proxy->lose_pages(how, 1, 3000); };
    };
    // Loses the page and sets the status the simulated WeChat Pay will report for refunds. This
    // covers the PROCESSING and CHANGE outcomes.
    auto in_state = [](const char* status) {
        return [status](WeChatQueryRefundTest& t) {
            t.proxy->lose_pages(LostReply::EmptyPage);
            sandbox::WeChatPayConfig config = t.wechat_pay->config();
            config.refund_status = status;
            t.wechat_pay->set_config(config);
        };
    };
    const std::vector<FoundCase> cases = {
        {"no page", lost(LostReply::EmptyPage), "SUCCESS"},
        {"an error page", lost(LostReply::ErrorPage), "SUCCESS"},
        {"a page cut short after its success marker", lost(LostReply::CutShort), "SUCCESS"},
        {"garbage", lost(LostReply::Garbage), "SUCCESS"},
        {"a page that names no outcome", lost(LostReply::PhpError), "SUCCESS"},
        {"a cut connection", lost(LostReply::Reset), "SUCCESS"},
        {"a page later than the time-out", lost(LostReply::Late), "SUCCESS"},
        {"WeChat Pay's own trouble (SYSTEMERROR)",
         [](WeChatQueryRefundTest& t) {
             // The refund query answers SYSTEMERROR. The case still expects a single refund query
             // and a SUCCESS booking.
             sandbox::WeChatPayConfig config = t.wechat_pay->config();
             config.refunds_answer_system_error = true;
             t.wechat_pay->set_config(config);
         },
         "SUCCESS"},
        {"a refund on its way", in_state("PROCESSING"), "PROCESSING"},
        {"a refund stuck at the payer's side", in_state("CHANGE"), "CHANGE"},
    };
    struct Told {
        std::string title, opening, remark;
    };
    // The title, message opening and bill remark expected for each status. told.at throws for a
    // status missing here, and every case's status is listed.
    const std::map<std::string, Told> told = {
        {"SUCCESS", {"退款成功", kSucceeded, "退款渠道：ORIGINAL"}},
        {"PROCESSING",
         {"退款处理中", "退款已受理，款项正在退回顾客的账户：",
          "退款渠道：ORIGINAL（退款处理中）"}},
        {"CHANGE",
         {"退款异常",
          "退款异常：款项已从商户账户退出，但未能退回顾客的账户，请登录微信支付商户平台处理：",
          "退款渠道：ORIGINAL（退款异常）"}},
    };
    for (const FoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        answer_messages(2);
        refund(kOrderNo, "5");

        // In every case WeChat Pay made exactly one refund, and the proxy was called once. No
        // retry went out.
        ASSERT_EQ(wechat_pay->refunds().size(), 1u);
        EXPECT_EQ(refund_requests().size(), 1u) << "the refund went once";
        const sandbox::WeChatPayRefund made = wechat_pay->refunds()[0];
        EXPECT_EQ(made.status, c.status);
        const auto queries = posts("pay/refundquery");
        // A single refund query, signed and made by out_trade_no without transaction_id, was
        // enough to find the refund.
        ASSERT_EQ(queries.size(), 1u) << "its first answer names the refund";
        EXPECT_TRUE(queries[0].signature_valid);
        EXPECT_EQ(queries[0].field("out_trade_no"), kOrderNo);
        EXPECT_FALSE(queries[0].has_field("transaction_id"));

        const Told& t = told.at(c.status);
        const std::vector<LocalBillRow> rows = bill_rows();
        ASSERT_EQ(rows.size(), 1u) << "booked once";
        EXPECT_EQ(rows[0].kind, "交易退款");
        EXPECT_EQ(rows[0].order_no, made.out_refund_no);
        EXPECT_EQ(rows[0].transaction_no, made.refund_id);
        EXPECT_EQ(rows[0].amount, "5");
        EXPECT_EQ(rows[0].state, "退款");
        EXPECT_EQ(rows[0].remark, t.remark);
        EXPECT_EQ(rows[0].api, "微信");
        // Only a SUCCESS refund has its time checked against the provider's success time.
        if (c.status == "SUCCESS") {
            EXPECT_EQ(rows[0].time, booked_time(made.success_time));
        }
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[1].title, t.title);
        EXPECT_EQ(messages[1].text, refund_message(t.opening, "5", made));
        ASSERT_EQ(rt->printing().jobs().size(), 1u);
        EXPECT_NE(shared_state().cashier.last_receipt.find("退款状态：" + t.title + "："),
                  std::string::npos);
        // A CHANGE refund books and prints, but plays no voice.
        if (c.status == "CHANGE") {
            EXPECT_TRUE(pieces().empty()) << "the customer has not got it: nothing to announce";
        } else {
            ASSERT_FALSE(pieces().empty());
            EXPECT_EQ(pieces().front(), "微信成功退款");
        }
        EXPECT_EQ(box(names::cashier::kWechatPage.order_query_box).text(), kPlaceholder);
        EXPECT_EQ(box(names::cashier::kWechatPage.amount).text(), "");
        EXPECT_FALSE(exchange_under_way());
        fresh();
    }
}

// Checks a refund that failed before reaching WeChat Pay. The refund path answers with an empty
// body, a 500, garbage or a reset. The cashier asks WeChat Pay three times and finds no refund,
// tells the cashier it was not made, and books and prints nothing. The order must then take an
// ordinary refund.
TEST_F(WeChatQueryRefundTest,
       ARefundThatNeverReachedWeChatPayIsToldNotMadeAndTheOrderTakesTheNext) {
    for (const FaultKind kind : {FaultKind::EmptyBody, FaultKind::Status500, FaultKind::Garbage,
                                 FaultKind::ResetConnection}) {
        SCOPED_TRACE(static_cast<int>(kind));
        maker->http().set_fault(proxy_path(), kind);
        // The steady clock at the start, against which the three query times are checked.
        const std::int64_t start = rt->steady_ms();
        answer_messages(2);
        refund(kOrderNo, "5");

        EXPECT_TRUE(wechat_pay->refunds().empty());
        // Asked three times, three seconds apart, in case the refund was still on its way.
        EXPECT_EQ(post_times("pay/refundquery"),
                  (std::vector<std::int64_t>{start, start + 3000, start + 6000}));
        // The confirmation's text is taken as it was shown, since only its title matters here.
        EXPECT_EQ(shown(), (std::vector<std::pair<std::string, std::string>>{
                               {messages[0].text, "退款操作提示"}, {kNotMade, "未退款"}}));
        EXPECT_TRUE(bill_rows().empty());
        EXPECT_TRUE(rt->printing().jobs().empty());
        EXPECT_TRUE(pieces().empty());

        // The order is free: the next refund goes as ever.
        maker->http().clear_faults();
        messages.clear();
        answer_messages(2);
        refund(kOrderNo, "5");
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].title, "退款操作提示");
        EXPECT_EQ(messages[1].title, "退款成功");
        EXPECT_EQ(wechat_pay->refunds().size(), 1u);
        EXPECT_EQ(bill_rows().size(), 1u);
        fresh();
    }
}

// When WeChat Pay cannot answer the refund query, the outcome stays unknown and the order is held.
// A later refund of it, by either number, is refused until an answer comes. Once it comes, the
// lost refund is booked once, and the order then takes new refunds again.
TEST_F(WeChatQueryRefundTest, WhileWeChatPayCannotSayTheOrderTakesNoNewRefundAndItsNextRefundAsks) {
    struct Case {
        const char* name;
        std::function<void(WeChatQueryRefundTest&)> silence;
    };
    const std::vector<Case> cases = {
        {"no reply to the refund query",
         [](WeChatQueryRefundTest& t) {
             // The refund query gets an empty body on every try.
             t.server->set_fault(t.wechat_pay->refundquery_path(), FaultKind::EmptyBody);
         }},
        {"the refund query answered too late",
         [](WeChatQueryRefundTest& t) {
             // The refund query is delayed by 3000 ms, and the case expects no answer in time from
             // it.
             t.server->set_fault(t.wechat_pay->refundquery_path(), FaultKind::Delay, 3000);
         }},
    };
    const std::string other_order = std::string(kAccount) + "-WXSK_1715682699000";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A second paid order of 100 fen, used to show that other orders are not held.
        seed(other_order, "4200001234202405140000000077", 100);
        // The refund's page comes too late, so the look-up starts while the refund itself has been
        // made.
        proxy->lose_pages(LostReply::Late, 1, 3000);
        c.silence(*this);
        // While the look-up waits between its queries, the cashier tries again: nothing starts.
        rt->schedule_at(rt->steady_ms() + 1500, [this] {
            rt->click(box(names::cashier::kWechatPage.refund));
            rt->focus(box(names::cashier::kWechatPage.order_query_box));
            rt->type_text(cashier(), kOrderNo);
            rt->press_key(cashier(), kF7);
        });
        answer_messages(2);
        refund(kOrderNo, "5");

        ASSERT_EQ(wechat_pay->refunds().size(), 1u) << "made, though nobody could tell";
        EXPECT_EQ(refund_requests().size(), 1u);
        // Three refund queries, all unanswered, are followed by the unknown-outcome message.
        EXPECT_EQ(posts("pay/refundquery").size(), 3u);
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[1].text, kUnknown);
        EXPECT_EQ(messages[1].title, "退款结果未知");
        EXPECT_TRUE(bill_rows().empty());
        EXPECT_TRUE(rt->printing().jobs().empty());
        EXPECT_TRUE(pieces().empty());

        // Still no answer: a refund of that order, by its other number and of another amount, is
        // refused before anything is sent or asked.
        messages.clear();
        answer_messages();
        // The same order is tried by its transaction number and a different amount. It is refused
        // with kStillUnknown, no new proxy request is made, and the order query count stays at
        // one.
        refund(kTransactionId, "3");
        EXPECT_EQ(
            shown(),
            (std::vector<std::pair<std::string, std::string>>{{kStillUnknown, "暂不能退款"}}));
        EXPECT_EQ(refund_requests().size(), 1u);
        EXPECT_EQ(posts("pay/orderquery").size(), 1u);
        const auto queries = posts("pay/refundquery");
        // The refused attempt's three refund queries, made by the number that was typed, bring the
        // total from 3 to 6.
        ASSERT_EQ(queries.size(), 6u);
        EXPECT_EQ(queries[5].field("transaction_id"), kTransactionId);
        // The amount typed is kept, since nothing ran.
        EXPECT_EQ(box(names::cashier::kWechatPage.amount).text(), "3");

        // Another order takes its refunds meanwhile.
        messages.clear();
        answer_messages(2);
        // The other order's 100 fen is refunded as usual while the first order is held.
        refund(other_order, "1");
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[1].title, "退款成功");
        EXPECT_EQ(refund_requests().size(), 2u);

        // WeChat Pay answers: the next refund of the order books the lost one, once, and sends
        // nothing.
        server->clear_faults();
        messages.clear();
        answer_messages();
        // With WeChat Pay answering again, this attempt books the lost 5-yuan refund and shows its
        // success instead of the 3 asked for. No proxy request is sent.
        refund(kOrderNo, "3");
        const sandbox::WeChatPayRefund made = wechat_pay->refunds()[0];
        EXPECT_EQ(shown(), (std::vector<std::pair<std::string, std::string>>{
                               {refund_message(kSucceeded, "5", made), "退款成功"}}));
        EXPECT_EQ(refund_requests().size(), 2u);
        const std::vector<LocalBillRow> rows = bill_rows();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1].transaction_no, made.refund_id);
        EXPECT_EQ(rows[1].amount, "5");
        EXPECT_EQ(box(names::cashier::kWechatPage.order_query_box).text(), kPlaceholder);
        const std::vector<std::string> played = pieces();
        // Two voice announcements are expected: the other order's refund and the lost one now
        // booked.
        EXPECT_EQ(std::count(played.begin(), played.end(), "微信成功退款"), 2)
            << "the other order's refund and this one announced";

        // From then on the order takes new refunds as ever.
        messages.clear();
        answer_messages(2);
        // The order is released, so this 3-yuan refund goes through the proxy and WeChat Pay and
        // is booked as the third of each.
        refund(kOrderNo, "3");
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].title, "退款操作提示");
        EXPECT_EQ(refund_requests().size(), 3u);
        EXPECT_EQ(wechat_pay->refunds().size(), 3u);
        EXPECT_EQ(bill_rows().size(), 3u);
        EXPECT_FALSE(exchange_under_way());
        fresh();
    }
}

// Checks that the look-up only tells refunds that are neither booked already nor closed. Refunds
// of 2 yuan (page booked), 100 fen and 50 fen (platform, the latter closed) come first, then 5
// yuan with its page lost. The look-up must tell only the 1-yuan and 5-yuan refunds, and the
// checks run with and without the bill book.
TEST_F(WeChatQueryRefundTest, TheLookUpTellsOnlyTheRefundsTheBookLacks) {
    for (const bool book : {true, false}) {
        SCOPED_TRACE(book ? "with the bill book" : "without it");
        set_option(names::cashier::kLocalBill, book);
        answer_messages(2);
        refund(kOrderNo, "2");                                          // done, booked by its page
        wechat_pay->refund({kMchId, "", "", kOrderNo, "1250", "100"});  // on the merchant platform
        wechat_pay->refund({kMchId, "", "", kOrderNo, "1250", "50"});
        // The third refund made, the 50-fen one, is set to REFUNDCLOSE and must be skipped.
        wechat_pay->set_refund_status(wechat_pay->refunds()[2].refund_id, "REFUNDCLOSE");
        proxy->lose_pages(LostReply::EmptyPage);
        messages.clear();
        answer_messages(3);
        refund(kOrderNo, "5");

        const std::vector<sandbox::WeChatPayRefund> made = wechat_pay->refunds();
        ASSERT_EQ(made.size(), 4u);
        EXPECT_EQ(shown(), (std::vector<std::pair<std::string, std::string>>{
                               {messages[0].text, "退款操作提示"},
                               {refund_message(kSucceeded, "1", made[1]), "退款成功"},
                               {refund_message(kSucceeded, "5", made[3]), "退款成功"}}))
            << "neither the refund booked before nor the closed one";
        std::vector<std::string> amounts;
        for (const LocalBillRow& row : bill_rows()) amounts.push_back(row.amount);
        // With the book the rows read "2", "1", "5". Without it there are none, though the same
        // messages and three print jobs come.
        EXPECT_EQ(amounts,
                  book ? (std::vector<std::string>{"2", "1", "5"}) : std::vector<std::string>{});
        EXPECT_EQ(rt->printing().jobs().size(), 3u);
        fresh();
    }
}

// Calls resolve_wechat_refunds directly, without the refund screen. It books what it finds, shows
// no message, prints nothing and plays no voice. It reports whether WeChat Pay answered.
TEST_F(WeChatQueryRefundTest, TheLookUpRunsWithoutTheRefundScreen) {
    // A refund the provider made before the program could book it (it ended meanwhile, say).
    wechat_pay->refund({kMchId, "", "", kOrderNo, "1250", "500"});
    const sandbox::WeChatPayRefund made = wechat_pay->refunds()[0];
    // The look-up goes by the transaction number. The booked record must still carry the order's
    // own number and total.
    WeChatRefundResolution found = resolve_wechat_refunds(kTransactionId);
    EXPECT_TRUE(found.answered);
    ASSERT_EQ(found.booked.size(), 1u);
    const WeChatRefundMade& m = found.booked[0];
    EXPECT_EQ(m.out_trade_no, kOrderNo);
    EXPECT_EQ(m.transaction_id, kTransactionId);
    EXPECT_EQ(m.total_fee, "1250");
    EXPECT_EQ(m.out_refund_no, made.out_refund_no);
    EXPECT_EQ(m.refund_id, made.refund_id);
    EXPECT_EQ(m.refund_fee, "500");
    EXPECT_EQ(m.refund_channel, "ORIGINAL");
    EXPECT_EQ(m.status, "SUCCESS");
    EXPECT_EQ(m.time, booked_time(made.success_time));
    ASSERT_EQ(bill_rows().size(), 1u);
    EXPECT_EQ(bill_rows()[0].amount, "5");
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(rt->printing().jobs().empty());
    EXPECT_TRUE(pieces().empty());

    // Asked again: nothing new, after three queries.
    found = resolve_wechat_refunds(kOrderNo);
    EXPECT_TRUE(found.answered);
    EXPECT_TRUE(found.booked.empty());
    EXPECT_EQ(posts("pay/refundquery").size(), 4u);

    // WeChat Pay out of reach, or a list cut short: no answer, nothing booked.
    server->set_fault(wechat_pay->refundquery_path(), FaultKind::EmptyBody);
    // An empty refund-query reply leaves answered false.
    EXPECT_FALSE(resolve_wechat_refunds(kOrderNo).answered);
    server->clear_faults();
    const std::string cut = std::string(kAccount) + "-WXSK_1715682600000";
    // A second order whose replies are cut short. Its three 300-fen refunds (900 of 1000 fen) make
    // the list long enough to be cut inside.
    seed(cut, "4200001234202405140000000088", 1000, "SUCCESS", 0, ReplyStyle::Truncated);
    for (int i = 0; i < 3; ++i) wechat_pay->refund({kMchId, "", "", cut, "1000", "300"});
    // A cut-short list is not an answer, so none of its three refunds is booked and the bill book
    // keeps its one row.
    found = resolve_wechat_refunds(cut);  // cut inside its list of three
    EXPECT_FALSE(found.answered);
    EXPECT_TRUE(found.booked.empty());
    EXPECT_EQ(bill_rows().size(), 1u);
}

}  // namespace
}  // namespace corvanta::testing

// The Alipay order query and refund from the order box to the messages, the system's question, the
// bill book, the receipt and the voice, against the maker's simulated Alipay proxy: what each reply
// says, the exact requests, a refund of unknown outcome sent again with its number until the
// provider says (and booked once), and the exchange held while they run.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "names/cashier_window.h"
#include "payments/alipay_proxy.h"
#include "payments/alipay_refund.h"
#include "records/receipts.h"
#include "shared/exchange_guard.h"
#include "shared/shared_state.h"
#include "test_alipay_fixture.h"

namespace corvanta::testing {
namespace {

using sandbox::AlipayProxy;
using sandbox::AlipayRefundOutcome;

namespace zfb = names::cashier;

const std::string kOrderNo = std::string(kAccount) + "-ZFBSK_1715682612000";
constexpr const char* kPlaceholder = "订单号(查询)/交易号(退款)";
constexpr const char* kWarning = "警告：";
constexpr const char* kOpenId = "20880071542736118805692340451357";  // the sandbox's buyer

using Messages = std::vector<std::pair<std::string, std::string>>;  // text, title

class AlipayQueryRefundTest : public AlipayPageTest {
  public:
    void SetUp() override {
        AlipayPageTest::SetUp();
        seed(kOrderNo, kTradeNo, "12.50", "TRADE_SUCCESS");
    }

    void seed(const std::string& out_trade_no, const std::string& trade_no,
              const std::string& total, const std::string& status) {
        sandbox::AlipaySeededOrder order;
        order.appid = kAlipayAppId;
        order.out_trade_no = out_trade_no;
        order.trade_no = trade_no;
        order.total_amount = total;
        order.trade_status = status;
        alipay->seed_order(order);
    }

    /// Every refund from now on is answered `outcome`; `made`: the provider makes it all the same;
    /// `repeats`: how many repeats of its number are answered alike (the sandbox's default: none
    /// once made, all while nothing was).
    void script_refunds(AlipayRefundOutcome outcome, bool made,
                        std::optional<int> repeats = std::nullopt) {
        sandbox::AlipayProxyConfig config = alipay->config();
        sandbox::AlipayRefundScript script;
        script.outcome = outcome;
        script.made = made;
        script.repeats = repeats;
        config.refund_scripts = {script};
        alipay->set_config(config);
    }

    /// Puts `number` in the order box and clicks zfb_btn_orderquery.
    void query(const std::string& number) {
        box(zfb::kAlipayPage.order_query_box).set_text(number);
        rt->click(box(zfb::kAlipayPage.order_query));
    }

    /// The number in the order box, the amount in zfb_allcash, the answer to the question armed,
    /// then zfb_btn_orderback.
    void refund(const std::string& number, const std::string& amount, bool yes = true) {
        box(zfb::kAlipayPage.order_query_box).set_text(number);
        box(zfb::kAlipayPage.amount).set_text(amount);
        rt->arm_question(kWarning, yes);
        rt->click(box(zfb::kAlipayPage.refund));
    }

    Messages shown() const {
        Messages out;
        for (const ShownMessage& m : messages) out.emplace_back(m.text, m.title);
        return out;
    }

    /// The first figure of the Alipay statistics grid, which every refresh rewrites.
    Control& first_figure() { return box(zfb::kAlipayPage.figures[0]); }
};

/// A bill row's columns in table order.
std::vector<std::string> columns(const LocalBillRow& r) {
    return {r.kind,  r.date, r.merchant, r.shop,  r.transaction_no, r.order_no, r.amount,
            r.payer, r.time, r.discount, r.state, r.remark,         r.api};
}

std::string paid_text(const std::string& out_trade_no = kOrderNo,
                      const std::string& trade_no = kTradeNo) {
    return "此笔交易已交易成功\r\n\r\n关联订单：" + out_trade_no +
           "\r\n交易金额：12.50\r\n交易时间：2024-05-14 "
           "18:30:12\r\n交易账户：159****5620\r\n交易者ID：" +
           kOpenId + "\r\n支付宝交易号：" + trade_no;
}

// --- the query
// -------------------------------------------------------------------------------------

struct QueryCase {
    const char* name;
    std::function<void(AlipayQueryRefundTest&)> arrange;
    std::string number;
    std::vector<ShownMessage> messages;  // the time is not compared
};

TEST_F(AlipayQueryRefundTest, EachReplyShowsTheMessagesItCallsFor) {
    const ShownMessage no_such = {"此笔交易不存在，请检查关联订单号是否正确", "交易不存在", 100, 0,
                                  0};
    const ShownMessage paid = {paid_text(), "查询成功", 100, 100, 0};
    auto fault = [](FaultKind kind) {
        return [kind](AlipayQueryRefundTest& t) {
            t.server->set_fault(AlipayProxy::query_path(), kind);
        };
    };
    const std::string waiting_no = std::string(kAccount) + "-ZFBSM_1";
    const std::vector<QueryCase> cases = {
        {"paid", [](auto&) {}, kOrderNo, {paid}},
        {"waiting for the buyer",
         [&](AlipayQueryRefundTest& t) {
             t.seed(waiting_no, "2024051422001456200000000001", "3.00", "WAIT_BUYER_PAY");
         },
         waiting_no,
         {{"交易正在进行中，请耐心等待顾客付款\r\n\r\n关联订单：" + waiting_no +
               "\r\n待付金额：3.00\r\n交易账户：159****5620\r\n交易者ID：" + kOpenId +
               "\r\n支付宝交易号：2024051422001456200000000001",
           "等待付款", 100, 100, 0}}},
        {"closed: nothing",
         [&](AlipayQueryRefundTest& t) {
             t.seed(waiting_no, "2024051422001456200000000002", "3.00", "TRADE_CLOSED");
         },
         waiting_no,
         {}},
        {"nobody made that order", [](auto&) {}, std::string(kAccount) + "-ZFBSK_1", {no_such}},
        {"a trade number where the order number belongs", [](auto&) {}, kTradeNo, {no_such}},
        {"characters a form would take apart", [](auto&) {}, "a&b=c+d%e \"q\" 😀", {no_such}},
        {"no reply", fault(FaultKind::EmptyBody), kOrderNo, {}},
        {"a reset connection", fault(FaultKind::ResetConnection), kOrderNo, {}},
        {"an error page", fault(FaultKind::Status500), kOrderNo, {}},
        {"garbage", fault(FaultKind::Garbage), kOrderNo, {}},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        answer_messages(static_cast<int>(c.messages.size()));
        query(c.number);

        ASSERT_EQ(messages.size(), c.messages.size());
        for (std::size_t i = 0; i < messages.size(); ++i) {
            EXPECT_EQ(messages[i].text, c.messages[i].text);
            EXPECT_EQ(messages[i].title, c.messages[i].title);
            EXPECT_EQ(messages[i].extra_width, c.messages[i].extra_width);
            EXPECT_EQ(messages[i].extra_height, c.messages[i].extra_height);
        }
        const auto queries = calls(kAlipayQueryPage);
        ASSERT_EQ(queries.size(), 1u);
        EXPECT_EQ(queries[0].fields, (std::vector<std::pair<std::string, std::string>>{
                                         {"out_trade_no", c.number}, {"appid", kAlipayAppId}}));
        EXPECT_EQ(box(zfb::kAlipayPage.order_query_box).text(), c.number);
        EXPECT_TRUE(bill_rows().empty()) << "a query books nothing";
        EXPECT_TRUE(box(zfb::kAlipayPage.bill_list).rows().empty());
        EXPECT_FALSE(exchange_under_way());
        fresh();
    }
}

TEST_F(AlipayQueryRefundTest, RepliesWrittenOtherwiseAreReadByTheirWords) {
    // Orders made through the proxy by a payment whose script writes every reply about it in a
    // style of its own.
    struct Case {
        AlipayReplyStyle style;
        Messages expected;
    };
    const std::string paid_no = std::string(kAccount) + "-ZFBSK_2";
    const std::vector<Case> cases = {
        // The keys are cut without regard to case; the words tested are values, unchanged.
        {AlipayReplyStyle::UpperCaseKeys, {{"*", "查询成功"}}},
        {AlipayReplyStyle::PrintROnly, {{"*", "查询成功"}}},
        // CR LF line ends, tabs and blanks after the values: the values alone.
        {AlipayReplyStyle::SpacedValues, {{"*", "查询成功"}}},
        {AlipayReplyStyle::PhpError, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        sandbox::AlipayProxyConfig config = alipay->config();
        sandbox::AlipayScript script;
        script.auth_code_pattern = "286543210987654321";
        script.gmt_payment = "2024-05-15 09:30:05";
        script.reply_style = c.style;
        config.scripts = {script};
        alipay->set_config(config);
        post_alipay_proxy(kAlipayBarcodePage, {{"out_trade_no", paid_no},
                                               {"subject", "购物消费"},
                                               {"total_amount", "8"},
                                               {"auth_code", script.auth_code_pattern},
                                               {"appid", kAlipayAppId}});
        answer_messages(static_cast<int>(c.expected.size()));
        query(paid_no);
        ASSERT_EQ(messages.size(), c.expected.size());
        if (!messages.empty()) {
            const std::string trade_no = alipay->trade_no_of(paid_no);
            EXPECT_EQ(messages[0].title, c.expected[0].second);
            EXPECT_EQ(
                messages[0].text,
                "此笔交易已交易成功\r\n\r\n关联订单：" + paid_no +
                    "\r\n交易金额：8.00\r\n交易时间：2024-05-15 09:30:05\r\n交易账户：159****5620"
                    "\r\n交易者ID：" +
                    kOpenId + "\r\n支付宝交易号：" + trade_no);
        }
        fresh();
    }
}

TEST_F(AlipayQueryRefundTest, AnEmptyOrderBoxAsksForANumberAndSendsNothing) {
    for (const std::string& number : {std::string(), std::string(kPlaceholder)}) {
        SCOPED_TRACE(number);
        first_figure().set_text("x");
        answer_messages();
        query(number);
        EXPECT_EQ(shown(), (Messages{{"请输入需查询的关联订单号", "提示："}}));
        EXPECT_TRUE(box(zfb::kAlipayPage.order_query_box).has_focus());
        EXPECT_TRUE(alipay->calls().empty());
        EXPECT_EQ(first_figure().text(), "x");
        fresh();
    }
}

TEST_F(AlipayQueryRefundTest, F6QueriesAndF7RefundsFromTheOrderBoxAndTheKeyGoesOn) {
    Control& order_box = box(zfb::kAlipayPage.order_query_box);
    rt->focus(order_box);
    rt->type_text(cashier(), kOrderNo);
    answer_messages();
    rt->press_key(cashier(), keys::kF6);
    EXPECT_EQ(shown(), (Messages{{paid_text(), "查询成功"}}));
    // The message took the focus and gave it back: the box is empty for the trade number.
    EXPECT_EQ(order_box.text(), "");

    // F7 with the trade number typed: the refund asks, is told No, and sends nothing.
    rt->type_text(cashier(), kTradeNo);
    EXPECT_EQ(order_box.text(), kTradeNo);
    box(zfb::kAlipayPage.amount).set_text("5");
    std::vector<std::string> texts;
    order_box.on_change = [&] { texts.push_back(order_box.text()); };
    rt->arm_question(kWarning, false);
    rt->press_key(cashier(), keys::kF7);
    EXPECT_EQ(rt->questions().size(), 1u);
    EXPECT_TRUE(calls(kAlipayRefundPage).empty());
    // The question takes the focus and gives it back too; the keys typed nothing.
    EXPECT_EQ(texts, std::vector<std::string>{""});
    EXPECT_EQ(messages.size(), 1u);
}

// --- the refund
// ------------------------------------------------------------------------------------

/// The message and receipt body of a refund of 5 yuan of the fixture's trade made at `time`.
std::string done_body(const std::string& time, const std::string& refunded = "5.00") {
    return "退款状态：退款成功：\r\n退款时间：" + time + "\r\n退款账户：159****5620\r\n退款金额：" +
           refunded + "\r\n退款的关联订单号：\r\n" + kOrderNo + "\r\n退款的支付宝交易号：\r\n" +
           kTradeNo;
}

struct RefundCase {
    const char* name;
    std::function<void(AlipayQueryRefundTest&)> arrange;
    std::string amount;
    Messages messages;
};

TEST_F(AlipayQueryRefundTest, ARefundDoneIsBookedPrintedShownAndAnnounced) {
    answer_messages();
    first_figure().set_text("x");
    const std::string request_no = "ZFBTK_" + std::to_string(rt->now_ms());
    refund(kTradeNo, "5");

    ASSERT_EQ(alipay->refunds().size(), 1u);
    const sandbox::AlipayRefund made = alipay->refunds()[0];
    EXPECT_EQ(made.refund_amount, "5.00");
    // The reply's values come trimmed of the line feed that ends their entries.
    const std::string time = made.gmt_refund_pay;
    const std::string body = done_body(time);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, body);
    EXPECT_EQ(messages[0].title, "提示");
    EXPECT_EQ(messages[0].extra_width, 200);
    EXPECT_EQ(messages[0].extra_height, 200);

    const std::vector<LocalBillRow> rows = bill_rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(columns(rows[0]),
              (std::vector<std::string>{"顾客扫码", kBusinessDate, kMerchantName, kAccount,
                                        kTradeNo, kOrderNo, "5.00", "159****5620", time, "0",
                                        "退款", "退款成功，退款渠道：ALIPAYACCOUNT", "支付宝"}));

    const std::string receipt = frame_receipt(body, ReceiptForm::Full);
    EXPECT_EQ(shared_state().cashier.last_receipt, receipt);
    ASSERT_EQ(rt->printing().jobs().size(), 1u);
    EXPECT_EQ(rt->printing().jobs()[0].job.lines, receipt_lines(receipt));
    ASSERT_FALSE(pieces().empty());
    EXPECT_EQ(pieces().front(), "支付宝成功退款");
    EXPECT_EQ(box(zfb::kAlipayPage.amount).text(), "");
    EXPECT_EQ(box(zfb::kAlipayPage.order_query_box).text(), kPlaceholder);
    EXPECT_EQ(first_figure().text(), "1") << "the statistics count the refund's row";
    EXPECT_FALSE(exchange_under_way());

    // The question named the amount as typed; the request carried the fields in order.
    ASSERT_EQ(rt->questions().size(), 1u);
    EXPECT_EQ(rt->questions()[0].text,
              "您的此次操作将退款：5 "
              "元到原支付宝支付的账户；\r\n\r\n退款过程不可逆，确认需要退款给顾客？");
    const auto requests = calls(kAlipayRefundPage);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].fields,
              (std::vector<std::pair<std::string, std::string>>{{"trade_no", kTradeNo},
                                                                {"refund_amount", "5"},
                                                                {"out_request_no", request_no},
                                                                {"appid", kAlipayAppId}}));
}

TEST_F(AlipayQueryRefundTest, WithoutTheBillBookOrThePrinterTheRefundStillShowsAndSpeaks) {
    set_option(zfb::kLocalBill, false);
    set_option(zfb::kPrintReceipts, false);
    answer_messages();
    refund(kTradeNo, "12.5");
    EXPECT_EQ(alipay->refunds().size(), 1u);
    EXPECT_TRUE(bill_rows().empty());
    EXPECT_TRUE(rt->printing().jobs().empty());
    EXPECT_FALSE(shared_state().cashier.last_receipt.empty()) << "the last receipt is replaced";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "提示");
    EXPECT_EQ(pieces().front(), "支付宝成功退款");
}

TEST_F(AlipayQueryRefundTest, RefundRepliesWithWhiteSpaceAfterTheirValuesAreReadAsTheValuesAlone) {
    // An order whose every reply ends its lines with CR LF and leaves tabs and blanks after the
    // values.
    const std::string order_no = std::string(kAccount) + "-ZFBSK_9";
    const std::string trade_no = "2024051522001412345678909999";
    sandbox::AlipaySeededOrder order;
    order.appid = kAlipayAppId;
    order.out_trade_no = order_no;
    order.trade_no = trade_no;
    order.reply_style = AlipayReplyStyle::SpacedValues;
    alipay->seed_order(order);
    answer_messages(3);

    query(order_no);
    refund(trade_no, "12.51");
    rt->advance(10);  // a request number of its own
    refund(trade_no, "5");

    ASSERT_EQ(alipay->refunds().size(), 1u);
    const std::string time = alipay->refunds()[0].gmt_refund_pay;
    const std::string done =
        "退款状态：退款成功：\r\n退款时间：" + time +
        "\r\n退款账户：159****5620\r\n退款金额：5.00\r\n退款的关联订单号：\r\n" + order_no +
        "\r\n退款的支付宝交易号：\r\n" + trade_no;
    EXPECT_EQ(shown(), (Messages{{paid_text(order_no, trade_no), "查询成功"},
                                 {"退款失败\r\nACQ.REFUND_AMT_NOT_EQUAL_TOTAL\r\n退款金额超限", ""},
                                 {done, "提示"}}));
    const std::vector<LocalBillRow> rows = bill_rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(columns(rows[0]),
              (std::vector<std::string>{"顾客扫码", kBusinessDate, kMerchantName, kAccount,
                                        trade_no, order_no, "5.00", "159****5620", time, "0",
                                        "退款", "退款成功，退款渠道：ALIPAYACCOUNT", "支付宝"}));
    EXPECT_EQ(shared_state().cashier.last_receipt, frame_receipt(done, ReceiptForm::Full));
}

TEST_F(AlipayQueryRefundTest, ARefundRefusedShowsWhyAndKeepsTheBoxes) {
    const std::vector<RefundCase> cases = {
        {"refused by a script",
         [](AlipayQueryRefundTest& t) { t.script_refunds(AlipayRefundOutcome::Refused, false); },
         "5",
         {{"退款失败\r\nACQ.SELLER_BALANCE_NOT_ENOUGH\r\n卖家余额不足", ""}}},
        {"more than was paid",
         [](auto&) {},
         "12.51",
         {{"退款失败\r\nACQ.REFUND_AMT_NOT_EQUAL_TOTAL\r\n退款金额超限", ""}}},
    };
    for (const RefundCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        first_figure().set_text("x");
        answer_messages(static_cast<int>(c.messages.size()));
        refund(kTradeNo, c.amount);

        EXPECT_EQ(shown(), c.messages);
        EXPECT_EQ(calls(kAlipayRefundPage).size(), 1u) << "a definite answer is not asked again";
        EXPECT_TRUE(alipay->refunds().empty());
        EXPECT_TRUE(bill_rows().empty());
        EXPECT_TRUE(rt->printing().jobs().empty());
        EXPECT_TRUE(pieces().empty());
        EXPECT_TRUE(shared_state().cashier.last_receipt.empty());
        EXPECT_EQ(box(zfb::kAlipayPage.amount).text(), c.amount);
        EXPECT_EQ(box(zfb::kAlipayPage.order_query_box).text(), kTradeNo);
        EXPECT_NE(first_figure().text(), "x") << "the statistics are refreshed";
        EXPECT_FALSE(exchange_under_way());
        fresh();
    }
}

TEST_F(AlipayQueryRefundTest, MissingInputsOrANoSendNothing) {
    struct Case {
        const char* name;
        std::string number, amount;
        bool asked;  // the question came (and was answered No)
        Messages messages;
        const char* focus;
    };
    const char* amount_needed =
        "请输入你需要退款金额，退款金额不能大于交易金额，如不清楚具体交易金额，请先查询。";
    const char* amount_refused =
        "退款金额须是0.01至100000000元之间的数字，最多两位小数，请重新输入！";
    const std::vector<Case> cases = {
        {"No at the question", kTradeNo, "5", true, {}, nullptr},
        {"no number",
         "",
         "5",
         false,
         {{"请输入你需要退款的支付宝交易号", ""}},
         zfb::kAlipayPage.order_query_box},
        {"the placeholder",
         kPlaceholder,
         "5",
         false,
         {{"请输入你需要退款的支付宝交易号", ""}},
         zfb::kAlipayPage.order_query_box},
        {"no amount", kTradeNo, "", false, {{amount_needed, ""}}, zfb::kAlipayPage.amount},
        // An amount that is no plain amount never reaches the proxy; the box keeps it as typed.
        {"an amount typed wrong", kTradeNo, "1-2", false, {{amount_refused, ""}}, nullptr},
        {"a third decimal", kTradeNo, "0.125", false, {{amount_refused, ""}}, nullptr},
        {"zero", kTradeNo, "0", false, {{amount_refused, ""}}, nullptr},
        {"a letter", kTradeNo, "1e3", false, {{amount_refused, ""}}, nullptr},
        {"above what one payment may be",
         kTradeNo,
         "100000000.01",
         false,
         {{amount_refused, ""}},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        first_figure().set_text("x");
        answer_messages(static_cast<int>(c.messages.size()));
        box(zfb::kAlipayPage.order_query_box).set_text(c.number);
        box(zfb::kAlipayPage.amount).set_text(c.amount);
        if (c.asked) rt->arm_question(kWarning, false);
        rt->click(box(zfb::kAlipayPage.refund));

        EXPECT_EQ(shown(), c.messages);
        for (const ShownMessage& m : messages)
            EXPECT_EQ(m.extra_width, m.text == amount_needed ? 200 : 0);
        EXPECT_EQ(rt->questions().size(), c.asked ? 1u : 0u);
        EXPECT_TRUE(alipay->calls().empty());
        EXPECT_EQ(first_figure().text() != "x", c.asked) << "only a No refreshes the statistics";
        if (c.focus) {
            EXPECT_TRUE(box(c.focus).has_focus());
        } else {
            EXPECT_EQ(box(zfb::kAlipayPage.order_query_box).text(), c.number);
            EXPECT_EQ(box(zfb::kAlipayPage.amount).text(), c.amount);
        }
        EXPECT_FALSE(exchange_under_way());
        fresh();
    }
}

// --- a refund whose outcome is unknown
// -------------------------------------------------------------

const std::string kNetworkWhy = "没有收到支付宝的答复（网络异常）";

std::string unknown_text(const std::string& why) {
    return "退款结果未知：" + why +
           "，多次查询仍没有确定的结果。\r\n\r\n这笔退款可能已经办成，请勿用其他方式重复退款。"
           "\r\n\r\n请稍后在此交易号上按同一金额再次退款：系统会用同一退款请求号向支付宝查询结果，"
           "不会重复退款；也可以登录支付宝商家中心查看此交易的退款记录。";
}

struct UnknownCase {
    const char* name;
    std::function<void(AlipayQueryRefundTest&)> arrange;  // the first request's fate
    int requests;  // the first and the repeats it took to learn the outcome
};

TEST_F(AlipayQueryRefundTest, AnUnknownRefundIsSentAgainWithItsNumberUntilTheProviderSays) {
    // The provider made each refund at the first request (unless said otherwise), but its reply
    // was lost; the same request sent again finds it, and never refunds twice.
    auto lost = [](AlipayRefundOutcome outcome, std::optional<int> repeats = {}) {
        return [outcome, repeats](AlipayQueryRefundTest& t) {
            t.script_refunds(outcome, true, repeats);
        };
    };
    const std::vector<UnknownCase> cases = {
        {"an empty page", lost(AlipayRefundOutcome::EmptyPage), 2},
        {"an error page", lost(AlipayRefundOutcome::ErrorPage), 2},
        {"a reply later than the time-out", lost(AlipayRefundOutcome::Late), 2},
        {"a reply cut short", lost(AlipayRefundOutcome::CutShort), 2},
        {"garbage", lost(AlipayRefundOutcome::Garbage), 2},
        {"a PHP error page", lost(AlipayRefundOutcome::PhpError), 2},
        {"a cut connection", lost(AlipayRefundOutcome::Reset), 2},
        {"under way (10003)", lost(AlipayRefundOutcome::InProcess), 2},
        {"service busy (20000)", lost(AlipayRefundOutcome::ServiceBusy), 2},
        {"busy at first, then the last repeat", lost(AlipayRefundOutcome::ServiceBusy, 2), 4},
        {"busy and nothing made: the repeat makes it",
         [](AlipayQueryRefundTest& t) {
             t.script_refunds(AlipayRefundOutcome::ServiceBusy, false, 0);
         },
         2},
    };
    for (const UnknownCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        answer_messages();
        const std::int64_t start = rt->steady_ms();
        refund(kTradeNo, "5");

        const auto requests = calls(kAlipayRefundPage);
        ASSERT_EQ(requests.size(), static_cast<std::size_t>(c.requests));
        std::vector<std::int64_t> expected_times;
        for (int i = 0; i < c.requests; ++i) {
            EXPECT_EQ(requests[i].fields, requests[0].fields) << "the same request, number and all";
            expected_times.push_back(start + 3000 * i);
        }
        EXPECT_EQ(call_times(kAlipayRefundPage), expected_times);
        ASSERT_EQ(alipay->refunds().size(), 1u) << "refunded once";
        ASSERT_EQ(bill_rows().size(), 1u) << "booked once";
        EXPECT_EQ(bill_rows()[0].amount, "5.00");
        EXPECT_EQ(shown(), (Messages{{done_body(alipay->refunds()[0].gmt_refund_pay), "提示"}}));
        EXPECT_EQ(rt->printing().jobs().size(), 1u);
        ASSERT_FALSE(pieces().empty());
        EXPECT_EQ(pieces().front(), "支付宝成功退款");
        EXPECT_EQ(box(zfb::kAlipayPage.order_query_box).text(), kPlaceholder);
        EXPECT_FALSE(exchange_under_way());

        // Once it is known, the next refund of the same trade and amount is a new one.
        rt->advance(1000);
        alipay->set_config([&] {
            sandbox::AlipayProxyConfig config = alipay->config();
            config.refund_scripts.clear();
            return config;
        }());
        answer_messages();
        refund(kTradeNo, "5");
        const auto after = calls(kAlipayRefundPage);
        ASSERT_EQ(after.size(), requests.size() + 1);
        EXPECT_NE(after.back().field("out_request_no"), requests[0].field("out_request_no"));
        EXPECT_EQ(alipay->refunds().size(), 2u);
        fresh();
    }
}

TEST_F(AlipayQueryRefundTest, ARefundStillUnknownIsToldSoAndOnlyItsOwnRetryMayFollow) {
    auto fault = [](FaultKind kind, int delay_ms = 0) {
        return [kind, delay_ms](AlipayQueryRefundTest& t) {
            t.server->set_fault(AlipayProxy::refund_path(), kind, delay_ms);
        };
    };
    struct Case {
        const char* name;
        std::function<void(AlipayQueryRefundTest&)> arrange;  // every request's fate
        std::string why;
        bool made;  // the provider made it all the same
    };
    const std::vector<Case> cases = {
        {"no reply", fault(FaultKind::EmptyBody), kNetworkWhy, false},
        {"an error page", fault(FaultKind::Status500), kNetworkWhy, false},
        {"garbage", fault(FaultKind::Garbage), kNetworkWhy, false},
        {"a cut connection", fault(FaultKind::ResetConnection), kNetworkWhy, false},
        {"every reply late", fault(FaultKind::Delay, 3000), kNetworkWhy, true},
        {"under way (10003) for ever",
         [](AlipayQueryRefundTest& t) {
             t.script_refunds(AlipayRefundOutcome::InProcess, true, -1);
         },
         "支付宝正在处理这笔退款", true},
        {"service busy (20000), nothing made",
         [](AlipayQueryRefundTest& t) {
             t.script_refunds(AlipayRefundOutcome::ServiceBusy, false);
         },
         "支付宝系统异常", false},
        {"a PHP error page for ever",
         [](AlipayQueryRefundTest& t) {
             t.script_refunds(AlipayRefundOutcome::PhpError, true, -1);
         },
         "支付宝的答复无法识别", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        // While the request waits to go again, the cashier tries again: nothing starts.
        rt->schedule_at(rt->steady_ms() + 1500, [this] {
            rt->click(box(zfb::kAlipayPage.refund));
            rt->focus(box(zfb::kAlipayPage.order_query_box));
            rt->type_text(cashier(), kTradeNo);
            rt->press_key(cashier(), keys::kF7);
        });
        answer_messages();
        refund(kTradeNo, "5");

        auto requests = calls(kAlipayRefundPage);
        ASSERT_EQ(requests.size(), 4u) << "the first and three repeats";
        for (const auto& request : requests) EXPECT_EQ(request.fields, requests[0].fields);
        EXPECT_EQ(rt->questions().size(), 1u);
        EXPECT_EQ(alipay->refunds().size(), c.made ? 1u : 0u);
        EXPECT_EQ(shown(), (Messages{{unknown_text(c.why), "退款结果未知"}}));
        EXPECT_TRUE(bill_rows().empty());
        EXPECT_TRUE(rt->printing().jobs().empty());
        EXPECT_TRUE(pieces().empty());
        EXPECT_EQ(box(zfb::kAlipayPage.amount).text(), "5");
        // The cashier's try moved the focus into the order box; the message took it and gave it
        // back, and the box empties when it gets the focus.
        EXPECT_EQ(box(zfb::kAlipayPage.order_query_box).text(), "");

        // Another amount of that trade is refused before anything is asked or sent: sent again,
        // the unknown one might be made now, and this one too.
        messages.clear();
        answer_messages();
        refund(kTradeNo, "6");
        EXPECT_EQ(
            shown(),
            (Messages{{"此交易还有一笔5元的退款结果未知，为免重复退款，暂不能退其他金额。"
                       "\r\n\r\n请在金额框输入5再按退款：系统会用同一退款请求号向支付宝查询结果，"
                       "不会重复退款；也可以登录支付宝商家中心查看此交易的退款记录。",
                       "暂不能退款"}}));
        EXPECT_EQ(rt->questions().size(), 1u);
        EXPECT_EQ(calls(kAlipayRefundPage).size(), 4u);

        // The network back, the cashier refunds the same amount (typed as "5.00"): the same
        // request finds the refund, or makes it now; either way it is made and booked once.
        server->clear_faults();
        alipay->set_config([&] {
            sandbox::AlipayProxyConfig config = alipay->config();
            config.refund_scripts.clear();
            return config;
        }());
        rt->advance(60'000);
        messages.clear();
        answer_messages();
        refund(kTradeNo, "5.00");
        requests = calls(kAlipayRefundPage);
        ASSERT_EQ(requests.size(), 5u);
        EXPECT_EQ(requests[4].field("out_request_no"), requests[0].field("out_request_no"));
        ASSERT_EQ(alipay->refunds().size(), 1u) << "refunded once";
        ASSERT_EQ(bill_rows().size(), 1u) << "booked once, when the outcome became known";
        EXPECT_EQ(bill_rows()[0].amount, "5.00");
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].title, "提示");
        EXPECT_FALSE(exchange_under_way());
        fresh();
    }
}

TEST_F(AlipayQueryRefundTest, OnlyTheSameTradeAndAmountReuseTheNumberOfAnUnknownRefund) {
    const std::string other_trade = "2024051422001456200000000003";
    seed(std::string(kAccount) + "-ZFBSK_3", other_trade, "20.00", "TRADE_SUCCESS");
    server->set_fault(AlipayProxy::refund_path(), FaultKind::EmptyBody);
    struct Attempt {
        std::string trade_no, amount;
        int same_number_as;  // index of an earlier attempt, -1 for a new number, -2 for none sent
    };
    const std::vector<Attempt> attempts = {
        {kTradeNo, "5", -1},
        {kTradeNo, "6", -2},       // another amount of a trade with an unknown refund
        {other_trade, "5", -1},    // another trade
        {kTradeNo, "5.0", 0},      // the first again
        {other_trade, "5.00", 2},  // the third again
    };
    std::vector<std::string> numbers;  // each attempt's, "" when it sent nothing
    for (const Attempt& attempt : attempts) {
        SCOPED_TRACE(attempt.trade_no + " " + attempt.amount);
        answer_messages();
        rt->advance(10);
        const std::size_t before = calls(kAlipayRefundPage).size();
        refund(attempt.trade_no, attempt.amount);
        const auto requests = calls(kAlipayRefundPage);
        const std::size_t sent = requests.size() - before;
        EXPECT_EQ(sent, attempt.same_number_as == -2 ? 0u : 4u);
        numbers.push_back(sent ? requests.back().field("out_request_no") : "");
        for (std::size_t i = before; i < requests.size(); ++i)
            EXPECT_EQ(requests[i].field("out_request_no"), numbers.back());
    }
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        SCOPED_TRACE(i);
        if (attempts[i].same_number_as >= 0) {
            EXPECT_EQ(numbers[i], numbers[attempts[i].same_number_as]);
        } else if (attempts[i].same_number_as == -1) {
            for (std::size_t j = 0; j < i; ++j) EXPECT_NE(numbers[i], numbers[j]);
        }
    }
}

TEST_F(AlipayQueryRefundTest, TheRetryRunsWithoutTheRefundScreen) {
    using Outcome = AlipayRefundResult::Outcome;
    // A refund the provider made, its reply lost (the program ended meanwhile, say).
    script_refunds(AlipayRefundOutcome::EmptyPage, true);
    post_alipay_proxy(kAlipayRefundPage, {{"trade_no", kTradeNo},
                                          {"refund_amount", "5"},
                                          {"out_request_no", "ZFBTK_1715682700000"},
                                          {"appid", kAlipayAppId}});
    ASSERT_EQ(alipay->refunds().size(), 1u);
    AlipayRefundResult result = resolve_alipay_refund(kTradeNo, "5", "ZFBTK_1715682700000");
    EXPECT_EQ(result.outcome, Outcome::Done);
    EXPECT_EQ(result.done.trade_no, kTradeNo);
    EXPECT_EQ(result.done.out_trade_no, kOrderNo);
    EXPECT_EQ(result.done.refunded, "5.00");
    EXPECT_EQ(result.done.buyer_logon_id, "159****5620");
    EXPECT_EQ(result.done.refund_time, alipay->refunds()[0].gmt_refund_pay);
    EXPECT_EQ(result.done.fund_channel, "ALIPAYACCOUNT");
    EXPECT_EQ(calls(kAlipayRefundPage).size(), 2u) << "its answer came at once";
    EXPECT_EQ(alipay->refunds().size(), 1u);
    ASSERT_EQ(bill_rows().size(), 1u);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(rt->printing().jobs().empty());
    EXPECT_TRUE(pieces().empty());

    // Still no answer after the repeats; a refusal.
    server->set_fault(AlipayProxy::refund_path(), FaultKind::EmptyBody);
    result = resolve_alipay_refund(kTradeNo, "1", "ZFBTK_1715682800000");
    EXPECT_EQ(result.outcome, Outcome::Unknown);
    EXPECT_EQ(calls(kAlipayRefundPage).size(), 6u);
    server->clear_faults();
    sandbox::AlipayProxyConfig config = alipay->config();
    config.refund_scripts.clear();
    alipay->set_config(config);
    result = resolve_alipay_refund(kTradeNo, "12", "ZFBTK_1715682900000");
    EXPECT_EQ(result.outcome, Outcome::Refused);
    EXPECT_EQ(result.sub_code, "ACQ.REFUND_AMT_NOT_EQUAL_TOTAL");
    EXPECT_EQ(result.sub_msg, "退款金额超限");
    EXPECT_EQ(bill_rows().size(), 1u);
}

TEST_F(AlipayQueryRefundTest, ARefusedRefundLetsTheNextOneHaveANewNumber) {
    answer_messages(2);
    refund(kTradeNo, "13");  // more than was paid: refused
    rt->advance(10);
    refund(kTradeNo, "13");
    const auto requests = calls(kAlipayRefundPage);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].field("out_request_no"), requests[1].field("out_request_no"));
}

// --- one exchange at a time
// ------------------------------------------------------------------------

TEST_F(AlipayQueryRefundTest, WhileAnExchangeIsUnderWayTheQueryAndTheRefundStartNothing) {
    Control& order_box = box(zfb::kAlipayPage.order_query_box);
    order_box.set_text(kOrderNo);
    box(zfb::kAlipayPage.amount).set_text("5");
    {
        ExchangeGuard payment;  // a payment's poll, say
        rt->click(box(zfb::kAlipayPage.order_query));
        rt->click(box(zfb::kAlipayPage.refund));
        rt->focus(order_box);
        rt->press_key(cashier(), keys::kF6);
        rt->press_key(cashier(), keys::kF7);
    }
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(rt->questions().empty());
    EXPECT_TRUE(alipay->calls().empty());

    // While the query is out, the cashier clicks both buttons and presses both keys again.
    rt->during_exchange([&] {
        rt->click(box(zfb::kAlipayPage.order_query));
        rt->click(box(zfb::kAlipayPage.refund));
        rt->press_key(cashier(), keys::kF6);
        rt->press_key(cashier(), keys::kF7);
    });
    order_box.set_text(kOrderNo);
    answer_messages();
    rt->click(box(zfb::kAlipayPage.order_query));
    EXPECT_EQ(alipay->calls().size(), 1u);
    EXPECT_EQ(shown(), (Messages{{paid_text(), "查询成功"}}));
    EXPECT_TRUE(rt->questions().empty());
}

TEST_F(AlipayQueryRefundTest, EveryStartOnThePageIsIgnoredWhileAPaymentPolls) {
    struct Case {
        const char* name;
        bool merchant_scans;
        std::int64_t during;  // a virtual time inside the poll's first wait
        const char* payment_page;
    };
    const std::vector<Case> cases = {
        {"a barcode payment the buyer confirms", true, 1500, kAlipayBarcodePage},
        {"a QR payment", false, 700, kAlipayQrPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the voice the payment starts at once, so the poll's waits have known times. The
        // run command's scripts: the buyer confirms the code at the third query, the QR code is
        // scanned at the second and paid at the third.
        set_option(zfb::kAnnounceAmounts, false);
        set_scripts(sandbox::default_alipay_scripts());
        rt->click(box(c.merchant_scans ? zfb::kAlipayPage.merchant_scans
                                       : zfb::kAlipayPage.customer_scans));
        bool under_way = false;
        rt->schedule_at(c.during, [&] {
            under_way = exchange_under_way();
            Control& order_box = box(zfb::kAlipayPage.order_query_box);
            rt->focus(order_box);
            rt->type_text(cashier(), kOrderNo);
            rt->press_key(cashier(), keys::kF6);
            rt->press_key(cashier(), keys::kF7);
            box(zfb::kAlipayPage.amount).set_text("5");
            rt->click(box(zfb::kAlipayPage.order_query));
            rt->click(box(zfb::kAlipayPage.refund));
            enter_amount("8");
            rt->click(box(zfb::kAlipayPage.collect_key));
        });
        enter_amount("12.5");
        if (c.merchant_scans) scan("286543210987650000");

        EXPECT_TRUE(under_way);
        EXPECT_TRUE(messages.empty());
        EXPECT_TRUE(rt->questions().empty());
        EXPECT_TRUE(calls(kAlipayRefundPage).empty());
        EXPECT_EQ(calls(c.payment_page).size(), 1u);
        EXPECT_EQ(calls(kAlipayQueryPage).size(), 3u) << "the poll's own queries only";
        EXPECT_EQ(box(zfb::kAlipayPage.bill_list).rows().size(), 1u);
        EXPECT_EQ(list_row(0)[6], "成功");
        EXPECT_FALSE(exchange_under_way());
        fresh();
    }
}

}  // namespace
}  // namespace corvanta::testing

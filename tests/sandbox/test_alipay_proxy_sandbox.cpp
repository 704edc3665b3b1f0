// The simulated Alipay proxy read through the program's own HTTP client: its pages as PHP prints
// them (PHP itself the witness), the form it takes (the page's fields in order, UTF-8), the
// provider's checks, the script table with each outcome the payments read, the queries of an order,
// refunds and their request numbers, seeded orders, odd replies on demand, faults and the record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "common/text_cut.h"
#include "common/url_codec.h"
#include "platform/services/http.h"
#include "sandbox/alipay_proxy.h"
#include "sandbox/http_server.h"
#include "support/php_witness.h"

namespace corvanta {
namespace {

using sandbox::AlipayOutcome;
using sandbox::AlipayProxy;
using sandbox::AlipayProxyConfig;
using sandbox::AlipayRefundOutcome;
using sandbox::AlipayRefundScript;
using sandbox::AlipayReplyStyle;
using sandbox::AlipayScript;
using sandbox::AlipaySettle;
using sandbox::FaultKind;
using sandbox::HttpServer;
using testing::php_printed_page;

using Fields = std::vector<std::pair<std::string, std::string>>;

// The two app ids in the fixture's config. A call with any other id is refused first.
constexpr const char* kAppId = "2016083001821457";
constexpr const char* kOtherAppId = "2021004136612345";
// The payment code used throughout. With the fixture's default script, a barcode payment with it
// comes back paid with code 10000.
constexpr const char* kPaidCode = "281234567890123456";

// Joins name=value pairs with "&" in the given order, encoding only the values. An empty list
// gives "".
std::string form(const Fields& fields) {
    std::string body;
    for (const auto& [name, value] : fields)
        body += (body.empty() ? "" : "&") + name + "=" + url_encode(value);
    return body;
}

// The value of a top-level entry as its line shows it (without the line feed); "" when missing.
std::string value(const std::string& reply, const std::string& key) {
    const std::string marker = "\n    [" + key + "] => ";
    const std::size_t at = reply.find(marker);
    if (at == std::string::npos) return {};
    const std::size_t start = at + marker.size();
    return reply.substr(start, reply.find('\n', start) - start);
}

// "code|trade_status|sub_code": what the payments decide by.
std::string outcome(const std::string& reply) {
    return value(reply, "code") + "|" + value(reply, "trade_status") + "|" +
           value(reply, "sub_code");
}

// Read from the JSON first line, not from the print_r part. The tests expect "" when the reply has
// no such member.
std::string discount(const std::string& reply) {
    return text_between(reply, "\"discountable_amount\":\"", "\",\"");
}

class AlipayProxySandboxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Two seconds in total per request: the 3000 ms Delay faults below come back with an empty
        // body, while the proxy still does its work.
        setenv("CORVANTA_HTTP_TOTAL_TIMEOUT_MS", "2000", 1);
        AlipayProxyConfig config;
        // Both app ids are known. Later tests use the second to show that orders and trades belong
        // to one app.
        config.appids = {kAppId, kOtherAppId};
        AlipayScript paid;
        paid.auth_code_pattern = "28################";
        config.scripts = {paid};
        proxy = std::make_unique<AlipayProxy>(server, config);
    }

    // Keeps the rest of the current config, app ids and refund scripts included, and replaces only
    // the payment scripts.
    void use_scripts(std::vector<AlipayScript> scripts) {
        AlipayProxyConfig config = proxy->config();
        config.scripts = std::move(scripts);
        proxy->set_config(config);
    }

    void use_refund_scripts(std::vector<AlipayRefundScript> scripts) {
        AlipayProxyConfig config = proxy->config();
        config.refund_scripts = std::move(scripts);
        proxy->set_config(config);
    }

    // substr(1) drops the leading "/" of a page path before it is joined to the server's base URL.
    // Only the body is used by the helpers below; `ok` and `status` serve the fault and form
    // tests.
    HttpResult post(const std::string& path, const std::string& body) const {
        return http_post(server.base_url() + path.substr(1), body,
                         {{"Content-Type", "application/x-www-form-urlencoded"}});
    }

    // The fields go in the order the proxy requires; the form test shows that any other order is
    // refused with 400.
    std::string barpay(const std::string& code, const std::string& amount, const std::string& order,
                       const std::string& appid = kAppId) const {
        return post(AlipayProxy::barpay_path(), form({{"out_trade_no", order},
                                                      {"subject", "购物消费"},
                                                      {"total_amount", amount},
                                                      {"auth_code", code},
                                                      {"appid", appid}}))
            .body;
    }

    std::string qrpay(const std::string& amount, const std::string& order,
                      const std::string& appid = kAppId) const {
        return post(AlipayProxy::qrpay_path(), form({{"out_trade_no", order},
                                                     {"subject", "购物消费"},
                                                     {"total_amount", amount},
                                                     {"appid", appid}}))
            .body;
    }

    std::string query(const std::string& order, const std::string& appid = kAppId) const {
        return post(AlipayProxy::query_path(), form({{"out_trade_no", order}, {"appid", appid}}))
            .body;
    }

    std::string refund(const std::string& trade_no, const std::string& amount,
                       const std::string& number, const std::string& appid = kAppId) const {
        return post(AlipayProxy::refund_path(), form({{"trade_no", trade_no},
                                                      {"refund_amount", amount},
                                                      {"out_request_no", number},
                                                      {"appid", appid}}))
            .body;
    }

    // Numbers count up per test from "demo-ZFBSK_1", so every order in a test is new unless it is
    // reused on purpose.
    std::string next_order() { return "demo-ZFBSK_" + std::to_string(++orders); }

    /// A new order of 10 yuan paid at once, whose refunds `script` answers; its trade number.
    std::string paid_trade_refunded_by(AlipayRefundScript script) {
        const std::string order = next_order();
        barpay(kPaidCode, "10", order);
        script.trade_no = proxy->trade_no_of(order);
        use_refund_scripts({script});
        return script.trade_no;
    }

    // Declared before `proxy`, so the proxy is destroyed first and never outlives the server it is
    // attached to.
    HttpServer server;
    std::unique_ptr<AlipayProxy> proxy;
    int orders = 0;
};

// --- the page ------------------------------------------------------------------------------------

TEST(AlipayProxyPage, PrintRWritesObjectsAndNestedListsAsPhpDoes) {
    using sandbox::AlipayMember;
    AlipayMember list;
    list.key = "fund_bill_list";
    list.is_list = true;
    list.list = {{{"amount", "1.00", {}, false}, {"fund_channel", "PCREDIT", {}, false}},
                 {{"amount", "11.50", {}, false}, {"fund_channel", "ALIPAYACCOUNT", {}, false}}};
    const sandbox::AlipayObject reply = {{"code", "10000", {}, false},
                                         {"msg", "Success", {}, false},
                                         list,
                                         {"sub_msg", "引号\"与\\反斜线 ok", {}, false}};
    // print_r writes strings raw, so quotes and backslashes appear unescaped. Nested objects are
    // indented by eight more spaces, and each closing parenthesis is followed by a blank line.
    EXPECT_EQ(sandbox::php_print_r(reply),
              "stdClass Object\n"
              "(\n"
              "    [code] => 10000\n"
              "    [msg] => Success\n"
              "    [fund_bill_list] => Array\n"
              "        (\n"
              "            [0] => stdClass Object\n"
              "                (\n"
              "                    [amount] => 1.00\n"
              "                    [fund_channel] => PCREDIT\n"
              "                )\n"
              "\n"
              "            [1] => stdClass Object\n"
              "                (\n"
              "                    [amount] => 11.50\n"
              "                    [fund_channel] => ALIPAYACCOUNT\n"
              "                )\n"
              "\n"
              "        )\n"
              "\n"
              "    [sub_msg] => 引号\"与\\反斜线 ok\n"
              ")\n");

    const std::string page = sandbox::alipay_proxy_page("alipay_trade_pay_response", reply);
    // The page's first line is the JSON reply. rfind(..., 0) == 0 checks that it starts with the
    // given text, up to where the sign begins, and in it the quote and backslash are escaped.
    const std::string json = page.substr(0, page.find('\n'));
    EXPECT_EQ(json.rfind("{\"alipay_trade_pay_response\":{\"code\":\"10000\",\"msg\":\"Success\","
                         "\"fund_bill_list\":[{\"amount\":\"1.00\",\"fund_channel\":\"PCREDIT\"},{"
                         "\"amount\":\"11.50\",\"fund_channel\":\"ALIPAYACCOUNT\"}],"
                         "\"sub_msg\":\"引号\\\"与\\\\反斜线 ok\"},\"sign\":\"",
                         0),
              0u)
        << json;
    // The PHP witness must print the very same page from it.
    EXPECT_EQ(page, php_printed_page(page));
}

// --- the form ------------------------------------------------------------------------------------

TEST_F(AlipayProxySandboxTest, TheFormMustBeThePagesFieldsInOrderAsUtf8) {
    const std::string order = next_order();
    // The accepted form. Each refused case below breaks it in one way.
    const std::string good = "out_trade_no=" + order +
                             "&subject=x&total_amount=1&auth_code=" + kPaidCode +
                             "&appid=" + kAppId;
    struct Case {
        const char* name;
        std::string path, body;
    };
    const std::vector<Case> refused = {
        {"a field missing", AlipayProxy::barpay_path(),
         "out_trade_no=" + order + "&subject=x&total_amount=1&appid=" + kAppId},
        {"a field added", AlipayProxy::barpay_path(), good + "&attach=1"},
        {"a field repeated", AlipayProxy::barpay_path(), good + "&appid=" + kAppId},
        {"two fields swapped", AlipayProxy::barpay_path(),
         "subject=x&out_trade_no=" + order + "&total_amount=1&auth_code=" + kPaidCode +
             "&appid=" + kAppId},
        {"an unencoded & in a value", AlipayProxy::barpay_path(),
         "out_trade_no=" + order + "&subject=a&b&total_amount=1&auth_code=" + kPaidCode +
             "&appid=" + kAppId},
        {"a value in GBK", AlipayProxy::barpay_path(),
         "out_trade_no=" + order + "&subject=%B9%FB%D6%AD&total_amount=1&auth_code=" + kPaidCode +
             "&appid=" + kAppId},
        {"the query's fields in the wrong order", AlipayProxy::query_path(),
         std::string("appid=") + kAppId + "&out_trade_no=" + order},
        {"the refund without its request number", AlipayProxy::refund_path(),
         std::string("trade_no=1&refund_amount=1&appid=") + kAppId},
        {"a QR order with a payment code", AlipayProxy::qrpay_path(),
         "out_trade_no=" + order + "&subject=x&total_amount=1&auth_code=1&appid=" + kAppId},
        {"no form at all", AlipayProxy::barpay_path(), ""},
    };
    // Every refusal is a 400 from the form check, before the provider's own checks.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const HttpResult result = post(c.path, c.body);
        EXPECT_EQ(result.status, 400);
    }
    // None of the refused forms created the order, even those that carried every field.
    EXPECT_EQ(outcome(query(order)), "40004||ACQ.TRADE_NOT_EXIST");  // nothing was paid

    // Values arrive as the UTF-8 text that was encoded, whatever they hold; a raw "+" is a space.
    const std::string subject = "果汁&水=1+1 50% \"甜\"🍊 'x'";
    const std::string paid = post(AlipayProxy::barpay_path(), form({{"out_trade_no", order},
                                                                    {"subject", subject},
                                                                    {"total_amount", "12.5"},
                                                                    {"auth_code", kPaidCode},
                                                                    {"appid", kAppId}}))
                                 .body;
    EXPECT_EQ(outcome(paid), "10000||");
    EXPECT_EQ(proxy->calls().back().field("subject"), subject);
    // Raw "+" signs decode as spaces, so the order number becomes "a b", which qr_code_of finds.
    EXPECT_EQ(
        outcome(post(AlipayProxy::qrpay_path(),
                     "out_trade_no=a+b&subject=x+y&total_amount=1&appid=" + std::string(kAppId))
                    .body),
        "10000||");
    EXPECT_EQ(proxy->calls().back().field("subject"), "x y");
    EXPECT_EQ(proxy->qr_code_of("a b").rfind("https://qr.alipay.com/", 0), 0u);
}

TEST_F(AlipayProxySandboxTest, TheProvidersChecksComeFirstInTheirOrder) {
    struct Case {
        const char* name;
        std::string reply;
        std::string expected;  // code|sub_code|sub_msg
    };
    const std::string order = next_order();
    // Every request runs while the vector is built, in this order and against the same order
    // number, before the loop only compares replies.
    const std::vector<Case> cases = {
        {"an unknown app id", barpay(kPaidCode, "1", order, "2016000000000000"),
         "40002|isv.invalid-app-id|无效的AppID参数"},
        {"no app id", query(order, ""), "40002|isv.invalid-app-id|无效的AppID参数"},
        {"the app id before the amount", barpay(kPaidCode, "-", order, "x"),
         "40002|isv.invalid-app-id|无效的AppID参数"},
        {"an empty payment code", barpay("", "1", order),
         "40001|isv.missing-parameter|缺少必选参数auth_code"},
        {"an empty order number", qrpay("1", ""),
         "40001|isv.missing-parameter|缺少必选参数out_trade_no"},
        {"a minus sign", barpay(kPaidCode, "-", order),
         "40002|isv.invalid-parameter|total_amount参数无效"},
        {"a minus between digits", barpay(kPaidCode, "1-2", order),
         "40002|isv.invalid-parameter|total_amount参数无效"},
        {"nothing to pay", qrpay("0.00", order),
         "40002|isv.invalid-parameter|total_amount参数无效"},
        {"two points", barpay(kPaidCode, "1.2.3", order),
         "40002|isv.invalid-parameter|total_amount参数无效"},
        {"three decimals", barpay(kPaidCode, "1.234", order),
         "40002|isv.invalid-parameter|total_amount参数无效"},
        {"a point without decimals", barpay(kPaidCode, "12.", order),
         "40002|isv.invalid-parameter|total_amount参数无效"},
        {"too much", barpay(kPaidCode, "999999999", order),
         "40004|ACQ.TOTAL_FEE_EXCEED|订单金额超过限额"},
        {"a refund of letters", refund("2024", "abc", "ZFBTK_1"),
         "40002|isv.invalid-parameter|refund_amount参数无效"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The three parts are joined with "|": code, sub_code, sub_msg.
        EXPECT_EQ(value(c.reply, "code") + "|" + value(c.reply, "sub_code") + "|" +
                      value(c.reply, "sub_msg"),
                  c.expected)
            << c.reply;
    }
    // The gateway's refusals end at their sub_msg, as the provider's do.
    const std::string refused = barpay(kPaidCode, "1", order, "x");
    // The refusal's page ends right after the sub_msg line, with no members after it.
    const std::string last = "[sub_msg] => 无效的AppID参数\n)\n";
    EXPECT_EQ(refused.substr(refused.size() - last.size()), last);
    // 100000000 is still accepted where 999999999 is over the limit.
    EXPECT_EQ(outcome(barpay(kPaidCode, "100000000", order)), "10000||");
}

// --- the scripts ---------------------------------------------------------------------------------

TEST_F(AlipayProxySandboxTest, EveryFirstReplyOfABarcodePaymentComesFromTheScript) {
    // A script with nothing set except its outcome. With no pattern, amount or order given, it
    // takes every barcode payment in the cases below.
    auto script = [](AlipayOutcome outcome) {
        AlipayScript s;
        s.outcome = outcome;
        return s;
    };
    // Of 12.50, a discount of 1.50 leaves a buyer_pay_amount of 11.00.
    AlipayScript discounted = script(AlipayOutcome::Success);
    discounted.discountable_amount = "1.50";
    AlipayScript refused = script(AlipayOutcome::Refused);
    refused.sub_code = "ACQ.PAYMENT_AUTH_CODE_INVALID";
    refused.sub_msg =
        "支付失败，获取顾客账户信息失败，请顾客刷新付款码后重新收款。[SOUNDWAVE_PARSER_FAIL]";
    AlipayScript lost = script(AlipayOutcome::ServiceBusy);
    lost.unknown_queries = -1;  // the provider never made it
    AlipayScript other = script(AlipayOutcome::OtherCode);
    other.other_code = "40006";

    struct Case {
        const char* name;
        AlipayScript script;
        std::string first;       // outcome() of the payment's reply
        std::string paid;        // its buyer_pay_amount
        std::string discount;    // its discountable_amount member
        std::string then_query;  // outcome() of the order's first query
    };
    const std::vector<Case> cases = {
        {"paid at once", script(AlipayOutcome::Success), "10000||", "12.50", "",
         "10000|TRADE_SUCCESS|"},
        {"paid at once with a discount", discounted, "10000||", "11.00", "1.50",
         "10000|TRADE_SUCCESS|"},
        {"the buyer confirms", script(AlipayOutcome::InProcess), "10003||", "0.00", "",
         "10000|TRADE_SUCCESS|"},
        {"refused", refused, "40004||ACQ.PAYMENT_AUTH_CODE_INVALID", "0.00", "",
         "40004||ACQ.TRADE_NOT_EXIST"},
        {"the provider busy, the payment made", script(AlipayOutcome::ServiceBusy),
         "20000||isp.unknow-error", "0.00", "", "10000|TRADE_SUCCESS|"},
        {"the provider busy, nothing made", lost, "20000||isp.unknow-error", "0.00", "",
         "40004||ACQ.TRADE_NOT_EXIST"},
        {"a code the program does not know", other, "40006||isv.insufficient-isv-permissions",
         "0.00", "", "40004||ACQ.TRADE_NOT_EXIST"},
        {"an empty page, the payment made", script(AlipayOutcome::EmptyPage), "||", "", "",
         "10000|TRADE_SUCCESS|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_scripts({c.script});
        const std::string order = next_order();
        // Each case replaces the scripts with its own single script before paying 12.5 on a fresh
        // order.
        const std::string reply = barpay("286543210987654321", "12.5", order);
        EXPECT_EQ(outcome(reply), c.first) << reply;
        EXPECT_EQ(value(reply, "buyer_pay_amount"), c.paid);
        EXPECT_EQ(discount(reply), c.discount);
        // Only a refusal carries the script's own sub_msg.
        if (c.script.outcome == AlipayOutcome::Refused) {
            EXPECT_EQ(value(reply, "sub_msg"), c.script.sub_msg);
        }
        // An empty page has nothing for the witness to print.
        if (!reply.empty()) {
            EXPECT_EQ(reply, php_printed_page(reply));
        }
        // The first query shows whether the payment was made, whatever the first reply said.
        EXPECT_EQ(outcome(query(order)), c.then_query);
    }
}

TEST_F(AlipayProxySandboxTest, ScriptsAreKeyedByCodeAmountOrOrderAndTheFirstThatTakesDecides) {
    AlipayScript by_order;
    by_order.out_trade_no = "demo-ZFBSK_special";
    by_order.outcome = AlipayOutcome::ServiceBusy;
    AlipayScript by_amount;
    by_amount.total_amount = "0.01";
    by_amount.outcome = AlipayOutcome::InProcess;
    AlipayScript by_code;
    by_code.auth_code_pattern = "28*";
    AlipayScript qr_by_amount;
    qr_by_amount.page = "qrpay";
    qr_by_amount.total_amount = "3";
    qr_by_amount.outcome = AlipayOutcome::Refused;
    qr_by_amount.sub_code = "ACQ.ACCESS_FORBIDDEN";
    // Listed in this order, the scripts are tried in turn, and the first one that matches the
    // request answers it.
    use_scripts({by_order, by_amount, by_code, qr_by_amount});

    // The order number matches by_order before the amount 0.01 can reach by_amount.
    EXPECT_EQ(outcome(barpay(kPaidCode, "0.01", "demo-ZFBSK_special")), "20000||isp.unknow-error");
    EXPECT_EQ(outcome(barpay(kPaidCode, "0.01", next_order())), "10003||");
    // Three decimals are refused by the provider's checks, although "28*" would take the code.
    EXPECT_EQ(outcome(barpay("28", "0.010", next_order())),
              "40002||isv.invalid-parameter");  // the checks before any script
    EXPECT_EQ(outcome(barpay("28", "5", next_order())), "10000||");
    // A code starting "13" matches none of the scripts, and that is answered as an invalid payment
    // code.
    EXPECT_EQ(outcome(barpay("131234567890123456", "5", next_order())),
              "40004||ACQ.PAYMENT_AUTH_CODE_INVALID");  // no script takes it
    // The QR script is keyed to amount "3" exactly; "3.5" falls through to the plain QR reply.
    EXPECT_EQ(outcome(qrpay("3", next_order())), "40004||ACQ.ACCESS_FORBIDDEN");
    EXPECT_EQ(outcome(qrpay("3.5", next_order())), "10000||");  // a QR order nobody scans
}

TEST_F(AlipayProxySandboxTest, AnOrdersQueriesFollowItsScript) {
    // waiting_queries is how many queries answer WAIT_BUYER_PAY before the order settles as
    // `settle`; -1 means never.
    auto barcode = [](int waiting, AlipaySettle settle) {
        AlipayScript s;
        s.outcome = AlipayOutcome::InProcess;
        s.waiting_queries = waiting;
        s.settles_as = settle;
        s.sub_code = "ACQ.TRADE_HAS_CLOSE";
        s.sub_msg = "交易已经关闭";
        return s;
    };
    // unknown_queries is how many queries answer TRADE_NOT_EXIST before the code is scanned. For
    // example, shown(2, 1, Paid) gives two not-there, one waiting, then paid.
    auto shown = [](int unknown, int waiting, AlipaySettle settle) {
        AlipayScript s;
        s.page = "qrpay";
        s.unknown_queries = unknown;
        s.waiting_queries = waiting;
        s.settles_as = settle;
        return s;
    };
    const std::string kNotThere = "40004||ACQ.TRADE_NOT_EXIST";
    const std::string kWaiting = "10000|WAIT_BUYER_PAY|";
    const std::string kPaid = "10000|TRADE_SUCCESS|";
    auto times = [](int n, const std::string& answer) {
        return std::vector<std::string>(static_cast<std::size_t>(n), answer);
    };
    // Appends `more` to a copy of `first`, to build lists such as nine waits followed by one paid.
    auto then = [](std::vector<std::string> first, const std::vector<std::string>& more) {
        first.insert(first.end(), more.begin(), more.end());
        return first;
    };
    struct Case {
        const char* name;
        AlipayScript script;
        std::vector<std::string> answers;  // outcome() of queries 1, 2, ...
    };
    const std::vector<Case> cases = {
        {"10003, two waits, paid",
         barcode(2, AlipaySettle::Paid),
         {kWaiting, kWaiting, kPaid, kPaid}},
        {"10003, nine waits, paid at the tenth", barcode(9, AlipaySettle::Paid),
         then(times(9, kWaiting), {kPaid})},
        {"10003, a wait, refused",
         barcode(1, AlipaySettle::Refused),
         {kWaiting, "40004||ACQ.TRADE_HAS_CLOSE", "40004||ACQ.TRADE_HAS_CLOSE"}},
        {"10003, never paid", barcode(-1, AlipaySettle::Paid), times(12, kWaiting)},
        {"10003, closed",
         barcode(1, AlipaySettle::Closed),
         {kWaiting, "10000|TRADE_CLOSED|", "10000|TRADE_CLOSED|"}},
        {"QR scanned at the third query, paid at the fourth",
         shown(2, 1, AlipaySettle::Paid),
         {kNotThere, kNotThere, kWaiting, kPaid}},
        {"QR scanned, then the provider busy",
         shown(1, 1, AlipaySettle::ServiceBusy),
         {kNotThere, kWaiting, "20000||isp.unknow-error", "20000||isp.unknow-error"}},
        {"QR never scanned", shown(-1, 0, AlipaySettle::Paid), times(11, kNotThere)},
        {"QR scanned, never confirmed", shown(4, -1, AlipaySettle::Paid),
         then(times(4, kNotThere), times(7, kWaiting))},
        {"QR paid at the first query", shown(0, 0, AlipaySettle::Paid), {kPaid, kPaid}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_scripts({c.script});
        const std::string order = next_order();
        const std::string first =
            c.script.page == "qrpay" ? qrpay("8", order) : barpay(kPaidCode, "8", order);
        // A QR order is shown with 10000; a barcode in process answers 10003. Anything else means
        // the script did not take the order.
        ASSERT_EQ(value(first, "code"), c.script.page == "qrpay" ? "10000" : "10003") << first;
        std::vector<std::string> answers;
        // Exactly as many queries as expected answers, so an extra wait or an early settlement
        // shows up.
        for (std::size_t i = 0; i < c.answers.size(); ++i) answers.push_back(outcome(query(order)));
        EXPECT_EQ(answers, c.answers);
    }
}

TEST_F(AlipayProxySandboxTest, EveryEntryThePaymentsReadEndsWhereTheirCutLooksForIt) {
    AlipayScript discounted;
    discounted.discountable_amount = "0.50";
    AlipayScript waiting;
    // With code "281234567890120000" this script takes the order and holds it waiting for one
    // query. kPaidCode instead reaches `discounted`, as the 12.00 paid below shows.
    waiting.auth_code_pattern = "28############0000";
    waiting.outcome = AlipayOutcome::InProcess;
    waiting.waiting_queries = 1;
    AlipayScript refused;
    refused.auth_code_pattern = "25*";
    refused.outcome = AlipayOutcome::Refused;
    AlipayScript shown;
    shown.page = "qrpay";
    use_scripts({waiting, refused, discounted, shown});

    const std::string paid_order = next_order(), waiting_order = next_order();
    const std::string paid = barpay(kPaidCode, "12.5", paid_order);
    barpay("281234567890120000", "3", waiting_order);
    // The first query is still waiting. The second, `queried`, finds the order paid.
    const std::string waits = query(waiting_order);
    const std::string queried = query(waiting_order);
    const std::string trade_no = proxy->trade_no_of(paid_order);
    const std::string refunded = refund(trade_no, "2", "ZFBTK_1");
    const std::string shown_reply = qrpay("1", next_order());
    struct Case {
        std::string reply;
        const char* key;
        // The end marker decides how far the cut reaches. A value holding one space, such as a
        // time, needs two spaces, so that the cut stops at the next line's indent and not inside
        // the value.
        const char* end;  // the program's end marker: one or two spaces
    };
    const std::vector<Case> cases = {
        {paid, "buyer_logon_id", " "},
        {paid, "trade_no", " "},
        {paid, "gmt_payment", "  "},
        {paid, "buyer_pay_amount", " "},
        {barpay("251234567890123456", "1", next_order()), "sub_msg", " "},
        {shown_reply, "code", "  "},
        {shown_reply, "qr_code", " "},
        {qrpay("1", ""), "code", "  "},
        {waits, "out_trade_no", " "},
        {waits, "total_amount", " "},
        {waits, "buyer_logon_id", " "},
        {waits, "open_id", " "},
        {waits, "trade_no", " "},
        {queried, "buyer_logon_id", " "},
        {queried, "trade_no", " "},
        {queried, "send_pay_date", "  "},
        {queried, "buyer_pay_amount", " "},
        {queried, "out_trade_no", " "},
        {queried, "total_amount", " "},
        {queried, "open_id", " "},
        {refunded, "gmt_refund_pay", "  "},
        {refunded, "buyer_logon_id", " "},
        {refunded, "trade_no", " "},
        {refunded, "out_trade_no", " "},
        {refunded, "send_back_fee", " "},
        {refunded, "fund_channel", " "},
        {refund("20240101", "1", "ZFBTK_2"), "sub_code", " "},
        {refund("20240101", "1", "ZFBTK_3"), "sub_msg", " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + std::string(" in ") + c.reply.substr(0, c.reply.find('\n')));
        // The cut must reach past its value and end with the line feed, followed by the next
        // line's indent. A cut stopping at a space inside the value would fail that.
        const std::string cut = text_between(c.reply, "[" + std::string(c.key) + "] => ", c.end);
        EXPECT_TRUE(cut.size() > 1 && cut.back() == '\n') << cut;
        const std::string line = "[" + std::string(c.key) + "] => " + cut;
        EXPECT_NE(c.reply.find(line), std::string::npos);
    }

    // The provider's forms of amounts, times and numbers.
    EXPECT_EQ(value(paid, "total_amount"), "12.50");
    EXPECT_EQ(value(paid, "buyer_pay_amount"), "12.00");
    EXPECT_EQ(discount(paid), "0.50");
    // 28 digits that start with 20.
    EXPECT_TRUE(std::regex_match(trade_no, std::regex("20[0-9]{26}"))) << trade_no;
    EXPECT_EQ(value(paid, "trade_no"), trade_no);
    // Times are written as "YYYY-MM-DD hh:mm:ss", with one space, which is why those keys take a
    // two-space end marker.
    const std::regex time("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}");
    EXPECT_TRUE(std::regex_match(value(paid, "gmt_payment"), time));
    EXPECT_TRUE(std::regex_match(value(queried, "send_pay_date"), time));
    EXPECT_TRUE(std::regex_match(value(refunded, "gmt_refund_pay"), time));
    // Amounts always have two decimals: 3 becomes 3.00.
    EXPECT_EQ(value(queried, "total_amount"), "3.00");
    EXPECT_EQ(value(shown_reply, "qr_code"), proxy->qr_code_of(value(shown_reply, "out_trade_no")));
    for (const std::string* reply : {&paid, &waits, &queried, &refunded, &shown_reply})
        EXPECT_EQ(*reply, php_printed_page(*reply));
}

// --- refunds -------------------------------------------------------------------------------------

TEST_F(AlipayProxySandboxTest, RefundsGoUpToThePaidAmountAndARequestNumberRefundsOnce) {
    const std::string order = next_order();
    ASSERT_EQ(outcome(barpay(kPaidCode, "12.5", order)), "10000||");
    const std::string trade_no = proxy->trade_no_of(order);

    // The first refund with a request number moves money: fund_change Y.
    std::string reply = refund(trade_no, "5", "ZFBTK_A");
    EXPECT_EQ(outcome(reply), "10000||");
    EXPECT_EQ(value(reply, "send_back_fee"), "5.00");
    EXPECT_EQ(value(reply, "refund_fee"), "5.00");
    EXPECT_EQ(value(reply, "fund_change"), "Y");
    EXPECT_EQ(value(reply, "out_trade_no"), order);
    const std::string refunded_at = value(reply, "gmt_refund_pay");

    // Repeating the number with the same amount moves nothing (N) and gives back the first
    // refund's fee and time.
    reply = refund(trade_no, "5", "ZFBTK_A");  // the same request again
    EXPECT_EQ(outcome(reply), "10000||");
    EXPECT_EQ(value(reply, "fund_change"), "N");
    EXPECT_EQ(value(reply, "send_back_fee"), "5.00");
    EXPECT_EQ(value(reply, "gmt_refund_pay"), refunded_at);
    // The same number with another amount is refused rather than taken as a new refund.
    EXPECT_EQ(outcome(refund(trade_no, "6", "ZFBTK_A")), "40004||ACQ.CONTEXT_INCONSISTENT");

    // 7.51 is more than the 7.50 that remains. The refusal uses up nothing, so a second try gets
    // the same answer.
    EXPECT_EQ(outcome(refund(trade_no, "7.51", "ZFBTK_B")),
              "40004||ACQ.REFUND_AMT_NOT_EQUAL_TOTAL");
    EXPECT_EQ(outcome(refund(trade_no, "7.51", "ZFBTK_B")),
              "40004||ACQ.REFUND_AMT_NOT_EQUAL_TOTAL");
    EXPECT_EQ(outcome(query(order)), "10000|TRADE_SUCCESS|");
    // refund_fee is the total refunded so far: 5.00 plus 7.50 is 12.50, and that closes the trade.
    reply = refund(trade_no, "7.5", "ZFBTK_C");
    EXPECT_EQ(outcome(reply), "10000||");
    EXPECT_EQ(value(reply, "refund_fee"), "12.50");
    EXPECT_EQ(outcome(query(order)), "10000|TRADE_CLOSED|");
    EXPECT_EQ(outcome(refund(trade_no, "0.01", "ZFBTK_D")),
              "40004||ACQ.REFUND_AMT_NOT_EQUAL_TOTAL");

    // Trades the shop cannot refund.
    AlipayScript waiting;
    // An order that stays waiting for ever has nothing paid that could be refunded.
    waiting.outcome = AlipayOutcome::InProcess;
    waiting.waiting_queries = -1;
    use_scripts({waiting});
    const std::string unpaid = next_order();
    barpay(kPaidCode, "1", unpaid);
    EXPECT_EQ(outcome(refund(proxy->trade_no_of(unpaid), "1", "ZFBTK_E")),
              "40004||ACQ.TRADE_STATUS_ERROR");
    EXPECT_EQ(outcome(refund("2024010122001400000000000000", "1", "ZFBTK_F")),
              "40004||ACQ.TRADE_NOT_EXIST");
    EXPECT_EQ(outcome(refund(trade_no, "1", "ZFBTK_G", kOtherAppId)),
              "40004||ACQ.TRADE_NOT_EXIST");  // another shop's app

    // Only refunds that moved money are recorded: A and C, not the repeats or the refusals.
    const auto made = proxy->refunds();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].out_request_no, "ZFBTK_A");
    EXPECT_EQ(made[0].refund_amount, "5.00");
    EXPECT_EQ(made[1].out_request_no, "ZFBTK_C");
    EXPECT_EQ(made[1].refund_amount, "7.50");
    EXPECT_EQ(made[1].trade_no, trade_no);
}

TEST_F(AlipayProxySandboxTest, ARefundWhoseOutcomeWasUnclearIsFoundByItsNumberAndMadeAgainByANew) {
    struct Case {
        const char* name;
        AlipayRefundOutcome outcome;
        bool made;
        std::string first;  // outcome() of the first reply
    };
    const std::vector<Case> cases = {
        {"10003, made", AlipayRefundOutcome::InProcess, true, "10003||"},
        {"20000, made", AlipayRefundOutcome::ServiceBusy, true, "20000||isp.unknow-error"},
        {"an empty page, made", AlipayRefundOutcome::EmptyPage, true, "||"},
        {"20000, nothing made", AlipayRefundOutcome::ServiceBusy, false, "20000||isp.unknow-error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlipayRefundScript script;
        script.outcome = c.outcome;
        script.made = c.made;
        const std::string trade_no = paid_trade_refunded_by(script);
        const std::size_t before = proxy->refunds().size();

        EXPECT_EQ(outcome(refund(trade_no, "4", "ZFBTK_1")), c.first);
        EXPECT_EQ(proxy->refunds().size(), before + (c.made ? 1 : 0));
        // The retry with the same number finds the refund made, and makes none.
        const std::string again = refund(trade_no, "4", "ZFBTK_1");
        // When the refund was made, the retry finds it and answers 10000. When it was not, the
        // script, still in place, answers the retry as before.
        EXPECT_EQ(outcome(again), c.made ? "10000||" : c.first);
        if (c.made) {
            EXPECT_EQ(value(again, "send_back_fee"), "4.00");
        }
        EXPECT_EQ(proxy->refunds().size(), before + (c.made ? 1 : 0));
        // A new number is a new refund: what a retry must not do.
        use_refund_scripts({});
        const std::string second = refund(trade_no, "4", "ZFBTK_2");
        EXPECT_EQ(outcome(second), "10000||");
        EXPECT_EQ(value(second, "refund_fee"), c.made ? "8.00" : "4.00");
    }

    // A refusal by script: nothing made, and its number keeps the refusal.
    const std::string order = next_order();
    barpay(kPaidCode, "10", order);
    const std::string trade_no = proxy->trade_no_of(order);
    AlipayRefundScript refused;
    // Keyed to the amount 3, so the refund of 2 below is not taken by it.
    refused.refund_amount = "3";
    refused.outcome = AlipayRefundOutcome::Refused;
    refused.sub_code = "ACQ.SELLER_BALANCE_NOT_ENOUGH";
    refused.sub_msg = "卖家余额不足";
    use_refund_scripts({refused});
    const std::size_t before = proxy->refunds().size();
    for (int i = 0; i < 2; ++i) {
        const std::string reply = refund(trade_no, "3", "ZFBTK_9");
        EXPECT_EQ(outcome(reply), "40004||ACQ.SELLER_BALANCE_NOT_ENOUGH");
        EXPECT_EQ(value(reply, "sub_msg"), "卖家余额不足");
    }
    EXPECT_EQ(outcome(refund(trade_no, "2", "ZFBTK_10")), "10000||");  // another amount
    EXPECT_EQ(proxy->refunds().size(), before + 1);

    // A reply that came too late: the refund was made all the same.
    server.set_fault(AlipayProxy::refund_path(), FaultKind::Delay, 3000);
    EXPECT_EQ(refund(trade_no, "1", "ZFBTK_11"), "");
    server.clear_faults();
    EXPECT_EQ(proxy->refunds().size(), before + 2);
    // The same number asked again finds that refund and moves no money.
    EXPECT_EQ(value(refund(trade_no, "1", "ZFBTK_11"), "fund_change"), "N");
}

TEST_F(AlipayProxySandboxTest, ARefundsRepliesMayBeLostOnTheWayBackForItsFirstRequests) {
    // Lowered below the script's delay_ms of 2000.
    setenv("CORVANTA_HTTP_TOTAL_TIMEOUT_MS", "1000", 1);
    struct Case {
        const char* name;
        AlipayRefundOutcome outcome;
        bool made;
        std::optional<int> repeats;
        // `repeats` says how many further requests with the same number get the odd reply again:
        // unset means only the first does, -1 means all do, and 0 means none does. For example,
        // EmptyPage with 2 loses requests 1 to 3.
        int lost;  // requests of the number answered without 10000, the first included
    };
    const std::vector<Case> cases = {
        {"500", AlipayRefundOutcome::ErrorPage, true, {}, 1},
        {"half a page", AlipayRefundOutcome::CutShort, true, {}, 1},
        {"garbage", AlipayRefundOutcome::Garbage, true, {}, 1},
        {"a PHP error", AlipayRefundOutcome::PhpError, true, {}, 1},
        {"a reset", AlipayRefundOutcome::Reset, true, {}, 1},
        {"too late", AlipayRefundOutcome::Late, true, {}, 1},
        {"an empty page, and two repeats alike", AlipayRefundOutcome::EmptyPage, true, 2, 3},
        {"10003 to every repeat", AlipayRefundOutcome::InProcess, true, -1, 5},
        {"20000, nothing made; the repeat makes it", AlipayRefundOutcome::ServiceBusy, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlipayRefundScript script;
        script.outcome = c.outcome;
        script.made = c.made;
        script.repeats = c.repeats;
        script.delay_ms = 2000;
        const std::string trade_no = paid_trade_refunded_by(script);
        const std::size_t before = proxy->refunds().size();

        for (int request = 1; request <= 5; ++request) {
            SCOPED_TRACE(request);
            const std::string reply = refund(trade_no, "4", "ZFBTK_1");
            const bool lost = request <= c.lost;
            EXPECT_EQ(reply.find("[code] => 10000") == std::string::npos, lost) << reply;
            if (!lost) {
                EXPECT_EQ(value(reply, "send_back_fee"), "4.00");
                // fund_change is Y only for the request that actually makes the refund: the first
                // one after the losses, when the first request made nothing. In the ServiceBusy
                // case that is request 2.
                EXPECT_EQ(value(reply, "fund_change"), c.made || request > c.lost + 1 ? "N" : "Y");
            }
            // A reply cut short must stop before the fee, so the program cannot read a fee from a
            // broken page.
            if (c.outcome == AlipayRefundOutcome::CutShort && lost)
                EXPECT_EQ(reply.find("[send_back_fee]"), std::string::npos) << "cut before it";
            // Exactly one refund exists from the request that makes it onward, however many
            // replies were lost.
            EXPECT_EQ(proxy->refunds().size(), before + (c.made || !lost ? 1 : 0))
                << "one refund, whatever the replies";
        }
    }
}

// --- orders asked again, seeded, written oddly
// -----------------------------------------------------

TEST_F(AlipayProxySandboxTest, AnOrderNumberIsOneOrderOfOneApp) {
    AlipayScript waiting;
    waiting.auth_code_pattern = "25*";
    waiting.outcome = AlipayOutcome::InProcess;
    waiting.waiting_queries = -1;
    AlipayScript paid;
    paid.auth_code_pattern = "28*";
    AlipayScript shown;
    shown.page = "qrpay";
    shown.waiting_queries = 1;
    // A copy of `shown` that takes only amount 9 and settles as closed. It is listed before
    // `shown`, so a QR order of 9 reaches it first.
    AlipayScript closed = shown;
    closed.total_amount = "9";
    closed.settles_as = AlipaySettle::Closed;
    use_scripts({waiting, paid, closed, shown});

    const std::string order = next_order();
    EXPECT_EQ(outcome(barpay(kPaidCode, "1", order)), "10000||");
    // A paid order number cannot be paid again, by barcode or by QR.
    EXPECT_EQ(outcome(barpay(kPaidCode, "1", order)), "40004||ACQ.TRADE_HAS_SUCCESS");
    EXPECT_EQ(outcome(qrpay("1", order)), "40004||ACQ.TRADE_HAS_SUCCESS");
    // The same number under the other app id is a separate order.
    EXPECT_EQ(outcome(barpay(kPaidCode, "1", order, kOtherAppId)), "10000||");  // another app

    const std::string confirming = next_order();
    EXPECT_EQ(outcome(barpay("251234567890123456", "1", confirming)), "10003||");
    // An order still waiting for the buyer refuses a second payment with another code.
    EXPECT_EQ(outcome(barpay(kPaidCode, "1", confirming)), "40004||ACQ.CONTEXT_INCONSISTENT");

    const std::string shown_order = next_order();
    const std::string code = value(qrpay("2", shown_order), "qr_code");
    // Showing the same order again gives back the same QR code; a new order gets a different one.
    EXPECT_EQ(value(qrpay("2", shown_order), "qr_code"), code);  // the same code again
    EXPECT_NE(value(qrpay("2", next_order()), "qr_code"), code);

    const std::string closing = next_order();
    // One waiting query, then the order settles as closed.
    qrpay("9", closing);
    query(closing);
    EXPECT_EQ(outcome(query(closing)), "10000|TRADE_CLOSED|");
    EXPECT_EQ(outcome(qrpay("9", closing)), "40004||ACQ.TRADE_HAS_CLOSE");
    EXPECT_EQ(outcome(refund(proxy->trade_no_of(closing), "9", "ZFBTK_1")),
              "40004||ACQ.TRADE_STATUS_ERROR");
}

TEST_F(AlipayProxySandboxTest, OrdersOfEarlierDaysCanBeSeeded) {
    sandbox::AlipaySeededOrder paid;
    paid.appid = kAppId;
    paid.out_trade_no = "demo-ZFBSK_1715740819000";
    paid.trade_no = "2024051422001400001234567890";
    paid.total_amount = "30.00";
    paid.discountable_amount = "2.00";
    sandbox::AlipaySeededOrder waiting = paid;
    waiting.out_trade_no = "demo-ZFBSM_1715740819001";
    waiting.trade_no = "2024051422001400001234567891";
    waiting.trade_status = "WAIT_BUYER_PAY";
    sandbox::AlipaySeededOrder closed = paid;
    closed.out_trade_no = "demo-ZFBSM_1715740819002";
    closed.trade_no = "2024051422001400001234567892";
    closed.trade_status = "TRADE_CLOSED";
    // Seeded orders are answered by queries like orders made during the test, without any script.
    for (const auto& order : {paid, waiting, closed}) proxy->seed_order(order);

    const std::string reply = query(paid.out_trade_no);
    EXPECT_EQ(outcome(reply), "10000|TRADE_SUCCESS|");
    EXPECT_EQ(value(reply, "send_pay_date"), "2024-05-14 18:30:12");
    EXPECT_EQ(value(reply, "trade_no"), paid.trade_no);
    // 30.00 less the seeded discount of 2.00.
    EXPECT_EQ(value(reply, "buyer_pay_amount"), "28.00");
    EXPECT_EQ(discount(reply), "2.00");
    EXPECT_EQ(outcome(query(waiting.out_trade_no)), "10000|WAIT_BUYER_PAY|");
    // A seeded waiting order stays waiting however often it is queried.
    EXPECT_EQ(outcome(query(waiting.out_trade_no)), "10000|WAIT_BUYER_PAY|");
    EXPECT_EQ(outcome(query(closed.out_trade_no)), "10000|TRADE_CLOSED|");
    EXPECT_EQ(outcome(query(paid.out_trade_no, kOtherAppId)), "40004||ACQ.TRADE_NOT_EXIST");
    EXPECT_EQ(outcome(refund(paid.trade_no, "30", "ZFBTK_1")), "10000||");
}

TEST_F(AlipayProxySandboxTest, RepliesInOddFormsOnDemandForEveryReplyAboutTheOrder) {
    struct Case {
        const char* name;
        AlipayReplyStyle style;
        const char* last_key;
    };
    for (const Case& c : {
             Case{"print_r only", AlipayReplyStyle::PrintROnly, ""},
             Case{"keys in upper case", AlipayReplyStyle::UpperCaseKeys, ""},
             Case{"cut short", AlipayReplyStyle::Truncated, ""},
             Case{"a PHP error page", AlipayReplyStyle::PhpError, ""},
             Case{"garbage", AlipayReplyStyle::Garbage, ""},
             Case{"the trade number last", AlipayReplyStyle::Normal, "trade_no"},
         }) {
        SCOPED_TRACE(c.name);
        AlipayScript script;
        script.outcome = AlipayOutcome::InProcess;
        script.discountable_amount = "1.00";
        script.reply_style = c.style;
        script.last_key = c.last_key;
        use_scripts({script});
        const std::string order = next_order();
        // Both the payment's reply and the order's first query come in the chosen style.
        for (const std::string& reply : {barpay(kPaidCode, "12.5", order), query(order)}) {
            switch (c.style) {
                case AlipayReplyStyle::PrintROnly:
                    EXPECT_EQ(reply.rfind("stdClass Object\n(\n    [code] => ", 0), 0u) << reply;
                    EXPECT_EQ(discount(reply), "");
                    break;
                case AlipayReplyStyle::UpperCaseKeys:
                    EXPECT_EQ(reply.find("[code] => "), std::string::npos);
                    EXPECT_NE(reply.find("\n    [CODE] => 10"), std::string::npos) << reply;
                    EXPECT_NE(reply.find("\"DISCOUNTABLE_AMOUNT\":\"1.00\""), std::string::npos);
                    EXPECT_EQ(reply, php_printed_page(reply));
                    break;
                case AlipayReplyStyle::Truncated:
                    EXPECT_GT(reply.size(), 100u);
                    EXPECT_EQ(reply.find("\n)\n"), std::string::npos);
                    break;
                case AlipayReplyStyle::PhpError:
                    EXPECT_NE(reply.find("<b>Fatal error</b>"), std::string::npos);
                    EXPECT_EQ(reply.find("[code]"), std::string::npos);
                    break;
                case AlipayReplyStyle::Garbage:
                    EXPECT_FALSE(reply.empty());
                    EXPECT_EQ(reply.find("[code]"), std::string::npos);
                    EXPECT_EQ(reply.find("stdClass"), std::string::npos);
                    break;
                case AlipayReplyStyle::Normal:
                    // With trade_no as the last entry, no space follows its value, so the
                    // program's usual cut finds nothing.
                    EXPECT_EQ(text_between(reply, "[trade_no] => ", " "), "");
                    // +5 skips the line feed and the four-space indent of the last top-level line,
                    // leaving its first 12 characters.
                    EXPECT_EQ(reply.substr(reply.rfind("\n    [") + 5, 12), "[trade_no] =");
                    EXPECT_EQ(reply, php_printed_page(reply));
                    break;
            }
        }
    }
}

TEST_F(AlipayProxySandboxTest, OnlyThePaymentPagesOwnReplyMayBeUnreadableItsWorkIsDoneAllTheSame) {
    for (const AlipayReplyStyle style :
         {AlipayReplyStyle::Truncated, AlipayReplyStyle::PhpError, AlipayReplyStyle::Garbage}) {
        SCOPED_TRACE(static_cast<int>(style));
        AlipayScript paid;
        // first_reply_style spoils only the payment page's own reply; the order is made as usual
        // and later replies are normal.
        paid.first_reply_style = style;
        AlipayScript qr;
        qr.page = "qrpay";
        qr.first_reply_style = style;
        use_scripts({paid, qr});

        const std::string order = next_order();
        const std::string reply = barpay(kPaidCode, "9", order);
        EXPECT_EQ(reply.find("[code] => 10000"), std::string::npos) << reply;
        // Paid at once all the same: the query says so in the usual form.
        EXPECT_EQ(outcome(query(order)), "10000|TRADE_SUCCESS|");

        const std::string qr_order = next_order();
        EXPECT_EQ(qrpay("9", qr_order).find("[qr_code] => "), std::string::npos);
        EXPECT_FALSE(proxy->qr_code_of(qr_order).empty()) << "the order was made";
    }
}

// --- faults and the record
// -------------------------------------------------------------------------

TEST_F(AlipayProxySandboxTest, FaultsOnItsPagesAndEveryRequestRecorded) {
    // Each of these faults fails the request before the proxy sees it, so no order is created.
    for (FaultKind fault : {FaultKind::ResetConnection, FaultKind::Status500, FaultKind::Garbage}) {
        server.set_fault(AlipayProxy::barpay_path(), fault);
        const std::string order = next_order();
        EXPECT_FALSE(post(AlipayProxy::barpay_path(), form({{"out_trade_no", order},
                                                            {"subject", "x"},
                                                            {"total_amount", "1"},
                                                            {"auth_code", kPaidCode},
                                                            {"appid", kAppId}}))
                         .ok);
        EXPECT_EQ(outcome(query(order)), "40004||ACQ.TRADE_NOT_EXIST");  // never reached it
    }
    server.set_fault(AlipayProxy::barpay_path(), FaultKind::EmptyBody);
    // An empty body comes back as "".
    EXPECT_EQ(barpay(kPaidCode, "1", next_order()), "");
    // A reply that comes too late: the payment was made all the same.
    server.set_fault(AlipayProxy::barpay_path(), FaultKind::Delay, 3000);
    const std::string late = next_order();
    EXPECT_EQ(barpay(kPaidCode, "1", late), "");
    server.clear_faults();
    EXPECT_EQ(outcome(query(late)), "10000|TRADE_SUCCESS|");

    // The record is cleared here, so exactly the three requests below are seen.
    server.clear_requests();
    // A form the proxy refuses is still recorded, with the fields it carried.
    post(AlipayProxy::query_path(), "appid=1");
    query("demo-1");
    refund("1", "2", "ZFBTK_1");
    const auto calls = proxy->calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].page, "f2fpay/query.php");
    EXPECT_EQ(calls[0].fields, (Fields{{"appid", "1"}}));
    EXPECT_EQ(calls[1].fields, (Fields{{"out_trade_no", "demo-1"}, {"appid", kAppId}}));
    EXPECT_EQ(calls[2].page, "f2fpay/refund.php");
    EXPECT_EQ(calls[2].field("out_request_no"), "ZFBTK_1");
    EXPECT_EQ(calls[2].request.header("Content-Type"), "application/x-www-form-urlencoded");
    // Counts both requests to the query page: the refused one and the real one.
    EXPECT_EQ(proxy->calls_for("f2fpay/query.php").size(), 2u);
    // An unknown page under the proxy's path answers 404.
    EXPECT_EQ(post("/kafalipay/f2fpay/other.php", "appid=1").status, 404);
}

}  // namespace
}  // namespace corvanta

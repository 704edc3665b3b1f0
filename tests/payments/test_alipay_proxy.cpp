// The Alipay proxy exchange: the cut of values out of print_r replies, the exact form bodies and
// headers of the four pages, the reply's charset, and every failure below the reply as the empty
// text, against a recording server on a free port.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "payments/alipay_proxy.h"
#include "platform/headless/headless_runtime.h"
#include "sandbox/http_server.h"
#include "shared/shared_state.h"

namespace corvanta {
namespace {

using sandbox::FaultKind;
using sandbox::HttpRequest;
using sandbox::HttpResponse;
using sandbox::HttpServer;

// A paid barcode payment as the proxy prints it: the JSON line, then print_r of it.
constexpr const char* kPaidReply =
    "{\"alipay_trade_pay_response\":{\"code\":\"10000\",\"discountable_amount\":\"1.50\","
    "\"gmt_payment\":\"2024-03-15 10:20:30\"}}\n"
    "stdClass Object\n"
    "(\n"
    "    [code] => 10000\n"
    "    [msg] => Success\n"
    "    [buyer_logon_id] => 159****5620\n"
    "    [GMT_PAYMENT] => 2024-03-15 10:20:30\n"
    "    [sub_msg] => 支付 成功\n"
    "    [trade_no] => 2024031522001400001234567890\n"
    ")\n";

// OneSpace ends a value at its first space. TwoSpaces keeps single blanks, such as the one inside
// a date and time. Key lookup ignores case on both sides.
TEST(AlipayReplyValue, CutTable) {
    struct Case {
        const char* name;
        const char* key;
        AlipayValueEnd end;
        const char* expected;
    };
    for (const Case& c : {
             Case{"value without its line feed", "code", AlipayValueEnd::OneSpace, "10000"},
             Case{"key compared without case", "CODE", AlipayValueEnd::OneSpace, "10000"},
             Case{"reply key in upper case", "gmt_payment", AlipayValueEnd::TwoSpaces,
                  "2024-03-15 10:20:30"},
             Case{"one space stops after the date", "gmt_payment", AlipayValueEnd::OneSpace,
                  "2024-03-15"},
             Case{"a value with a space and one space", "sub_msg", AlipayValueEnd::OneSpace,
                  "支付"},
             Case{"missing key", "open_id", AlipayValueEnd::OneSpace, ""},
             // The last entry is followed by ")" and no indentation: no end marker, no value.
             Case{"last entry", "trade_no", AlipayValueEnd::OneSpace, ""},
         }) {
        SCOPED_TRACE(c.name);
        // The key "trade_no" matches only the print_r "[trade_no]" entry, not the JSON line.
        EXPECT_EQ(alipay_reply_value(kPaidReply, c.key, c.end), c.expected);
    }
    // With the end argument left out, an empty reply gives an empty value.
    EXPECT_EQ(alipay_reply_value("", "code"), "");

    // Whatever white space a proxy puts around a value, the value comes alone; the blank inside a
    // time stays.
    constexpr const char* kSpacedReply =
        "stdClass Object\r\n(\r\n"
        "    [code] => \t10000\r\n"
        "    [msg] =>  Success \t\r\n\r\n"
        "    [send_pay_date] => 2024-03-15 10:20:30 \r\n"
        "    [qr_code] => https://qr.alipay.com/bax01234\r\n"
        "    [sub_msg] => \t\r\n"
        "    [trade_no] => 2024031522001400001234567890\r\n"
        ")\r\n";
    // White space around a value is stripped, including tabs and CR LF line ends. A value of only
    // white space comes back empty.
    for (const Case& c : {
             Case{"tab before, CR LF after", "code", AlipayValueEnd::OneSpace, "10000"},
             Case{"a time with a blank after it", "send_pay_date", AlipayValueEnd::TwoSpaces,
                  "2024-03-15 10:20:30"},
             Case{"a QR text", "qr_code", AlipayValueEnd::OneSpace,
                  "https://qr.alipay.com/bax01234"},
             Case{"nothing but white space", "sub_msg", AlipayValueEnd::OneSpace, ""},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(alipay_reply_value(kSpacedReply, c.key, c.end), c.expected);
    }
}

TEST(AlipayReplyValue, DiscountIsTheJsonMemberOrNothing) {
    // Read from the JSON line, not from print_r, and white space around it is trimmed. The member
    // needs a "," after it to be taken.
    EXPECT_EQ(alipay_discount(kPaidReply), "1.50");
    EXPECT_EQ(alipay_discount("{\"discountable_amount\":\" 2.00\r\n\",\"code\":\"10000\"}"),
              "2.00");
    EXPECT_EQ(alipay_discount("{\"code\":\"10000\"}\nstdClass Object\n(\n    [code] => 10000\n)"),
              "");
    // A member at the end of its object has no "," after it: not taken.
    EXPECT_EQ(alipay_discount("{\"discountable_amount\":\"2.00\"}"), "");
}

class AlipayProxyTest : public ::testing::Test {
  protected:
    // Every test gets its own runtime and shared state, pointed at this server. The 1000 ms
    // timeouts keep the delay fault short.
    void SetUp() override {
        set_runtime(&rt);
        create_shared_state();
        shared_state().endpoints.base_url = server.base_url();
        setenv("CORVANTA_HTTP_CONNECT_TIMEOUT_MS", "1000", 1);
        setenv("CORVANTA_HTTP_TOTAL_TIMEOUT_MS", "1000", 1);
        // All four pages answer with the paid reply unless a test routes a page again.
        for (const char* page :
             {kAlipayBarcodePage, kAlipayQrPage, kAlipayQueryPage, kAlipayRefundPage})
            server.route(std::string("/kafalipay/") + page, [](const HttpRequest&) {
                HttpResponse r;
                r.content_type = "text/html; charset=utf-8";
                r.body = kPaidReply;
                return r;
            });
    }
    // Undoes SetUp in reverse: the server stops before the state and runtime it was using are
    // released.
    void TearDown() override {
        server.stop();
        release_shared_state();
        set_runtime(nullptr);
    }

    HeadlessRuntime rt;
    HttpServer server;
};

// Fields are posted in the order given and values are percent-encoded as UTF-8. A space becomes
// %20 (not +), "~" is kept, and an empty value still sends "appid=".
TEST_F(AlipayProxyTest, ExactBodiesAndHeadersOfTheFourPages) {
    struct Case {
        const char* page;
        AlipayProxyFields fields;
        const char* body;
    };
    const Case cases[] = {
        {kAlipayBarcodePage,
         {{"out_trade_no", "demo-ZFBSK_1700000000000"},
          {"subject", "果汁&水=1+1 50% \"甜\"🍊"},
          {"total_amount", "12.5"},
          {"auth_code", "286543210987654321"},
          {"appid", "2016080600180695"}},
         "out_trade_no=demo-ZFBSK_1700000000000"
         "&subject=%E6%9E%9C%E6%B1%81%26%E6%B0%B4%3D1%2B1%2050%25%20%22%E7%94%9C%22%F0%9F%8D%8A"
         "&total_amount=12.5&auth_code=286543210987654321&appid=2016080600180695"},
        {kAlipayQrPage,
         {{"out_trade_no", "demo-ZFBSM_1"},
          {"subject", "购物消费"},
          {"total_amount", "0.01"},
          {"appid", ""}},
         "out_trade_no=demo-ZFBSM_1&subject=%E8%B4%AD%E7%89%A9%E6%B6%88%E8%B4%B9"
         "&total_amount=0.01&appid="},
        {kAlipayQueryPage,
         {{"out_trade_no", "a~b c"}, {"appid", "1"}},
         "out_trade_no=a~b%20c&appid=1"},
        {kAlipayRefundPage,
         {{"trade_no", "2024031522001400001234567890"},
          {"refund_amount", "1"},
          {"out_request_no", "ZFBTK_1700000000001"},
          {"appid", "1"}},
         "trade_no=2024031522001400001234567890&refund_amount=1"
         "&out_request_no=ZFBTK_1700000000001&appid=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        server.clear_requests();
        EXPECT_EQ(post_alipay_proxy(c.page, c.fields), kPaidReply);
        const auto requests = server.requests_for(std::string("/kafalipay/") + c.page);
        ASSERT_EQ(requests.size(), 1u);  // no preliminary GET
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].header("Accept"),
                  "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8");
        EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(requests[0].body, c.body);
    }
}

// Bytes are decoded by the charset in Content-Type, falling back to UTF-8 when none is named. A
// byte that is not valid UTF-8 comes back as the replacement character rather than failing the
// whole text.
TEST_F(AlipayProxyTest, ReplyIsDecodedByTheCharsetItNames) {
    struct Case {
        const char* content_type;
        std::string bytes;
        const char* text;
    };
    for (const Case& c : {
             Case{"text/html; charset=utf-8", "[msg] => 成功 ", "[msg] => 成功 "},
             Case{"text/html", "[msg] => 成功 ", "[msg] => 成功 "},  // none named: UTF-8
             Case{"text/html; charset=GBK", "[msg] => \xB3\xC9\xB9\xA6 ", "[msg] => 成功 "},
             Case{"text/html", "[msg] => \xFF ", "[msg] => \xEF\xBF\xBD "},
         }) {
        SCOPED_TRACE(c.content_type);
        // The query page is routed again for each case, capturing the case by value so the handler
        // outlives the loop's reference.
        server.route("/kafalipay/f2fpay/query.php", [c](const HttpRequest&) {
            HttpResponse r;
            r.content_type = c.content_type;
            r.body = c.bytes;
            return r;
        });
        EXPECT_EQ(post_alipay_proxy(kAlipayQueryPage, {{"out_trade_no", "x"}}), c.text);
    }
}

TEST_F(AlipayProxyTest, EveryFailureBelowTheReplyIsTheEmptyText) {
    for (FaultKind fault : {FaultKind::EmptyBody, FaultKind::ResetConnection, FaultKind::Status500,
                            FaultKind::Garbage}) {
        // Empty body, reset connection, status 500 and garbage each make post_alipay_proxy return
        // "" rather than an error.
        server.set_fault("/kafalipay/f2fpay/barpay.php", fault);
        EXPECT_EQ(post_alipay_proxy(kAlipayBarcodePage, {{"appid", "1"}}), "");
    }
    // A 5000 ms delay runs past the 1000 ms total timeout set in SetUp, which also yields "".
    server.set_fault("/kafalipay/f2fpay/barpay.php", FaultKind::Delay, 5000);
    EXPECT_EQ(post_alipay_proxy(kAlipayBarcodePage, {{"appid", "1"}}), "");
}

}  // namespace
}  // namespace corvanta

// The simulated WeChat Pay merchant API read through the program's own HTTP client: the signature
// check (fixed by md5sum), the request XML it accepts, the merchant and sub-merchant checks, the
// amount check, the script table with every outcome the payment reads, the shape of its replies,
// the record of requests, and the program serving it on the shared port.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/url_codec.h"
#include "platform/services/http.h"
#include "sandbox/http_server.h"
#include "sandbox/maker_config.h"
#include "sandbox/maker_server.h"
#include "sandbox/public_platform.h"
#include "sandbox/wechat_pay.h"
#include "sandbox/wechat_refund_proxy.h"
#include "support/md5sum_witness.h"

// Passed to posix_spawn in the program test below, so the sandbox inherits the test's environment.
extern char** environ;

namespace corvanta {
namespace {

using testing::md5sum_upper;

using sandbox::FaultKind;
using sandbox::HttpServer;
using sandbox::MicropayOutcome;
using sandbox::QueryOutcome;
using sandbox::ReplyStyle;
using sandbox::wechat_statement;
using sandbox::WeChatPay;
using sandbox::WeChatPayCall;
using sandbox::WeChatPayConfig;
using sandbox::WeChatPayFieldList;
using sandbox::WeChatPayScript;

// The demo merchant's app id, merchant number and API key; the default table test expects the
// default maker config to hold these same values.
constexpr const char* kAppId = "wx3c9a7e25d18f4b60";
constexpr const char* kMchId = "1486520371";
constexpr const char* kKey = "K7r2Qm9Xv4Lp8Zt1Wc6Ny3Hb5Jd0Fg2S";
// A second merchant with its own app id and key, used for the cross-merchant refusals.
constexpr const char* kOtherAppId = "wx2421b1c4370ec43b";
constexpr const char* kOtherMchId = "1230000109";
constexpr const char* kOtherKey = "Zq8Wm3Lt6Yb1Nc4Xv7Hd2Jf5Gk9Ps0Ra";
// A sub-merchant of the demo merchant, bound to kSubAppId in the fixture.
constexpr const char* kSubMchId = "1900000109";
constexpr const char* kSubAppId = "wx8d1e6c2b9f07a354";
constexpr const char* kLoneSubMchId = "1900000110";  // a sub-merchant with no sub_appid bound
// The whole reply to any request whose signature does not check, compared byte for byte.
constexpr const char* kSignatureError =
    "<xml><return_code><![CDATA[FAIL]]></return_code><return_msg><![CDATA[签名错误]]></"
    "return_msg></xml>";

// Builds the FAIL reply that refusals made before any result take, with the message inside CDATA.
std::string fail_reply(const std::string& message) {
    return "<xml><return_code><![CDATA[FAIL]]></return_code><return_msg><![CDATA[" + message +
           "]]></return_msg></xml>";
}

// Escapes only "&", "<" and ">", enough for text inside an element; quotes are left as they are.
std::string escaped(const std::string& value) {
    std::string out;
    for (const char c : value) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// A body in the program's layout with the given sign (none when `sign` is empty).
std::string body_with_sign(const WeChatPayFieldList& fields, const std::string& sign) {
    // CRLF line ends and a three-space indent; fields go out in the order given, with the sign
    // element last.
    std::string body = "<xml>\r\n";
    for (const auto& [name, value] : fields)
        body += "   <" + name + ">" + escaped(value) + "</" + name + ">\r\n";
    // An empty sign leaves the element out entirely, which is the "no sign" case; an empty sign
    // element has to be built by hand.
    if (!sign.empty()) body += "   <sign>" + sign + "</sign>\r\n";
    return body + "</xml>";
}

std::string signed_body(const WeChatPayFieldList& fields, const std::string& key = kKey) {
    // The signature is taken over the raw values while the body carries them escaped, so the
    // server must unescape before checking.
    return body_with_sign(fields, sandbox::wechat_pay_signature(fields, key));
}

WeChatPayFieldList micropay_fields(const std::string& auth_code, const std::string& total_fee,
                                   const std::string& out_trade_no) {
    // Fields in ascending name order; sub_appid and sub_mch_id, inserted later at index 9, fall
    // between spbill_create_ip and total_fee and keep that order.
    return {{"appid", kAppId},
            {"attach", "商品附加信息，备注"},
            {"auth_code", auth_code},
            {"body", "测试商品"},
            {"device_info", "demo"},
            {"mch_id", kMchId},
            {"nonce_str", "N0nce"},
            {"out_trade_no", out_trade_no},
            {"spbill_create_ip", "127.0.0.1"},
            {"total_fee", total_fee}};
}

WeChatPayFieldList query_fields(const std::string& out_trade_no) {
    return {{"appid", kAppId},
            {"mch_id", kMchId},
            {"nonce_str", "N0nce"},
            {"out_trade_no", out_trade_no}};
}

void set_field(WeChatPayFieldList& fields, const std::string& name, const std::string& value) {
    // Replaces the first field of that name in place, keeping its position; a new name is appended
    // at the end, which can break the name order.
    for (auto& field : fields)
        if (field.first == name) {
            field.second = value;
            return;
        }
    fields.emplace_back(name, value);
}

void erase_field(WeChatPayFieldList& fields, const std::string& name) {
    // Removes every field of that name, not only the first.
    std::erase_if(fields, [&](const auto& field) { return field.first == name; });
}

// The fields of a reply (it has the request's shape); empty when it does not parse.
WeChatPayFieldList parsed(const std::string& reply) {
    WeChatPayFieldList fields;
    // A failed parse may have filled part of the list, so it is cleared: callers see an empty list
    // for any unreadable reply.
    if (!sandbox::parse_wechat_pay_xml(reply, fields)) fields.clear();
    return fields;
}

std::string value(const std::string& reply, const std::string& name) {
    // The first field of that name; an absent field and an empty one both give "".
    for (const auto& [key, text] : parsed(reply))
        if (key == name) return text;
    return {};
}

// "return_code|result_code|err_code|trade_state" of a reply: what the payment decides by.
std::string outcome(const std::string& reply) {
    // A micropay waiting for the customer's password reads "SUCCESS|FAIL|USERPAYING|", a paid
    // query "SUCCESS|SUCCESS||SUCCESS"; a missing field leaves its slot empty.
    return value(reply, "return_code") + "|" + value(reply, "result_code") + "|" +
           value(reply, "err_code") + "|" + value(reply, "trade_state");
}

// Each test gets a fresh server with WeChatPay under "wechat-pay", two merchants, and one default
// script.
class WeChatPaySandboxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("CORVANTA_HTTP_TOTAL_TIMEOUT_MS", "3000", 1);
        WeChatPayConfig config;
        config.merchants[kMchId].appid = kAppId;
        config.merchants[kMchId].api_key = kKey;
        // kLoneSubMchId maps to an empty sub_appid, which the checks treat as a sub-merchant with
        // no app bound.
        config.merchants[kMchId].sub_merchants = {{kSubMchId, kSubAppId}, {kLoneSubMchId, ""}};
        config.merchants[kOtherMchId].appid = kOtherAppId;
        config.merchants[kOtherMchId].api_key = kOtherKey;
        // A default-constructed script pays at once; the script table's first case shows that.
        config.scripts.emplace_back();  // paid at once
        pay = std::make_unique<WeChatPay>(server, config, "wechat-pay");
    }

    // Replaces only the script list; merchants and the other settings stay as configured.
    void use_scripts(std::vector<WeChatPayScript> scripts) {
        WeChatPayConfig config = pay->config();
        config.scripts = std::move(scripts);
        pay->set_config(config);
    }

    std::string post(const std::string& kind, const std::string& body) const {
        // Returns only the body, so faults and transport errors all show up as "".
        return http_post(pay->base_url() + kind, body,
                         {{"Accept", "*/*"}, {"Content-Type", "text/xml; charset=utf-8"}})
            .body;
    }

    std::string micropay(const std::string& auth_code, const std::string& total_fee,
                         const std::string& order) const {
        return post("pay/micropay", signed_body(micropay_fields(auth_code, total_fee, order)));
    }

    std::string query(const std::string& order) const {
        return post("pay/orderquery", signed_body(query_fields(order)));
    }

    HttpServer server;
    std::unique_ptr<WeChatPay> pay;
    // Each next_order call gives a new "demo-N", so no test meets OUT_TRADE_NO_USED by accident.
    int orders = 0;
    std::string next_order() { return "demo-" + std::to_string(++orders); }
};

// --- signature
// ------------------------------------------------------------------------------------

TEST_F(WeChatPaySandboxTest, SignatureIsCheckedByTheRuleWithTheMerchantsKey) {
    // An empty value and an escaped "&": the empty attach takes no part, the "&" goes in raw.
    WeChatPayFieldList fields = micropay_fields("134567890123456789", "1250", "demo-A&B");
    // An empty attach must be left out of the signed string entirely.
    set_field(fields, "attach", "");
    set_field(fields, "body", "可乐 & <饼干>");
    // The string to sign: fields in name order as name=value joined by "&", the empty attach
    // dropped, values raw with their "&" and "<>", then "&key=" and the merchant key.
    const std::string rest =
        "auth_code=134567890123456789&body=可乐 & <饼干>&device_info=demo"
        "&mch_id=1486520371&nonce_str=N0nce&out_trade_no=demo-A&B&spbill_create_ip=127.0.0.1&total_"
        "fee=1250&key=" +
        std::string(kKey);
    // md5sum_upper comes from a separate witness, so the expected sign does not rest on the
    // function under test.
    const std::string sign = md5sum_upper("appid=wx3c9a7e25d18f4b60&" + rest);
    EXPECT_EQ(sandbox::wechat_pay_signature(fields, kKey), sign);
    // The same fields with "attach=" kept in; a server that signed empty values would accept this
    // one.
    const std::string signed_with_empty = md5sum_upper("appid=wx3c9a7e25d18f4b60&attach=&" + rest);

    std::string lower = sign;
    // The correct sign turned lower case: the comparison is case-sensitive.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    WeChatPayFieldList altered = fields;
    // total_fee changed after signing, with the old sign kept.
    set_field(altered, "total_fee", "1");
    WeChatPayFieldList escaped_values = fields;
    // Signing over the entity text instead of the decoded values must not pass.
    set_field(escaped_values, "body", "可乐 &amp; &lt;饼干&gt;");
    set_field(escaped_values, "out_trade_no", "demo-A&amp;B");

    // The "an empty sign" case cuts the closing "</xml>" (6 characters) off this body and appends
    // an empty sign element before closing again.
    const std::string unsigned_body = body_with_sign(fields, "");
    struct Case {
        const char* name;
        std::string body;
    };
    const std::vector<Case> refused = {
        {"a value changed after signing", body_with_sign(altered, sign)},
        {"the sign in lower case", body_with_sign(fields, lower)},
        {"no sign", body_with_sign(fields, "")},
        {"an empty sign",
         unsigned_body.substr(0, unsigned_body.size() - 6) + "   <sign></sign>\r\n</xml>"},
        {"signed with another merchant's key",
         body_with_sign(fields, sandbox::wechat_pay_signature(fields, kOtherKey))},
        {"the empty field signed as name=", body_with_sign(fields, signed_with_empty)},
        {"signed over the escaped text",
         body_with_sign(fields, sandbox::wechat_pay_signature(escaped_values, kKey))},
    };
    // Both micropay and orderquery answer every one of these with the same signature error.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(post("pay/micropay", c.body), kSignatureError);
        EXPECT_EQ(post("pay/orderquery", c.body), kSignatureError);
    }

    // The correct sign passes, and out_trade_no comes back decoded as "demo-A&B".
    const std::string reply = post("pay/micropay", body_with_sign(fields, sign));
    EXPECT_EQ(outcome(reply), "SUCCESS|SUCCESS||") << reply;
    EXPECT_EQ(value(reply, "out_trade_no"), "demo-A&B");
}

TEST_F(WeChatPaySandboxTest, MerchantAndSubMerchantChecks) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> set;  // fields changed or added
        std::string key;
        std::string expected;  // the FAIL reply's message, or "" when paid
    };
    // The mch_id must be known and go with the appid; a sub_mch_id must belong to the merchant; a
    // non-empty sub_appid must be the one bound to the sub_mch_id; an empty nonce, body or
    // auth_code counts as a missing parameter.
    const std::vector<Case> cases = {
        {"an unknown mch_id", {{"mch_id", "1999999999"}}, kKey, "appid和mch_id不匹配"},
        {"another merchant's appid", {{"appid", kOtherAppId}}, kKey, "appid和mch_id不匹配"},
        {"the other merchant, its own key",
         {{"appid", kOtherAppId}, {"mch_id", kOtherMchId}},
         kOtherKey,
         ""},
        {"an unknown sub_mch_id", {{"sub_mch_id", "1900000999"}}, kKey, "sub_mch_id与mch_id不匹配"},
        {"sub_mch_id alone", {{"sub_mch_id", kSubMchId}}, kKey, ""},
        {"an empty sub_appid counts as not sent",
         {{"sub_appid", ""}, {"sub_mch_id", kSubMchId}},
         kKey,
         ""},
        {"the bound sub_appid", {{"sub_appid", kSubAppId}, {"sub_mch_id", kSubMchId}}, kKey, ""},
        {"another sub_appid",
         {{"sub_appid", kOtherAppId}, {"sub_mch_id", kSubMchId}},
         kKey,
         "sub_mch_id与sub_appid不匹配"},
        {"a sub_appid for a sub-merchant without one",
         {{"sub_appid", kSubAppId}, {"sub_mch_id", kLoneSubMchId}},
         kKey,
         "sub_mch_id与sub_appid不匹配"},
        {"a sub_appid without sub_mch_id",
         {{"sub_appid", kSubAppId}},
         kKey,
         "sub_mch_id与sub_appid不匹配"},
        {"an empty nonce", {{"nonce_str", ""}}, kKey, "缺少参数nonce_str"},
        {"an empty goods name", {{"body", ""}}, kKey, "缺少参数body"},
        {"an empty payment code", {{"auth_code", ""}}, kKey, "缺少参数auth_code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh order per case, so accepted cases do not collide.
        WeChatPayFieldList fields = micropay_fields("134567890123456789", "100", next_order());
        // set_field appends names not yet in the list, which is why the fields are sorted again
        // before signing.
        for (const auto& [name, text] : c.set) set_field(fields, name, text);
        // Pairs sort by name first, so the body returns to the name order of micropay_fields.
        std::sort(fields.begin(), fields.end());
        const std::string reply = post("pay/micropay", signed_body(fields, c.key));
        if (c.expected.empty()) {
            EXPECT_EQ(outcome(reply), "SUCCESS|SUCCESS||") << reply;
            // The sub ids come back as sent, and a sub_openid only for a sub_appid.
            for (const char* name : {"sub_appid", "sub_mch_id"}) {
                std::string sent;
                for (const auto& [key, text] : fields)
                    if (key == name) sent = text;
                EXPECT_EQ(value(reply, name), sent) << name;
            }
            // sub_openid appears exactly when sub_appid does.
            EXPECT_EQ(value(reply, "sub_openid").empty(), value(reply, "sub_appid").empty());
        } else {
            EXPECT_EQ(reply, fail_reply(c.expected));
        }
    }
}

// --- the request XML
// --------------------------------------------------------------------------------

TEST_F(WeChatPaySandboxTest, BodiesThatAreNotTheRequestXmlAreRefused) {
    // A form body, an unclosed root, raw "&" or "<", an unknown entity, the character reference 0,
    // a nested element, a repeated field, a mismatched end tag, a stray "]]>", an unclosed CDATA,
    // text after the root, and a root other than xml.
    const std::vector<std::string> bodies = {
        "",
        "appid=wx&mch_id=1",
        "<xml><appid>1</appid>",
        "<xml><body>a & b</body></xml>",
        "<xml><body>a < b</body></xml>",
        "<xml><body>&nbsp;</body></xml>",
        "<xml><body>&#0;</body></xml>",
        "<xml><body><b>1</b></body></xml>",
        "<xml><body>1</body><body>2</body></xml>",
        "<xml><body>1</bodx></xml>",
        "<xml><body>]]></body></xml>",
        "<xml><body><![CDATA[open</body></xml>",
        "<xml></xml>trailing",
        "<root><body>1</body></root>",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        // None of these carry a sign, yet all get the format error, so the XML is read before the
        // signature is checked.
        EXPECT_EQ(post("pay/micropay", body), fail_reply("XML格式错误"));
    }
}

TEST_F(WeChatPaySandboxTest, RequestXmlIsReadWithItsEntitiesAndCData) {
    WeChatPayFieldList fields;
    // The declaration and whitespace between elements are skipped, whitespace inside an element is
    // kept, CDATA and entities mix in one value, decimal and hex references become UTF-8, and a
    // bare ">" in text is allowed.
    ASSERT_TRUE(
        sandbox::parse_wechat_pay_xml("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xml><a> x "
                                      "&amp; y </a>\r\n\t<b><![CDATA[<&>]]>&lt;&gt;&quot;&apos;</b>"
                                      "<c>&#39;&#x1F35E;&#20013;</c><d></d><e>a > b</e></xml>\n",
                                      fields));
    const WeChatPayFieldList expected = {
        {"a", " x & y "}, {"b", "<&>\x3c>\"'"}, {"c", "'🍞中"}, {"d", ""}, {"e", "a > b"}};
    EXPECT_EQ(fields, expected);
}

// --- the amount
// ------------------------------------------------------------------------------------

TEST_F(WeChatPaySandboxTest, TotalFeeMustBeAWholePositiveNumberThatFits) {
    // Refused: empty, zero in two spellings, negative, fractional, an exponent, padding spaces, a
    // plus sign, 2147483648, and a number far past 64 bits.
    for (const char* fee : {"", "0", "00", "-5", "12.5", "1e3", " 1", "1 ", "+1", "2147483648",
                            "99999999999999999999999"}) {
        SCOPED_TRACE(std::string("total_fee \"") + fee + "\"");
        EXPECT_EQ(micropay("134567890123456789", fee, next_order()),
                  fail_reply("total_fee参数格式错误"));
    }
    // Leading zeros are accepted, and 2147483647 is the largest value taken.
    for (const char* fee : {"1", "0100", "2147483647"}) {
        SCOPED_TRACE(std::string("total_fee \"") + fee + "\"");
        const std::string reply = micropay("134567890123456789", fee, next_order());
        EXPECT_EQ(outcome(reply), "SUCCESS|SUCCESS||");
        // cash_fee prints the number without leading zeros: "0100" gives "100".
        EXPECT_EQ(value(reply, "cash_fee"), std::to_string(std::stoll(fee)));
    }
    WeChatPayConfig config = pay->config();
    // max_total_fee lowers the upper bound: 100000 still passes, 100001 gets the same format
    // error.
    config.max_total_fee = 100000;
    pay->set_config(config);
    EXPECT_EQ(outcome(micropay("134567890123456789", "100000", next_order())), "SUCCESS|SUCCESS||");
    EXPECT_EQ(micropay("134567890123456789", "100001", next_order()),
              fail_reply("total_fee参数格式错误"));
}

// --- the script table
// ---------------------------------------------------------------------------------

struct ScriptCase {
    const char* name;
    WeChatPayScript script;
    std::string micropay;              // outcome() of the micropay reply
    std::vector<std::string> queries;  // outcome() of each order query in turn
};

// Builds a default script and lets the lambda set only the fields a case needs; the lambdas below
// set two fields in one statement with the comma operator.
WeChatPayScript script(std::function<void(WeChatPayScript&)> change) {
    WeChatPayScript s;
    change(s);
    return s;
}

TEST_F(WeChatPaySandboxTest, EveryOutcomeThePaymentReadsComesFromTheScript) {
    const std::string user_paying = "SUCCESS|FAIL|USERPAYING|";
    const std::string not_exist = "SUCCESS|FAIL|ORDERNOTEXIST|";
    // Defaults these cases bear out: micropay pays at once, pending_queries 0 settles on the first
    // query, USERPAYING while pending, SUCCESS once settled; pending_queries -1 stays pending
    // through twelve queries, and an order refused at micropay is not recorded, so its query finds
    // no order.
    const std::vector<ScriptCase> cases = {
        {"paid at once", {}, "SUCCESS|SUCCESS||", {"SUCCESS|SUCCESS||SUCCESS"}},
        {"USERPAYING, then paid after two queries",
         script([](auto& s) { s.micropay = MicropayOutcome::UserPaying, s.pending_queries = 2; }),
         user_paying,
         {"SUCCESS|SUCCESS||USERPAYING", "SUCCESS|SUCCESS||USERPAYING", "SUCCESS|SUCCESS||SUCCESS",
          "SUCCESS|SUCCESS||SUCCESS"}},
        {"USERPAYING, then PAYERROR",
         script([](auto& s) {
             // One pending query answers USERPAYING; the next and all later ones PAYERROR.
             s.micropay = MicropayOutcome::UserPaying, s.pending_queries = 1,
             s.trade_state = "PAYERROR";
         }),
         user_paying,
         {"SUCCESS|SUCCESS||USERPAYING", "SUCCESS|SUCCESS||PAYERROR", "SUCCESS|SUCCESS||PAYERROR"}},
        {"ORDERNOTEXIST as the state",
         script([](auto& s) {
             // trade_state is passed on as given, even ORDERNOTEXIST, with result_code still
             // SUCCESS.
             s.micropay = MicropayOutcome::UserPaying, s.trade_state = "ORDERNOTEXIST";
         }),
         user_paying,
         {"SUCCESS|SUCCESS||ORDERNOTEXIST"}},
        {"NOTPAY while pending, then CLOSED",
         script([](auto& s) {
             // pending_state replaces USERPAYING for the pending queries.
             s.micropay = MicropayOutcome::UserPaying, s.pending_queries = 1,
             s.pending_state = "NOTPAY";
             s.trade_state = "CLOSED";
         }),
         user_paying,
         {"SUCCESS|SUCCESS||NOTPAY", "SUCCESS|SUCCESS||CLOSED"}},
        {"SUCCESS with an empty trade_state",
         script([](auto& s) { s.micropay = MicropayOutcome::UserPaying, s.trade_state = ""; }),
         user_paying,
         {"SUCCESS|SUCCESS||", "SUCCESS|SUCCESS||"}},
        {"result_code FAIL on query",
         script([](auto& s) {
             // settles_as makes every settled query fail at result level with SYSTEMERROR.
             s.micropay = MicropayOutcome::UserPaying, s.settles_as = QueryOutcome::ResultFail;
         }),
         user_paying,
         {"SUCCESS|FAIL|SYSTEMERROR|", "SUCCESS|FAIL|SYSTEMERROR|"}},
        {"return_code FAIL on query",
         script([](auto& s) {
             s.micropay = MicropayOutcome::UserPaying, s.settles_as = QueryOutcome::ReturnFail;
         }),
         user_paying,
         {"FAIL|||"}},
        {"never settled",
         script([](auto& s) { s.micropay = MicropayOutcome::UserPaying, s.pending_queries = -1; }),
         user_paying, std::vector<std::string>(12, "SUCCESS|SUCCESS||USERPAYING")},
        {"err_code FAIL",
         script([](auto& s) {
             // err_code and err_code_des come from the script.
             s.micropay = MicropayOutcome::ResultFail, s.err_code = "FAIL",
             s.err_code_des = "系统超时";
         }),
         "SUCCESS|FAIL|FAIL|",
         {not_exist}},
        {"AUTHCODEEXPIRE",
         script([](auto& s) {
             s.micropay = MicropayOutcome::ResultFail, s.err_code = "AUTHCODEEXPIRE";
             s.err_code_des = "二维码已过期，请用户在微信上刷新后再试";
         }),
         "SUCCESS|FAIL|AUTHCODEEXPIRE|",
         {not_exist}},
        {"return_code FAIL",
         script([](auto& s) { s.micropay = MicropayOutcome::ReturnFail; }),
         "FAIL|||",
         {not_exist}},
    };
    // Each case replaces the script list with its one script and uses a fresh order.
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        use_scripts({c.script});
        const std::string order = next_order();
        const std::string reply = micropay("134567890123456789", "1250", order);
        EXPECT_EQ(outcome(reply), c.micropay) << reply;
        for (std::size_t i = 0; i < c.queries.size(); ++i) {
            const std::string answer = query(order);
            // The trace numbers queries from 1.
            EXPECT_EQ(outcome(answer), c.queries[i]) << "query " << i + 1 << ": " << answer;
        }
    }
}

// The four scripts are told apart by the first two digits of the payment code: 11, 12, 13 and 14.
TEST_F(WeChatPaySandboxTest, RefusalsAndStatesCarryTheirTexts) {
    use_scripts({script([](auto& s) {
                     s.auth_code_pattern = "11*";
                     s.micropay = MicropayOutcome::ResultFail, s.err_code = "AUTHCODEEXPIRE";
                     s.err_code_des = "二维码已过期，请用户在微信上刷新后再试";
                 }),
                 script([](auto& s) {
                     s.auth_code_pattern = "12*", s.micropay = MicropayOutcome::ReturnFail;
                 }),
                 script([](auto& s) {
                     s.auth_code_pattern = "13*", s.micropay = MicropayOutcome::UserPaying,
                     s.pending_queries = 1;
                     s.trade_state = "PAYERROR";
                 }),
                 script([](auto& s) {
                     s.auth_code_pattern = "14*", s.micropay = MicropayOutcome::UserPaying;
                     s.trade_state = "REVOKED", s.trade_state_desc = "已撤销，请重新支付";
                 })});
    // A ResultFail reply carries the script's err_code_des and still echoes device_info from the
    // request.
    std::string reply = micropay("114567890123456789", "1", next_order());
    EXPECT_EQ(value(reply, "err_code_des"), "二维码已过期，请用户在微信上刷新后再试");
    EXPECT_EQ(value(reply, "device_info"), "demo");
    // ReturnFail gives the fixed FAIL reply, with nothing taken from the script.
    EXPECT_EQ(micropay("124567890123456789", "1", next_order()), fail_reply("系统繁忙,请稍后再试"));

    const std::string order = next_order();
    reply = micropay("134567890123456789", "1", order);
    // Without script text, USERPAYING carries a default err_code_des, and the pending query the
    // same text as trade_state_desc.
    EXPECT_EQ(value(reply, "err_code_des"), "需要用户输入支付密码");
    reply = query(order);
    EXPECT_EQ(value(reply, "trade_state_desc"), "需要用户输入支付密码");
    EXPECT_EQ(value(reply, "out_trade_no"), order);
    // The settled PAYERROR state carries a default description of its own.
    EXPECT_EQ(value(query(order), "trade_state_desc"), "支付失败，请重新下单支付");

    const std::string revoked = next_order();
    // The payment reply is not checked; only the trade_state_desc the script gives the query.
    micropay("144567890123456789", "1", revoked);
    EXPECT_EQ(value(query(revoked), "trade_state_desc"), "已撤销，请重新支付");
}

// Scripts are tried in order and the first match wins: the first is keyed by amount alone, the
// second and third by payment code pattern.
TEST_F(WeChatPaySandboxTest, ScriptsAreKeyedByPaymentCodeAndAmountFirstMatchWins) {
    use_scripts({script([](auto& s) { s.total_fee = 1234, s.coupon_fee = 34; }),
                 script([](auto& s) {
                     // "#" is one digit, "?" any one character, "*" any run including none; the
                     // whole code must match.
                     s.auth_code_pattern = "13##??0000*", s.micropay = MicropayOutcome::UserPaying;
                 }),
                 script([](auto& s) { s.auth_code_pattern = "13################"; })});
    struct Case {
        std::string auth_code, total_fee, expected;
    };
    // The amount 1234 picks the first script for any code, and a code no script takes gives
    // AUTH_CODE_INVALID.
    const std::vector<Case> cases = {
        {"999", "1234", "SUCCESS|SUCCESS||"},             // the amount alone decides
        {"1312ab0000", "1", "SUCCESS|FAIL|USERPAYING|"},  // "#" digits, "?" anything, "*" nothing
        {"1312ab0000xyz", "1", "SUCCESS|FAIL|USERPAYING|"},      // "*" a run
        {"13a2ab0000", "1", "SUCCESS|FAIL|AUTH_CODE_INVALID|"},  // "#" takes digits only
        {"134567890123456789", "1", "SUCCESS|SUCCESS||"},
        {"1345678901234567890", "1",
         "SUCCESS|FAIL|AUTH_CODE_INVALID|"},  // the whole code must match
        {"134567890123456789", "1234", "SUCCESS|SUCCESS||"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.auth_code + " / " + c.total_fee);
        const std::string reply = micropay(c.auth_code, c.total_fee, next_order());
        EXPECT_EQ(outcome(reply), c.expected) << reply;
    }
    // "1" matches no pattern, but 1234 picks the first script: cash_fee is 1234 - 34 = 1200.
    const std::string reply = micropay("1", "1234", next_order());
    EXPECT_EQ(value(reply, "coupon_fee"), "34");
    EXPECT_EQ(value(reply, "cash_fee"), "1200");
}

// --- the replies
// ---------------------------------------------------------------------------------------

TEST_F(WeChatPaySandboxTest, PaidRepliesHaveTheProvidersShapeAndAreSigned) {
    use_scripts({script([](auto& s) {
        // A coupon of 50 on 1250 leaves a cash_fee of 1200.
        s.coupon_fee = 50, s.transaction_id = "4200001234202401010123456789",
        s.time_end = "20240101090807";
    })});
    WeChatPayFieldList fields = micropay_fields("134567890123456789", "1250", "demo-7");
    // Inserted at index 9 so the names stay in ascending order.
    fields.insert(fields.begin() + 9, {{"sub_appid", kSubAppId}, {"sub_mch_id", kSubMchId}});
    const HttpResult result = http_post(pay->base_url() + "pay/micropay", signed_body(fields),
                                        {{"Content-Type", "text/xml; charset=utf-8"}});
    const std::string& reply = result.body;
    // The reply comes as text/plain on one line, starting with return_code and return_msg.
    EXPECT_EQ(result.content_type, "text/plain; charset=utf-8");
    EXPECT_EQ(reply.find('\n'), std::string::npos);
    EXPECT_EQ(reply.rfind("<xml><return_code><![CDATA[SUCCESS]]></"
                          "return_code><return_msg><![CDATA[OK]]></return_msg>",
                          0),
              0u)
        << reply;
    // Amounts are written bare, without CDATA.
    for (const char* bare : {"<total_fee>1250</total_fee>", "<coupon_fee>50</coupon_fee>",
                             "<cash_fee>1200</cash_fee>"})
        EXPECT_NE(reply.find(bare), std::string::npos) << bare;

    const WeChatPayFieldList got = parsed(reply);
    std::vector<std::string> names;
    for (const auto& [name, text] : got) names.push_back(name);
    // The reply's fields in their fixed order; the sub fields are there because the request sent
    // them.
    const std::vector<std::string> expected_names = {
        "return_code", "return_msg",       "appid",        "mch_id",
        "sub_appid",   "sub_mch_id",       "device_info",  "nonce_str",
        "sign",        "result_code",      "openid",       "is_subscribe",
        "sub_openid",  "sub_is_subscribe", "trade_type",   "bank_type",
        "fee_type",    "total_fee",        "coupon_fee",   "cash_fee_type",
        "cash_fee",    "transaction_id",   "out_trade_no", "attach",
        "time_end"};
    EXPECT_EQ(names, expected_names);
    EXPECT_EQ(value(reply, "openid"), "oCvt5t0Zq8Yk2mR4nW7pL1sD9fGh");
    EXPECT_EQ(value(reply, "sub_openid"), "oCvt5t3Hw1Bn6Xe8Qa2Ud4Mk7Jr0");
    EXPECT_EQ(value(reply, "transaction_id"), "4200001234202401010123456789");
    EXPECT_EQ(value(reply, "time_end"), "20240101090807");
    EXPECT_EQ(value(reply, "attach"), "商品附加信息，备注");
    // The reply's sign must equal the signature recomputed with the merchant's key over the fields
    // it carries.
    EXPECT_EQ(value(reply, "sign"), sandbox::wechat_pay_signature(got, kKey));

    // The order query finds it by either number, with the same payment.
    for (const auto& by :
         {std::pair<std::string, std::string>{"out_trade_no", "demo-7"},
          std::pair<std::string, std::string>{"transaction_id", "4200001234202401010123456789"}}) {
        SCOPED_TRACE(by.first);
        // The query carries the same sub ids as the payment.
        WeChatPayFieldList q = {{"appid", kAppId},         {"mch_id", kMchId},
                                {"nonce_str", "n"},        {"sub_appid", kSubAppId},
                                {"sub_mch_id", kSubMchId}, {by.first, by.second}};
        const std::string answer = post("pay/orderquery", signed_body(q));
        EXPECT_EQ(outcome(answer), "SUCCESS|SUCCESS||SUCCESS") << answer;
        EXPECT_EQ(value(answer, "trade_state_desc"), "支付成功");
        EXPECT_EQ(value(answer, "cash_fee"), "1200");
        EXPECT_EQ(value(answer, "sub_openid"), "oCvt5t3Hw1Bn6Xe8Qa2Ud4Mk7Jr0");
        EXPECT_EQ(value(answer, "sign"), sandbox::wechat_pay_signature(parsed(answer), kKey));
    }
    // Not for the merchant without the sub-merchant.
    EXPECT_EQ(outcome(query("demo-7")), "SUCCESS|FAIL|ORDERNOTEXIST|");
}

TEST_F(WeChatPaySandboxTest, MadeUpPaymentsCarryATransactionIdAndTheTimeOfPayment) {
    const std::string reply = micropay("134567890123456789", "1", next_order());
    const std::string id = value(reply, "transaction_id");
    const std::string time_end = value(reply, "time_end");
    // time_end is 14 digits.
    ASSERT_EQ(time_end.size(), 14u);
    EXPECT_EQ(time_end.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(id.size(), 28u);
    // The id is 28 characters, the first 15 being "4200001" (7) followed by the first 8 digits of
    // time_end.
    EXPECT_EQ(id.substr(0, 15), "4200001" + time_end.substr(0, 8));
    // A second payment gets a different id.
    EXPECT_NE(value(micropay("134567890123456789", "1", next_order()), "transaction_id"), id);
    EXPECT_EQ(value(reply, "coupon_fee"), "");  // only with a coupon
}

TEST_F(WeChatPaySandboxTest, UnknownAndRepeatedOrders) {
    const std::string order = next_order();
    EXPECT_EQ(outcome(micropay("134567890123456789", "1", order)), "SUCCESS|SUCCESS||");
    const std::string again = micropay("134567890123456789", "1", order);
    // The same out_trade_no again is refused, even with the same code and amount.
    EXPECT_EQ(outcome(again), "SUCCESS|FAIL|OUT_TRADE_NO_USED|");
    EXPECT_EQ(value(again, "err_code_des"), "商户订单号重复");

    const std::string unknown = query("demo-never");
    EXPECT_EQ(outcome(unknown), "SUCCESS|FAIL|ORDERNOTEXIST|");
    EXPECT_EQ(value(unknown, "err_code_des"), "此交易订单号不存在");
    // A query with neither out_trade_no nor transaction_id gets a FAIL reply rather than a result.
    WeChatPayFieldList neither = query_fields("");
    erase_field(neither, "out_trade_no");
    EXPECT_EQ(post("pay/orderquery", signed_body(neither)),
              fail_reply("缺少参数out_trade_no或transaction_id"));
    // An order of one merchant is no order of another.
    WeChatPayFieldList other = {{"appid", kOtherAppId},
                                {"mch_id", kOtherMchId},
                                {"nonce_str", "n"},
                                {"out_trade_no", order}};
    // Orders are looked up per merchant, so the other merchant's correctly signed query finds
    // none.
    EXPECT_EQ(outcome(post("pay/orderquery", signed_body(other, kOtherKey))),
              "SUCCESS|FAIL|ORDERNOTEXIST|");
}

// Each style changes only the form of the payment's replies; the checks below take each reply as
// the client would read it.
TEST_F(WeChatPaySandboxTest, RepliesInOddFormsOnDemand) {
    struct Case {
        ReplyStyle style;
        std::function<void(const std::string&)> check;
    };
    const std::vector<Case> cases = {
        {ReplyStyle::NoCData,
         [](const std::string& reply) {
             EXPECT_EQ(reply.find("CDATA"), std::string::npos);
             EXPECT_NE(reply.find("<result_code>SUCCESS</result_code>"), std::string::npos);
             // NoCData writes the order's "<&>" as entities.
             EXPECT_NE(reply.find("<out_trade_no>demo-&lt;&amp;&gt;"), std::string::npos);
         }},
        {ReplyStyle::UpperCaseTags,
         [](const std::string& reply) {
             // UpperCaseTags upper-cases every tag name, root included, while CDATA stays.
             EXPECT_EQ(reply.rfind("<XML><RETURN_CODE><![CDATA[SUCCESS]]></RETURN_CODE>", 0), 0u);
             EXPECT_NE(reply.find("<CASH_FEE>1250</CASH_FEE>"), std::string::npos);
             EXPECT_EQ(reply.substr(reply.size() - 6), "</XML>");
         }},
        {ReplyStyle::Truncated,
         [](const std::string& reply) {
             EXPECT_EQ(reply.rfind("<xml><return_code><![CDATA[SUCCESS]]>", 0), 0u);
             EXPECT_EQ(reply.find("</xml>"), std::string::npos);
             // Truncated lacks the root's end tag, so it does not parse.
             EXPECT_TRUE(parsed(reply).empty());
         }},
        {ReplyStyle::WrongSignature,
         [](const std::string& reply) {
             EXPECT_EQ(outcome(reply), "SUCCESS|SUCCESS||");
             EXPECT_FALSE(value(reply, "sign").empty());
             // WrongSignature carries a sign that does not verify.
             EXPECT_NE(value(reply, "sign"), sandbox::wechat_pay_signature(parsed(reply), kKey));
         }},
        {ReplyStyle::HtmlError,
         [](const std::string& reply) {
             // HtmlError answers with a 502 page in place of XML.
             EXPECT_EQ(reply.rfind("<html>", 0), 0u);
             EXPECT_NE(reply.find("502 Bad Gateway"), std::string::npos);
             EXPECT_EQ(reply.find("SUCCESS"), std::string::npos);
         }},
        {ReplyStyle::Garbage,
         [](const std::string& reply) {
             EXPECT_FALSE(reply.empty());
             EXPECT_EQ(reply.find("<xml>"), std::string::npos);
             EXPECT_EQ(reply.find("SUCCESS"), std::string::npos);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        // The lambda runs inside script() before the loop moves on, so the reference to c is still
        // valid.
        use_scripts({script([&](auto& s) { s.reply_style = c.style; })});
        // The order number holds "<&>" so the NoCData check can see it escaped.
        const std::string order = "demo-<&>" + std::to_string(++orders);
        const std::string reply = micropay("134567890123456789", "1250", order);
        c.check(reply);
        // The query after a NoCData payment is also without CDATA, so the style applies to the
        // order's later replies too.
        if (c.style == ReplyStyle::NoCData) {
            EXPECT_NE(query(order).find("<trade_state>SUCCESS</trade_state>"), std::string::npos);
        }
    }
}

TEST_F(WeChatPaySandboxTest, OnlyThePaymentsFirstReplyMayBeUnreadableItsWorkIsDoneAllTheSame) {
    for (const ReplyStyle style :
         {ReplyStyle::Truncated, ReplyStyle::HtmlError, ReplyStyle::Garbage}) {
        SCOPED_TRACE(static_cast<int>(style));
        // first_reply_style spoils only the micropay reply.
        use_scripts({script([&](auto& s) { s.first_reply_style = style; })});
        const std::string order = next_order();
        const std::string reply = micropay("134567890123456789", "1250", order);
        EXPECT_TRUE(parsed(reply).empty()) << reply;
        // Paid at once all the same: the queries say so in the usual form.
        EXPECT_EQ(outcome(query(order)), "SUCCESS|SUCCESS||SUCCESS");
        // A second query shows the paid state holds.
        EXPECT_EQ(outcome(query(order)), "SUCCESS|SUCCESS||SUCCESS");
    }
}

// --- the GET, the record and faults
// ---------------------------------------------------------------------

TEST_F(WeChatPaySandboxTest, TheGetIsAnsweredHarmlesslyAndEveryRequestIsRecorded) {
    const auto before = std::chrono::steady_clock::now();
    // A GET gets a FAIL reply rather than a result.
    EXPECT_EQ(http_get(pay->base_url() + "pay/micropay").body, fail_reply("请使用post方法"));
    const std::string order = next_order();
    const std::string body = signed_body(micropay_fields("134567890123456789", "1", order));
    post("pay/micropay", body);
    // "0123" is not the right sign, so this call is recorded with signature_valid false.
    post("pay/orderquery", body_with_sign(query_fields(order), "0123"));
    // EmptyBody on the query path makes the client read "".
    server.set_fault(pay->orderquery_path(), FaultKind::EmptyBody);
    EXPECT_EQ(query(order), "");
    server.clear_faults();

    // A copy of the record taken now; the query at the end of the test is not in it.
    const std::vector<WeChatPayCall> calls = pay->calls();
    // Four calls: the GET, the micropay, the badly signed query, and the faulted one.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].request.method, "GET");
    EXPECT_EQ(calls[0].kind, "pay/micropay");
    EXPECT_FALSE(calls[0].well_formed);
    EXPECT_GE(calls[0].request.arrival, before);

    EXPECT_EQ(calls[1].request.body, body);
    EXPECT_TRUE(calls[1].well_formed);
    EXPECT_TRUE(calls[1].signature_valid);
    // fields keep the body's order, with sign last.
    EXPECT_EQ(calls[1].fields.front(), (std::pair<std::string, std::string>{"appid", kAppId}));
    EXPECT_EQ(calls[1].fields.back().first, "sign");
    EXPECT_EQ(calls[1].field("body"), "测试商品");
    EXPECT_FALSE(calls[1].has_field("sub_mch_id"));
    EXPECT_LE(calls[1].request.arrival, calls[2].request.arrival);

    EXPECT_EQ(calls[2].kind, "pay/orderquery");
    EXPECT_TRUE(calls[2].well_formed);
    EXPECT_FALSE(calls[2].signature_valid);
    EXPECT_EQ(calls[3].kind, "pay/orderquery");  // answered by the fault, recorded all the same
    EXPECT_TRUE(calls[3].signature_valid);
    // calls_for keeps only the calls of that kind.
    EXPECT_EQ(pay->calls_for("pay/orderquery").size(), 2u);

    // The GET changed nothing: the order is paid once.
    EXPECT_EQ(outcome(query(order)), "SUCCESS|SUCCESS||SUCCESS");
}

TEST_F(WeChatPaySandboxTest, FaultsOnItsPaths) {
    // One order number is used throughout; since a repeat would be OUT_TRADE_NO_USED, the final
    // success shows no faulted request made the order.
    const std::string body = signed_body(micropay_fields("134567890123456789", "1", next_order()));
    for (const FaultKind fault : {FaultKind::EmptyBody, FaultKind::ResetConnection,
                                  FaultKind::Status500, FaultKind::Garbage}) {
        SCOPED_TRACE(static_cast<int>(fault));
        server.set_fault(pay->micropay_path(), fault);
        // Every fault reaches the client as an empty body.
        EXPECT_EQ(post("pay/micropay", body), "");
        EXPECT_NE(query("demo-x"), "");  // the other path still answers
    }
    // Delay holds the answer 200 ms, then answers normally.
    server.set_fault(pay->micropay_path(), FaultKind::Delay, 200);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(outcome(post("pay/micropay", body)), "SUCCESS|SUCCESS||");
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
}

// --- the run command's table
// -------------------------------------------------------------------------------

TEST_F(WeChatPaySandboxTest, DefaultTablePaysWeChatCodesAndAsksToConfirmThoseEndingInFourZeros) {
    sandbox::MakerConfig maker = sandbox::default_maker_config("240615");
    sandbox::MakerAccount agent;
    agent.info.wechat_appid = "wxagent";
    agent.info.wechat_mch_id = "1555";
    agent.info.wechat_api_key = "agent-key";
    // wechat_sub_appid "0" turns into an empty sub_appid in the merchant table, as the check of
    // merchant 1555 shows.
    agent.info.wechat_sub_appid = "0";
    agent.info.wechat_sub_mch_id = "1666";
    maker.accounts["agent"] = agent;
    sandbox::MakerAccount no_wechat;
    // An account with no WeChat fields is left out, so two merchants remain.
    maker.accounts["alipay-only"] = no_wechat;
    const WeChatPayConfig config = sandbox::default_wechat_pay_config(maker);
    ASSERT_EQ(config.merchants.size(), 2u);
    const sandbox::WeChatPayMerchant& demo = config.merchants.at(kMchId);
    EXPECT_EQ(demo.appid, kAppId);
    EXPECT_EQ(demo.api_key, kKey);
    // The demo account has no sub-merchants.
    EXPECT_TRUE(demo.sub_merchants.empty());
    EXPECT_EQ(config.merchants.at("1555").sub_merchants,
              (std::map<std::string, std::string>{{"1666", ""}}));
    // Taking the default table replaces the fixture's single script.
    pay->set_config(config);

    const std::string paid = micropay("134567890123456789", "1", next_order());
    EXPECT_EQ(outcome(paid), "SUCCESS|SUCCESS||");
    const auto followers = sandbox::default_followers();
    // The payer's openid is a subscribed default follower.
    ASSERT_TRUE(followers.count(value(paid, "openid")));
    EXPECT_TRUE(followers.at(value(paid, "openid")).subscribed);

    const std::string order = next_order();
    // An 18-digit code ending in four zeros waits: two USERPAYING queries, then paid.
    EXPECT_EQ(outcome(micropay("134567890123450000", "1", order)), "SUCCESS|FAIL|USERPAYING|");
    EXPECT_EQ(outcome(query(order)), "SUCCESS|SUCCESS||USERPAYING");
    EXPECT_EQ(outcome(query(order)), "SUCCESS|SUCCESS||USERPAYING");
    EXPECT_EQ(outcome(query(order)), "SUCCESS|SUCCESS||SUCCESS");

    // Refused: a code starting with 11, 17 digits, 19 digits, and one with a letter.
    for (const char* other :
         {"114567890123456789", "13456789012345678", "1345678901234567890", "13456789012345678x"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(outcome(micropay(other, "1", next_order())), "SUCCESS|FAIL|AUTH_CODE_INVALID|");
    }
}

// --- the program
// ------------------------------------------------------------------------------------------

TEST(WeChatPaySandboxProgram, ServesTheApiOnTheSharedPortForTheDemoAccount) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Held in strings so argv can take non-const char pointers into them.
    std::string program = CORVANTA_SANDBOX_PROGRAM, port_flag = "--port", port = "0";
    char* argv[] = {program.data(), port_flag.data(), port.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    std::string text;
    const std::string marker = "wechat pay API at ";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::size_t at = text.find(marker);
        // Reads on until the marker's line is complete.
        if (at != std::string::npos && text.find('\n', at) != std::string::npos) break;
        pollfd watched{out[0], POLLIN, 0};
        if (::poll(&watched, 1, 100) <= 0) continue;
        char chunk[256];
        const ssize_t got = ::read(out[0], chunk, sizeof chunk);
        if (got <= 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    const std::size_t at = text.find(marker);
    ASSERT_NE(at, std::string::npos) << text;
    // The base URL is the rest of the marker's line.
    const std::string base =
        text.substr(at + marker.size(), text.find('\n', at) - at - marker.size());
    const std::string port_text =
        text.substr(23, text.find('\n') - 23);  // "listening on 127.0.0.1:PORT"
    EXPECT_EQ(base, "http://127.0.0.1:" + port_text + "/wechat-pay/");

    const std::string reply =
        http_post(base + "pay/micropay",
                  signed_body(micropay_fields("134567890123456789", "1250", "demo-1")),
                  {{"Content-Type", "text/xml; charset=utf-8"}})
            .body;
    EXPECT_EQ(outcome(reply), "SUCCESS|SUCCESS||") << reply;

    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The child must exit normally with 0; this wait has no deadline.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(out[0]);
}

}  // namespace
}  // namespace corvanta

// --- native orders (the QR payment) and refunds
// ------------------------------------------------------

namespace corvanta {
namespace {

// product_id is the order number itself; trade_type is NATIVE.
WeChatPayFieldList native_fields(const std::string& total_fee, const std::string& order) {
    return {{"appid", kAppId},
            {"attach", "商品附加信息，备注"},
            {"body", "测试商品"},
            {"mch_id", kMchId},
            {"nonce_str", "N0nce"},
            {"notify_url", "https://server.example/notify.php"},
            {"out_trade_no", order},
            {"product_id", order},
            {"spbill_create_ip", "127.0.0.1"},
            {"total_fee", total_fee},
            {"trade_type", "NATIVE"}};
}

class WeChatNativeSandboxTest : public WeChatPaySandboxTest {
  protected:
    std::string order(const WeChatPayFieldList& fields) const {
        return post("pay/unifiedorder", signed_body(fields));
    }
    /// The customer's phone paying a code URL: status and body.
    std::pair<long, std::string> customer_pays(const std::string& code_url) const {
        const HttpResult r =
            http_get(pay->base_url() + "customer/pay?code_url=" + url_encode(code_url));
        return {r.status, r.body};
    }
};

TEST_F(WeChatNativeSandboxTest, ANativeOrderIsCheckedThenWaitsUntilTheCustomerPaysItsCode) {
    struct Refusal {
        const char* name;
        std::function<void(WeChatPayFieldList&)> change;
        std::string expected;  // outcome, or the FAIL message
    };
    // Missing notify_url, product_id or trade_type is a FAIL reply; another trade_type is a
    // result-level PARAM_ERROR; a fractional fee gets the format error.
    const std::vector<Refusal> refusals = {
        {"no notify_url", [](auto& f) { erase_field(f, "notify_url"); }, "缺少参数notify_url"},
        {"no product_id", [](auto& f) { erase_field(f, "product_id"); }, "缺少参数product_id"},
        {"no trade_type", [](auto& f) { erase_field(f, "trade_type"); }, "缺少参数trade_type"},
        {"another trade_type", [](auto& f) { set_field(f, "trade_type", "JSAPI"); },
         "SUCCESS|FAIL|PARAM_ERROR|"},
        {"a fen fraction", [](auto& f) { set_field(f, "total_fee", "12.5"); },
         "total_fee参数格式错误"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        WeChatPayFieldList fields = native_fields("1250", next_order());
        r.change(fields);
        const std::string reply = order(fields);
        // A "|" marks an outcome() string; anything else is a FAIL message.
        if (r.expected.find('|') == std::string::npos)
            EXPECT_EQ(reply, fail_reply(r.expected));
        else
            EXPECT_EQ(outcome(reply), r.expected);
    }

    const std::string number = next_order();
    const std::string reply = order(native_fields("1250", number));
    EXPECT_EQ(outcome(reply), "SUCCESS|SUCCESS||");
    EXPECT_EQ(value(reply, "trade_type"), "NATIVE");
    const std::string code_url = value(reply, "code_url");
    EXPECT_EQ(code_url.rfind("weixin://wxpay/bizpayurl?pr=", 0), 0u) << reply;
    EXPECT_NE(reply.find("<code_url><![CDATA[" + code_url + "]]></code_url>"), std::string::npos);
    // code_url_of gives the code for an order number without needing the reply.
    EXPECT_EQ(pay->code_url_of(number), code_url);
    EXPECT_EQ(outcome(order(native_fields("1250", number))), "SUCCESS|FAIL|OUT_TRADE_NO_USED|");

    // No script takes it: unpaid until the customer pays, paid ever after.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(outcome(query(number)), "SUCCESS|SUCCESS||NOTPAY");
    // 200 with "SUCCESS" on the first payment and "ORDERPAID" on the second; an unknown code gets
    // a 404.
    EXPECT_EQ(customer_pays(code_url), std::make_pair(200L, std::string("SUCCESS")));
    const std::string paid = query(number);
    EXPECT_EQ(outcome(paid), "SUCCESS|SUCCESS||SUCCESS");
    EXPECT_EQ(value(paid, "trade_type"), "NATIVE");
    EXPECT_EQ(value(paid, "total_fee"), "1250");
    EXPECT_EQ(customer_pays(code_url), std::make_pair(200L, std::string("ORDERPAID")));
    EXPECT_EQ(customer_pays("weixin://wxpay/bizpayurl?pr=nothing").first, 404L);
    // Three calls, the 404 included.
    EXPECT_EQ(pay->calls_for("customer/pay").size(), 3u);
}

TEST_F(WeChatNativeSandboxTest, AScriptKeyedByAmountSettlesANativeOrder) {
    // Native scripts keyed by amount: two NOTPAY queries, then the script's trade_state.
    auto native_script = [](std::int64_t total_fee) {
        WeChatPayScript s;
        s.trade_type = "NATIVE";
        s.total_fee = total_fee;
        s.pending_state = "NOTPAY";
        s.pending_queries = 2;
        return s;
    };
    WeChatPayScript paid = native_script(100);
    WeChatPayScript closed = native_script(200);
    closed.trade_state = "CLOSED";
    WeChatPayScript refused = native_script(300);
    // Refused when the order is made, with the script's err_code.
    refused.unifiedorder = sandbox::NativeOrderOutcome::ResultFail;
    refused.err_code = "ORDERPAID";
    refused.err_code_des = "该订单已支付";
    WeChatPayScript busy = native_script(400);
    busy.unifiedorder = sandbox::NativeOrderOutcome::ReturnFail;
    WeChatPayScript no_code = native_script(500);
    // omit_code_url drops code_url from an otherwise successful reply.
    no_code.omit_code_url = true;
    use_scripts({paid, closed, refused, busy, no_code});

    const std::string a = next_order(), b = next_order();
    order(native_fields("100", a));
    order(native_fields("200", b));
    // Two rounds of NOTPAY for both orders; the third query then settles each.
    for (const std::string expected : {"NOTPAY", "NOTPAY"}) {
        EXPECT_EQ(outcome(query(a)), "SUCCESS|SUCCESS||" + expected);
        EXPECT_EQ(outcome(query(b)), "SUCCESS|SUCCESS||" + expected);
    }
    EXPECT_EQ(outcome(query(a)), "SUCCESS|SUCCESS||SUCCESS");
    EXPECT_EQ(outcome(query(b)), "SUCCESS|SUCCESS||CLOSED");
    EXPECT_EQ(outcome(order(native_fields("300", next_order()))), "SUCCESS|FAIL|ORDERPAID|");
    EXPECT_EQ(order(native_fields("400", next_order())), fail_reply("系统繁忙,请稍后再试"));
    const std::string bare = order(native_fields("500", next_order()));
    EXPECT_EQ(outcome(bare), "SUCCESS|SUCCESS||");
    EXPECT_EQ(bare.find("code_url"), std::string::npos);
    // A micropay is never taken by a native script, whatever its amount.
    EXPECT_EQ(outcome(micropay("134567890123456789", "100", next_order())),
              "SUCCESS|FAIL|AUTH_CODE_INVALID|");
}

TEST_F(WeChatNativeSandboxTest, AClosedOrderCanNoLongerBePaid) {
    WeChatPayScript paid_at_third;
    paid_at_third.trade_type = "NATIVE";
    paid_at_third.pending_state = "NOTPAY";
    paid_at_third.pending_queries = 2;
    WeChatPayScript paid_before_close = paid_at_third;
    paid_before_close.total_fee = 200;
    paid_before_close.paid_before_close = true;
    WeChatPayScript unreadable_order = paid_at_third;
    unreadable_order.total_fee = 300;
    unreadable_order.first_reply_style = ReplyStyle::Garbage;
    // paid_at_third has no total_fee and so comes last, letting the amount-keyed scripts take 200
    // and 300 first.
    use_scripts({paid_before_close, unreadable_order, paid_at_third});
    // closeorder takes the same fields as a query.
    auto close = [&](const std::string& order, const std::string& key = kKey) {
        return post("pay/closeorder", signed_body(query_fields(order), key));
    };

    // The checks of every request, then its own.
    const std::string number = next_order();
    const std::string code_url = value(order(native_fields("100", number)), "code_url");
    EXPECT_EQ(close(number, kOtherKey), fail_reply("签名错误"));
    WeChatPayFieldList bare = query_fields("");
    EXPECT_EQ(post("pay/closeorder", signed_body(bare)), fail_reply("缺少参数out_trade_no"));
    EXPECT_EQ(outcome(close("demo-never")), "SUCCESS|FAIL|ORDERNOTEXIST|");

    // Closed after one query: it stays unpaid whatever its script says, and its code is refused.
    EXPECT_EQ(outcome(query(number)), "SUCCESS|SUCCESS||NOTPAY");
    const std::string closed = close(number);
    EXPECT_EQ(outcome(closed), "SUCCESS|SUCCESS||");
    EXPECT_EQ(value(closed, "result_msg"), "OK");
    EXPECT_EQ(value(closed, "sign"), sandbox::wechat_pay_signature(parsed(closed), kKey));
    // The close outranks the script that would have paid the order on its third query.
    for (int i = 0; i < 3; ++i) {
        const std::string state = query(number);
        EXPECT_EQ(outcome(state), "SUCCESS|SUCCESS||CLOSED");
        EXPECT_EQ(value(state, "trade_state_desc"), "已关闭");
    }
    EXPECT_EQ(customer_pays(code_url), std::make_pair(200L, std::string("ORDERCLOSED")));
    // A second close answers ORDERCLOSED.
    EXPECT_EQ(outcome(close(number)), "SUCCESS|FAIL|ORDERCLOSED|");
    EXPECT_EQ(outcome(query(number)), "SUCCESS|SUCCESS||CLOSED");

    // A paid order cannot be closed and stays paid.
    const std::string paid = next_order();
    EXPECT_EQ(customer_pays(value(order(native_fields("100", paid)), "code_url")).second,
              "SUCCESS");
    const std::string refused = close(paid);
    EXPECT_EQ(outcome(refused), "SUCCESS|FAIL|ORDERPAID|");
    EXPECT_EQ(value(refused, "err_code_des"), "订单已支付");
    EXPECT_EQ(outcome(query(paid)), "SUCCESS|SUCCESS||SUCCESS");

    // The customer pays just before the close arrives.
    const std::string late = next_order();
    // 200 picks paid_before_close: after one NOTPAY query the close finds the order paid, fails,
    // and the order stays paid.
    order(native_fields("200", late));
    EXPECT_EQ(outcome(query(late)), "SUCCESS|SUCCESS||NOTPAY");
    EXPECT_EQ(outcome(close(late)), "SUCCESS|FAIL|ORDERPAID|");
    EXPECT_EQ(outcome(query(late)), "SUCCESS|SUCCESS||SUCCESS");

    // An order whose reply was garbage was made all the same, and can be closed.
    const std::string unread = next_order();
    // 300's garbage reply does not parse, yet the order and its code exist.
    EXPECT_TRUE(parsed(order(native_fields("300", unread))).empty());
    EXPECT_FALSE(pay->code_url_of(unread).empty());
    EXPECT_EQ(outcome(close(unread)), "SUCCESS|SUCCESS||");
    EXPECT_EQ(customer_pays(pay->code_url_of(unread)).second, "ORDERCLOSED");

    // A close that fails on the way closes nothing.
    const std::string kept = next_order();
    const std::string kept_code = value(order(native_fields("100", kept)), "code_url");
    server.set_fault(pay->closeorder_path(), FaultKind::ResetConnection);
    EXPECT_EQ(close(kept), "");
    server.clear_faults();
    EXPECT_EQ(customer_pays(kept_code).second, "SUCCESS");
    // Nine calls: every close above, the faulted one included.
    EXPECT_EQ(pay->calls_for("pay/closeorder").size(), 9u);
}

class WeChatRefundProxyTest : public WeChatPaySandboxTest {
  protected:
    void SetUp() override {
        WeChatPaySandboxTest::SetUp();
        sandbox::MakerConfig config;
        for (const std::string account : {"demo", "店/a?b#c"}) {
            config.accounts[account].info.wechat_mch_id = kMchId;
            // Both accounts use the demo merchant.
            config.accounts[account].info.sub_merchant_flag = "0";
        }
        maker = std::make_unique<sandbox::MakerServer>(config);
        proxy = std::make_unique<sandbox::WeChatRefundProxy>(*maker, *pay);
        // demo-1 is seeded paid with no coupon.
        seed_paid("demo-1", "4200001234202405141234567890");
    }

    /// A paid order of 12.5 yuan, `coupon_fee` of it by a coupon.
    void seed_paid(const std::string& out_trade_no, const std::string& transaction_id,
                   std::int64_t coupon_fee = 0) {
        // seed_order puts a paid order in place without a micropay.
        sandbox::SeededOrder seeded;
        seeded.mch_id = kMchId;
        seeded.appid = kAppId;
        seeded.out_trade_no = out_trade_no;
        seeded.transaction_id = transaction_id;
        seeded.total_fee = 1250;
        seeded.coupon_fee = coupon_fee;
        pay->seed_order(seeded);
    }
    void TearDown() override { maker->stop(); }

    std::string refund(const std::string& body, const std::string& account = "demo") const {
        // path_for's result loses its first character so it joins the base URL.
        return web_request(
                   maker->base_url() + sandbox::WeChatRefundProxy::path_for(account).substr(1),
                   body)
            .body;
    }

    std::unique_ptr<sandbox::MakerServer> maker;
    std::unique_ptr<sandbox::WeChatRefundProxy> proxy;
};

std::string field_line(const std::string& name, const std::string& value) {
    // The proxy page's layout: the name in a red font tag, " : ", the value, then a line break.
    return "<font color='#f00;'>" + name + "</font> : " + value + " <br/>";
}

TEST_F(WeChatRefundProxyTest, TheProxyRefundsTheOrdersOfTheAccountsMerchantAndWritesItsPage) {
    const std::string page =
        refund("transaction_id=&out_trade_no=demo-1&total_fee=1250&refund_fee=500");
    // A successful page starts with result_code, then return_code.
    EXPECT_EQ(
        page.find(field_line("result_code", "SUCCESS") + field_line("return_code", "SUCCESS")), 0u)
        << page;
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"transaction_id", "4200001234202405141234567890"},
             {"out_trade_no", "demo-1"},
             {"refund_fee", "500"},
             {"total_fee", "1250"},
             {"cash_refund_fee", "500"},
             {"refund_channel", "ORIGINAL"}})
        EXPECT_NE(page.find(field_line(name, text)), std::string::npos) << name;
    // A partial refund turns the order's trade_state to REFUND.
    EXPECT_EQ(outcome(query("demo-1")), "SUCCESS|SUCCESS||REFUND");

    struct Case {
        const char* name;
        std::string body, account;
        std::string expected;  // a whole page, or the err_code of a refusal
    };
    // 500 of 1250 is already refunded, so 750 is left and 800 is too much; a wrong total, an
    // unknown order, a fraction and a negative refund are refused; an unknown account gets a whole
    // FAIL page; the account name with "/", "?" and "#" still reaches its account.
    const std::vector<Case> cases = {
        {"more than is left", "transaction_id=&out_trade_no=demo-1&total_fee=1250&refund_fee=800",
         "demo", "ERROR"},
        {"the wrong total", "transaction_id=&out_trade_no=demo-1&total_fee=1251&refund_fee=100",
         "demo", "INVALID_REQUEST"},
        {"an unknown order", "transaction_id=&out_trade_no=demo-9&total_fee=1250&refund_fee=100",
         "demo", "ORDERNOTEXIST"},
        {"a fen fraction", "transaction_id=&out_trade_no=demo-1&total_fee=1250&refund_fee=12.5",
         "demo", "invalid refund_fee"},
        {"a negative refund", "transaction_id=&out_trade_no=demo-1&total_fee=1250&refund_fee=-500",
         "demo", "invalid refund_fee"},
        {"an unknown account", "transaction_id=&out_trade_no=demo-1&total_fee=1250&refund_fee=100",
         "nobody", field_line("return_code", "FAIL") + field_line("return_msg", "账号不存在")},
        {"by transaction_id, an account with /, ? and #",
         "transaction_id=4200001234202405141234567890&out_trade_no=&total_fee=1250&refund_fee=100",
         "店/a?b#c", "SUCCESS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = refund(c.body, c.account);
        // A "<" or space marks a whole page; anything else is an err_code.
        const bool whole_page = c.expected.find_first_of("< ") != std::string::npos;
        if (c.expected == "SUCCESS") {
            EXPECT_EQ(answer.find(field_line("result_code", "SUCCESS")), 0u) << answer;
        } else if (whole_page) {
            EXPECT_EQ(answer, c.expected);
        } else {
            EXPECT_EQ(answer.find(field_line("result_code", "FAIL") +
                                  field_line("return_code", "SUCCESS")),
                      0u)
                << answer;
            EXPECT_NE(answer.find(field_line("err_code", c.expected)), std::string::npos) << answer;
        }
    }
}

TEST_F(WeChatRefundProxyTest, ACouponOrdersPageMayListItsCashAmountsFirst) {
    // 250 of 1250 paid by coupon, leaving 1000 in cash as settlement_total_fee.
    seed_paid("demo-2", "4200001234202405140000000002", 250);
    proxy->set_style(sandbox::RefundPageStyle::CashFirst);
    const std::string page =
        refund("transaction_id=&out_trade_no=demo-2&total_fee=1250&refund_fee=500");
    // The refund of 500 splits in the paid proportion: 500 × 1000 / 1250 = 400 cash, 100 coupon.
    EXPECT_EQ(
        page.find(field_line("cash_refund_fee", "400") +
                  field_line("settlement_total_fee", "1000") +
                  field_line("result_code", "SUCCESS") + field_line("return_code", "SUCCESS")),
        0u)
        << page;
    EXPECT_NE(page.find(field_line("refund_fee", "500")), std::string::npos);
    EXPECT_NE(page.find(field_line("coupon_refund_fee", "100")), std::string::npos);

    // InvalidFeeWithResult puts "invalid refund_fee<br/>" ahead of a successful page.
    proxy->set_style(sandbox::RefundPageStyle::InvalidFeeWithResult);
    const std::string warned =
        refund("transaction_id=&out_trade_no=demo-2&total_fee=1250&refund_fee=100");
    EXPECT_EQ(warned.find("invalid refund_fee<br/>" + field_line("result_code", "SUCCESS")), 0u)
        << warned;
}

WeChatPayFieldList refund_query_fields(const std::string& name, const std::string& number) {
    return {{"appid", kAppId}, {"mch_id", kMchId}, {"nonce_str", "N0nce"}, {name, number}};
}

TEST_F(WeChatRefundProxyTest, TheRefundQueryListsAnOrdersRefundsByAnyOfItsNumbers) {
    auto refund_query = [&](const std::string& name, const std::string& number) {
        return post("pay/refundquery", signed_body(refund_query_fields(name, number)));
    };
    EXPECT_EQ(outcome(refund_query("out_trade_no", "demo-1")), "SUCCESS|FAIL|REFUNDNOTEXIST|");

    // Made while refund_status is still at its default, so it lists as SUCCESS.
    refund("transaction_id=&out_trade_no=demo-1&total_fee=1250&refund_fee=500");
    WeChatPayConfig config = pay->config();
    // The next refund is made with status PROCESSING.
    config.refund_status = "PROCESSING";
    pay->set_config(config);
    refund("transaction_id=&out_trade_no=demo-1&total_fee=1250&refund_fee=300");
    const std::vector<sandbox::WeChatPayRefund> made = pay->refunds();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_NE(made[0].out_refund_no, made[1].out_refund_no);
    EXPECT_NE(made[0].refund_id, made[1].refund_id);

    const std::string listed = refund_query("transaction_id", "4200001234202405141234567890");
    EXPECT_EQ(outcome(listed), "SUCCESS|SUCCESS||");
    EXPECT_EQ(value(listed, "sign"), sandbox::wechat_pay_signature(parsed(listed), kKey));
    // Asked by out_trade_no, the same list comes back.
    EXPECT_EQ(value(refund_query("out_trade_no", "demo-1"), "refund_id_1"), made[1].refund_id);
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"out_trade_no", "demo-1"},
             {"transaction_id", "4200001234202405141234567890"},
             {"total_fee", "1250"},
             {"refund_count", "2"},
             {"out_refund_no_0", made[0].out_refund_no},
             {"refund_id_0", made[0].refund_id},
             {"refund_fee_0", "500"},
             {"refund_status_0", "SUCCESS"},
             {"refund_channel_0", "ORIGINAL"},
             {"out_refund_no_1", made[1].out_refund_no},
             {"refund_fee_1", "300"},
             {"refund_status_1", "PROCESSING"},
             {"refund_success_time_1", ""}})
        EXPECT_EQ(value(listed, name), text) << name;
    // The success time reads like "YYYY-MM-DD hh:mm:ss".
    EXPECT_TRUE(std::regex_match(value(listed, "refund_success_time_0"),
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
    EXPECT_NE(listed.find("<refund_fee_0>500</refund_fee_0>"), std::string::npos)
        << "a whole number stands bare";

    // Asked by a refund's own number, the list holds that refund alone; it settles later.
    pay->set_refund_status(made[1].refund_id, "SUCCESS");
    // Asked by the refund's own number, the list holds that refund alone, at index 0, now with a
    // success time.
    for (const auto& [name, number] : std::vector<std::pair<std::string, std::string>>{
             {"out_refund_no", made[1].out_refund_no}, {"refund_id", made[1].refund_id}}) {
        SCOPED_TRACE(name);
        const std::string one = refund_query(name, number);
        EXPECT_EQ(value(one, "refund_count"), "1");
        EXPECT_EQ(value(one, "refund_id_0"), made[1].refund_id);
        EXPECT_EQ(value(one, "refund_status_0"), "SUCCESS");
        EXPECT_FALSE(value(one, "refund_success_time_0").empty());
    }

    // What names no refund, or nothing at all; another key; the provider out of reach.
    EXPECT_EQ(outcome(refund_query("out_refund_no", "nope")), "SUCCESS|FAIL|REFUNDNOTEXIST|");
    EXPECT_EQ(outcome(refund_query("out_trade_no", "demo-9")), "SUCCESS|FAIL|REFUNDNOTEXIST|");
    // None of the four numbers is sent.
    EXPECT_EQ(post("pay/refundquery",
                   signed_body({{"appid", kAppId}, {"mch_id", kMchId}, {"nonce_str", "N0nce"}})),
              fail_reply("缺少参数transaction_id、out_trade_no、out_refund_no或refund_id"));
    EXPECT_EQ(post("pay/refundquery",
                   signed_body(refund_query_fields("out_trade_no", "demo-1"), kOtherKey)),
              kSignatureError);
    config = pay->config();
    // The next refund query gets no answer; the one after is answered in full.
    config.unanswered_refund_queries = 1;
    pay->set_config(config);
    EXPECT_EQ(refund_query("out_trade_no", "demo-1"), "");
    EXPECT_EQ(value(refund_query("out_trade_no", "demo-1"), "refund_count"), "2");
}

TEST_F(WeChatRefundProxyTest, APageLostOnItsWayBackLeavesTheRefundMade) {
    using sandbox::LostReply;
    // Shortens the client's total timeout to one second.
    setenv("CORVANTA_HTTP_TOTAL_TIMEOUT_MS", "1000", 1);
    const std::string body = "transaction_id=&out_trade_no=demo-1&total_fee=1250&refund_fee=100";
    const std::string whole_start =
        field_line("result_code", "SUCCESS") + field_line("return_code", "SUCCESS");
    struct Case {
        LostReply how;
        std::string seen;  // what the program's client reads; "half" for the page's first half
    };
    const std::vector<Case> cases = {
        {LostReply::EmptyPage, ""},     {LostReply::ErrorPage, ""}, {LostReply::CutShort, "half"},
        {LostReply::Garbage, ""},       {LostReply::Reset, ""},     {LostReply::Late, ""},
        {LostReply::PhpError, "Fatal"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // Each case loses the next page in its own way.
        proxy->lose_pages(cases[i].how, 1, 2000);
        const std::string seen = refund(body);
        if (cases[i].seen == "half") {
            EXPECT_EQ(seen.find(whole_start), 0u) << seen;
            EXPECT_EQ(seen.find("refund_channel"), std::string::npos) << "cut before its end";
        } else if (cases[i].seen == "Fatal") {
            EXPECT_NE(seen.find("<b>Fatal error</b>"), std::string::npos) << seen;
            EXPECT_EQ(seen.find("result_code"), std::string::npos);
        } else {
            EXPECT_EQ(seen, "");
        }
        // The refund is made even though its page was lost.
        EXPECT_EQ(pay->refunds().size(), i + 1) << "made all the same";
    }
    EXPECT_EQ(refund(body).find(whole_start), 0u) << "the next page comes whole";

    // WeChat Pay's own trouble: the refund made, and the page says SYSTEMERROR.
    WeChatPayConfig config = pay->config();
    config.refunds_answer_system_error = true;
    pay->set_config(config);
    const std::string unsure = refund(body);
    EXPECT_NE(unsure.find(field_line("err_code", "SYSTEMERROR")), std::string::npos) << unsure;
    // Seven refunds with lost pages, one whole, one with SYSTEMERROR: 7 + 2.
    EXPECT_EQ(pay->refunds().size(), cases.size() + 2);
}

}  // namespace
}  // namespace corvanta

namespace corvanta {
namespace {

// --- the statement -----------------------------------------------------------------------------

WeChatPayFieldList bill_fields(const std::string& day, const std::string& type = "ALL") {
    // The fields of a statement request for one day; the type defaults to ALL.
    return {{"appid", kAppId},       {"bill_date", day}, {"bill_type", type},
            {"device_info", "demo"}, {"mch_id", kMchId}, {"nonce_str", "N0nce"}};
}

TEST_F(WeChatPaySandboxTest, StatementsByDayAndItsRefusals) {
    WeChatPayConfig config = pay->config();
    // today decides which dates are too late.
    config.today = "20240515";
    // Two rows; the second is a single field holding a comma and a grave accent, written out as
    // is.
    config.statements["20240513"] = wechat_statement({{"a", "", "1.50"}, {"b,`c"}});
    pay->set_config(config);

    // The provider's form: CRLF lines, titles, a grave accent before each field, the totals.
    EXPECT_EQ(post("pay/downloadbill", signed_body(bill_fields("20240513"))),
              "交易时间,公众账号ID,商户号,子商户号,设备号,微信订单号,商户订单号,用户标识,"
              "交易类型,交易状态,付款银行,货币种类,总金额,企业红包金额,微信退款单号,商户退款单号,"
              "退款金额,企业红包退款金额,退款类型,退款状态,商品名称,商户数据包,手续费,费率\r\n"
              "`a,`,`1.50\r\n`b,`c\r\n"
              "总交易单数,总交易额,总退款金额,总企业红包退款金额,手续费总金额\r\n"
              "`2,`0.00,`0.00,`0.00,`0.00000\r\n");
    struct Case {
        std::string body;
        std::string reply;
    } cases[] = {
        {signed_body(bill_fields("20240514")), fail_reply("No Bill Exist")},
        {signed_body(bill_fields("20240515")), fail_reply("invalid bill_date")},
        {signed_body(bill_fields("20991231")), fail_reply("invalid bill_date")},
        {signed_body(bill_fields("2024-5-1")), fail_reply("invalid bill_date")},
        {signed_body(bill_fields("20240513", "NONE")), fail_reply("invalid bill_type")},
        {signed_body(bill_fields("20240513"), kOtherKey), kSignatureError},
    };
    // Refused: a day with no statement, today, a future date, a malformed date, an unknown
    // bill_type, and another merchant's key.
    for (const Case& c : cases) EXPECT_EQ(post("pay/downloadbill", c.body), c.reply) << c.body;
    // Seven calls: the statement plus six refusals.
    EXPECT_EQ(pay->calls_for("pay/downloadbill").size(), 7u);
}

}  // namespace
}  // namespace corvanta

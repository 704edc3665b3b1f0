// WeChat Pay requests: the nonce, the signature (fixed by md5sum, not by our own MD5), the exact
// bodies of each sub-merchant case, element text escaped while the signature covers the raw values,
// the reply cuts, and the exchange itself against the simulated merchant API on a free port.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "payments/wechat_pay_request.h"
#include "platform/headless/headless_runtime.h"
#include "sandbox/http_server.h"
#include "sandbox/wechat_pay.h"
#include "shared/shared_state.h"
#include "support/md5sum_witness.h"

namespace corvanta {
namespace {

using testing::md5sum_upper;

using sandbox::FaultKind;
using sandbox::HttpRequest;
using sandbox::HttpResponse;
using sandbox::HttpServer;
using sandbox::WeChatPay;
using sandbox::WeChatPayCall;
using sandbox::WeChatPayConfig;

// Merchant identity the sandbox is set up with in SetUp. The expected signed texts below spell out
// these values, so a change here means changing those strings too.
constexpr const char* kAppId = "wx3c9a7e25d18f4b60";
constexpr const char* kMchId = "1486520371";
constexpr const char* kKey = "K7r2Qm9Xv4Lp8Zt1Wc6Ny3Hb5Jd0Fg2S";
constexpr const char* kSubMchId = "1900000109";
constexpr const char* kSubAppId = "wx8d1e6c2b9f07a354";
// A fixed nonce keeps signatures and bodies reproducible. Its 32 characters match what
// random_nonce(32) draws.
constexpr const char* kNonce = "5K8264ILTKCH16CQ2502SI8ZNMTM67VS";
// Serves two purposes: SetUp passes it through the environment as both the connect and the total
// time-out, and the time-out tests measure against it.
constexpr long kTimeoutMs = 1000;

// The micropay fields of one payment, in their order, before the sub-merchant rule.
WeChatPayFields micropay_fields(const std::string& body, const std::string& out_trade_no,
                                const std::string& total_fee = "1250") {
    // The fields are listed in ascending name order because sign_wechat_request signs them in the
    // order given. add_sub_merchant_fields later slots sub_appid and sub_mch_id between
    // spbill_create_ip and total_fee.
    return {{"appid", kAppId},
            {"attach", "商品附加信息，备注"},
            {"auth_code", "134567890123456789"},
            {"body", body},
            {"device_info", "demo"},
            {"mch_id", kMchId},
            {"nonce_str", kNonce},
            {"out_trade_no", out_trade_no},
            {"spbill_create_ip", "127.0.0.1"},
            {"total_fee", total_fee}};
}

// Each test gets a fresh headless runtime, fresh shared state and a sandbox merchant on its own
// server. SetUp points the request code at that sandbox through environment variables, so every
// post_wechat_xml here reaches the simulated API.
class WeChatPayRequestTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The runtime is installed first because random_nonce runs the runtime's pending UI tasks
        // while it draws, as NonceHandlesPendingEventsWhileItIsDrawn checks.
        set_runtime(&rt);
        create_shared_state();
        WeChatPayConfig config;
        config.merchants[kMchId].appid = kAppId;
        config.merchants[kMchId].api_key = kKey;
        // One sub-merchant under the merchant, with kSubAppId as its appid. The sandbox returns a
        // sub_openid only when a request names this sub_appid.
        config.merchants[kMchId].sub_merchants[kSubMchId] = kSubAppId;
        config.scripts.emplace_back();  // every payment code is paid at once
        // The sandbox serves its routes under the given prefix on this fixture's server. Its
        // base_url() is read on the next line, so the object must exist before the environment is
        // set.
        pay = std::make_unique<WeChatPay>(server, config, "/wechat-pay/");
        // The last argument 1 overwrites the value, so each test's fresh server base replaces the
        // one left by the previous test.
        setenv("CORVANTA_WECHAT_PAY_API_BASE", pay->base_url().c_str(), 1);
        setenv("CORVANTA_HTTP_CONNECT_TIMEOUT_MS", std::to_string(kTimeoutMs).c_str(), 1);
        setenv("CORVANTA_HTTP_TOTAL_TIMEOUT_MS", std::to_string(kTimeoutMs).c_str(), 1);
    }

    // Undoes SetUp: the server stops, then the shared state and the runtime pointer go.
    void TearDown() override {
        server.stop();
        release_shared_state();
        set_runtime(nullptr);
    }

    // Writes the payment parameters that add_sub_merchant_fields reads from shared state.
    // sub_mch_id is always kSubMchId, so only the flag and the sub_appid vary between cases.
    static void set_sub_merchant(const std::string& flag, const std::string& sub_appid) {
        PaymentParameters& p = shared_state().payment;
        p.sub_merchant_flag = flag;
        p.wechat_sub_appid = sub_appid;
        p.wechat_sub_mch_id = kSubMchId;
    }

    HeadlessRuntime rt;
    HttpServer server;
    std::unique_ptr<WeChatPay> pay;
};

// --- the nonce ----------------------------------------------------------------------------------

TEST_F(WeChatPayRequestTest, NonceHasTheLengthAskedAndOnlyDigitsAndLetters) {
    // Length 0 is included so that an empty request gives an empty nonce rather than a failure.
    for (const int length : {0, 1, 7, 32}) {
        const std::string nonce = random_nonce(length);
        ASSERT_EQ(nonce.size(), static_cast<std::size_t>(length));
        for (const char c : nonce)
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << nonce;
    }
    // Two independent 32-character draws are practically never equal, so this fails only if the
    // nonce does not vary.
    EXPECT_NE(random_nonce(32), random_nonce(32));
}

TEST_F(WeChatPayRequestTest, NonceDrawsTheClassFirstSoAThirdOfItsCharactersAreDigits) {
    // Drawn uniformly over the 62 characters, digits would be 10/62 (about 16%) of them.
    std::size_t digits = 0, upper = 0, total = 0;
    // 2000 nonces of 32 characters make 64000 characters. The standard error of a one-third share
    // over that many is about 0.0019. The 0.03 tolerance is therefore loose for a class-first
    // draw, yet a uniform draw, at about 0.16, misses it clearly.
    for (int i = 0; i < 2000; ++i) {
        for (const char c : random_nonce(32)) {
            digits += std::isdigit(static_cast<unsigned char>(c)) ? 1 : 0;
            upper += std::isupper(static_cast<unsigned char>(c)) ? 1 : 0;
            ++total;
        }
    }
    // Only digits and upper-case letters are counted. Every character is alphanumeric, so
    // lower-case letters take the remaining third.
    EXPECT_NEAR(static_cast<double>(digits) / total, 1.0 / 3, 0.03);
    EXPECT_NEAR(static_cast<double>(upper) / total, 1.0 / 3, 0.03);
}

TEST_F(WeChatPayRequestTest, NonceHandlesPendingEventsWhileItIsDrawn) {
    bool ran = false;
    // The task is posted before any draw. Whether it has run shows whether the draw pumped the UI
    // queue.
    rt.post_to_ui([&] { ran = true; });
    // A zero-length draw runs no pending task; the one-character draw below does.
    random_nonce(0);
    EXPECT_FALSE(ran);
    random_nonce(1);
    EXPECT_TRUE(ran);
}

// --- signature and body -------------------------------------------------------------------------

TEST_F(WeChatPayRequestTest, SignatureIsTheUpperCaseMd5OfTheJoinedRawFieldsAndKey) {
    struct Case {
        const char* name;
        WeChatPayFields fields;
        std::string signed_text;  // what md5sum hashes
    };
    const std::vector<Case> cases = {
        {"a Chinese goods name is hashed in its UTF-8 bytes; an empty value takes no part",
         {{"appid", kAppId},
          {"body", "测试商品"},
          {"device_info", ""},
          {"mch_id", kMchId},
          {"nonce_str", kNonce}},
         std::string("appid=wx3c9a7e25d18f4b60&body=测试商品&mch_id=1486520371&nonce_str=") +
             kNonce + "&key=" + kKey},
        {"the first and the last field empty",
         {{"appid", ""}, {"mch_id", kMchId}, {"total_fee", ""}},
         std::string("mch_id=1486520371&key=") + kKey},
        {"values go in raw: no escaping, no URL-encoding",
         {{"body", "可乐 & <饼干> \"特价\" 'x' 🍞 a+b=c%20"}, {"out_trade_no", "demo-A&B<1>\"2\""}},
         std::string(
             "body=可乐 & <饼干> \"特价\" 'x' 🍞 a+b=c%20&out_trade_no=demo-A&B<1>\"2\"&key=") +
             kKey},
        {"no fields at all", {}, std::string("&key=") + kKey},
    };
    // The "no fields at all" case expects "&key=..." alone, so the separator before key is written
    // even when nothing precedes it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected text pins the signing rule: name=value pairs joined by &, empty values
        // dropped, &key= appended. The comparison is against md5sum's upper-case digest of that
        // text, not the program's own MD5.
        const std::string sign = sign_wechat_request(c.fields, kKey);
        EXPECT_EQ(sign, md5sum_upper(c.signed_text));
        // 32 upper-case hex digits, the length of an MD5 digest written in hex.
        EXPECT_EQ(sign.size(), 32u);
        EXPECT_EQ(sign.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    }
    // The fields are signed in the order given; the caller keeps them sorted.
    EXPECT_NE(sign_wechat_request({{"a", "1"}, {"b", "2"}}, kKey),
              sign_wechat_request({{"b", "2"}, {"a", "1"}}, kKey));
}

// One sub-merchant setting, with the body lines and the signed text it should add between
// spbill_create_ip and total_fee.
struct SubMerchantCase {
    const char* name;
    std::string flag, sub_appid;
    std::string sub_lines;   // the body lines between spbill_create_ip and total_fee
    std::string sub_signed;  // the signed text between spbill_create_ip=... and total_fee=
    bool sub_openid;         // the payer's sub_openid comes back
};

TEST_F(WeChatPayRequestTest, ExactBodiesAndSignaturesOfEverySubMerchantCase) {
    // Only a flag of exactly "1" adds fields. A sub_appid of "0" or "" is left out, leaving
    // sub_mch_id alone.
    const std::vector<SubMerchantCase> cases = {
        {"flag 0: no sub-merchant fields", "0", kSubAppId, "", "", false},
        {"empty flag: none either", "", kSubAppId, "", "", false},
        {"flag compared as text: \"01\" is not \"1\"", "01", kSubAppId, "", "", false},
        {"flag 1, sub_appid \"0\": sub_mch_id alone", "1", "0",
         "   <sub_mch_id>1900000109</sub_mch_id>\r\n", "sub_mch_id=1900000109&", false},
        {"flag 1, empty sub_appid: left out, as every empty value; sub_mch_id alone", "1", "",
         "   <sub_mch_id>1900000109</sub_mch_id>\r\n", "sub_mch_id=1900000109&", false},
        {"flag 1, a real sub_appid: both", "1", kSubAppId,
         "   <sub_appid>wx8d1e6c2b9f07a354</sub_appid>\r\n   "
         "<sub_mch_id>1900000109</sub_mch_id>\r\n",
         "sub_appid=wx8d1e6c2b9f07a354&sub_mch_id=1900000109&", true},
    };
    // Gives each case its own out_trade_no, ending in 0 to 5 in case order.
    int order = 0;
    for (const SubMerchantCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Must run before add_sub_merchant_fields, which takes the flag and ids from shared state
        // at the moment it is called.
        set_sub_merchant(c.flag, c.sub_appid);
        const std::string out_trade_no = "demo-WXSK_170000000000" + std::to_string(order++);
        WeChatPayFields fields = micropay_fields("测试商品", out_trade_no);
        add_sub_merchant_fields(fields);
        const std::string sign = sign_wechat_request(fields, kKey);

        // The signed text follows the fields' order: sub fields between spbill_create_ip and
        // total_fee, and &key= last.
        const std::string signed_text =
            "appid=wx3c9a7e25d18f4b60&attach=商品附加信息，备注&auth_code=134567890123456789"
            "&body=测试商品&device_info=demo&mch_id=1486520371&nonce_str=" +
            std::string(kNonce) + "&out_trade_no=" + out_trade_no + "&spbill_create_ip=127.0.0.1&" +
            c.sub_signed + "total_fee=1250&key=" + kKey;
        EXPECT_EQ(sign, md5sum_upper(signed_text));

        // The default form indents each element by three spaces and ends each line with CRLF. sign
        // is the last element, and nothing follows </xml>.
        const std::string body = wechat_request_body(fields, sign);
        EXPECT_EQ(body,
                  "<xml>\r\n"
                  "   <appid>wx3c9a7e25d18f4b60</appid>\r\n"
                  "   <attach>商品附加信息，备注</attach>\r\n"
                  "   <auth_code>134567890123456789</auth_code>\r\n"
                  "   <body>测试商品</body>\r\n"
                  "   <device_info>demo</device_info>\r\n"
                  "   <mch_id>1486520371</mch_id>\r\n"
                  "   <nonce_str>" +
                      std::string(kNonce) +
                      "</nonce_str>\r\n"
                      "   <out_trade_no>" +
                      out_trade_no +
                      "</out_trade_no>\r\n"
                      "   <spbill_create_ip>127.0.0.1</spbill_create_ip>\r\n" +
                      c.sub_lines +
                      "   <total_fee>1250</total_fee>\r\n"
                      "   <sign>" +
                      sign +
                      "</sign>\r\n"
                      "</xml>");

        // The provider takes it: signature good, and the payer's sub_openid only for a real
        // sub_appid.
        const std::string reply = post_wechat_xml("pay/micropay", body);
        // A SUCCESS result_code shows the sandbox accepted the signature it checked on its side.
        EXPECT_EQ(wechat_reply_value(reply, "result_code", ReplyForm::CData), "SUCCESS") << reply;
        // sub_openid is non-empty only in the case that sends the real sub_appid.
        EXPECT_EQ(!wechat_reply_value(reply, "sub_openid", ReplyForm::CData).empty(), c.sub_openid)
            << reply;
    }
}

// add_sub_merchant_fields places its fields by name order, whatever the list holds, rather than at
// a fixed index.
TEST_F(WeChatPayRequestTest, SubMerchantFieldsStandBeforeTransactionIdAndTradeType) {
    set_sub_merchant("1", kSubAppId);
    WeChatPayFields by_transaction = {{"appid", kAppId},
                                      {"mch_id", kMchId},
                                      {"nonce_str", kNonce},
                                      {"transaction_id", "4200001202401010000000000001"}};
    // transaction_id sorts after sub_mch_id, so both sub fields go in before it, at indexes 3 and
    // 4.
    add_sub_merchant_fields(by_transaction);
    const std::vector<std::string> names = {"appid",     "mch_id",     "nonce_str",
                                            "sub_appid", "sub_mch_id", "transaction_id"};
    ASSERT_EQ(by_transaction.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(by_transaction[i].first, names[i]);

    // spbill_create_ip sorts before sub_appid, and total_fee after sub_mch_id. The two land at
    // indexes 1 and 2, pushing total_fee to 3 and leaving trade_type last.
    WeChatPayFields unified = {
        {"spbill_create_ip", "127.0.0.1"}, {"total_fee", "1"}, {"trade_type", "NATIVE"}};
    add_sub_merchant_fields(unified);
    EXPECT_EQ(unified[1].first, "sub_appid");
    EXPECT_EQ(unified[2].first, "sub_mch_id");
    EXPECT_EQ(unified[3].first, "total_fee");
}

TEST_F(WeChatPayRequestTest, StatementBodyHasNoIndentation) {
    const WeChatPayFields fields = {
        {"appid", kAppId}, {"bill_date", "20240101"}, {"bill_type", "ALL"}};
    // false selects the unindented form. The sign argument "ABC" goes into the body as given; the
    // body builder never signs.
    EXPECT_EQ(wechat_request_body(fields, "ABC", false),
              "<xml>\r\n<appid>wx3c9a7e25d18f4b60</appid>\r\n<bill_date>20240101</bill_date>\r\n"
              "<bill_type>ALL</bill_type>\r\n<sign>ABC</sign>\r\n</xml>");
}

TEST_F(WeChatPayRequestTest, ElementTextIsEscapedWhileTheSignatureCoversTheRawValues) {
    // Holds all five XML-special characters and a character outside the Basic Multilingual Plane.
    // It also holds "]]>", which would end a CDATA section, so the value cannot simply be wrapped
    // in CDATA.
    const std::string goods = "可乐 & <饼干> \"特价\" 'x' 🍞 ]]>";
    const std::string order = "demo-A&B<1>\"2\"";
    const WeChatPayFields fields = micropay_fields(goods, order);
    // Signed before escaping: the expected text below holds the goods name and order number
    // unchanged.
    const std::string sign = sign_wechat_request(fields, kKey);
    EXPECT_EQ(sign, md5sum_upper("appid=wx3c9a7e25d18f4b60&attach=商品附加信息，备注&auth_code="
                                 "134567890123456789&body=" +
                                 goods + "&device_info=demo&mch_id=1486520371&nonce_str=" + kNonce +
                                 "&out_trade_no=" + order +
                                 "&spbill_create_ip=127.0.0.1&total_fee=1250&key=" + kKey));

    const std::string body = wechat_request_body(fields, sign);
    // Each of & < > " ' becomes its entity, and "]]>" ends as "]]&gt;"; the multibyte characters
    // pass unchanged.
    EXPECT_NE(
        body.find(
            "   <body>可乐 &amp; &lt;饼干&gt; &quot;特价&quot; &apos;x&apos; 🍞 ]]&gt;</body>\r\n"),
        std::string::npos)
        << body;
    EXPECT_NE(body.find("   <out_trade_no>demo-A&amp;B&lt;1&gt;&quot;2&quot;</out_trade_no>\r\n"),
              std::string::npos);

    // An XML parser at the other end reads the raw values back, and they carry the signature.
    const std::string reply = post_wechat_xml("pay/micropay", body);
    EXPECT_EQ(wechat_reply_value(reply, "result_code", ReplyForm::CData), "SUCCESS") << reply;
    EXPECT_EQ(wechat_reply_value(reply, "out_trade_no", ReplyForm::CData), order);
    // Each exchange is a GET then a POST (see ExchangeSendsTheGet...), so posts[1] is the POST
    // that carried the body.
    const std::vector<WeChatPayCall> posts = pay->calls_for("pay/micropay");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_TRUE(posts[1].well_formed);
    EXPECT_TRUE(posts[1].signature_valid);
    // The sandbox's parser unescaped the entities back to the exact raw values that were signed.
    EXPECT_EQ(posts[1].field("body"), goods);
    EXPECT_EQ(posts[1].field("out_trade_no"), order);
}

// An Enter with nothing scanned once sent auth_code empty and signed "auth_code=": the provider,
// which leaves empty values out of its signature, answered 签名错误 instead of the real refusal.
TEST_F(WeChatPayRequestTest, AnEmptyElementIsLeftOutOfTheSignatureAndTheBody) {
    WeChatPayFields fields = micropay_fields("测试商品", "demo-WXSK_1700000000001");
    // Indexes follow micropay_fields' order: 0 appid, 1 attach, 2 auth_code.
    fields[1].second = "";  // attach
    fields[2].second = "";  // auth_code
    const std::string sign = sign_wechat_request(fields, kKey);
    EXPECT_EQ(sign, md5sum_upper("appid=wx3c9a7e25d18f4b60&body=测试商品&device_info=demo"
                                 "&mch_id=1486520371&nonce_str=" +
                                 std::string(kNonce) +
                                 "&out_trade_no=demo-WXSK_1700000000001&spbill_create_ip=127.0.0.1"
                                 "&total_fee=1250&key=" +
                                 kKey));

    const std::string body = wechat_request_body(fields, sign);
    EXPECT_EQ(body.find("<attach>"), std::string::npos) << body;
    EXPECT_EQ(body.find("<auth_code>"), std::string::npos) << body;
    // appid is directly followed by body, so the dropped elements leave no empty line behind.
    EXPECT_NE(body.find("   <appid>wx3c9a7e25d18f4b60</appid>\r\n   <body>测试商品</body>\r\n"),
              std::string::npos)
        << body;

    // The provider checks the signature by its rule and answers what is really wrong.
    const std::string reply = post_wechat_xml("pay/micropay", body);
    // With the signature accepted, the sandbox reports the missing auth_code rather than a
    // signature error.
    EXPECT_EQ(wechat_reply_value(reply, "return_msg", ReplyForm::CData), "缺少参数auth_code")
        << reply;
    // back() is the POST of this exchange, the later of its two calls.
    EXPECT_TRUE(pay->calls_for("pay/micropay").back().signature_valid);
}

// --- reading replies -----------------------------------------------------------------------------

TEST_F(WeChatPayRequestTest, ReplyValuesInBothForms) {
    // The reply mixes several forms: CDATA and bare text, tags in upper and mixed case, a
    // lower-case cdata marker, and an empty CDATA. It also has padded values, an element whose
    // name ends another's (openid inside sub_openid), and a repeated time_end.
    const std::string reply =
        "<xml><return_code><![CDATA[SUCCESS]]></return_code>"
        "<sub_openid><![CDATA[oSub]]></sub_openid><openid><![CDATA[oMain]]></openid>"
        "<cash_fee>1250</cash_fee>"
        "<RESULT_CODE><![CDATA[FAIL]]></RESULT_CODE>"
        "<Err_Code><![cdata[USERPAYING]]></Err_Code>"
        "<err_code_des>需要用户输入支付密码</err_code_des>"
        "<trade_state><![CDATA[]]></trade_state>"
        "<transaction_id><![CDATA[ 4200001234\r\n]]></transaction_id>"
        "<total_fee>\n\t1250 </total_fee>"
        "<time_end><![CDATA[20240101090807]]></time_end><time_end><![CDATA[99999999999999]]></"
        "time_end>"
        "</xml>";
    struct Case {
        const char* name;
        ReplyForm form;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"return_code", ReplyForm::CData, "SUCCESS"},
        {"return_code", ReplyForm::Tag, "<![CDATA[SUCCESS]]>"},
        {"RETURN_code", ReplyForm::CData, "SUCCESS"},  // the name in any case
        {"openid", ReplyForm::CData, "oMain"},         // not the tail of sub_openid
        {"sub_openid", ReplyForm::CData, "oSub"},
        {"cash_fee", ReplyForm::Tag, "1250"},  // whole numbers stand bare
        {"cash_fee", ReplyForm::CData, ""},
        {"result_code", ReplyForm::CData, "FAIL"},  // upper-case tags in the reply
        {"result_code", ReplyForm::Tag, "<![CDATA[FAIL]]>"},
        {"err_code", ReplyForm::CData, "USERPAYING"},  // the CDATA marker in any case too
        {"err_code_des", ReplyForm::CData, ""},        // a text value without CDATA
        {"err_code_des", ReplyForm::Tag, "需要用户输入支付密码"},
        {"trade_state", ReplyForm::CData, ""},
        {"trade_state", ReplyForm::Tag, "<![CDATA[]]>"},
        {"time_end", ReplyForm::CData, "20240101090807"},  // the first of two
        // White space around a value is no part of it.
        {"transaction_id", ReplyForm::CData, "4200001234"},
        {"total_fee", ReplyForm::Tag, "1250"},
        {"coupon_fee", ReplyForm::Tag, ""},  // missing
        {"coupon_fee", ReplyForm::CData, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.form == ReplyForm::Tag ? " (tag)" : " (CDATA)"));
        // CData yields only a CDATA section's content, and empty for bare text. Tag yields the
        // element's whole content, markers included, trimmed of white space.
        EXPECT_EQ(wechat_reply_value(reply, c.name, c.form), c.expected);
    }
}

TEST_F(WeChatPayRequestTest, TruncatedAndEmptyRepliesYieldEmptyValues) {
    const std::string full =
        "<xml><return_code><![CDATA[SUCCESS]]></return_code><total_fee>1</total_fee></xml>";
    // Cut 0 leaves nothing; 12 falls inside the <return_code> opening tag (bytes 5 to 18); 30
    // falls inside SUCCESS (27 to 34); 45 falls inside </return_code> (37 to 51). return_code is
    // never complete and total_fee never begins, so both read empty.
    for (const std::size_t cut :
         {std::size_t{0}, std::size_t{12}, std::size_t{30}, std::size_t{45}}) {
        SCOPED_TRACE(cut);
        const std::string truncated = full.substr(0, cut);
        EXPECT_EQ(wechat_reply_value(truncated, "return_code", ReplyForm::CData), "");
        EXPECT_EQ(wechat_reply_value(truncated, "total_fee", ReplyForm::Tag), "");
    }
    // Cut inside the next element: the earlier one is whole and still read.
    EXPECT_EQ(wechat_reply_value(full.substr(0, 60), "return_code", ReplyForm::CData), "SUCCESS");
    // Cut 60 falls inside <total_fee> (bytes 51 to 62), after </return_code> closed at 51.
    EXPECT_EQ(wechat_reply_value(full.substr(0, 60), "total_fee", ReplyForm::Tag), "");
    // A reply with no XML at all yields the empty text rather than failing.
    EXPECT_EQ(wechat_reply_value("签名错误", "return_msg", ReplyForm::CData), "");
}

// --- the exchange
// ---------------------------------------------------------------------------------

TEST_F(WeChatPayRequestTest, ExchangeSendsTheGetThenThePostWithItsHeadersAndReturnsTheReply) {
    const WeChatPayFields fields = micropay_fields("测试商品", "demo-WXSK_1700000000000");
    const std::string body = wechat_request_body(fields, sign_wechat_request(fields, kKey));
    const std::string reply = post_wechat_xml("pay/micropay", body);

    const std::vector<WeChatPayCall> calls = pay->calls();
    // Exactly two calls reach the sandbox for one exchange: a GET with no body, then the POST.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].request.method, "GET");
    EXPECT_EQ(calls[0].kind, "pay/micropay");
    EXPECT_EQ(calls[0].request.body, "");
    EXPECT_EQ(calls[1].request.method, "POST");
    EXPECT_EQ(calls[1].kind, "pay/micropay");
    EXPECT_EQ(calls[1].request.header("Accept"), "*/*");
    EXPECT_EQ(calls[1].request.header("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_EQ(calls[1].request.body, body);  // UTF-8 bytes as built
    EXPECT_TRUE(calls[1].signature_valid);
    // The GET arrives no later than the POST, so the two are sent in that order, not in parallel.
    EXPECT_LE(calls[0].request.arrival, calls[1].request.arrival);

    // The reply comes back as the response body text, starting at its <xml> element.
    EXPECT_EQ(reply.substr(0, 5), "<xml>");
    EXPECT_EQ(wechat_reply_value(reply, "result_code", ReplyForm::CData), "SUCCESS");
    EXPECT_EQ(wechat_reply_value(reply, "cash_fee", ReplyForm::Tag), "1250");
    EXPECT_EQ(wechat_reply_value(reply, "attach", ReplyForm::CData), "商品附加信息，备注");

    // Another path of the same base.
    post_wechat_xml("pay/orderquery", "<xml></xml>");
    // Any path under the same base gets the same GET and POST pair, even with a body that has no
    // fields.
    EXPECT_EQ(pay->calls_for("pay/orderquery").size(), 2u);
}

TEST_F(WeChatPayRequestTest, EveryFailureBelowTheReplyYieldsTheEmptyText) {
    const WeChatPayFields fields = micropay_fields("测试商品", "demo-1");
    const std::string body = wechat_request_body(fields, sign_wechat_request(fields, kKey));
    struct Case {
        const char* name;
        FaultKind fault;
    };
    for (const Case& c :
         {Case{"empty body", FaultKind::EmptyBody}, Case{"reset", FaultKind::ResetConnection},
          Case{"HTTP 500", FaultKind::Status500}, Case{"garbage", FaultKind::Garbage}}) {
        SCOPED_TRACE(c.name);
        // Cleared so each case counts only its own two requests.
        server.clear_requests();
        server.set_fault(pay->micropay_path(), c.fault);
        // Each fault ends in the empty text; the caller cannot tell a reset from an HTTP 500 or a
        // garbled body.
        EXPECT_EQ(post_wechat_xml("pay/micropay", body), "");
        EXPECT_EQ(server.requests_for(pay->micropay_path()).size(),
                  2u);  // the GET and the POST were both tried
    }
}

TEST_F(WeChatPayRequestTest, APeerThatHangsIsLeftAtTheTimeOut) {
    // The delay is ten times the total time-out, so only the client's time-out can end each
    // request.
    server.set_fault(pay->micropay_path(), FaultKind::Delay, 10 * kTimeoutMs);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(post_wechat_xml("pay/micropay", "<xml></xml>"), "");
    const auto took = std::chrono::steady_clock::now() - started;
    // The GET and the POST each end at the total time-out.
    EXPECT_GE(took, std::chrono::milliseconds(2 * kTimeoutMs - 100));
    // A 1500 ms allowance for setup and scheduling over the two time-outs.
    EXPECT_LT(took, std::chrono::milliseconds(2 * kTimeoutMs + 1500));
    // Both requests still reached the server: the failed GET does not stop the POST.
    EXPECT_EQ(server.requests_for(pay->micropay_path()).size(), 2u);
}

TEST_F(WeChatPayRequestTest, AnUnreachableHostYieldsTheEmptyTextPromptly) {
    std::string closed_base;
    {
        // The server goes out of scope at the closing brace, freeing its port. A connection there
        // is then refused rather than left waiting.
        HttpServer gone;
        closed_base = gone.base_url();
    }
    // The same prefix the sandbox uses, on a port nobody listens on.
    setenv("CORVANTA_WECHAT_PAY_API_BASE", (closed_base + "wechat-pay/").c_str(), 1);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(post_wechat_xml("pay/micropay", "<xml></xml>"), "");
    // It must end well under the 1000 ms connect time-out, so a refused connection is not waited
    // out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kTimeoutMs));
}

TEST_F(WeChatPayRequestTest, ReplyBytesThatAreNoUtf8BecomeReplacementCharacters) {
    // Replaces the sandbox's micropay handler with one whose reply holds the bytes 0xFF and 0xFE,
    // which never occur in UTF-8.
    server.route(pay->micropay_path(), [](const HttpRequest&) {
        HttpResponse response;
        response.body = "<xml><return_msg><![CDATA[\xFF\xFEok]]></return_msg></xml>";
        return response;
    });
    const std::string reply = post_wechat_xml("pay/micropay", "<xml></xml>");
    // Each invalid byte becomes U+FFFD, encoded EF BF BD, so the two bytes give two replacement
    // characters before "ok".
    EXPECT_EQ(wechat_reply_value(reply, "return_msg", ReplyForm::CData),
              "\xEF\xBF\xBD\xEF\xBF\xBDok");
}

}  // namespace
}  // namespace corvanta

// The simulated public platform read through the program's own HTTP client: the provider's reply
// and error objects byte for byte, follower information as UTF-8 JSON, query values decoded, and
// the routes living under their prefix.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/services/http.h"
#include "sandbox/http_server.h"
#include "sandbox/maker_config.h"
#include "sandbox/public_platform.h"

namespace corvanta {
namespace {

using sandbox::Follower;
using sandbox::HttpServer;
using sandbox::PublicPlatform;
using sandbox::PublicPlatformConfig;

// The complete body the token route answers for every credential mismatch in the test below,
// compared byte for byte rather than parsed.
constexpr const char* kInvalidAppId = R"({"errcode":40013,"errmsg":"invalid appid"})";

// Each test gets a fresh HttpServer and a PublicPlatform on it under the "wechat-public" prefix,
// configured with two credential pairs, one access token and three followers.
class PublicPlatformTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Caps each request of the program's HTTP client at three seconds, so a route that never
        // answers fails the test instead of hanging it; the final 1 overwrites a value already in
        // the environment.
        setenv("CORVANTA_HTTP_TOTAL_TIMEOUT_MS", "3000", 1);
        PublicPlatformConfig config;
        // The second pair holds "&", "+" and "/", so it only matches when the route
        // percent-decodes the query values before comparing them.
        config.credentials = {{"wxapp", "sec"}, {"wx&odd", "s+c/t"}};
        config.access_token = "TOK-1_a";
        Follower li;
        li.nickname = "小李";
        li.sex = 1;
        li.country = "中国";
        li.province = "广东";
        li.city = "深圳";
        li.subscribe_time = 1'600'000'000;
        config.followers["oLi"] = li;
        Follower odd;
        // A quote, a backslash, the control byte 0x01, an emoji and a comma in one nickname
        // exercise the JSON string escaping of the user-info reply.
        odd.nickname = "Q\"uote\\ back\x01 😀, comma";
        config.followers["oOdd"] = odd;
        Follower gone;
        // An unsubscribed follower gets the short reply with subscribe 0 and its openid only.
        gone.subscribed = false;
        config.followers["oGone"] = gone;
        // server is declared before api, so it is built first and destroyed after api.
        api = std::make_unique<PublicPlatform>(server, config, "wechat-public");
    }

    std::string get(const std::string& path_and_query) const {
        // Only the body is returned, so a transport failure shows up in the assertion as an empty
        // or mismatched body.
        return http_get(api->base_url() + path_and_query).body;
    }

    HttpServer server;
    std::unique_ptr<PublicPlatform> api;
};

TEST_F(PublicPlatformTest, TokenForTheRightCredentialsAndTheErrorObjectOtherwise) {
    EXPECT_EQ(api->base_url(), server.base_url() + "wechat-public/");
    EXPECT_EQ(get("cgi-bin/token?grant_type=client_credential&appid=wxapp&secret=sec"),
              R"({"access_token":"TOK-1_a","expires_in":7200})");
    // Values arrive percent-encoded.
    EXPECT_EQ(get("cgi-bin/token?grant_type=client_credential&appid=wx%26odd&secret=s%2Bc%2Ft"),
              R"({"access_token":"TOK-1_a","expires_in":7200})");
    // A wrong, empty or missing secret, an unknown or empty appid, and the odd pair sent unencoded
    // (its raw "&" cuts the appid down to "wx") all get the same error object.
    for (const char* query : {"grant_type=client_credential&appid=wxapp&secret=wrong",
                              "grant_type=client_credential&appid=wxapp&secret=",
                              "grant_type=client_credential&appid=wxapp",
                              "grant_type=client_credential&appid=other&secret=sec",
                              "grant_type=client_credential&appid=&secret=sec",
                              "grant_type=client_credential&appid=wx&odd&secret=s+c/t"}) {
        SCOPED_TRACE(query);
        EXPECT_EQ(get(std::string("cgi-bin/token?") + query), kInvalidAppId);
    }
    // Valid credentials with a grant_type other than client_credential get a different error
    // object, so grant_type is checked on its own.
    EXPECT_EQ(get("cgi-bin/token?grant_type=password&appid=wxapp&secret=sec"),
              R"({"errcode":40002,"errmsg":"invalid grant_type"})");

    // set_config swaps the configuration on the live object; the next token reply already carries
    // the new token and expiry, with no routes registered again.
    PublicPlatformConfig changed = api->config();
    changed.access_token = "TOK-2";
    changed.expires_in = 60;
    api->set_config(changed);
    EXPECT_EQ(get("cgi-bin/token?grant_type=client_credential&appid=wxapp&secret=sec"),
              R"({"access_token":"TOK-2","expires_in":60})");
}

TEST_F(PublicPlatformTest, UserInfoIsTheProvidersJsonForTheHandedOutToken) {
    const std::string li = get("cgi-bin/user/info?access_token=TOK-1_a&openid=oLi&lang=zh_CN");
    EXPECT_EQ(
        li,
        R"({"subscribe":1,"openid":"oLi","nickname":"小李","sex":1,"language":"zh_CN","city":"深圳",)"
        R"("province":"广东","country":"中国","headimgurl":"","subscribe_time":1600000000,"remark":"",)"
        R"("groupid":0,"tagid_list":[],"subscribe_scene":"ADD_SCENE_QR_CODE","qr_scene":0,"qr_scene_str":""})");
    // The reply without lang equals the zh_CN one, so "zh_CN" fills "language" when lang is
    // absent.
    EXPECT_EQ(get("cgi-bin/user/info?access_token=TOK-1_a&openid=oLi"), li)
        << "the language is optional";

    const std::string odd = get("cgi-bin/user/info?access_token=TOK-1_a&openid=oOdd");
    EXPECT_NE(odd.find(R"("nickname":"Q\"uote\\ back\u0001 😀, comma","sex":0,)"), std::string::npos)
        << odd;

    EXPECT_EQ(get("cgi-bin/user/info?access_token=TOK-1_a&openid=oGone"),
              R"({"subscribe":0,"openid":"oGone"})");
    // An openid not among the followers and an empty openid give the same error.
    for (const char* openid : {"oNobody", ""}) {
        EXPECT_EQ(get(std::string("cgi-bin/user/info?access_token=TOK-1_a&openid=") + openid),
                  R"({"errcode":40003,"errmsg":"invalid openid"})");
    }
    // Only the configured token opens user info: "TOK-2" is not the fixture's token here, and an
    // empty token is refused as well.
    for (const char* token : {"TOK-2", ""}) {
        EXPECT_EQ(
            get(std::string("cgi-bin/user/info?access_token=") + token + "&openid=oLi"),
            R"({"errcode":40001,"errmsg":"invalid credential, access_token is invalid or not latest"})");
    }
}

TEST_F(PublicPlatformTest, RoutesLiveUnderThePrefixAndOutliveTheirObject) {
    // Without the prefix the path is not served, so the client reports no success.
    EXPECT_FALSE(http_get(server.base_url() +
                          "cgi-bin/token?grant_type=client_credential&appid=wxapp&secret=sec")
                     .ok);
    EXPECT_EQ(api->token_path(), "/wechat-public/cgi-bin/token");
    EXPECT_EQ(api->user_info_path(), "/wechat-public/cgi-bin/user/info");

    const std::string base = api->base_url();
    // Destroying the PublicPlatform leaves its routes on the server, still answering with the
    // configuration it had.
    api.reset();
    EXPECT_EQ(
        http_get(base + "cgi-bin/token?grant_type=client_credential&appid=wxapp&secret=sec").body,
        R"({"access_token":"TOK-1_a","expires_in":7200})");
    // The unprefixed request above does not count, so the request after reset is the only one
    // recorded on this path.
    EXPECT_EQ(server.requests_for("/wechat-public/cgi-bin/token").size(), 1u);
}

TEST(PublicPlatformDefaults, EveryMakerAccountWithAnAppIdGetsAToken) {
    sandbox::MakerConfig maker = sandbox::default_maker_config("240615");
    // Touching "noparams" creates an account with a password but no WeChat appid; the count of two
    // below shows such an account is skipped.
    maker.accounts["noparams"].password = "x";  // no appid: no credentials
    maker.accounts["second"].info.wechat_appid = "wxsecond";
    maker.accounts["second"].info.wechat_app_secret = "s2";
    const PublicPlatformConfig config = sandbox::default_public_platform_config(maker);

    // Two entries: the demo account's pair and the one for "second".
    EXPECT_EQ(config.credentials.size(), 2u);
    EXPECT_EQ(config.credentials.at(maker.accounts.at("demo").info.wechat_appid),
              maker.accounts.at("demo").info.wechat_app_secret);
    EXPECT_EQ(config.credentials.at("wxsecond"), "s2");
    // The default token is longer than 100 characters and holds only letters, digits, "_" and "-".
    EXPECT_GT(config.access_token.size(), 100u);
    EXPECT_EQ(config.access_token.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-"),
              std::string::npos);
    EXPECT_EQ(config.followers.size(), 3u);
}

TEST(PublicPlatformJson, StringsEscapeQuotesBackslashesAndControlCharactersOnly) {
    EXPECT_EQ(sandbox::json_string(""), R"("")");
    // "/" is left as it is; only the quote and the backslash get a backslash.
    EXPECT_EQ(sandbox::json_string("a\"b\\c/d"), R"("a\"b\\c/d")");
    EXPECT_EQ(sandbox::json_string("\n\t\x1f"), R"("\u000a\u0009\u001f")");
    EXPECT_EQ(sandbox::json_string("面包🍞"), "\"面包🍞\"");
}

}  // namespace
}  // namespace corvanta

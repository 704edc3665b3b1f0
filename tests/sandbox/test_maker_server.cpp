// The simulated maker's server, read back through the program's own client, envelope cut and
// field decipher: whatever it is configured with must come out of the program's decoders.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/base64.h"
#include "common/encoding.h"
#include "common/field_cipher.h"
#include "common/server_reply.h"
#include "common/text_cut.h"
#include "common/url_codec.h"
#include "platform/services/http.h"
#include "sandbox/field_encipher.h"
#include "sandbox/maker_server.h"

namespace corvanta {
namespace {

using sandbox::MakerAccount;
using sandbox::MakerConfig;
using sandbox::MakerServer;

// One key is shared by the server's config and every decipher call in this file.
constexpr std::string_view kKey = "240615";

// Sets every field to a distinct value, with "%", "&" and "+" in the notice, so a wrong encoding
// step shows up in the decoded text. It also adds an account named "店主" with every info field
// filled.
MakerConfig test_config() {
    MakerConfig config = sandbox::default_maker_config(std::string(kKey));
    config.version = "4.2";
    config.download_url = "http://127.0.0.1:18080/upd.htm";
    config.notice = "公告：今天 100% 营业 & 欢迎+光临";
    config.title = "Corvanta收银";
    config.update_mode = "1";
    config.unknown_account_reason = "账号不存在";
    config.accounts.at("demo").refusal_reason = "密码错误，请重试";

    MakerAccount owner;
    owner.password = "pass";
    owner.info.wechat_app_secret = "secret";
    owner.info.wechat_appid = "wxappid";
    owner.info.wechat_mch_id = "1900000109";
    owner.info.wechat_api_key = "key32";
    owner.info.alipay_appid = "2016000000000001";
    owner.info.alipay_account = "收款账户@示例";
    owner.info.merchant_name = "街角便利店";
    owner.info.redpack_sender_name = "便利店老板";
    owner.info.merchant_status = "1";
    owner.info.sub_merchant_flag = "1";
    owner.info.wechat_sub_appid = "wxsub";
    owner.info.wechat_sub_mch_id = "1900000110";
    config.accounts.emplace("店主", owner);
    return config;
}

class MakerServerTest : public ::testing::Test {
  protected:
    void SetUp() override { setenv("CORVANTA_HTTP_TOTAL_TIMEOUT_MS", "3000", 1); }

    std::string fetch(std::string_view path_and_query) const {
        return http_get(server.base_url() + std::string(path_and_query)).body;
    }

    // The login reply deciphered and brought to UTF-8, or "<no envelope>".
    std::string login_outcome(std::string_view user_query, std::string_view password_query) const {
        // User and password go into the query as given, so callers pass them already
        // percent-encoded.
        const std::string reply = fetch("login.php?u_user=" + std::string(user_query) +
                                        "&u_pass=" + std::string(password_query));
        const auto payload = envelope_payload(reply);
        if (!payload) return "<no envelope>";
        // The payload is deciphered with kKey and then converted from GBK to UTF-8.
        return gbk_to_utf8(decipher_server_field(*payload, kKey));
    }

    // Splits the queryinfo payload into its fields; a missing envelope records a failure and
    // yields the split of an empty string.
    std::vector<std::string> account_fields(std::string_view user_query) const {
        const auto payload =
            envelope_payload(fetch("queryinfo.php?u_user=" + std::string(user_query)));
        EXPECT_TRUE(payload.has_value());
        return split_text(payload.value_or(""), kFieldSeparator);
    }

    MakerServer server{test_config()};
};

TEST_F(MakerServerTest, ServerInfoDeciphersToTheConfiguredValues) {
    const std::string reply = fetch("qu_info.php");

    // qu_info.php answers without the "[$$]" envelope: its fields are separated directly.
    EXPECT_EQ(reply.find("[$$]"), std::string::npos);
    const std::vector<std::string> fields = split_text(reply, kFieldSeparator);
    // Nine fields are sent by default.
    ASSERT_EQ(fields.size(), 9u);
    const ServerInfoReply info = decode_server_info(fields, kKey);
    EXPECT_EQ(info.latest_version, "4.2");
    EXPECT_EQ(info.download_url, "http://127.0.0.1:18080/upd.htm");
    EXPECT_EQ(info.notice_text, "公告：今天 100% 营业 & 欢迎+光临");
    EXPECT_EQ(info.product_title, "Corvanta收银");
    EXPECT_EQ(info.update_mode, "1");
    // The notice travels percent-encoded UTF-8 inside the cipher, as the program expects.
    EXPECT_EQ(decipher_server_field(fields[2], kKey),
              url_encode("公告：今天 100% 营业 & 欢迎+光临"));
}

TEST_F(MakerServerTest, EveryFieldCarriesItsOwnRandomPrefix) {
    const std::string first = fetch("qu_info.php");
    const std::string second = fetch("qu_info.php");

    // Each field carries a random prefix, so two fetches of the same configuration differ on the
    // wire.
    EXPECT_NE(first, second);
    const auto a = split_text(first, kFieldSeparator);
    const auto b = split_text(second, kFieldSeparator);
    ASSERT_EQ(a.size(), 9u);
    ASSERT_EQ(b.size(), 9u);
    EXPECT_EQ(decode_server_info(a, kKey).notice_text, decode_server_info(b, kKey).notice_text);
    // Fields 5 to 8 hold the same plain text, yet differ on the wire.
    EXPECT_NE(a[5], a[6]);
    EXPECT_EQ(decipher_server_field(a[5], kKey), decipher_server_field(a[6], kKey));
}

TEST_F(MakerServerTest, LoginAcceptsTheRightPasswordAndGivesTheReasonOtherwise) {
    struct Case {
        std::string user, password, outcome;
    };
    // The account name is percent-encoded GBK, as the program sends it.
    const std::string owner = url_encode(utf8_to_gbk("店主"));
    const Case cases[] = {
        {"demo", "demo123", "登陆成功"},
        {"demo", "demo1234", "密码错误，请重试"},
        {"demo", "", "密码错误，请重试"},
        {"nobody", "demo123", "账号不存在"},
        {owner, "pass", "登陆成功"},
        {owner, "demo123", "用户名或密码错误"},  // the default refusal of an account
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user + " / " + c.password);
        EXPECT_EQ(login_outcome(c.user, c.password), c.outcome);
    }
    const auto logins = server.http().requests_for("/login.php");
    ASSERT_EQ(logins.size(), std::size(cases));
    // query_value gives the decoded parameter, and the first login's password arrives unchanged.
    EXPECT_EQ(logins[0].query_value("u_pass"), "demo123");
}

TEST_F(MakerServerTest, AccountInfoGivesSeventeenFieldsInTheirCodePages) {
    const std::vector<std::string> fields = account_fields(url_encode(utf8_to_gbk("店主")));

    // Seventeen fields are sent by default.
    ASSERT_EQ(fields.size(), 17u);
    const AccountInfoReply info = decode_account_info(fields, kKey);
    const AccountInfoReply expected = test_config().accounts.at("店主").info;
    EXPECT_EQ(info.wechat_app_secret, expected.wechat_app_secret);
    EXPECT_EQ(info.wechat_appid, expected.wechat_appid);
    EXPECT_EQ(info.wechat_mch_id, expected.wechat_mch_id);
    EXPECT_EQ(info.wechat_api_key, expected.wechat_api_key);
    EXPECT_EQ(info.alipay_appid, expected.alipay_appid);
    EXPECT_EQ(info.alipay_account, expected.alipay_account);
    EXPECT_EQ(info.merchant_name, expected.merchant_name);
    EXPECT_EQ(info.redpack_sender_name, expected.redpack_sender_name);
    EXPECT_EQ(info.merchant_status, expected.merchant_status);
    EXPECT_EQ(info.sub_merchant_flag, expected.sub_merchant_flag);
    EXPECT_EQ(info.wechat_sub_appid, expected.wechat_sub_appid);
    EXPECT_EQ(info.wechat_sub_mch_id, expected.wechat_sub_mch_id);
    // Fields 11 and 12 are UTF-8 on the wire; the others GBK.
    EXPECT_EQ(decipher_server_field(fields[10], kKey), utf8_to_gbk("收款账户@示例"));
    EXPECT_EQ(decipher_server_field(fields[11], kKey), "街角便利店");
    EXPECT_EQ(decipher_server_field(fields[12], kKey), "便利店老板");
}

TEST_F(MakerServerTest, ChangeInfoStoresWhatTheNextAccountReplyHandsOut) {
    // A GBK form as PHP reads it: raw GBK bytes and percent-encoded ones alike, "+" a space; an
    // account name percent-encoded as the program sends it.
    const std::string owner = url_encode(utf8_to_gbk("店主"));
    // Traced: "s%26e%3Dcret" decodes to "s&e=cret", "wx+new" to "wx new", the raw GBK bytes of
    // e_wx_key to "新钥", the empty e_wx_sub_mch_id to "", and "%2B%25" to "+%".
    const std::string body =
        "e_user=" + owner + "&e_pass=pass&e_wx_gzh=s%26e%3Dcret" +
        "&e_wx_appid=wx+new&e_wx_mch_id=1900000999&e_wx_key=" + utf8_to_gbk("新钥") +
        "&e_wx_sub_appid=0&e_wx_sub_mch_id=" + "&e_zfb_appid=%2B%25&e_zfb_zh=" +
        url_encode(utf8_to_gbk("新账户"));
    HttpResult reply = web_request(server.base_url() + "change_info.php", body);
    ASSERT_TRUE(reply.ok);
    // One enciphered field, no envelope.
    EXPECT_EQ(reply.body.find("[$$]"), std::string::npos);
    // The reply is a single enciphered field, read back as GBK.
    EXPECT_EQ(gbk_to_utf8(decipher_server_field(reply.body, kKey)), "参数修改成功，");

    const AccountInfoReply info = decode_account_info(account_fields(owner), kKey);
    EXPECT_EQ(info.wechat_app_secret, "s&e=cret");
    EXPECT_EQ(info.wechat_appid, "wx new");
    EXPECT_EQ(info.wechat_mch_id, "1900000999");
    EXPECT_EQ(info.wechat_api_key, "新钥");
    EXPECT_EQ(info.wechat_sub_appid, "0");
    EXPECT_EQ(info.wechat_sub_mch_id, "");
    EXPECT_EQ(info.alipay_appid, "+%");
    EXPECT_EQ(info.alipay_account, "新账户");
    EXPECT_EQ(info.merchant_name, "街角便利店");  // not a parameter: kept
    EXPECT_EQ(info.sub_merchant_flag, "1");
}

TEST_F(MakerServerTest, ChangeInfoRefusesAWrongAccountOrPassword) {
    // A wrong password, an unknown account, a missing user and an empty form each get the refusal;
    // demo's appid is checked afterwards to be unchanged.
    for (const std::string& who :
         {std::string("e_user=demo&e_pass=demo1234"), std::string("e_user=nobody&e_pass=demo123"),
          std::string("e_pass=demo123"), std::string()}) {
        SCOPED_TRACE(who);
        HttpResult reply =
            web_request(server.base_url() + "change_info.php", who + "&e_wx_appid=stolen");
        EXPECT_EQ(gbk_to_utf8(decipher_server_field(reply.body, kKey)), "用户名或密码错误，");
    }
    EXPECT_EQ(server.config().accounts.at("demo").info.wechat_appid,
              test_config().accounts.at("demo").info.wechat_appid);
}

TEST_F(MakerServerTest, FieldCountsFollowTheConfiguration) {
    // The counts 8 and 10 replace the default of nine server-info fields.
    for (std::size_t count : {8u, 10u}) {
        MakerConfig config = test_config();
        config.server_info_field_count = count;
        server.set_config(config);
        EXPECT_EQ(split_text(fetch("qu_info.php"), kFieldSeparator).size(), count);
    }
    MakerConfig config = test_config();
    config.account_field_count = 16;
    server.set_config(config);
    EXPECT_EQ(account_fields("demo").size(), 16u);
}

TEST_F(MakerServerTest, AnUnknownAccountGetsAnEmptyEnvelope) {
    EXPECT_EQ(fetch("queryinfo.php?u_user=nobody"), "[$$][/$$]");
}

TEST_F(MakerServerTest, ConfigurationChangesTakeEffectAtTheNextRequest) {
    MakerConfig config = server.config();
    config.version = "4.3";
    // After the key change, only the new key yields the new version; deciphering with kKey does
    // not give "4.3".
    config.field_key = "999999";
    server.set_config(config);

    const auto fields = split_text(fetch("qu_info.php"), kFieldSeparator);
    ASSERT_EQ(fields.size(), 9u);
    EXPECT_EQ(decode_server_info(fields, "999999").latest_version, "4.3");
    EXPECT_NE(decode_server_info(fields, kKey).latest_version, "4.3");
}

TEST_F(MakerServerTest, FaultsReachTheMakerPages) {
    // The path is given here without a leading slash and still reaches the page.
    server.http().set_fault("qu_info.php", sandbox::FaultKind::EmptyBody);
    EXPECT_EQ(fetch("qu_info.php"), "");
    server.http().clear_faults();
    EXPECT_EQ(split_text(fetch("qu_info.php"), kFieldSeparator).size(), 9u);
}

TEST(FieldEncipher, RoundTripsThroughTheProgramsDecipher) {
    // The texts cover empty, short, GBK, long and high-byte plain texts.
    const std::string texts[] = {"", "4.1", utf8_to_gbk("登陆成功"), std::string(300, 'x'),
                                 "\x80\xFF\x01"};
    for (const std::string& plain : texts) {
        SCOPED_TRACE(plain.size());
        const std::string field = sandbox::encipher_server_field(plain, kKey);
        // The decoded length is 11 + plain.size(): a 10-byte prefix and one ignored byte come
        // before the masked body, as the layout test shows.
        EXPECT_EQ(base64_decode(field).size(), 11 + plain.size());
        EXPECT_EQ(decipher_server_field(field, kKey), plain);
    }
}

TEST(FieldEncipher, LaysOutPrefixIgnoredByteAndMaskedBody) {
    const std::string prefix = "ABCDEFGHIJ";
    const std::string field = sandbox::encipher_server_field("ab", kKey, prefix, 'z');

    unsigned char mask = 0;
    // The mask is the XOR of every key byte and every prefix byte; each body byte is XORed with
    // it, while the prefix and the 'z' byte are sent as they are.
    for (char c : std::string(kKey) + prefix) mask ^= static_cast<unsigned char>(c);
    const std::string expected =
        prefix + "z" + static_cast<char>('a' ^ mask) + static_cast<char>('b' ^ mask);
    EXPECT_EQ(base64_decode(field), expected);
}

TEST(MakerConfigText, AppliesEveryKeyOverTheDefaults) {
    MakerConfig config = sandbox::default_maker_config("111111");
    // The text starts with a UTF-8 BOM, mixes CRLF and LF endings and has a "#" comment and a
    // blank line. The spaces around "=" are trimmed, a value is split at its first "=" (the notice
    // keeps its own), an empty value is allowed, and the account name "shop.one" keeps its dot, so
    // account keys split at the last dot and a new account is created.
    sandbox::apply_maker_config_text(
        "\xEF\xBB\xBF# sandbox settings\r\n"
        "field_key = 240615\r\n"
        "version=4.0\n"
        "download_url=http://127.0.0.1:18080/upd.htm\n"
        "\n"
        "notice=店庆 = 全场九折\n"
        "title=测试收银\n"
        "update_mode=\n"
        "server_info_fields=8\n"
        "account_fields=16\n"
        "unknown_account_reason=查无此号\n"
        "account.demo.password=changed\n"
        "account.shop.one.password=p1\n"
        "account.shop.one.refusal_reason=已停用\n"
        "account.shop.one.merchant_name=一号店\n"
        "account.shop.one.wechat_sub_mch_id=42\n",
        config);

    EXPECT_EQ(config.field_key, "240615");
    EXPECT_EQ(config.version, "4.0");
    EXPECT_EQ(config.download_url, "http://127.0.0.1:18080/upd.htm");
    EXPECT_EQ(config.notice, "店庆 = 全场九折");
    EXPECT_EQ(config.title, "测试收银");
    EXPECT_EQ(config.update_mode, "");
    EXPECT_EQ(config.server_info_field_count, 8u);
    EXPECT_EQ(config.account_field_count, 16u);
    EXPECT_EQ(config.unknown_account_reason, "查无此号");
    EXPECT_EQ(config.accounts.at("demo").password, "changed");
    // Keys that are not set keep their defaults, so demo's appid stays as in the defaults.
    EXPECT_EQ(config.accounts.at("demo").info.wechat_appid,
              sandbox::default_maker_config("").accounts.at("demo").info.wechat_appid);
    const MakerAccount& shop = config.accounts.at("shop.one");
    EXPECT_EQ(shop.password, "p1");
    EXPECT_EQ(shop.refusal_reason, "已停用");
    EXPECT_EQ(shop.info.merchant_name, "一号店");
    EXPECT_EQ(shop.info.wechat_sub_mch_id, "42");
}

TEST(MakerConfigText, RejectsWhatItCannotRead) {
    // The cases are: no "=", an unknown key, a non-numeric count, an account key without a field,
    // and an unknown account field.
    const char* bad[] = {
        "version 4.1",
        "colour=red",
        "account_fields=many",
        "account.demo=x",
        "account.demo.favourite=x",
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        MakerConfig config;
        try {
            sandbox::apply_maker_config_text(std::string("# first\n") + line + "\n", config);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find("line 2"), std::string::npos) << error.what();
        }
    }
}

TEST(MakerConfigText, LoadsAFileAndRefusesAMissingOne) {
    // The file is written, read back and then removed; reading it once more must throw
    // runtime_error.
    const std::string path = ::testing::TempDir() + "maker_config_test.txt";
    std::ofstream(path) << "title=文件标题\n";
    MakerConfig config;
    sandbox::load_maker_config_file(path, config);
    EXPECT_EQ(config.title, "文件标题");
    std::remove(path.c_str());
    EXPECT_THROW(sandbox::load_maker_config_file(path, config), std::runtime_error);
}

TEST(MakerDefaults, TheDemoAccountSignsInWithItsParameters) {
    const MakerConfig config =
        sandbox::default_maker_config(std::string(kKey), "http://127.0.0.1:18080/");
    EXPECT_EQ(config.version, "4.1");
    EXPECT_EQ(config.title, "Corvanta收银");
    EXPECT_EQ(config.notice, "欢迎使用 Corvanta 收银助手");
    EXPECT_EQ(config.update_mode, "0");
    // The updater swaps bytes 28-30 of the address for "zip" to find the package.
    EXPECT_EQ(config.download_url.substr(27, 3), "htm");

    MakerServer server(config);
    const auto payload =
        envelope_payload(http_get(server.base_url() + "login.php?u_user=demo&u_pass=demo123").body);
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(gbk_to_utf8(decipher_server_field(*payload, kKey)), "登陆成功");
    const std::vector<std::string> fields =
        split_text(envelope_payload(http_get(server.base_url() + "queryinfo.php?u_user=demo").body)
                       .value_or(""),
                   kFieldSeparator);
    ASSERT_EQ(fields.size(), 17u);
    const AccountInfoReply info = decode_account_info(fields, kKey);
    EXPECT_FALSE(info.wechat_appid.empty());
    EXPECT_FALSE(info.wechat_api_key.empty());
    // The demo account signs in and its 17 fields decode; its merchant_status is "0".
    EXPECT_EQ(info.merchant_status, "0");
}

}  // namespace
}  // namespace corvanta

// The red-envelope window and the sending, against the simulated public platform and the maker's
// red-envelope proxy: the follower list and look-up, the window's own handlers, cash and fission
// batches byte for byte, the reply rules, the log, the permission password once per opening, the
// billnos of one millisecond, and closing the window while it works.
#include <time.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/date_time_text.h"
#include "common/encoding.h"
#include "forms/forms.h"
#include "names/cashier_window.h"
#include "names/export_progress_window.h"
#include "names/message_box_window.h"
#include "names/permission_window.h"
#include "names/red_envelope_window.h"
#include "payments/red_envelopes.h"
#include "sandbox/wechat_redpack_proxy.h"
#include "shared/shared_state.h"
#include "test_wechat_fixture.h"

namespace corvanta::testing {
namespace {

namespace n = names::red_envelope;
using sandbox::FaultKind;
using sandbox::HttpRequest;
using sandbox::HttpResponse;
using sandbox::RedpackOutcome;
using sandbox::RedpackScript;

// The shop's login password, which SetUp puts in shared state. The permission window is answered
// with this password followed by kBusinessDate, so a wrong password and a wrong date are refused
// the same way.
constexpr const char* kLoginPassword = "pw123";
// A third follower that SetUp adds both to the simulated platform and to the proxy's known
// openids, so a batch can reach three receivers. The follower list shows it as row 2.
constexpr const char* kThirdOpenId = "oCvt5t6Mn2Pq8Rs4Tu1Vw7Xy3Za9";  // "阿强"
// The summary's last paragraph when a log file was written, as after the two-envelope batch below.
// The one-envelope batch writes no log and gives its result line in the summary instead.
constexpr const char* kNoted = "红包发送记录已生产，软件运行目录下的redpacklogs下。";

// Builds on the WeChat page fixture. It adds a third follower, a red-envelope proxy on the same
// simulated server and a log folder, then opens the red-envelope window before each test. Tests
// reach the window's controls by name through control().
class RedEnvelopeTest : public WeChatPageTest {
  public:
    // The base SetUp runs first, because the server, the simulated platform and the runtime used
    // below all come from it.
    void SetUp() override {
        WeChatPageTest::SetUp();
        set_option(names::cashier::kAnnounceAmounts, false);
        passwords_asked = 0;
        // The window writes batch logs into redpacklogs under the run folder.
        // AnUnwrittenLogIsReportedUnwritten replaces this folder with a plain file so that the
        // write fails.
        std::filesystem::create_directories(folder + "/redpacklogs");

        // Reads the platform configuration, changes it and writes it back, so the followers set up
        // by the base fixture stay and the third one is added beside them.
        sandbox::PublicPlatformConfig platform = public_platform->config();
        sandbox::Follower third;
        third.nickname = "阿强";
        platform.followers[kThirdOpenId] = third;
        public_platform->set_config(platform);

        // The proxy answers red-envelope posts only for kAccount and these three openids. Any
        // other receiver gets the re_openid refusal that case 11 of the reply-rule test expects.
        sandbox::RedpackProxyConfig config;
        config.accounts = {kAccount};
        config.openids = {kLiOpenId, kAnnaOpenId, kThirdOpenId};
        // The proxy registers its pages on the server it is given, so it must go before the server
        // does; TearDown resets it first for that reason.
        proxy = std::make_unique<sandbox::WeChatRedpackProxy>(*server, config);

        SharedState& s = shared_state();
        // Sends the program's requests to the simulated server, and gives the permission window
        // the login password it checks against.
        s.endpoints.base_url = server->base_url();
        s.shop.login_password = kLoginPassword;

        // Loaded modeless with its attach function, so the call returns with the window open for
        // the test to drive. The pointer is kept after a close so that tests can still ask
        // closed().
        window_ = &rt->load_window(forms::red_envelope_window(), WindowLoad::Modeless, nullptr,
                                   attach_red_envelope_window);
    }
    void TearDown() override {
        // Dropped before the base TearDown, which takes down the server this proxy registered on.
        proxy.reset();
        WeChatPageTest::TearDown();
    }

    Window& envelope() { return *window_; }
    Control& control(const char* name) { return (*window_)[name]; }

    /// 刷新, then the rows ticked by index.
    void load_and_tick(const std::vector<int>& rows) {
        ASSERT_TRUE(rt->click(control(n::kRefresh)));
        for (int row : rows) ASSERT_TRUE(control(n::kFollowers).user_tick_row(row, true));
    }

    /// The next permission password: the right one, or a wrong one.
    void answer_password(bool right = true) {
        // Armed before the click that opens the permission window. After a wrong answer the window
        // stays open, so it is shut through its close button and the send that asked can end.
        rt->arm(names::permission::kWindow, [this, right](Window& w) {
            ++passwords_asked;
            w[names::permission::kPassword].set_text(
                right ? std::string(kLoginPassword) + kBusinessDate : "nope");
            rt->click(w[names::permission::kConfirmButton]);
            if (!w.closed()) rt->click(w[names::permission::kCloseButton]);
        });
    }

    /// 发送红包 with the password answered and the summary (and any other messages) recorded.
    void send(int messages_expected = 1, bool password = true) {
        if (password) answer_password();
        answer_messages(messages_expected);
        ASSERT_TRUE(rt->click(control(n::kSend)));
    }

    // The proxy's cash page and fission page for kAccount have different paths. Which list grows
    // therefore shows which kind of batch was sent.
    std::vector<HttpRequest> posts(bool fission) const {
        return server->requests_for(sandbox::WeChatRedpackProxy::path_for(kAccount, fission));
    }

    /// The one log written, as UTF-8; its name checked against the clock.
    std::vector<std::filesystem::path> logs() const {
        std::vector<std::filesystem::path> out;
        for (const auto& entry : std::filesystem::directory_iterator(folder + "/redpacklogs"))
            out.push_back(entry.path());
        return out;
    }
    // Binary mode keeps the CRLF line ends and the GBK bytes exactly as written, for the byte
    // comparison.
    static std::string read_bytes(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // Skips the 12 characters of "&mch_billno=" and takes everything up to the next '&'. For a
    // body "...&mch_billno=B1&re_openid=..." it returns "B1".
    std::string billno_of(const HttpRequest& r) const {
        const std::string& b = r.body;
        const std::size_t at = b.find("&mch_billno=") + 12;
        return b.substr(at, b.find('&', at) - at);
    }

    std::unique_ptr<sandbox::WeChatRedpackProxy> proxy;
    // Counts how many times answer_password's handler ran, that is, how many times a permission
    // window was shown and answered.
    int passwords_asked = 0;

  private:
    // Set once in SetUp; the fixture never reloads it.
    Window* window_ = nullptr;
};

// --- the window --------------------------------------------------------------------------------

TEST_F(RedEnvelopeTest, TheFollowerListFillsInReplyOrderWithEachNickname) {
    load_and_tick({});
    // A single GET to user/get with an empty next_openid fetches the whole list. Each listed
    // openid is then looked up for its nickname.
    const auto list = server->requests_for(public_platform->path_of("cgi-bin/user/get"));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].method, "GET");
    EXPECT_EQ(list[0].query,
              "access_token=" + shared_state().payment.wechat_access_token + "&next_openid=");
    const auto& rows = control(n::kFollowers).rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{kLiOpenId, "小李"}));
    // The second nickname is expected with a backslash before each quote, exactly as the row text
    // holds it.
    EXPECT_EQ(rows[1], (std::vector<std::string>{kAnnaOpenId, "Anna, \\\"面包\\\" 🍞"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{kThirdOpenId, "阿强"}));
    // Each look-up asks in Chinese.
    for (const auto& info : server->requests_for(public_platform->user_info_path()))
        EXPECT_TRUE(info.query.ends_with("&lang=zh_CN")) << info.query;
    // The tick-all and untick-all buttons show once a list is loaded, and each of them acts on
    // every row.
    EXPECT_TRUE(control(n::kTickAll).visible());
    EXPECT_TRUE(control(n::kUntickAll).visible());

    ASSERT_TRUE(rt->click(control(n::kTickAll)));
    for (int row = 0; row < 3; ++row) EXPECT_TRUE(control(n::kFollowers).row_ticked(row));
    ASSERT_TRUE(rt->click(control(n::kUntickAll)));
    for (int row = 0; row < 3; ++row) EXPECT_FALSE(control(n::kFollowers).row_ticked(row));
}

TEST_F(RedEnvelopeTest, FollowerListFailuresLeaveTheListEmpty) {
    // Each case gives a failure to arrange, the message expected (or none), the rows left after
    // the refresh, and whether the tick buttons show.
    struct Case {
        const char* name;
        std::function<void(RedEnvelopeTest&)> arrange;
        const char* message;  // nullptr: none
        std::vector<std::vector<std::string>> rows;
        bool buttons;
    };
    // An openid the simulated platform has no follower for, so its look-up fails.
    const std::string unknown = "oCvt5tUnknownFollower000000";
    const std::vector<Case> cases = {
        {"a token the provider does not take",
         [](auto&) { shared_state().payment.wechat_access_token = "stale"; },
         "获取用户列表失败，请检查参数是否准确或网络",
         {},
         false},
        {"no reply",
         [](RedEnvelopeTest& t) {
             // An empty body from user/get counts as no reply.
             t.server->set_fault(t.public_platform->path_of("cgi-bin/user/get"),
                                 FaultKind::EmptyBody);
         },
         "网络或服务器无应答，请检查网络后重试",
         {},
         false},
        {"an account without followers",
         [](RedEnvelopeTest& t) {
             // With no followers the list loads empty: there is no message and no row, yet the
             // tick buttons still show.
             auto config = t.public_platform->config();
             config.followers.clear();
             t.public_platform->set_config(config);
         },
         nullptr,
         {},
         true},
        {"a listed follower whose look-up fails",
         [unknown](RedEnvelopeTest& t) {
             auto config = t.public_platform->config();
             // A canned list naming one known openid and the unknown one. The unknown openid's row
             // stays, with an empty nickname, after its look-up fails.
             config.canned_replies["cgi-bin/user/get"] =
                 R"({"total":2,"count":2,"data":{"openid":[")" + std::string(kLiOpenId) + R"(",")" +
                 unknown + R"("]},"next_openid":"x"})";
             t.public_platform->set_config(config);
         },
         nullptr,
         {{kLiOpenId, "小李"}, {unknown, ""}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        c.arrange(*this);
        // A leftover row added before each refresh shows that the refresh clears the list first,
        // whatever fails afterwards.
        control(n::kFollowers).add_row({"left from before", ""});
        // Only cases that expect a message arm a handler for one; the others assert that none
        // appeared.
        if (c.message) answer_messages(1);
        ASSERT_TRUE(rt->click(control(n::kRefresh)));
        if (c.message) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, c.message);
        } else {
            EXPECT_TRUE(messages.empty());
        }
        EXPECT_EQ(control(n::kFollowers).rows(), c.rows);
        EXPECT_EQ(control(n::kTickAll).visible(), c.buttons);
    }
}

TEST_F(RedEnvelopeTest, TheLookUpShowsTheFollowerOrRefuses) {
    // Two messages are expected: the found follower, then the refusal.
    answer_messages(2);
    control(n::kOpenid).set_text(kLiOpenId);
    ASSERT_TRUE(rt->click(control(n::kLookUp)));
    rt->focus(control(n::kOpenid));
    rt->focus(control(n::kAmount));  // the box takes its placeholder back, which is sent as it is
    EXPECT_EQ(control(n::kOpenid).text(), "用户openid");
    ASSERT_TRUE(rt->click(control(n::kLookUp)));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text,
              "openid：" + std::string(kLiOpenId) +
                  "\r\n\r\n微信昵称：小李\r\n\r\n用户性别：1（1为男性，2为女性，0为"
                  "用户为设置）\r\n\r\n所在地区：中国-广东-深圳");
    EXPECT_EQ(messages[0].title, "根据openid查基本信息");
    EXPECT_EQ(messages[0].extra_width, 30);
    EXPECT_EQ(messages[0].extra_height, 60);
    EXPECT_EQ(messages[1].text, "查询失败！");
    const auto info = server->requests_for(public_platform->user_info_path());
    ASSERT_EQ(info.size(), 2u);
    // The placeholder text goes percent-encoded as the openid parameter. The platform has no such
    // follower, which produces the second message.
    EXPECT_NE(info[1].query.find("&openid=%E7%94%A8%E6%88%B7openid&"), std::string::npos);
}

TEST_F(RedEnvelopeTest, BoxesAndModesAnswerTheFocusAndTheRadios) {
    Control& wishing = control(n::kWishing);
    EXPECT_EQ(wishing.text(), "Varnok收银助手敬祝新年快乐!");
    // Entering the wishing box empties it and turns its text blue (0x0000FF). Leaving the box
    // while it is empty puts the default wishing back.
    rt->focus(wishing);
    EXPECT_EQ(wishing.text(), "");
    EXPECT_EQ(wishing.text_colour(), 0x0000FFu);
    rt->type_text(envelope(), "新春快乐");
    rt->focus(control(n::kAmount));
    EXPECT_EQ(control(n::kAmount).text(), "");  // the amount box empties when entered
    rt->focus(wishing);
    EXPECT_EQ(wishing.text(), "");  // a typed text goes too
    rt->focus(control(n::kOpenid));
    EXPECT_EQ(wishing.text(), "Varnok收银助手敬祝新年快乐!");
    // The openid box is blue while it has the focus and turns grey (0xC0C0C0) once the focus
    // leaves.
    EXPECT_EQ(control(n::kOpenid).text_colour(), 0x0000FFu);
    rt->focus(wishing);
    EXPECT_EQ(control(n::kOpenid).text_colour(), 0xC0C0C0u);

    // The count box is hidden in the default cash mode. Its text survives a switch to fission and
    // back, as the 7 shows.
    EXPECT_FALSE(control(n::kNumber).visible());
    control(n::kNumber).set_text("7");
    ASSERT_TRUE(rt->click(control(n::kFission)));
    EXPECT_TRUE(control(n::kNumber).visible());
    EXPECT_TRUE(control(n::kNumberCaption).visible());
    EXPECT_EQ(control(n::kNumber).text(), "7");
    ASSERT_TRUE(rt->click(control(n::kCash)));
    EXPECT_FALSE(control(n::kNumber).visible());
    EXPECT_FALSE(control(n::kNumberCaption).visible());

    answer_messages(1);
    // The help button shows the openid and limit hint with 120 of extra width.
    ASSERT_TRUE(rt->click(control(n::kOpenidHelp)));
    EXPECT_EQ(messages[0].text,
              "1、openid即为用户相对于商户的加密微信号；\r\n\r\n2、用户与商户的每一次交互都会显示"
              "openid；\r\n\r\n3、红包发送限额1-200元，裂变红包平均至少1-200元。");
    EXPECT_EQ(messages[0].title, "openid提示");
    EXPECT_EQ(messages[0].extra_width, 120);
}

// --- sending -----------------------------------------------------------------------------------

TEST_F(RedEnvelopeTest, TwoCashEnvelopesGoByteForByteAndLeaveALog) {
    // Rows 0 and 2 are kLiOpenId and kThirdOpenId, sent in that order.
    load_and_tick({0, 2});
    send();
    const auto sent = posts(false);
    ASSERT_EQ(sent.size(), 2u);
    const std::string openids[] = {kLiOpenId, kThirdOpenId};
    for (int i = 0; i < 2; ++i) {
        const std::string billno = billno_of(sent[i]);
        EXPECT_EQ(billno.size(), 28u);
        // A billno is 28 characters long and starts with kMchId followed by kBusinessDate.
        EXPECT_TRUE(billno.starts_with(std::string(kMchId) + kBusinessDate)) << billno;
        // The body keeps this field order. total_amount=100 is in fen; the fission test shows the
        // same factor of 100, turning 10 into 1000. A cash envelope has total_num=1, and the
        // Chinese wishing and act_name go without percent-encoding.
        EXPECT_EQ(sent[i].body, "send_name=" + std::string(kRedpackSender) +
                                    "&mch_billno=" + billno + "&re_openid=" + openids[i] +
                                    "&total_amount=100&total_num=1&wishing=Varnok收银助手敬祝新年"
                                    "快乐!&act_name=恭喜发财，大吉大利！&remark=" +
                                    kMerchantName);
        EXPECT_EQ(sent[i].header("Content-Type"), "application/x-www-form-urlencoded");
    }
    // Two envelopes of one batch still get different billnos.
    EXPECT_NE(billno_of(sent[0]), billno_of(sent[1]));
    EXPECT_EQ(proxy->sent().size(), 2u);

    ASSERT_EQ(messages.size(), 1u);
    // The summary gives the counts of all, sent and failed envelopes, then notes where the log
    // went; its box is 100 wider and 80 taller.
    EXPECT_EQ(messages[0].text,
              "总共发送：2个红包；\r\n\r\n发送成功：2个红包；\r\n\r\n发送失败：0个红包；\r\n\r\n" +
                  std::string(kNoted));
    EXPECT_EQ(messages[0].extra_width, 100);
    EXPECT_EQ(messages[0].extra_height, 80);

    const auto written = logs();
    ASSERT_EQ(written.size(), 1u);
    // The log is named from the runtime clock in seconds, turned into local time. struct tm counts
    // years from 1900 and months from 0, hence the +1900 and the +1.
    const time_t at = static_cast<time_t>(rt->now_ms() / 1000);
    struct tm local {};
    localtime_r(&at, &local);
    EXPECT_EQ(written[0].filename().string(),
              date_time_text({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                              local.tm_min, local.tm_sec}) +
                  "_log.txt");
    // The log is GBK, with one CRLF-ended line per receiver in the order sent.
    EXPECT_EQ(read_bytes(written[0]),
              utf8_to_gbk("接收者：" + std::string(kLiOpenId) + "  发送结果：红包发送成功\r\n" +
                          "接收者：" + kThirdOpenId + "  发送结果：红包发送成功\r\n"));
    // After the batch, the receiver list in shared state is empty and the progress window is gone.
    EXPECT_TRUE(shared_state().cashier.redpack_openids.empty());
    EXPECT_EQ(rt->find_window(names::export_progress::kWindow), nullptr);
    // The ticks stay; the password was asked once for this opening.
    EXPECT_TRUE(control(n::kFollowers).row_ticked(0));
    EXPECT_EQ(passwords_asked, 1);
    // A second send in the same opening asks no password and posts the two ticked rows again,
    // making four posts in all.
    send(1, false);
    EXPECT_EQ(posts(false).size(), 4u);
    EXPECT_EQ(passwords_asked, 1);
}

TEST_F(RedEnvelopeTest, OneCashEnvelopeWritesNoLogAndTellsItsResult) {
    load_and_tick({1});
    send();
    ASSERT_EQ(posts(false).size(), 1u);
    // One envelope writes no log. Its summary ends the failed count with a full stop and adds the
    // receiver's result line, in a box 200 wider.
    EXPECT_TRUE(logs().empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              "总共发送：1个红包；\r\n\r\n发送成功：1个红包；\r\n\r\n发送失败：0个红包。\r\n\r\n"
              "结果提示：接收者：" +
                  std::string(kAnnaOpenId) + "  发送结果：红包发送成功\r\n");
    EXPECT_EQ(messages[0].extra_width, 200);
}

TEST_F(RedEnvelopeTest, ThreeFissionEnvelopesGoToTheFissionPage) {
    load_and_tick({0, 1, 2});
    // Fission shows the count box. Amount 10 with count 5 goes as total_amount=1000 and
    // total_num=5.
    ASSERT_TRUE(rt->click(control(n::kFission)));
    control(n::kNumber).set_text("5");
    control(n::kAmount).set_text("10");
    send();
    const auto sent = posts(true);
    ASSERT_EQ(sent.size(), 3u);
    // Nothing goes to the cash page.
    EXPECT_TRUE(posts(false).empty());
    // Fission bodies add amt_type=ALL_RAND after total_num; every other field matches the cash
    // form.
    EXPECT_EQ(sent[2].body, "send_name=" + std::string(kRedpackSender) +
                                "&mch_billno=" + billno_of(sent[2]) + "&re_openid=" + kThirdOpenId +
                                "&total_amount=1000&total_num=5&amt_type=ALL_RAND&wishing=Varnok收"
                                "银助手敬祝新年快乐!&act_name=恭喜发财，大吉大利！&remark=" +
                                kMerchantName);
    ASSERT_EQ(proxy->sent().size(), 3u);
    EXPECT_TRUE(messages[0].text.starts_with("总共发送：3个红包；\r\n\r\n发送成功：3个红包；"));
}

TEST_F(RedEnvelopeTest, EachReplyCountsByTheFirstRuleItMatches) {
    // amount and number are typed into the boxes. result is the text expected after the receiver;
    // nullptr stands for case 11 and its re_openid refusal.
    struct Case {
        const char* name;
        bool fission;
        const char* amount;
        const char* number;
        std::function<void(RedEnvelopeTest&)> arrange;
        const char* result;
    };
    // Makes an arrange step that gives the proxy a single script carrying the given outcome.
    auto script = [](RedpackOutcome outcome) {
        return [outcome](RedEnvelopeTest& t) { t.proxy->set_scripts({{"", "", outcome}}); };
    };
    // Makes an arrange step that serves the given text/html body on both the cash and the fission
    // page, in place of the proxy's replies.
    auto page = [](std::string body) {
        return [body](RedEnvelopeTest& t) {
            for (bool fission : {false, true})
                t.server->route(sandbox::WeChatRedpackProxy::path_for(kAccount, fission),
                                [body](const HttpRequest&) {
                                    HttpResponse r;
                                    r.content_type = "text/html; charset=utf-8";
                                    r.body = body;
                                    return r;
                                });
        };
    };
    // The cases follow the rule order. A page holding both the signature error and the count text
    // counts as the signature error. Counts of 2 and 21 fail the 3-to-20 rule. One yuan over five
    // envelopes averages 0.2 yuan and fails the average rule.
    const std::vector<Case> cases = {
        {"1: the provider's signature failure", false, "1", "5", script(RedpackOutcome::SignError),
         "签名错误！"},
        {"1 before the rest", true, "1", "2", page("SIGN_ERROR total_num必须介于(包括)3到20之间"),
         "签名错误！"},
        {"2: sent", false, "1", "5", [](auto&) {}, "红包发送成功"},
        {"2 mended: \"签名错误\" alone is no sent envelope", false, "1", "5",
         script(RedpackOutcome::SignatureWordsOnly), "接口异常或网络异常"},
        {"3: empty", false, "1", "5", script(RedpackOutcome::EmptyPage), "发送失败，接口异常"},
        {"4: two in a fission group", true, "10", "2", [](auto&) {},
         "裂变红包数量必须介于(包括)3到20之间"},
        {"4: twenty-one", true, "30", "21", [](auto&) {}, "裂变红包数量必须介于(包括)3到20之间"},
        {"4 is no cash rule", false, "1", "5", page("total_num必须介于(包括)3到20之间"),
         "接口异常或网络异常"},
        {"5: one yuan for five", true, "1", "5", [](auto&) {},
         "每个红包的平均金额必须在1元到200元之间"},
        {"6: the wishing", false, "1", "5",
         [](RedEnvelopeTest& t) { t.control(n::kWishing).set_text(std::string(128, 'w')); },
         "wishing字段为必填,并且少于128个字符"},
        {"7: over 200 yuan", false, "201", "5", [](auto&) {}, "只能发放1.00块到200块钱的红包"},
        {"8: no balance", false, "1", "5", script(RedpackOutcome::NoBalance),
         "帐号余额不足，请到商户平台充值后再重试"},
        {"9: a negative amount logs one yuan", false, "-1", "5", [](auto&) {},
         "付款金额最少为一元钱"},
        {"10: an openid too long", false, "1", "5", page("re_openid字段为必填并且少于32个字符"),
         "re_openid字段为必填并且少于32个字符"},
        {"11: an openid the provider does not know", false, "1", "5",
         [](RedEnvelopeTest& t) { t.proxy->set_scripts({}); }, nullptr},
        {"12: anything else", false, "1", "5", page("<html>502 Bad Gateway</html>"),
         "接口异常或网络异常"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        // Each case starts from an empty script list. With that, a known openid is answered as
        // sent, as case 2 shows.
        proxy->set_scripts({});
        load_and_tick({0});
        std::string receiver = kLiOpenId;
        if (!c.result) {
            // Case 11: a follower the provider does not know.
            control(n::kFollowers).clear_rows();
            control(n::kFollowers).add_row({"oCvt5tNotKnownToTheProvider0", ""});
            control(n::kFollowers).set_row_ticked(0, true);
            receiver = "oCvt5tNotKnownToTheProvider0";
        }
        if (c.fission) {
            ASSERT_TRUE(rt->click(control(n::kFission)));
        }
        control(n::kAmount).set_text(c.amount);
        control(n::kNumber).set_text(c.number);
        // arrange runs after the boxes are filled, so the wishing case can replace the text and a
        // page route can replace the proxy.
        c.arrange(*this);
        send();
        // A nullptr result means case 11, whose receiver the proxy does not know.
        const std::string result = c.result ? c.result : "re_openid字段不正确,请检查是否合法";
        ASSERT_EQ(messages.size(), 1u);
        // Every summary here ends with the single receiver's result line.
        EXPECT_TRUE(messages[0].text.ends_with("结果提示：接收者：" + receiver + "  发送结果：" +
                                               result + "\r\n"))
            << messages[0].text;
        // Only the sent text counts as a success; every other result counts as one failure.
        const bool sent = result == std::string("红包发送成功");
        EXPECT_NE(messages[0].text.find(sent ? "发送成功：1个红包" : "发送失败：1个红包"),
                  std::string::npos);
    }
}

TEST_F(RedEnvelopeTest, AWishingCannotAddAFieldAndCharactersGoAsTheFormCarriesThem) {
    load_and_tick({0});
    // The wishing carries '&', '=', '%', '+', spaces, Chinese and an emoji.
    control(n::kWishing).set_text("x&total_amount=20000 100%+1 新年🍞");
    send();
    const auto sent = posts(false);
    ASSERT_EQ(sent.size(), 1u);
    // '&', '=', '%' and '+' go percent-encoded, while spaces and Chinese do not, and the emoji
    // arrives as '?'. The proxy therefore reads total_amount as 100 and gets the wishing back
    // whole.
    EXPECT_NE(sent[0].body.find("&wishing=x%26total_amount%3D20000 100%25%2B1 新年?&act_name="),
              std::string::npos)
        << sent[0].body;
    ASSERT_EQ(proxy->sent().size(), 1u);
    EXPECT_EQ(proxy->sent()[0].total_amount, "100");
    EXPECT_EQ(proxy->sent()[0].wishing, "x&total_amount=20000 100%+1 新年?");
}

TEST_F(RedEnvelopeTest, RefusedStartsSendNothing) {
    // password says whether the refusal comes after the permission window. The amount and wishing
    // checks come before it; the tick and count checks come after it.
    struct Case {
        const char* name;
        std::function<void(RedEnvelopeTest&)> arrange;
        bool password;
        const char* message;  // nullptr: none
    };
    const std::vector<Case> cases = {
        {"no amount", [](RedEnvelopeTest& t) { t.control(n::kAmount).set_text(""); }, false,
         "红包金额不能为空"},
        {"amount 0 is none once the box has left its number form",
         [](RedEnvelopeTest& t) {
             // Typing 0 into the amount box and leaving it counts as no amount.
             t.rt->focus(t.control(n::kAmount));
             t.rt->type_text(t.envelope(), "0");
             t.rt->focus(t.control(n::kOpenid));
         },
         false, "红包金额不能为空"},
        {"no wishing", [](RedEnvelopeTest& t) { t.control(n::kWishing).set_text(""); }, false,
         "红包祝词不能为空"},
        {"no row ticked (cash)",
         [](RedEnvelopeTest& t) { t.control(n::kFollowers).set_row_ticked(0, false); }, true,
         "你还没有勾选需发送红包的用户"},
        {"fission without a number",
         [](RedEnvelopeTest& t) {
             ASSERT_TRUE(t.rt->click(t.control(n::kFission)));
             t.control(n::kNumber).set_text("");
         },
         true, "裂变红包请填写裂变个数"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        load_and_tick({0});
        c.arrange(*this);
        if (c.password) answer_password();
        answer_messages(1);
        ASSERT_TRUE(rt->click(control(n::kSend)));
        EXPECT_EQ(messages.size(), 1u);
        if (!messages.empty()) {
            EXPECT_EQ(messages[0].text, c.message);
        }
        EXPECT_EQ(passwords_asked, c.password ? 1 : 0);
        EXPECT_TRUE(posts(false).empty());
        EXPECT_TRUE(posts(true).empty());
        // No refused start leaves any receiver in shared state.
        EXPECT_TRUE(shared_state().cashier.redpack_openids.empty());
    }
    // After a refused fission sending, the next click sends each ticked follower once.
    control(n::kNumber).set_text("3");
    control(n::kAmount).set_text("3");
    // The last case's password already unlocked this opening. Amount 3 over 3 envelopes averages 1
    // yuan, and the one ticked row gives exactly one post.
    send(1, false);
    EXPECT_EQ(posts(true).size(), 1u);
}

TEST_F(RedEnvelopeTest, AWrongPasswordSendsNothingAndEachOpeningAsksAgain) {
    load_and_tick({0});
    // After the wrong password is refused, the handler shuts the window through its close button.
    answer_password(false);
    answer_messages(1);  // "密码错误"
    ASSERT_TRUE(rt->click(control(n::kSend)));
    EXPECT_TRUE(posts(false).empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "密码错误");

    // Through the WeChat page's button: each opening asks the password once, at its first send.
    envelope().close();
    for (int opening = 0; opening < 2; ++opening) {
        // Each opening loads, ticks row 0, sends twice (only the first send asks the password),
        // then exits.
        rt->arm(n::kWindow, [this](Window& w) {
            rt->click(w[n::kRefresh]);
            w[n::kFollowers].user_tick_row(0, true);
            answer_password();
            answer_messages(2);
            rt->click(w[n::kSend]);
            rt->click(w[n::kSend]);
            rt->click(w[n::kExit]);
        });
        ASSERT_TRUE(rt->click(box(names::cashier::kWechatPage.page_button)));
        // The unlock does not outlast the window: it is back to 0 after each exit.
        EXPECT_EQ(shared_state().cashier.permission_unlocked, 0);
    }
    EXPECT_EQ(passwords_asked, 3);  // the refused one, then once per opening
    // Two openings, two sends each, one row each: four posts.
    EXPECT_EQ(posts(false).size(), 4u);
}

TEST_F(RedEnvelopeTest, EnvelopesOfOneMillisecondWaitForTheirOwnBillno) {
    load_and_tick({0, 1, 2});
    // The runtime's steady clock, read before the batch starts.
    const std::int64_t before = rt->steady_ms();
    send();
    const auto sent = posts(false);
    ASSERT_EQ(sent.size(), 3u);
    // The exchanges take no virtual time: each envelope waited for the next millisecond.
    EXPECT_NE(billno_of(sent[0]), billno_of(sent[1]));
    EXPECT_NE(billno_of(sent[1]), billno_of(sent[2]));
    EXPECT_EQ(proxy->sent().size(), 3u);
    // Three envelopes need three distinct milliseconds, so the batch waited at least two
    // milliseconds.
    EXPECT_GE(rt->steady_ms() - before, 2);
}

TEST_F(RedEnvelopeTest, ClickingIntoTheBoxesDuringABatchChangesNoLaterEnvelope) {
    load_and_tick({0, 1, 2});
    // Run while an envelope is out; entering each box empties it.
    rt->during_exchange([this] {
        rt->focus(control(n::kAmount));   // empties it
        rt->focus(control(n::kWishing));  // empties it
    });
    send();
    ASSERT_EQ(proxy->sent().size(), 3u);
    // All three envelopes keep the amount and wishing that were read when the batch started.
    for (const auto& e : proxy->sent()) {
        EXPECT_EQ(e.total_amount, "100");
        EXPECT_EQ(e.wishing, "Varnok收银助手敬祝新年快乐!");
    }
}

TEST_F(RedEnvelopeTest, ABatchIsOneExchangeAndClosingWaitsForItsEnd) {
    load_and_tick({0, 1, 2});
    // While the first envelope is out: a second send, a refresh and the exit button.
    rt->during_exchange([this] {
        rt->click(control(n::kSend));
        rt->click(control(n::kRefresh));
        rt->click(control(n::kExit));
        // The exit is held while the batch is out; the window stays open.
        EXPECT_FALSE(envelope().closed());
    });
    send();
    // The second send adds no post, and the refresh fetches no list.
    EXPECT_EQ(posts(false).size(), 3u);
    EXPECT_EQ(server->requests_for(public_platform->path_of("cgi-bin/user/get")).size(), 1u);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.starts_with("总共发送：3个红包；"));
    // When the batch ends, the held exit closes the window and the unlock goes back to 0.
    EXPECT_TRUE(envelope().closed());
    EXPECT_EQ(shared_state().cashier.permission_unlocked, 0);
}

TEST_F(RedEnvelopeTest, ClosingDuringAFollowerLoadEndsTheLoad) {
    // The exit button while the follower list is out: no look-up follows, nothing is listed.
    rt->during_exchange([this] {
        rt->click(control(n::kExit));
        EXPECT_FALSE(envelope().closed());
    });
    ASSERT_TRUE(rt->click(control(n::kRefresh)));
    // The held exit closes the window once the list request has returned; that request's reply is
    // not used.
    EXPECT_TRUE(envelope().closed());
    EXPECT_TRUE(control(n::kFollowers).rows().empty());
    EXPECT_TRUE(server->requests_for(public_platform->user_info_path()).empty());
}

TEST_F(RedEnvelopeTest, AnUnwrittenLogIsReportedUnwritten) {
    // No folder to write into (a file stands in its place: root writes into read-only folders).
    std::filesystem::remove_all(folder + "/redpacklogs");
    std::ofstream(folder + "/redpacklogs") << "not a folder";
    load_and_tick({0, 1});
    send();
    ASSERT_EQ(messages.size(), 1u);
    // Without a log, the failed count ends with a semicolon and the save-failure note takes
    // kNoted's place. Both envelopes are still sent.
    EXPECT_TRUE(messages[0].text.ends_with("发送失败：0个红包；\r\n\r\n红包发送记录保存失败。"))
        << messages[0].text;
    EXPECT_EQ(proxy->sent().size(), 2u);
}

TEST_F(RedEnvelopeTest, TheProgressWindowCountsTheEnvelopes) {
    load_and_tick({0, 1});
    // The envelope for kAnnaOpenId is scripted to fail for lack of balance.
    proxy->set_scripts({{kAnnaOpenId, "", RedpackOutcome::NoBalance}});
    std::vector<std::string> labels;
    std::vector<int> positions;
    int maximum = 0;
    // Seen while the first envelope is out, then at each change of its label.
    rt->during_exchange([&] {
        Window* shown = rt->find_window(names::export_progress::kWindow);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->title(), "正在导出，请稍候......");
        Control& bar = (*shown)[names::export_progress::kBar];
        Control& label = (*shown)[names::export_progress::kLabel];
        maximum = bar.maximum();
        labels.push_back(label.text());
        positions.push_back(bar.value());
        // Records the label and the bar value on each later change of the label.
        label.on_change = [&] {
            labels.push_back(label.text());
            positions.push_back(bar.value());
        };
    });
    send();
    EXPECT_EQ(maximum, 2);
    // The label changes before the bar moves: with a maximum of 2, the values seen are 0, 0, then
    // 1.
    EXPECT_EQ(labels, (std::vector<std::string>{"", "第1个红包发送成功", "第2个红包发送失败"}));
    EXPECT_EQ(positions, (std::vector<int>{0, 0, 1}));
    // The progress window is gone after the batch.
    EXPECT_EQ(rt->find_window(names::export_progress::kWindow), nullptr);
    EXPECT_TRUE(messages[0].text.starts_with(
        "总共发送：2个红包；\r\n\r\n发送成功：1个红包；\r\n\r\n发送失败：1个红包；"));
}

}  // namespace
}  // namespace corvanta::testing

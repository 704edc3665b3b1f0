// The access token and the follower look-up, against the simulated public platform on a free port:
// which replies give a token, what the cashier is told, what goes on the wire, and how a token tick
// nests inside a payment's wait.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/forms.h"
#include "names/cashier_window.h"
#include "names/message_box_window.h"
#include "payments/access_token.h"
#include "platform/headless/headless_runtime.h"
#include "sandbox/http_server.h"
#include "sandbox/public_platform.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"

namespace corvanta {
namespace {

using sandbox::FaultKind;
using sandbox::HttpRequest;
using sandbox::HttpResponse;
using sandbox::HttpServer;
using sandbox::PublicPlatform;
using sandbox::PublicPlatformConfig;

// Credentials and token the simulated platform is set up with in SetUp; the same literals reappear
// in the expected request targets further down, so a change here must be made there too.
constexpr const char* kAppId = "wx3c9a7e25d18f4b60";
constexpr const char* kSecret = "5f85223c2a4cbca56d9bbaa67e6a820a";
constexpr const char* kToken = "81_Zk2Vq8Lm4Tx7Hn1Pw5Jc9Rb3Gs6Yd0Fe-Ua_Ko";
// Open ids taken from sandbox::default_followers(); the tests expect the nicknames that list holds
// for them.
constexpr const char* kLi = "oCvt5t0Zq8Yk2mR4nW7pL1sD9fGh";    // "小李"
constexpr const char* kAnna = "oCvt5t3Hw1Bn6Xe8Qa2Ud4Mk7Jr0";  // comma, quotes, emoji
constexpr const char* kGone = "oCvt5t9Ls5Tc3Vy7Gp1Fo8Ai2Nb4";  // unsubscribed
// Also passed to the code under test as its total HTTP time-out; the hang test brackets its
// measured real duration by this value.
constexpr std::int64_t kTimeoutMs = 1500;

// Expected whenever the appid is empty and nothing is sent; the account and password in it match
// the demo-account variables SetUp sets, and the "\r\n\r\n" breaks must match byte for byte.
const std::string kMissingParameters =
    "您还未配置收款参数，无法发起支付请求，请先联系软件商配置支付参数。\r\n\r\n"
    "如需先测试，可登录(账户:trial 密码:654321）测试支付效果。";
// Expected whenever a token request went out but no token could be taken from the reply.
const std::string kNoToken =
    "无法获取access_token,参数配置错误或网络、服务器无应答\r\n\r\n请检查支付参数与网络后重试";

// One record per message box answered by answer_messages, so the tests can check both the
// requested and the shown form of each box.
struct ShownMessage {
    // Taken from shared_state().message_box at the moment the box appears.
    std::string text, title;  // as requested
    // Read from the window's title control, so an empty requested title shows here as the default
    // the window gives it.
    std::string shown_title;  // as the window shows it
    int extra_width, extra_height;
    // Virtual time when the box appeared; the timer tests use it to tell which tick showed it.
    std::int64_t at_ms;
};

// Each test gets its own HeadlessRuntime, HTTP server and shared state; the simulated platform is
// mounted under "/wechat-public/" and environment variables point the code under test at it with
// short time-outs.
class AccessTokenTest : public ::testing::Test {
  public:
    void SetUp() override {
        rt = std::make_unique<HeadlessRuntime>();
        server = std::make_unique<HttpServer>();
        set_runtime(rt.get());
        create_shared_state();
        PublicPlatformConfig config;
        config.credentials[kAppId] = kSecret;
        config.access_token = kToken;
        config.followers = sandbox::default_followers();
        // The path prefix given here is why every expected request target below starts with
        // "/wechat-public/".
        api = std::make_unique<PublicPlatform>(*server, config, "/wechat-public/");
        // The base URL carries the server's free port, so it changes with each fresh(); overwrite
        // is 1 so a repeated SetUp replaces the old value.
        setenv("CORVANTA_WECHAT_PUBLIC_API_BASE", api->base_url().c_str(), 1);
        setenv("CORVANTA_DEMO_ACCOUNT_NAME", "trial", 1);
        setenv("CORVANTA_DEMO_ACCOUNT_PASSWORD", "654321", 1);
        setenv("CORVANTA_HTTP_CONNECT_TIMEOUT_MS", "1000", 1);
        setenv("CORVANTA_HTTP_TOTAL_TIMEOUT_MS", std::to_string(kTimeoutMs).c_str(), 1);
        // A valid pair by default; tests break one of them to provoke the failure paths.
        payment().wechat_appid = kAppId;
        payment().wechat_app_secret = kSecret;
    }

    void TearDown() override {
        // messages is cleared as well, so after fresh() a table case sees only the boxes of its
        // own fetch.
        server->stop();
        release_shared_state();
        set_runtime(nullptr);
        messages.clear();
    }

    /// Starts over with a new runtime, server and records (for tables of whole fetches).
    void fresh() {
        // Google Test calls TearDown once more at the end, on whatever state the last fresh()
        // left.
        TearDown();
        SetUp();
    }

    // Valid only between create_shared_state and release_shared_state, which SetUp and TearDown
    // bracket.
    static PaymentParameters& payment() { return shared_state().payment; }

    /// Answers the next `count` message boxes with their confirm button and records them.
    void answer_messages(int count = 1) {
        // One handler per expected box; a box that appears with none armed fails the test.
        for (int i = 0; i < count; ++i) {
            rt->arm(names::message_box::kWindow, [this](Window& w) {
                const MessageBoxRequest& r = shared_state().message_box;
                messages.push_back({r.message_text, r.message_title,
                                    w[names::message_box::kTitle].text(), r.extra_width,
                                    r.extra_height, rt->steady_ms()});
                // Confirming closes the box, which lets the code that showed it continue.
                rt->click(w[names::message_box::kConfirmButton]);
            });
        }
    }

    /// Serves this body for the token request instead of the simulated provider.
    void serve_token_body(std::string body) {
        // Replaces the simulated provider for the token path with a fixed reply; the body is
        // captured by value so the route outlives the argument.
        server->route(api->token_path(), [body](const HttpRequest&) {
            HttpResponse response;
            response.content_type = "application/json";
            response.body = body;
            return response;
        });
    }

    void serve_user_info_body(std::string body) {
        // Same for the user-info path, but no content type is set.
        server->route(api->user_info_path(), [body](const HttpRequest&) {
            HttpResponse response;
            response.body = body;
            return response;
        });
    }

    // Every request recorded for that path since the server started or since clear_requests; tests
    // count them to prove how many fetches went out.
    std::vector<HttpRequest> token_requests() const {
        return server->requests_for(api->token_path());
    }
    std::vector<HttpRequest> info_requests() const {
        return server->requests_for(api->user_info_path());
    }

    std::unique_ptr<HeadlessRuntime> rt;
    std::unique_ptr<HttpServer> server;
    std::unique_ptr<PublicPlatform> api;
    std::vector<ShownMessage> messages;
};

// --- the token ---------------------------------------------------------------------------------

struct TokenCase {
    const char* name;
    // Given the fixture, the server and the token path, so a case can replace the reply body or
    // set a fault; an empty lambda leaves the simulated provider answering normally.
    std::function<void(AccessTokenTest&, HttpServer&, const std::string& path)> serve;
    std::string token;  // what the fetch leaves; empty: the second message shows
};

// Taken together the cases show the token is accepted only when the reply starts with the
// access_token key, no space after its colon, and the value is followed directly by the expires_in
// key; any other shape, an error object or a transport fault yields the empty token and kNoToken.
TEST_F(AccessTokenTest, OnlyTheTokenFirstThenExpiresInShapeGivesAToken) {
    const std::vector<TokenCase> cases = {
        {"the provider's reply", [](auto&, auto&, auto&) {}, kToken},
        {"access_token directly followed by expires_in",
         [](AccessTokenTest& t, auto&, auto&) {
             t.serve_token_body(R"({"access_token":"A-b_c.9","expires_in":7200})");
         },
         "A-b_c.9"},
        {"a space after the colon of expires_in (the cut ends before it)",
         [](AccessTokenTest& t, auto&, auto&) {
             t.serve_token_body(R"({"access_token":"ACC","expires_in": 7200})");
         },
         "ACC"},
        {"keys in the other order",
         [](AccessTokenTest& t, auto&, auto&) {
             t.serve_token_body(R"({"expires_in":7200,"access_token":"ACC"})");
         },
         ""},
        {"a space after the colon of access_token",
         [](AccessTokenTest& t, auto&, auto&) {
             t.serve_token_body(R"({"access_token": "ACC","expires_in":7200})");
         },
         ""},
        {"a space after the comma",
         [](AccessTokenTest& t, auto&, auto&) {
             t.serve_token_body(R"({"access_token":"ACC", "expires_in":7200})");
         },
         ""},
        {"the provider's error object (wrong secret)",
         [](auto&, auto&, auto&) { shared_state().payment.wechat_app_secret = "wrong"; }, ""},
        {"the provider's error object (unknown appid)",
         [](auto&, auto&, auto&) { shared_state().payment.wechat_appid = "wx0000000000000000"; },
         ""},
        {"an empty token value",
         [](AccessTokenTest& t, auto&, auto&) {
             t.serve_token_body(R"({"access_token":"","expires_in":7200})");
         },
         ""},
        {"a zero byte inside the token",
         [](AccessTokenTest& t, auto&, auto&) {
             // A zero byte inside the value loses the token, while one after the whole reply (next
             // case) still leaves "ACC": what follows the zero byte is not seen.
             t.serve_token_body(std::string(R"({"access_token":"AB)") + '\0' +
                                R"(CD","expires_in":7200})");
         },
         ""},
        {"a zero byte after the reply",
         [](AccessTokenTest& t, auto&, auto&) {
             t.serve_token_body(std::string(R"({"access_token":"ACC","expires_in":7200})") + '\0' +
                                "tail");
         },
         "ACC"},
        {"an empty body",
         [](auto&, HttpServer& s, const std::string& p) { s.set_fault(p, FaultKind::EmptyBody); },
         ""},
        {"HTTP 500",
         [](auto&, HttpServer& s, const std::string& p) { s.set_fault(p, FaultKind::Status500); },
         ""},
        {"a reset connection",
         [](auto&, HttpServer& s, const std::string& p) {
             s.set_fault(p, FaultKind::ResetConnection);
         },
         ""},
        {"garbage",
         [](auto&, HttpServer& s, const std::string& p) { s.set_fault(p, FaultKind::Garbage); },
         ""},
        {"a slow reply within the time-out",
         [](auto&, HttpServer& s, const std::string& p) { s.set_fault(p, FaultKind::Delay, 300); },
         kToken},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.serve(*this, *server, api->token_path());
        // Seeded so each case proves a failed fetch clears the old token rather than keeping it.
        payment().wechat_access_token = "previous";
        // Boxes are armed only for failing cases; a box on a success case would find no handler.
        if (c.token.empty()) answer_messages();
        const std::int64_t before = rt->steady_ms();

        fetch_access_token();

        EXPECT_EQ(payment().wechat_access_token, c.token);
        EXPECT_EQ(token_requests().size(), 1u);
        // The exchange runs in real time while the virtual clock stands still.
        EXPECT_EQ(rt->steady_ms(), before) << "the exchange takes no virtual time";
        if (c.token.empty()) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, kNoToken);
        } else {
            EXPECT_TRUE(messages.empty());
        }
        // No box is left open once the fetch returns: the confirm click closed it.
        EXPECT_EQ(rt->find_window(names::message_box::kWindow), nullptr);
        // A new server drops the routes and faults this case set, and new shared state drops its
        // parameters.
        fresh();
    }
}

TEST_F(AccessTokenTest, APeerThatHangsEndsAtTheTimeOutWithTheSecondMessage) {
    // The peer would answer after 30 s, far beyond the 1500 ms total time-out.
    server->set_fault(api->token_path(), FaultKind::Delay, 30'000);
    payment().wechat_access_token = "previous";
    answer_messages();

    const auto started = std::chrono::steady_clock::now();
    fetch_access_token();
    const auto took = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(payment().wechat_access_token, "");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kNoToken);
    // With kTimeoutMs 1500 the fetch must take between 1400 ms and 4500 ms of real time.
    EXPECT_GE(took, std::chrono::milliseconds(kTimeoutMs - 100));
    EXPECT_LT(took, std::chrono::milliseconds(kTimeoutMs + 3000));
    // The virtual clock of a default runtime starts at 0 and nothing advanced it.
    EXPECT_EQ(rt->steady_ms(), 0);
}

// A refused request and a missing appid request the same empty title but different extra sizes: 50
// by 50 for kNoToken, 150 by 20 for kMissingParameters.
TEST_F(AccessTokenTest, MessagesCarryTheirTextsEmptyTitleAndExtraSizes) {
    answer_messages(2);
    payment().wechat_app_secret = "wrong";
    fetch_access_token();
    payment().wechat_appid.clear();
    fetch_access_token();

    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, kNoToken);
    EXPECT_EQ(messages[0].title, "");
    EXPECT_EQ(messages[0].shown_title, "提示");
    EXPECT_EQ(messages[0].extra_width, 50);
    EXPECT_EQ(messages[0].extra_height, 50);
    EXPECT_EQ(messages[1].text, kMissingParameters);
    EXPECT_EQ(messages[1].title, "");
    EXPECT_EQ(messages[1].shown_title, "提示");
    EXPECT_EQ(messages[1].extra_width, 150);
    EXPECT_EQ(messages[1].extra_height, 20);
}

TEST_F(AccessTokenTest, EmptyAppIdSendsNothingAndKeepsTheToken) {
    payment().wechat_appid.clear();
    payment().wechat_access_token = "kept";
    answer_messages();

    fetch_access_token();

    // requests() covers every path, so this proves nothing at all was sent.
    EXPECT_TRUE(server->requests().empty());
    // Unlike a failed request, the missing appid leaves the previous token in place.
    EXPECT_EQ(payment().wechat_access_token, "kept");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kMissingParameters);
}

TEST_F(AccessTokenTest, EmptySecretIsSentAsAnEmptyValueAndRefused) {
    payment().wechat_app_secret.clear();
    answer_messages();

    fetch_access_token();

    ASSERT_EQ(token_requests().size(), 1u);
    // The empty secret still goes out as "secret=" with nothing after it, and the platform refuses
    // it.
    EXPECT_EQ(token_requests()[0].target,
              "/wechat-public/cgi-bin/"
              "token?grant_type=client_credential&appid=wx3c9a7e25d18f4b60&secret=");
    EXPECT_EQ(payment().wechat_access_token, "");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kNoToken);
}

TEST_F(AccessTokenTest, OrdinaryValuesGoAsTheyAreAndOthersArePercentEncoded) {
    fetch_access_token();
    ASSERT_EQ(token_requests().size(), 1u);
    EXPECT_EQ(token_requests()[0].target,
              "/wechat-public/cgi-bin/token?grant_type=client_credential&appid=wx3c9a7e25d18f4b60"
              "&secret=5f85223c2a4cbca56d9bbaa67e6a820a");
    EXPECT_EQ(token_requests()[0].method, "GET");
    // The request is a plain GET over HTTP/1.0.
    EXPECT_EQ(token_requests()[0].version, "HTTP/1.0");

    // A secret holding "&" and "=" could otherwise add parameters of its own.
    PublicPlatformConfig config = api->config();
    // The provider is told to accept this odd pair, so getting kToken back proves the encoded
    // values arrive decoded exactly as they were.
    config.credentials = {{"wx&grant_type=x", "s#e+c r/t%&appid=wx3c9a7e25d18f4b60"}};
    api->set_config(config);
    server->clear_requests();
    payment().wechat_appid = "wx&grant_type=x";
    payment().wechat_app_secret = "s#e+c r/t%&appid=wx3c9a7e25d18f4b60";

    fetch_access_token();

    ASSERT_EQ(token_requests().size(), 1u);
    // Worked mapping from the expected query: "&" to %26, "=" to %3D, "#" to %23, "+" to %2B,
    // space to %20, "/" to %2F, "%" to %25.
    EXPECT_EQ(token_requests()[0].query,
              "grant_type=client_credential&appid=wx%26grant_type%3Dx"
              "&secret=s%23e%2Bc%20r%2Ft%25%26appid%3Dwx3c9a7e25d18f4b60");
    EXPECT_EQ(payment().wechat_access_token, kToken);
}

// --- the follower look-up ----------------------------------------------------------------------

TEST_F(AccessTokenTest, NicknamesComeBackAsTheReplySpellsThem) {
    // Lookups send payment().wechat_access_token, so a real token is fetched first.
    fetch_access_token();
    ASSERT_EQ(payment().wechat_access_token, kToken);

    EXPECT_EQ(lookup_follower_nickname(kLi, false), "小李");
    // Only quote, comma, quote ends the nickname; JSON escapes stay as they came; emoji survive.
    EXPECT_EQ(lookup_follower_nickname(kAnna, true), "Anna, \\\"面包\\\" 🍞");
    EXPECT_EQ(lookup_follower_nickname(kGone, false), "") << "no nickname key";
    EXPECT_EQ(lookup_follower_nickname("oUnknown", false), "") << "errcode 40003";
    EXPECT_EQ(lookup_follower_nickname("", false), "");

    // fetch_follower_info returns the reply body as it came, error objects included.
    const std::string info = fetch_follower_info(kAnna, true);
    EXPECT_NE(info.find("\"city\":\"浦东新区\""), std::string::npos) << info;
    EXPECT_EQ(fetch_follower_info("oUnknown", true),
              R"({"errcode":40003,"errmsg":"invalid openid"})");

    // An empty token is still sent, and the platform's refusal carries 40001.
    payment().wechat_access_token.clear();
    EXPECT_EQ(lookup_follower_nickname(kLi, false), "") << "an empty token is sent and refused";
    EXPECT_NE(fetch_follower_info(kLi, false).find("40001"), std::string::npos);
}

// The nickname is cut from after its key up to the next quote-comma-quote; the key must match in
// case, and a reply that lacks the end marker yields the empty text.
TEST_F(AccessTokenTest, NicknameCutOfOtherReplyShapes) {
    payment().wechat_access_token = kToken;
    const struct {
        const char* reply;
        std::string nickname;
    } cases[] = {
        {R"({"nickname":"a,b","sex":1})", "a,b"},
        {R"({"nickname":"a", "sex":1})", ""},                   // no quote-comma-quote after it
        {R"({"NickName":"a","sex":1})", ""},                    // the key is compared with its case
        {R"({"nickname":"last"})", ""},                         // the last key: no end marker
        {"{\"nickname\":\"\xff\",\"sex\":1}", "\xEF\xBF\xBD"},  // a byte that is no UTF-8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // Each iteration routes the user-info path anew, the later route replacing the earlier
        // one.
        serve_user_info_body(c.reply);
        EXPECT_EQ(lookup_follower_nickname(kLi, false), c.nickname);
    }
}

TEST_F(AccessTokenTest, FailedLookUpsYieldTheEmptyTextAndShowNothing) {
    payment().wechat_access_token = kToken;
    for (FaultKind fault : {FaultKind::EmptyBody, FaultKind::Status500, FaultKind::ResetConnection,
                            FaultKind::Garbage}) {
        server->set_fault(api->user_info_path(), fault);
        EXPECT_EQ(fetch_follower_info(kLi, true), "");
        EXPECT_EQ(lookup_follower_nickname(kLi, false), "");
    }
    // A peer that hangs past the 1500 ms total time-out also yields the empty text.
    server->set_fault(api->user_info_path(), FaultKind::Delay, 30'000);
    EXPECT_EQ(lookup_follower_nickname(kLi, false), "");
    EXPECT_TRUE(messages.empty());  // none armed: a message would have failed the test
}

// The lang=zh_CN parameter is added only when the second argument is true; an empty token and open
// id still go out as empty values.
TEST_F(AccessTokenTest, UserInfoUrlEndsWithTheOpenIdOrTheLanguage) {
    payment().wechat_access_token = kToken;
    lookup_follower_nickname(kLi, false);
    lookup_follower_nickname(kLi, true);
    fetch_follower_info(kAnna, true);
    payment().wechat_access_token.clear();
    fetch_follower_info("", false);

    const std::vector<HttpRequest> sent = info_requests();
    ASSERT_EQ(sent.size(), 4u);
    const std::string path = "/wechat-public/cgi-bin/user/info?access_token=" + std::string(kToken);
    EXPECT_EQ(sent[0].target, path + "&openid=" + kLi);
    EXPECT_EQ(sent[1].target, path + "&openid=" + kLi + "&lang=zh_CN");
    EXPECT_EQ(sent[2].target, path + "&openid=" + kAnna + "&lang=zh_CN");
    EXPECT_EQ(sent[3].target, "/wechat-public/cgi-bin/user/info?access_token=&openid=");
}

TEST_F(AccessTokenTest, TokenAndOpenIdArePercentEncodedInTheUserInfoUrl) {
    PublicPlatformConfig config = api->config();
    // A token holding "&openid=" would add a second openid parameter if it went out unencoded.
    config.access_token = "tok+en/==&openid=" + std::string(kLi);
    // kLi's record is copied under an open id holding "&", "=", space and "#", with its own
    // nickname, so getting that nickname back proves the encoded id reached the right record.
    config.followers["o&x=1 #"] = config.followers.at(kLi);
    config.followers.at("o&x=1 #").nickname = "编码";
    api->set_config(config);

    fetch_access_token();
    ASSERT_EQ(payment().wechat_access_token, config.access_token);
    EXPECT_EQ(lookup_follower_nickname("o&x=1 #", false), "编码");

    ASSERT_EQ(info_requests().size(), 1u);
    EXPECT_EQ(info_requests()[0].query,
              "access_token=tok%2Ben%2F%3D%3D%26openid%3DoCvt5t0Zq8Yk2mR4nW7pL1sD9fGh&openid=o%26x%"
              "3D1%20%23");
}

// --- the timer ---------------------------------------------------------------------------------

class AccessTokenTimerTest : public AccessTokenTest {
  protected:
    /// CashierWindow as its set-up leaves the token timer: bound, interval set, first token
    /// fetched.
    Control& open_cashier_window() {
        // The load callback binds the token timer to the window's timer control before the test
        // sets its interval.
        Window& cashier = rt->load_window(forms::cashier_window(), WindowLoad::Modeless, nullptr,
                                          [](Window& w) { attach_access_token_timer(w); });
        Control& timer = cashier[names::cashier::kAccessTokenTimer];
        // 7,200,000 ms, so ticks fall at 7,200,000, 14,400,000 and so on of virtual time.
        timer.set_interval(7'200'000);
        // Called directly for the first fetch, as the window's set-up does; this is the first of
        // the counted token requests.
        access_token_timer();
        return timer;
    }
};

TEST_F(AccessTokenTimerTest, ATickInsideAPaymentWaitCompletesBeforeTheWaitResumes) {
    Control& timer = open_cashier_window();
    ASSERT_EQ(token_requests().size(), 1u);
    ASSERT_EQ(payment().wechat_access_token, kToken);
    PublicPlatformConfig config = api->config();
    config.access_token = "renewed";
    api->set_config(config);

    std::int64_t tick_started = -1, tick_ended = -1;
    std::size_t requests_at_tick_end = 0;
    // The bound handler is kept and wrapped, so the test can record when the tick started and
    // ended without changing what it does.
    const std::function<void()> bound = timer.on_tick;
    ASSERT_TRUE(bound);
    timer.on_tick = [&] {
        tick_started = rt->steady_ms();
        bound();
        tick_ended = rt->steady_ms();
        requests_at_tick_end = token_requests().size();
    };

    std::int64_t resumed_at = -1;
    std::string token_before_wait, token_at_resume;
    std::int64_t tick_seen_at_resume = -1;
    // The wait starts at 7,198,500 and lasts 3000 ms, so it would resume at 7,201,500; the tick
    // due at 7,200,000 falls inside it.
    rt->schedule_at(7'198'500, [&] {
        token_before_wait = payment().wechat_access_token;
        wait_processing_events(3000);  // one poll interval of a payment
        resumed_at = rt->steady_ms();
        token_at_resume = payment().wechat_access_token;
        tick_seen_at_resume = tick_ended;
    });
    rt->advance(7'205'000);

    EXPECT_EQ(token_before_wait, kToken);
    EXPECT_EQ(tick_started, 7'200'000);
    EXPECT_EQ(tick_ended, 7'200'000) << "the exchange takes real time but no virtual time";
    // Two requests: the first fetch at open and the one made by the tick.
    EXPECT_EQ(requests_at_tick_end, 2u);
    EXPECT_EQ(tick_seen_at_resume, 7'200'000) << "the tick ran inside the wait";
    EXPECT_EQ(resumed_at, 7'201'500);
    EXPECT_EQ(token_at_resume, "renewed");
}

TEST_F(AccessTokenTimerTest, AFailingTickShowsItsMessageInsideTheWaitAndAgainAtTheNextTick) {
    Control& timer = open_cashier_window();
    (void)timer;
    ASSERT_EQ(payment().wechat_access_token, kToken);
    // Changed after the first token came back, so the opening fetch succeeded but every tick is
    // refused.
    payment().wechat_app_secret = "changed";
    answer_messages(2);

    std::int64_t resumed_at = -1;
    std::size_t messages_at_resume = 0;
    // The wait runs from 7,199,000 to 7,202,000; the failing tick at 7,200,000 shows its box
    // inside it, and the tick at 14,400,000 shows the second.
    rt->schedule_at(7'199'000, [&] {
        wait_processing_events(3000);
        resumed_at = rt->steady_ms();
        messages_at_resume = messages.size();
    });
    rt->advance(2 * 7'200'000);

    EXPECT_EQ(resumed_at, 7'202'000);
    EXPECT_EQ(messages_at_resume, 1u);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].at_ms, 7'200'000);
    EXPECT_EQ(messages[1].at_ms, 14'400'000);
    EXPECT_EQ(messages[1].text, kNoToken);
    // Three requests: the opening fetch and the two ticks.
    EXPECT_EQ(token_requests().size(), 3u);
    EXPECT_EQ(payment().wechat_access_token, "");
}

TEST_F(AccessTokenTimerTest, WithoutAnAppIdEveryTickShowsTheFirstMessageAndSendsNothing) {
    payment().wechat_appid.clear();
    // Armed before the window opens because its first fetch already shows a box, at virtual time
    // 0.
    answer_messages(3);
    open_cashier_window();
    rt->advance(2 * 7'200'000);

    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].at_ms, 0);
    EXPECT_EQ(messages[1].at_ms, 7'200'000);
    EXPECT_EQ(messages[2].at_ms, 14'400'000);
    for (const ShownMessage& m : messages) EXPECT_EQ(m.text, kMissingParameters);
    // A missing appid stops every tick before any request is made.
    EXPECT_TRUE(server->requests().empty());
}

}  // namespace
}  // namespace corvanta

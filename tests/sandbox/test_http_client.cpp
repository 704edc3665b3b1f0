// The HTTP client against a real server on loopback: what goes on the wire, what comes back, and
// that a misbehaving peer always ends in the empty reply, promptly.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/encoding.h"
#include "platform/services/http.h"
#include "platform/services/http_testing.h"
#include "sandbox/http_server.h"

namespace corvanta {
namespace {

using sandbox::FaultKind;
using sandbox::HttpRequest;
using sandbox::HttpResponse;
using Clock = std::chrono::steady_clock;

constexpr int kTotalTimeoutMs = 1000;

long elapsed_ms(Clock::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

HttpResponse reply(std::string body, std::string content_type = "text/html") {
    HttpResponse response;
    response.body = std::move(body);
    response.content_type = std::move(content_type);
    return response;
}

class HttpClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Short limits: a transfer that waits too long fails the elapsed-time checks instead of the
        // run.
        setenv("CORVANTA_HTTP_CONNECT_TIMEOUT_MS", "1000", 1);
        setenv("CORVANTA_HTTP_TOTAL_TIMEOUT_MS", std::to_string(kTotalTimeoutMs).c_str(), 1);
        http_reset_cookies();
        server.route("/echo", [](const HttpRequest&) { return reply("echo"); });
    }

    std::string url(std::string_view path_and_query) const {
        return server.base_url() + std::string(path_and_query);
    }

    HttpRequest only_request(std::string_view path) const {
        auto requests = server.requests_for(path);
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? HttpRequest{} : requests.front();
    }

    sandbox::HttpServer server;
};

// Checks that http_get returns the reply bytes untouched and sends an HTTP/1.0 GET with both
// no-cache headers.
TEST_F(HttpClientTest, GetReturnsTheBodyBytesAndAsksForHttp10WithoutCaching) {
    std::string bytes;
    // The 256 byte values 0 to 255 include NUL and every high byte, so any text conversion or cut
    // at a NUL on the GET path would change result.body.
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    server.route("/bytes",
                 [&](const HttpRequest&) { return reply(bytes, "application/octet-stream"); });

    // The query carries percent escapes of non-ASCII bytes; the check on seen.query shows they
    // reach the server as sent, neither decoded nor encoded again.
    const HttpResult result = http_get(url("bytes?u_user=%B5%EA&count=3"));

    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, bytes);
    const HttpRequest seen = only_request("/bytes");
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.version, "HTTP/1.0");
    EXPECT_EQ(seen.query, "u_user=%B5%EA&count=3");
    EXPECT_EQ(seen.header("Pragma"), "no-cache");
    EXPECT_EQ(seen.header("Cache-Control"), "no-cache");
}

// web_request with no header text posts the form with the default header set and uses the target
// itself as Referer.
TEST_F(HttpClientTest, WebRequestPostsTheFormWithTheDefaultHeaders) {
    const std::string target = url("echo?x=1");
    web_request(target, "username=demo&password=a%26b");

    const HttpRequest seen = only_request("/echo");
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, "username=demo&password=a%26b");
    // Referer is the whole target, query included, so "echo?x=1" must come back as it was given.
    EXPECT_EQ(seen.header("Referer"), target);
    EXPECT_EQ(seen.header("Accept"), "*/*");
    EXPECT_EQ(seen.header("Accept-Language"), "zh-cn");
    EXPECT_EQ(seen.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(seen.has_header("Expect"));
}

// Header text replaces the defaults entirely: Referer, Accept and Accept-Language are all absent
// from both requests.
TEST_F(HttpClientTest, WebRequestWithHeaderTextSendsThoseHeadersInstead) {
    web_request(url("echo"), "<a/>", "Content-Type: text/xml\r\nX-Shop: 7\r\n");
    // Header text without a trailing CRLF is still read as one header.
    web_request(url("echo"), "b=2", "X-Shop: 8");

    const auto seen = server.requests_for("/echo");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].header("Content-Type"), "text/xml");
    EXPECT_EQ(seen[0].header("X-Shop"), "7");
    EXPECT_EQ(seen[1].header("X-Shop"), "8");
    for (const HttpRequest& request : seen) {
        EXPECT_FALSE(request.has_header("Referer"));
        EXPECT_FALSE(request.has_header("Accept"));
        EXPECT_FALSE(request.has_header("Accept-Language"));
    }
    // The second call names no Content-Type and none is added, so the form content type is one of
    // the defaults that header text replaces.
    EXPECT_FALSE(seen[1].has_header("Content-Type"));
    EXPECT_EQ(seen[1].body, "b=2");
}

TEST_F(HttpClientTest, WebRequestReadsTheBodyAsGbkUnlessUtf8IsNamed) {
    const std::string gbk = utf8_to_gbk("中文回复");
    struct Case {
        const char* name;
        std::string content_type;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        std::string expected;
    };
    // The body is read as GBK unless "utf-8" is named, in any letter case, in a reply header or
    // within the first 500 bytes of the body. Traced: 495 spaces plus "utf-8" ends at byte 500, so
    // the label counts and the UTF-8 bytes pass through; with 496 spaces it ends at byte 501 and
    // the GBK body is converted. A named UTF-8 body keeps its bytes, with the invalid 0xFF
    // replaced by U+FFFD (EF BF BD), and the X-Charset case shows that a header other than
    // Content-Type also counts.
    const std::vector<Case> cases = {
        {"plain GBK", "text/html", {}, gbk, "中文回复"},
        {"charset in Content-Type", "text/html; charset=UTF-8", {}, "中文回复", "中文回复"},
        {"charset in the page",
         "text/html",
         {},
         "<meta charset=\"Utf-8\">中文回复",
         "<meta charset=\"Utf-8\">中文回复"},
        {"label ending at byte 500",
         "text/html",
         {},
         std::string(495, ' ') + "utf-8" + "中文",
         std::string(495, ' ') + "utf-8" + "中文"},
        {"label past byte 500",
         "text/html",
         {},
         std::string(496, ' ') + "utf-8" + utf8_to_gbk("中文"),
         std::string(496, ' ') + "utf-8" + "中文"},
        {"invalid bytes in a UTF-8 reply",
         "text/plain; charset=utf-8",
         {},
         "ok\xFFok",
         "ok\xEF\xBF\xBDok"},
        {"another header naming utf-8",
         "text/html",
         {{"X-Charset", "UTF-8"}},
         gbk,
         sanitize_utf8(gbk)},
    };
    // Each case gets its own path, /case0, /case1 and so on, so no route overwrites another; the
    // lambda holds c by reference, which stays valid because cases outlives every request.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string path = "/case" + std::to_string(i);
        server.route(path, [&c](const HttpRequest&) {
            HttpResponse response = reply(c.body, c.content_type);
            response.headers = c.headers;
            return response;
        });
        // path.substr(1) drops the leading slash because url() appends to a base that ends in one.
        const HttpResult result = web_request(url(path.substr(1)), "a=1");
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.body, c.expected);
    }
}

// http_post returns the bytes as received: the GBK body is not converted, unlike web_request's.
TEST_F(HttpClientTest, PostSendsTheGivenHeadersAndReturnsTheBytesAsReceived) {
    const std::string gbk = utf8_to_gbk("退款成功");
    server.route("/pay", [&](const HttpRequest&) { return reply(gbk); });

    const HttpResult result =
        http_post(url("pay"), "<xml><body>商品</body></xml>", {{"Content-Type", "text/xml"}});

    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.body, gbk);
    // The content type is reported as the server sent it, here reply's default.
    EXPECT_EQ(result.content_type, "text/html");
    const HttpRequest seen = only_request("/pay");
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.header("Content-Type"), "text/xml");
    EXPECT_EQ(seen.body, "<xml><body>商品</body></xml>");
}

TEST_F(HttpClientTest, GetThenPostSendsBothToTheAddressInTurnAndReturnsThePostsReply) {
    server.route("/pay", [](const HttpRequest& request) {
        // A GET gets "page" and a POST gets "paid:" plus its own body, so the result shows which
        // of the two replies was returned.
        return reply(request.method == "GET" ? "page" : "paid:" + request.body);
    });

    const HttpResult result =
        http_get_then_post(url("pay"), "<xml/>", {{"Content-Type", "text/xml"}});

    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.body, "paid:<xml/>");
    const std::vector<HttpRequest> seen = server.requests_for("/pay");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].version, "HTTP/1.0");
    EXPECT_EQ(seen[0].header("Cache-Control"), "no-cache");
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_EQ(seen[1].header("Content-Type"), "text/xml");
    EXPECT_EQ(seen[1].body, "<xml/>");

    // A GET without an answer does not keep the POST from going out.
    server.route("/pay", [](const HttpRequest& request) {
        HttpResponse response = reply(request.method == "GET" ? "" : "paid");
        // The GET fails with a 500 and an empty body; the POST still goes out and its reply is the
        // one returned.
        if (request.method == "GET") response.status = 500;
        return response;
    });
    EXPECT_EQ(http_get_then_post(url("pay"), "<xml/>", {}).body, "paid");
}

TEST_F(HttpClientTest, OneCookieStoreServesEveryFrontEndAndThread) {
    server.route("/set", [](const HttpRequest&) {
        HttpResponse response = reply("set");
        response.headers = {{"Set-Cookie", "PHPSESSID=abc123; Path=/"}};
        return response;
    });
    // The cookie is set on another thread and then sent from this thread and a third one, so the
    // store is shared across threads as well as front ends.
    std::thread([&] { http_get(url("set")); }).join();

    http_get(url("echo"));
    web_request(url("echo"), "a=1");
    std::thread([&] { http_post(url("echo"), "x", {}); }).join();
    // After the reset, the fourth /echo request carries no Cookie header.
    http_reset_cookies();
    http_get(url("echo"));

    const auto seen = server.requests_for("/echo");
    ASSERT_EQ(seen.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(seen[i].header("Cookie"), "PHPSESSID=abc123") << "request " << i;
    EXPECT_FALSE(seen[3].has_header("Cookie"));
}

TEST_F(HttpClientTest, ExchangesWithOnePeerGoOverOneKeptConnection) {
    http_get(url("echo"));
    http_post(url("echo"), "<xml/>", {{"Content-Type", "text/xml"}});
    web_request(url("echo"), "a=1");
    std::thread([&] { http_get(url("echo")); }).join();

    const auto seen = server.requests_for("/echo");
    ASSERT_EQ(seen.size(), 4u);
    // request.connection identifies the server-side connection; all four requests, one of them
    // from another thread, share the first one's, so a kept connection is reused across front ends
    // and threads.
    for (const HttpRequest& request : seen) EXPECT_EQ(request.connection, seen[0].connection);
    EXPECT_EQ(seen[0].header("Connection"), "keep-alive");  // an HTTP/1.0 GET asks to keep it
}

// A kept connection that dies under a POST without a byte of reply may have carried the POST to a
// peer that acted on it: the POST is not sent again, and the exchange reads as no reply.
TEST_F(HttpClientTest, APostWhoseKeptConnectionDiesIsNotSentAgain) {
    using Post = std::function<HttpResult(const std::string&)>;
    // Both POST front ends go through the same checks.
    const std::pair<const char*, Post> posts[] = {
        {"web_request", [](const std::string& u) { return web_request(u, "a=1"); }},
        {"http_post", [](const std::string& u) { return http_post(u, "<xml/>", {}); }},
    };
    server.route("/pay", [](const HttpRequest&) { return reply("paid"); });
    for (const auto& [name, post] : posts) {
        SCOPED_TRACE(name);
        // Faults and recorded requests are cleared on each pass so that the second front end
        // starts from clean counts.
        server.clear_faults();
        server.clear_requests();
        // The GET opens the kept connection that the POST will reuse.
        ASSERT_TRUE(http_get(url("echo")).ok);
        server.set_fault("/pay", FaultKind::ResetConnection);

        const HttpResult lost = post(url("pay"));
        EXPECT_FALSE(lost.ok);
        EXPECT_EQ(lost.body, "");
        // The server saw the POST once: it was not retried on a fresh connection.
        EXPECT_EQ(server.requests_for("/pay").size(), 1u);
        // The POST travelled on the same connection as the GET, so it was the kept connection that
        // died under it.
        EXPECT_EQ(server.requests_for("/pay").front().connection,
                  server.requests_for("/echo").front().connection);

        server.clear_faults();
        // With the fault cleared, the next POST gets its reply, so the lost exchange left the
        // client usable.
        EXPECT_EQ(post(url("pay")).body, "paid");
    }
}

// A response with only a status and a Location header, and no body.
HttpResponse redirect(int status, std::string location) {
    HttpResponse response;
    response.status = status;
    response.headers = {{"Location", std::move(location)}};
    return response;
}

// The maker's pages answer a form post with a redirect now and then; web_request follows it as a
// browser does, keeping the session cookie, and gives up after five hops or on a strange scheme.
TEST_F(HttpClientTest, WebRequestFollowsRedirectsWithTheCookieStore) {
    // The cookie is set on the 302 itself, so the client must store cookies from redirect
    // responses as well.
    server.route("/form", [](const HttpRequest&) {
        HttpResponse response = redirect(302, "/hop1");
        response.headers.emplace_back("Set-Cookie", "PHPSESSID=s1; Path=/");
        return response;
    });
    server.route("/hop1", [](const HttpRequest&) { return redirect(307, "/answer"); });
    // The final page is GBK, so result.body reads back as UTF-8 after web_request's conversion.
    server.route("/answer", [](const HttpRequest&) { return reply(utf8_to_gbk("修改成功")); });

    const HttpResult result = web_request(url("form"), "a=1");

    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.body, "修改成功");
    EXPECT_EQ(only_request("/form").method, "POST");
    const HttpRequest hop = only_request("/hop1");
    EXPECT_EQ(hop.method, "GET");  // a 302 turns the post into a GET
    EXPECT_EQ(hop.header("Cookie"), "PHPSESSID=s1");
    const HttpRequest answer = only_request("/answer");
    EXPECT_EQ(answer.method, "GET");  // a 307 keeps the method it was given
    EXPECT_EQ(answer.header("Cookie"), "PHPSESSID=s1");
}

TEST_F(HttpClientTest, WebRequestGivesUpAfterFiveHopsOrOnAnotherScheme) {
    // chain0 to chain4 each redirect to the next absolute URL and chain5 answers, so chain0
    // reaches chain5 in exactly five hops, the limit.
    for (int i = 0; i < 5; ++i)
        server.route("/chain" + std::to_string(i), [this, i](const HttpRequest&) {
            return redirect(302, url("chain" + std::to_string(i + 1)));
        });
    server.route("/chain5", [](const HttpRequest&) { return reply("five hops"); });
    // Redirects to the file: and ftp: schemes must be refused and read as no reply.
    server.route("/file", [](const HttpRequest&) { return redirect(302, "file:///etc/passwd"); });
    server.route("/ftp", [](const HttpRequest&) { return redirect(301, "ftp://127.0.0.1/x"); });

    EXPECT_EQ(web_request(url("chain0"), "a=1").body, "five hops");
    // chain0 now passes through chain0b first, so reaching chain5 would take six hops and the
    // request stops before chain5.
    server.route("/chain0", [this](const HttpRequest&) { return redirect(302, url("chain0b")); });
    server.route("/chain0b", [this](const HttpRequest&) { return redirect(302, url("chain1")); });
    const HttpResult too_far = web_request(url("chain0"), "a=1");
    EXPECT_FALSE(too_far.ok);
    EXPECT_EQ(too_far.body, "");
    // The single chain5 request is the one from the first, five-hop run.
    EXPECT_EQ(server.requests_for("/chain5").size(), 1u);  // the sixth hop was not taken
    for (const char* path : {"file", "ftp"}) {
        const HttpResult refused = web_request(url(path), "a=1");
        EXPECT_FALSE(refused.ok) << path;
        EXPECT_EQ(refused.body, "") << path;
    }
    // The other front ends read a redirect as no reply, as before.
    EXPECT_EQ(http_get(url("chain5")).body, "five hops");
    EXPECT_EQ(http_get(url("chain4")).body, "");
    EXPECT_EQ(http_post(url("chain4"), "x", {}).body, "");
}

// A release speaks only https (the development build tries its rule here): no front end sends a
// request over plain http.
TEST_F(HttpClientTest, HttpsOnlySendsNothingOverPlainHttp) {
    // The variable is set before all four calls and unset right after them; the server records
    // nothing, and the last GET shows plain http works again once it is unset.
    setenv("CORVANTA_HTTPS_ONLY", "1", 1);
    const HttpResult results[] = {http_get(url("echo")), web_request(url("echo"), "a=1"),
                                  web_request_direct(url("echo"), "a=1"),
                                  http_post(url("echo"), "x", {})};
    unsetenv("CORVANTA_HTTPS_ONLY");
    for (const HttpResult& result : results) EXPECT_FALSE(result.ok);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(http_get(url("echo")).body, "echo");
}

TEST_F(HttpClientTest, AKeptConnectionThePeerHasClosedIsNotUsed) {
    ASSERT_TRUE(http_get(url("echo")).ok);
    // The server is stopped and a new one is started on the same port, so the client's kept
    // connection to the old server has been closed by its peer.
    const std::uint16_t port = server.port();
    server.stop();
    sandbox::HttpServer again(port);
    again.route("/pay", [](const HttpRequest&) { return reply("paid"); });

    // Sending the POST on the dead connection would make it read as lost; a new connection must be
    // opened instead so that "paid" comes back.
    const HttpResult result = http_post(again.base_url() + "pay", "<xml/>", {});
    EXPECT_EQ(result.body, "paid");
    // Exactly one request reached the new server, so the POST was not sent twice.
    EXPECT_EQ(again.requests_for("/pay").size(), 1u);
}

TEST_F(HttpClientTest, ExchangesRunningTogetherOnManyThreadsEachGetTheirOwnReply) {
    server.route("/query", [](const HttpRequest& request) { return reply(request.query); });
    // Eight threads run 25 exchanges each, 200 in all, with POST on even i and GET on odd i; each
    // reply echoes its query, so a reply delivered to the wrong thread shows up as a count in
    // wrong.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                const std::string query = "t=" + std::to_string(t) + "&i=" + std::to_string(i);
                const HttpResult result = i % 2 ? http_get(url("query?" + query))
                                                : http_post(url("query?" + query), "x", {});
                if (result.body != query) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(server.requests_for("/query").size(), 200u);
}

// The simulated peers keep a connection for the next request as real servers do: only when the
// client allows it.
TEST_F(HttpClientTest, ThePeerKeepsAConnectionOnlyWhenTheClientAllowsIt) {
    struct Case {
        const char* version;
        const char* connection;  // the request's Connection header, or none
        std::size_t replies;     // to two requests sent at once on one connection
    };
    // HTTP/1.1 keeps the connection unless Connection: close is sent; HTTP/1.0 closes it unless
    // Keep-Alive is asked for.
    const Case cases[] = {
        {"HTTP/1.1", nullptr, 2},
        {"HTTP/1.1", "close", 1},
        {"HTTP/1.0", nullptr, 1},
        {"HTTP/1.0", "Keep-Alive", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + (c.connection ? c.connection : "-"));
        // A raw socket gets around the client so that the exact version and Connection header can
        // be sent.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(server.port());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        std::string request = std::string("GET /echo ") + c.version + "\r\nHost: 127.0.0.1\r\n";
        if (c.connection) request += std::string("Connection: ") + c.connection + "\r\n";
        request += "\r\n";
        // Two requests go out in one send; a peer that keeps the connection answers both, and one
        // that closes answers only the first.
        const std::string twice = request + request;
        ASSERT_EQ(::send(fd, twice.data(), twice.size(), 0), static_cast<ssize_t>(twice.size()));
        ::shutdown(fd, SHUT_WR);  // the peer closes once it has read all there is

        std::string received;
        char chunk[4096];
        ssize_t got;
        // The loop reads until the peer closes (recv returns 0) or an error occurs.
        while ((got = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
            received.append(chunk, static_cast<std::size_t>(got));
        ::close(fd);
        std::size_t replies = 0;
        // Each reply starts with "HTTP/1.1 200" whatever the request's version; searching on from
        // at + 1 counts every occurrence once.
        for (std::size_t at = 0; (at = received.find("HTTP/1.1 200", at)) != std::string::npos;
             ++at)
            ++replies;
        EXPECT_EQ(replies, c.replies) << received;
    }
}

// Every misbehaviour of a peer reads as the empty reply and returns well within the time-out.
TEST_F(HttpClientTest, MisbehavingPeersGiveThePromptEmptyReply) {
    struct Case {
        const char* name;
        FaultKind kind;
        int delay_ms;
        bool ok;
    };
    // Only EmptyBody reads as ok, with an empty body; every other fault fails. The Delay of 10 *
    // 1000 = 10000 ms must be cut near the 1000 ms time-out.
    const Case cases[] = {
        {"empty body", FaultKind::EmptyBody, 0, true},
        {"connection reset", FaultKind::ResetConnection, 0, false},
        {"delay past the time-out", FaultKind::Delay, 10 * kTotalTimeoutMs, false},
        {"HTTP 500 with an error page", FaultKind::Status500, 0, false},
        {"garbage instead of a reply", FaultKind::Garbage, 0, false},
    };
    using FrontEnd = std::function<HttpResult(const std::string&)>;
    const std::pair<const char*, FrontEnd> front_ends[] = {
        {"http_get", [](const std::string& u) { return http_get(u); }},
        {"web_request", [](const std::string& u) { return web_request(u, "a=1"); }},
        {"http_post",
         [](const std::string& u) {
             return http_post(u, "<xml/>", {{"Content-Type", "text/xml"}});
         }},
    };
    server.route("/peer", [](const HttpRequest&) { return reply("a real reply"); });

    for (const Case& c : cases) {
        // The fault set here holds for every front end in the inner loop.
        server.set_fault("/peer", c.kind, c.delay_ms);
        for (const auto& [front_end_name, front_end] : front_ends) {
            SCOPED_TRACE(std::string(c.name) + " / " + front_end_name);
            server.clear_requests();
            const auto start = Clock::now();
            const HttpResult result = front_end(url("peer"));
            // The bound allows the time-out plus 1500 ms of slack.
            EXPECT_LT(elapsed_ms(start), kTotalTimeoutMs + 1500);
            EXPECT_EQ(result.ok, c.ok);
            EXPECT_EQ(result.body, "");
            // Exactly one request was recorded, so no front end retries a failed exchange.
            EXPECT_EQ(server.requests_for("/peer").size(), 1u);
        }
    }
}

TEST_F(HttpClientTest, ASlowPeerWithinTheTimeOutIsWaitedFor) {
    server.route("/slow", [](const HttpRequest&) { return reply("late but whole"); });
    // A 300 ms delay sits well inside the 1000 ms total time-out.
    server.set_fault("/slow", FaultKind::Delay, 300);

    const auto start = Clock::now();
    const HttpResult result = http_get(url("slow"));

    // The lower bound shows that the delay happened and that the client waited through it.
    EXPECT_GE(elapsed_ms(start), 300);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.body, "late but whole");
}

TEST_F(HttpClientTest, NothingListeningGivesThePromptEmptyReply) {
    // A port that was free a moment ago and has no listener now.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    const std::string target =
        "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/qu_info.php";

    const auto start = Clock::now();
    for (const HttpResult& result :
         {http_get(target), web_request(target, "a=1"), http_post(target, "x", {})}) {
        EXPECT_FALSE(result.ok);
        // Status 0 means no HTTP reply came at all.
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.body, "");
    }
    // All three calls end within one time-out together, because a refusal is immediate.
    EXPECT_LT(elapsed_ms(start), kTotalTimeoutMs);
}

TEST_F(HttpClientTest, StoppingTheServerCutsAPendingDelay) {
    // The 20000 ms time-out leaves stopping the server as the only thing that can end the request
    // within the 2000 ms bound.
    setenv("CORVANTA_HTTP_TOTAL_TIMEOUT_MS", "20000", 1);
    server.route("/hang", [](const HttpRequest&) { return reply("never"); });
    server.set_fault("/hang", FaultKind::Delay, 60000);
    HttpResult result;
    std::thread client([&] { result = http_get(url("hang")); });
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // The loop waits up to 5 s until the server has recorded the request, so the stop lands during
    // the delay and not before the request arrives.
    while (server.requests_for("/hang").empty() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    const auto start = Clock::now();
    server.stop();
    client.join();

    // Stopping the server must cut the 60 s delay short, letting the client return with the empty
    // body.
    EXPECT_LT(elapsed_ms(start), 2000);
    EXPECT_EQ(result.body, "");
}

}  // namespace
}  // namespace corvanta

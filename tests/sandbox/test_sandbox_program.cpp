// The sandbox as a program: it says where it listens, serves the maker's pages with the key and
// configuration it was given, and ends cleanly on SIGTERM.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/encoding.h"
#include "common/field_cipher.h"
#include "common/server_reply.h"
#include "common/text_cut.h"
#include "platform/services/http.h"

// The test's own environment, the HTTP timeout setting included, is handed to each spawned
// sandbox.
extern char** environ;

namespace corvanta {
namespace {

// pid stays -1 when the spawn fails; out is the read end of the pipe carrying the child's standard
// output.
struct Child {
    pid_t pid = -1;
    int out = -1;  // its standard output
};

// Starts the sandbox binary with the given arguments and its standard output redirected into a
// pipe; standard input and error are inherited.
Child spawn_sandbox(const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {CORVANTA_SANDBOX_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings held by words, which must stay alive and unchanged until
    // posix_spawn has copied them.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipe_fds[2];
    // On pipe failure the default Child comes back with pid -1, so the caller's ASSERT_GT stops
    // the test.
    if (::pipe(pipe_fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    // The child drops its copy of the read end, so only the test process holds it.
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    Child child;
    // A failed spawn leaves pid at -1, while the read end is still returned for the caller to
    // close.
    if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    child.out = pipe_fds[0];
    return child;
}

// The first line the child prints, or "" when none comes within five seconds.
std::string first_line(int fd) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd watched{fd, POLLIN, 0};
        // Waits at most 100 ms per round, so the five-second deadline is checked even while the
        // child prints nothing.
        if (::poll(&watched, 1, 100) <= 0) continue;
        char chunk[256];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        // End of file or a read error ends the wait early, returning whatever partial text
        // arrived.
        if (got <= 0) break;
        line.append(chunk, static_cast<std::size_t>(got));
    }
    // With no newline, find gives npos and substr returns the whole text; anything after the first
    // newline is dropped.
    return line.substr(0, line.find('\n'));
}

// Exit status after the child ends, or -1 when it is still running after five seconds (then
// killed).
int wait_for_exit(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // Checks every 10 ms without blocking; a child ended by a signal reports 128, so an
        // unhandled SIGTERM fails an expectation of 0.
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    // The child has been killed and reaped by now, so no zombie is left behind.
    return -1;
}

TEST(SandboxProgram, ServesTheMakerPagesUntilSigterm) {
    const std::string config_path = ::testing::TempDir() + "sandbox_program_config.txt";
    // The temporary stream is flushed and closed at the end of this statement, before the child
    // reads the file.
    std::ofstream(config_path) << "title=程序测试\naccount.tester.password=t1\n";

    // Port 0 lets the system pick a free port, which the child announces on its first line.
    Child child = spawn_sandbox({"--port", "0", "--field-key", "135790", "--config", config_path});
    ASSERT_GT(child.pid, 0);
    const std::string line = first_line(child.out);
    // rfind at position 0 is a starts-with check.
    ASSERT_EQ(line.rfind("listening on 127.0.0.1:", 0), 0u) << line;
    const std::string base_url = "http://127.0.0.1:" + line.substr(23) + "/";

    // The server info page must split into exactly nine fields, which are decoded with the same
    // key given on the command line.
    const auto fields = split_text(http_get(base_url + "qu_info.php").body, kFieldSeparator);
    ASSERT_EQ(fields.size(), 9u);
    const ServerInfoReply info = decode_server_info(fields, "135790");
    EXPECT_EQ(info.latest_version, "4.1");
    EXPECT_EQ(info.product_title, "程序测试");
    EXPECT_EQ(info.notice_text, "欢迎使用 Corvanta 收银助手");
    EXPECT_EQ(info.update_mode, "0");
    EXPECT_EQ(info.download_url, base_url + "upd.htm");
    // The default demo login and the tester account added through the config file both succeed.
    for (const char* query : {"u_user=demo&u_pass=demo123", "u_user=tester&u_pass=t1"}) {
        const auto payload = envelope_payload(http_get(base_url + "login.php?" + query).body);
        ASSERT_TRUE(payload.has_value()) << query;
        // The payload is deciphered with the field key, then converted from GBK to UTF-8 before
        // comparing.
        EXPECT_EQ(gbk_to_utf8(decipher_server_field(*payload, "135790")), "登陆成功") << query;
    }

    ::kill(child.pid, SIGTERM);
    // 0 only when the child handles SIGTERM and exits normally with status 0 within five seconds.
    EXPECT_EQ(wait_for_exit(child.pid), 0);
    ::close(child.out);
    std::remove(config_path.c_str());
}

TEST(SandboxProgram, ServesThePublicPlatformOnTheSamePortForTheDemoAccount) {
    Child child = spawn_sandbox({"--port", "0"});
    ASSERT_GT(child.pid, 0);
    const std::string line = first_line(child.out);
    ASSERT_EQ(line.rfind("listening on 127.0.0.1:", 0), 0u) << line;
    // The public platform lives under its prefix on the same port as the maker's pages.
    const std::string api = "http://127.0.0.1:" + line.substr(23) + "/wechat-public/";

    const std::string reply =
        http_get(api +
                 "cgi-bin/token?grant_type=client_credential"
                 "&appid=wx3c9a7e25d18f4b60&secret=5f85223c2a4cbca56d9bbaa67e6a820a")
            .body;
    // The token is cut out of the reply between its two surrounding markers; an empty result means
    // the credentials were refused.
    const std::string token = text_between(reply, "{\"access_token\":\"", "\",\"expires_in", true);
    ASSERT_FALSE(token.empty()) << reply;
    // The openid is one of the default followers, so user info with the handed-out token includes
    // a nickname.
    EXPECT_NE(http_get(api + "cgi-bin/user/info?access_token=" + token +
                       "&openid=oCvt5t0Zq8Yk2mR4nW7pL1sD9fGh")
                  .body.find("\"nickname\":\""),
              std::string::npos);
    // The demo appid with a wrong secret gives the invalid-appid error object.
    EXPECT_EQ(
        http_get(api +
                 "cgi-bin/token?grant_type=client_credential&appid=wx3c9a7e25d18f4b60&secret=x")
            .body,
        R"({"errcode":40013,"errmsg":"invalid appid"})");

    ::kill(child.pid, SIGTERM);
    EXPECT_EQ(wait_for_exit(child.pid), 0);
    ::close(child.out);
}

// The Alipay proxy's table as the run command's help states it, for the demo account's app.
TEST(SandboxProgram, ServesTheAlipayProxyWithItsDocumentedTable) {
    struct Case {
        std::vector<std::string> arguments;
        int qr_paid_at;  // the query that finds a QR order paid; 0: none of the first six
    };
    // Four runs: the default, and the flag set to 1, 5 and 0.
    for (const Case& c :
         {Case{{}, 3}, Case{{"--qr-paid-at-query", "1"}, 1}, Case{{"--qr-paid-at-query", "5"}, 5},
          Case{{"--qr-paid-at-query", "0"}, 0}}) {
        std::vector<std::string> arguments = {"--port", "0"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // The trace names the last argument, which for the default run is the port "0", the same
        // text as for the run with the flag at 0.
        SCOPED_TRACE(arguments.back());
        Child child = spawn_sandbox(arguments);
        ASSERT_GT(child.pid, 0);
        const std::string line = first_line(child.out);
        ASSERT_EQ(line.rfind("listening on 127.0.0.1:", 0), 0u) << line;
        const std::string pages = "http://127.0.0.1:" + line.substr(23) + "/kafalipay/f2fpay/";
        // Every form post carries the demo account's app id and the form content type.
        auto post = [&](const std::string& page, const std::string& body) {
            return http_post(pages + page, body + "&appid=2016083001821457",
                             {{"Content-Type", "application/x-www-form-urlencoded"}})
                .body;
        };
        // Reads the "[code] => " and "[trade_status] => " lines of the reply into
        // "code|trade_status", empty where a line is missing.
        auto status = [](const std::string& reply) {
            return text_between(reply, "[code] => ", "\n", true) + "|" +
                   text_between(reply, "[trade_status] => ", "\n", true);
        };
        auto pay = [&](const std::string& order, const std::string& code) {
            return status(post("barpay.php", "out_trade_no=" + order +
                                                 "&subject=x&total_amount=1&auth_code=" + code));
        };
        auto query = [&](const std::string& order) {
            return status(post("query.php", "out_trade_no=" + order));
        };

        // The first payment code pays at once; the one ending in four zeros answers 10003 and
        // needs two waiting queries before the third finds it paid; the code starting 13 is
        // refused with 40004.
        EXPECT_EQ(pay("demo-1", "281234567890123456"), "10000|");
        EXPECT_EQ(pay("demo-2", "281234567890120000"), "10003|");
        EXPECT_EQ(query("demo-2"), "10000|WAIT_BUYER_PAY");
        EXPECT_EQ(query("demo-2"), "10000|WAIT_BUYER_PAY");
        EXPECT_EQ(query("demo-2"), "10000|TRADE_SUCCESS");
        EXPECT_EQ(pay("demo-3", "131234567890123456"), "40004|");

        EXPECT_EQ(status(post("qrpay.php", "out_trade_no=demo-4&subject=x&total_amount=1")),
                  "10000|");
        // All six queries run first and the checks after, so one wrong answer does not stop the
        // later queries.
        std::vector<std::string> answers;
        for (int i = 1; i <= 6; ++i) answers.push_back(query("demo-4"));
        // Query i is paid at and after qr_paid_at, waiting on the query just before it, refused
        // otherwise; for the default 3 that gives 40004, WAIT_BUYER_PAY, then four TRADE_SUCCESS,
        // and for 0 six refusals.
        for (int i = 1; i <= 6; ++i) {
            SCOPED_TRACE(i);
            if (i == c.qr_paid_at || (c.qr_paid_at > 0 && i > c.qr_paid_at))
                EXPECT_EQ(answers[i - 1], "10000|TRADE_SUCCESS");
            else if (c.qr_paid_at >= 2 && i == c.qr_paid_at - 1)
                EXPECT_EQ(answers[i - 1], "10000|WAIT_BUYER_PAY");
            else
                EXPECT_EQ(answers[i - 1], "40004|");
        }

        ::kill(child.pid, SIGTERM);
        EXPECT_EQ(wait_for_exit(child.pid), 0);
        ::close(child.out);
    }
}

TEST(SandboxProgram, HelpNamesWhereEachPeerLives) {
    Child child = spawn_sandbox({"--help"});
    ASSERT_GT(child.pid, 0);
    std::string text;
    char chunk[4096];
    // Reads until end of file, which comes once the child exits and its write end closes.
    for (ssize_t got; (got = ::read(child.out, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(got));
    EXPECT_EQ(wait_for_exit(child.pid), 0);
    ::close(child.out);
    EXPECT_NE(text.find("usage: corvanta-sandbox"), std::string::npos) << text;
    // The help must name the environment variable and base URL for the public platform, and the
    // Alipay proxy's pages.
    EXPECT_NE(text.find("CORVANTA_WECHAT_PUBLIC_API_BASE at http://127.0.0.1:PORT/wechat-public/"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("/kafalipay/f2fpay/barpay.php, qrpay.php, query.php, refund.php"),
              std::string::npos)
        << text;
}

TEST(SandboxProgram, RefusesBadArgumentsAndConfigurations) {
    // No arguments, --port without a value, a non-numeric port, a port above 65535, an unknown
    // option, and a config file that does not exist.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--port"},
        {"--port", "seventy"},
        {"--port", "70000"},
        {"--port", "0", "--colour", "red"},
        {"--port", "0", "--config", ::testing::TempDir() + "no_such_sandbox_config.txt"},
    };
    for (const auto& arguments : cases) {
        std::string shown;
        for (const auto& word : arguments) shown += word + " ";
        SCOPED_TRACE(shown);
        Child child = spawn_sandbox(arguments);
        ASSERT_GT(child.pid, 0);
        // A positive result means the child ended by itself with a nonzero status or by a signal;
        // 0 and -1 (still running after five seconds) both fail.
        EXPECT_GT(wait_for_exit(child.pid), 0);
        ::close(child.out);
    }
}

}  // namespace
}  // namespace corvanta

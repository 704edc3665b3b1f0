// Corvanta killed (SIGKILL) at random moments while it pays and refunds, and started again each
// time. The simulated peers run as a program of their own: they answer every request a little
// late and write down each payment and refund the moment they take it. Some kills fall anywhere;
// some within the late answer to a request that was just taken, where only the journal knows of
// it; some during the start and the recovery of what the kill before left. After the last start
// every payment and refund the peers took is booked exactly once in ldb/xx.mdb, and no row says
// paid or refunded for anything they did not take. The seed of a run is in the test's output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/number_text.h"

extern char** environ;

namespace corvanta::testing {
namespace {

constexpr int kRounds = 36;
// Every request of a payment or refund is answered this much later than it was taken.
constexpr int kLateMs = 20;
constexpr const char* kLatePaths[] = {
    "/wechat-pay/pay/micropay",     "/wechat-pay/pay/unifiedorder",
    "/wechat-pay/pay/orderquery",   "/kafalipay/f2fpay/barpay.php",
    "/kafalipay/f2fpay/qrpay.php",  "/kafalipay/f2fpay/query.php",
    "/kafalipay/f2fpay/refund.php", "/kafwechat/demo/example/refund.php",
};

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

/// A program started with its standard output on a pipe and its errors in a file.
struct Child {
    pid_t pid = -1;
    int out = -1;
    std::string pending;

    /// Reads lines until one is `line`; false when the output ended first.
    bool wait_for_line(const std::string& line) {
        char chunk[256];
        for (;;) {
            std::size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                const std::string got = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (got == line) return true;
            }
            const ssize_t n = ::read(out, chunk, sizeof chunk);
            if (n <= 0) return false;
            pending.append(chunk, static_cast<std::size_t>(n));
        }
    }
    /// Waits for it to end; its wait status.
    int wait() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(out);
        return status;
    }
};

Child start(std::vector<std::string> words, const std::string& errors) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int fds[2];
    Child child;
    if (::pipe(fds) != 0) return child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    child.out = fds[0];
    return child;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// What the book's file holds: its rows and its journal.
struct Book {
    struct Row {
        std::string kind, transaction_no, order_no, amount, state, api;
    };
    struct Entry {
        std::string channel, kind, order_no, closed_as;
        bool open;
    };
    std::vector<Row> rows;
    std::vector<Entry> journal;
    std::string integrity;
};

Book read_book(const std::string& path) {
    Book book;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return book;
    auto each = [db](const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW) row(s);
        sqlite3_finalize(s);
    };
    auto text = [](sqlite3_stmt* s, int c) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
        return t ? std::string(t) : std::string();
    };
    each("SELECT 类型, 交易号, 订单号, 金额, 状态, API FROM local_bill ORDER BY 编号",
         [&](sqlite3_stmt* s) {
             book.rows.push_back({text(s, 0), trimmed(text(s, 1)), trimmed(text(s, 2)),
                                  trimmed(text(s, 3)), text(s, 4), text(s, 5)});
         });
    each("SELECT channel, kind, order_no, closed_as, closed_ms IS NULL FROM payment_journal",
         [&](sqlite3_stmt* s) {
             book.journal.push_back(
                 {text(s, 0), text(s, 1), text(s, 2), text(s, 3), sqlite3_column_int(s, 4) == 1});
         });
    each("PRAGMA integrity_check", [&](sqlite3_stmt* s) { book.integrity += text(s, 0); });
    sqlite3_close(db);
    return book;
}

/// One line of the peers' account of what they took: kind, two numbers, an amount.
struct Taken {
    std::string kind, first, second, amount;
};

std::vector<Taken> read_ledger(const std::string& path) {
    std::vector<Taken> taken;
    std::istringstream lines(file_text(path));
    std::string line;
    while (std::getline(lines, line)) {
        Taken t;
        std::istringstream fields(line);
        std::getline(fields, t.kind, '\t');
        std::getline(fields, t.first, '\t');
        std::getline(fields, t.second, '\t');
        std::getline(fields, t.amount, '\t');
        taken.push_back(t);
    }
    return taken;
}

class PaymentCrashTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char folder_template[] = "/tmp/corvanta-crashes-XXXXXX";
        folder_ = mkdtemp(folder_template);
        program_ = folder_ + "/program";
        std::filesystem::create_directories(program_);
    }
    void TearDown() override {
        if (sandbox_.pid > 0) {
            ::kill(sandbox_.pid, SIGKILL);
            sandbox_.wait();
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    /// The peers on a free port, Corvanta pointed at them.
    void start_peers() {
        std::vector<std::string> words = {CORVANTA_SANDBOX, "--port", "0", "--ledger", ledger()};
        for (const char* path : kLatePaths) {
            words.push_back("--late");
            words.push_back(std::string(path) + ":" + std::to_string(kLateMs));
        }
        sandbox_ = start(words, folder_ + "/sandbox.err");
        ASSERT_GT(sandbox_.pid, 0);
        char chunk[256];
        std::string port;
        while (port.empty()) {
            const ssize_t n = ::read(sandbox_.out, chunk, sizeof chunk);
            ASSERT_GT(n, 0) << file_text(folder_ + "/sandbox.err");
            sandbox_.pending.append(chunk, static_cast<std::size_t>(n));
            const std::size_t at = sandbox_.pending.find("listening on 127.0.0.1:");
            const std::size_t end = sandbox_.pending.find('\n', at);
            if (at != std::string::npos && end != std::string::npos)
                port = sandbox_.pending.substr(at + 23, end - at - 23);
        }
        const std::string base = "http://127.0.0.1:" + port + "/";
        setenv("CORVANTA_BASE_URL", base.c_str(), 1);
        setenv("CORVANTA_WECHAT_PAY_API_BASE", (base + "wechat-pay/").c_str(), 1);
        setenv("CORVANTA_WECHAT_PUBLIC_API_BASE", (base + "wechat-public/").c_str(), 1);
    }

    /// How much the peers have written down so far.
    std::uintmax_t ledger_size() const {
        std::error_code missing;
        const std::uintmax_t size = std::filesystem::file_size(ledger(), missing);
        return missing ? 0 : size;
    }

    /// Waits until the peers take another payment or refund; false when the driver ended first.
    bool wait_for_a_taking(pid_t driver) {
        const std::uintmax_t before = ledger_size();
        while (ledger_size() == before) {
            if (::waitpid(driver, nullptr, WNOHANG) != 0) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    /// Stops the peers.
    std::vector<Taken> stop_peers() {
        ::kill(sandbox_.pid, SIGTERM);
        const int status = sandbox_.wait();
        sandbox_.pid = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << file_text(folder_ + "/sandbox.err");
        return read_ledger(ledger());
    }

    Child driver(unsigned seed, int round, bool recover_only = false) {
        std::vector<std::string> words = {CORVANTA_CRASH_DRIVER, program_, std::to_string(seed),
                                          std::to_string(round)};
        if (recover_only) words.push_back("recover");
        return start(words, errors());
    }

    std::string ledger() const { return folder_ + "/ledger.txt"; }
    std::string errors() const { return folder_ + "/driver.err"; }
    std::string book() const { return program_ + "/ldb/xx.mdb"; }

    std::string folder_, program_;
    Child sandbox_;
};

TEST_F(PaymentCrashTest, EveryPaymentAndRefundThePeersTookIsBookedOnceAfterKillsAtRandomMoments) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    start_peers();
    if (HasFatalFailure()) return;

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Child run = driver(seed, round);
        ASSERT_GT(run.pid, 0);
        // Every sixth kill falls among the start, the sign-in and the recovery of what the kill
        // before left open; the others among payments, every second one of them while a request
        // just taken waits for its answer.
        const bool early = round % 6 == 0, aimed = round % 2 == 1;
        ASSERT_TRUE(run.wait_for_line(early ? "started" : "paying")) << file_text(errors());
        if (aimed) {
            ASSERT_TRUE(wait_for_a_taking(run.pid)) << file_text(errors());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(
            std::uniform_int_distribution<int>(0, aimed   ? kLateMs - 1
                                                  : early ? 150
                                                          : 400)(random)));
        ::kill(run.pid, SIGKILL);
        const int status = run.wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << "it ended by itself: " << file_text(errors());
    }
    Child last = driver(seed, kRounds, true);
    ASSERT_GT(last.pid, 0);
    const int status = last.wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << file_text(errors());

    const std::vector<Taken> taken = stop_peers();
    const Book got = read_book(book());
    EXPECT_EQ(got.integrity, "ok");

    // Rows by what they say: paid or refunded, by channel and number.
    std::multimap<std::string, const Book::Row*> paid_rows, refund_rows;
    std::map<std::string, int> outcomes_of_order;  // every payment row, whatever its state
    for (const Book::Row& row : got.rows) {
        if (row.state == "退款") {
            refund_rows.emplace(row.api + " " + row.transaction_no, &row);
            continue;
        }
        ++outcomes_of_order[row.api + " " + row.order_no];
        if (row.state == "成功") paid_rows.emplace(row.api + " " + row.order_no, &row);
    }
    // The last start asked about every entry a kill left open, and the peers answered each.
    int recovered = 0;
    for (const Book::Entry& e : got.journal) {
        if (e.closed_as == "recovered") ++recovered;
        if (e.open) ADD_FAILURE() << "left open: " << e.channel << e.kind << " " << e.order_no;
    }

    std::size_t payments = 0, refunds = 0;
    std::map<std::string, int> alipay_refunds_taken;  // by trade number
    std::set<std::string> taken_payments;
    for (const Taken& t : taken) {
        if (t.kind == "wechat-paid" || t.kind == "alipay-paid") {
            ++payments;
            const bool wechat = t.kind == "wechat-paid";
            const std::string key = std::string(wechat ? "微信" : "支付宝") + " " + t.first;
            taken_payments.insert(key);
            ASSERT_EQ(paid_rows.count(key), 1u) << "paid " << key;
            const Book::Row& row = *paid_rows.find(key)->second;
            EXPECT_EQ(row.transaction_no, t.second) << key;
            EXPECT_EQ(row.amount, wechat ? number_text(std::stod(t.amount) / 100) : t.amount)
                << key;
        } else if (t.kind == "wechat-refund") {
            ++refunds;
            EXPECT_EQ(refund_rows.count("微信 " + t.second), 1u) << "refund " << t.second;
        } else if (t.kind == "alipay-refund") {
            ++refunds;
            ++alipay_refunds_taken[t.first];
        }
    }
    for (const auto& [trade, count] : alipay_refunds_taken)
        EXPECT_EQ(refund_rows.count("支付宝 " + trade), static_cast<std::size_t>(count))
            << "Alipay refunds of " << trade;

    // Nothing booked that the peers did not take, and no order booked twice.
    for (const auto& [key, row] : paid_rows) EXPECT_TRUE(taken_payments.count(key)) << key;
    std::set<std::string> refunds_taken;
    for (const Taken& t : taken)
        if (t.kind == "wechat-refund") refunds_taken.insert("微信 " + t.second);
    for (const auto& [key, row] : refund_rows) {
        const bool taken_refund = row->api == "微信"
                                      ? refunds_taken.count(key) > 0
                                      : alipay_refunds_taken.count(row->transaction_no) > 0;
        EXPECT_TRUE(taken_refund) << key;
    }
    for (const auto& [order, count] : outcomes_of_order) EXPECT_EQ(count, 1) << order;

    std::printf("%zu payments and %zu refunds taken, %zu rows booked, %d entries recovered\n",
                payments, refunds, got.rows.size(), recovered);
    // The kills fell where a trace was needed: some payment or refund was left to the next start.
    EXPECT_GT(recovered, 0);
    EXPECT_GT(payments, 0u);
}

}  // namespace
}  // namespace corvanta::testing

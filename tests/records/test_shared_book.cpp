// The shared bill book on a real PostgreSQL server of the test's own: the schema and its version,
// the sender (every row once, byte for byte, changed rows as new versions), and the faults it
// must come through: the server away, connections cut at random, counters booking side by side in
// processes of their own, one of them killed while it sends.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "names/cashier_window.h"
#include "payments/page_statistics.h"
#include "platform/services/bill_store.h"
#include "platform/services/ini_file.h"
#include "platform/services/shared_book.h"
#include "records/bill_book.h"
#include "records/bill_stats.h"
#include "records/shared_book.h"
#include "records/shared_book_sender.h"
#include "shared/shared_book_option.h"
#include "support/dropping_proxy.h"
#include "support/postgres_server.h"
#include "test_bill_fixture.h"

namespace corvanta {
namespace {

test::PostgresServer* g_server = nullptr;

class ServerEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        server_ = std::make_unique<test::PostgresServer>();
        g_server = server_.get();
    }
    void TearDown() override {
        g_server = nullptr;
        server_.reset();
    }

  private:
    std::unique_ptr<test::PostgresServer> server_;
};

using Table = std::vector<std::vector<std::optional<std::string>>>;

// Runs SQL on the server, as a shop's own tools would; the rows it returns as text.
Table query(const std::string& conninfo, const std::string& sql) {
    PGconn* conn = PQconnectdb(conninfo.c_str());
    Table rows;
    if (PQstatus(conn) != CONNECTION_OK) {
        ADD_FAILURE() << PQerrorMessage(conn);
        PQfinish(conn);
        return rows;
    }
    PGresult* r = PQexec(conn, sql.c_str());
    if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK)
        ADD_FAILURE() << sql << ": " << PQerrorMessage(conn);
    for (int i = 0; i < PQntuples(r); ++i) {
        rows.emplace_back();
        for (int c = 0; c < PQnfields(r); ++c)
            rows.back().push_back(PQgetisnull(r, i, c)
                                      ? std::nullopt
                                      : std::optional<std::string>(PQgetvalue(r, i, c)));
    }
    PQclear(r);
    PQfinish(conn);
    return rows;
}

std::string one_value(const std::string& conninfo, const std::string& sql) {
    const Table t = query(conninfo, sql);
    return t.size() == 1 && t[0].size() == 1 && t[0][0] ? *t[0][0] : "<none>";
}

// Rows in the shared book so far (of one counter, when named); 0 before the first sender made it.
long long rows_there(const std::string& conninfo, const std::string& counter = "") {
    if (one_value(conninfo, "SELECT to_regclass('corvanta_shared_book.bill') IS NOT NULL") != "t")
        return 0;
    return std::atoll(
        one_value(conninfo, "SELECT count(*) FROM corvanta_shared_book.bill" +
                                (counter.empty() ? "" : " WHERE counter = '" + counter + "'"))
            .c_str());
}

void run_sql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

// A row whose cells hold what text columns may: quotes, backslashes, tabs and line ends, text
// outside the basic plane, empty cells.
LocalBillRow odd_row(int i) {
    LocalBillRow row;
    row.kind = i % 2 ? "商户刷卡" : "用户扫码";
    row.date = "20240515";
    row.merchant = "O'Brien \\ 小店 😀";
    row.shop = "shop01";
    row.transaction_no = "T" + std::to_string(i);
    row.order_no = std::to_string(1000 + i);
    row.amount = std::to_string(i) + ".25";
    row.payer = i % 5 ? "" : "o\tp\nenid";
    row.time = "2024-05-15 12:00:00";
    row.discount = "0";
    row.state = i % 4 ? "成功" : "未知";
    row.remark = std::string(" lead and trail \r\n", static_cast<std::size_t>(i % 18));
    row.api = "微信";
    return row;
}

class SharedBookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(g_server && g_server->ok()) << (g_server ? g_server->why() : "no server");
        database_ = "t_" + std::to_string(++databases_);
        query(g_server->conninfo(), "CREATE DATABASE " + database_);
        folder_ = std::filesystem::temp_directory_path() /
                  ("shared-book-" + std::to_string(::getpid()) + "-" + database_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string conninfo() const {
        std::string c = g_server->conninfo();
        return c.replace(c.find("dbname=postgres"), 15, "dbname=" + database_);
    }
    std::string book(const std::string& name = "xx.mdb") const { return folder_ + "/" + name; }
    std::string sent(const std::string& name = "sent.db") const { return folder_ + "/" + name; }

    std::unique_ptr<BillStore> new_book(const std::string& path) {
        EXPECT_TRUE(write_bill_store_template(path));
        return BillStore::open(path);
    }
    SharedBookSetup setup(const std::string& counter, const std::string& book_path,
                          const std::string& sent_path) const {
        return {conninfo(), "", counter, book_path, sent_path};
    }

    // Every row of one counter in the shared book: number, version and the thirteen cells.
    Table shared_rows(const std::string& counter) const {
        return query(
            conninfo(),
            "SELECT number, version, kind, date, merchant, shop, transaction_no, order_no, "
            "amount, payer, time, discount, state, remark, api FROM "
            "corvanta_shared_book.bill WHERE counter = '" +
                counter + "' ORDER BY number");
    }

    // The local book's rows as the shared book should hold them at version 1.
    static Table local_rows(const std::string& path) {
        Table rows;
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(
            db,
            "SELECT 编号, 1, 类型, 日期, 商户, 店铺, 交易号, 订单号, 金额, 账号, 时间, "
            "优惠, 状态, 备注, API FROM local_bill ORDER BY 编号",
            -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            rows.emplace_back();
            for (int c = 0; c < 15; ++c)
                rows.back().push_back(
                    std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, c))));
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
        return rows;
    }

    // Every local row of the counter stands in the shared book exactly once, as booked.
    void expect_exactly_once(const std::string& counter, const std::string& book_path) {
        EXPECT_EQ(one_value(conninfo(),
                            "SELECT count(*) - count(DISTINCT number) FROM "
                            "corvanta_shared_book.bill WHERE counter = '" +
                                counter + "'"),
                  "0");
        const Table local = local_rows(book_path);
        const Table shared = shared_rows(counter);
        ASSERT_EQ(shared.size(), local.size()) << counter;
        EXPECT_TRUE(shared == local) << counter << ": the rows differ";
    }

    static inline int databases_ = 0;
    std::string database_;
    std::string folder_;
};

TEST_F(SharedBookTest, TheSchemaIsMadeWhenMissingAndAnotherVersionIsLeftAlone) {
    std::string error;
    ASSERT_NE(SharedBookServer::connect(conninfo(), "", "test", error), nullptr) << error;
    // Counters connecting at the same moment make it once.
    {
        std::vector<std::thread> counters;
        for (int i = 0; i < 4; ++i)
            counters.emplace_back([&] {
                std::string e;
                EXPECT_NE(SharedBookServer::connect(conninfo(), "", "test", e), nullptr) << e;
            });
        for (std::thread& t : counters) t.join();
    }
    EXPECT_EQ(one_value(conninfo(),
                        "SELECT string_agg(version::text, ',') FROM "
                        "corvanta_shared_book.schema_version"),
              "1");

    query(conninfo(), "UPDATE corvanta_shared_book.schema_version SET version = 2");
    EXPECT_EQ(SharedBookServer::connect(conninfo(), "", "test", error), nullptr);
    EXPECT_NE(error.find("version 2"), std::string::npos) << error;

    error.clear();
    EXPECT_EQ(
        SharedBookServer::connect("host=/nonexistent-folder user=corvanta", "", "test", error),
        nullptr);
    EXPECT_FALSE(error.empty());

    // TLS asked for by the string is never given up: the test's server speaks none, and the
    // connection is refused rather than made in the clear.
    query(conninfo(), "UPDATE corvanta_shared_book.schema_version SET version = 1");
    test::DroppingProxy proxy(g_server->socket_path(), 0, 1);
    const std::string tcp = "host=127.0.0.1 port=" + std::to_string(proxy.port()) +
                            " user=corvanta dbname=" + database_;
    error.clear();
    EXPECT_EQ(SharedBookServer::connect(tcp + " sslmode=require", "", "test", error), nullptr);
    EXPECT_NE(error.find("SSL"), std::string::npos) << error;
    EXPECT_NE(SharedBookServer::connect(tcp + " sslmode=disable", "", "test", error), nullptr)
        << error;
}

TEST_F(SharedBookTest, EveryRowArrivesOnceAsBookedAndSendingAgainAddsNothing) {
    auto store = new_book(book());
    for (int i = 1; i <= 1234; ++i) ASSERT_TRUE(store->insert(odd_row(i)));
    {
        SharedBookSender sender(setup("甲台", book(), sent()));
        sender.rows_added();
        ASSERT_TRUE(sender.wait_for_pass()) << sender.status().error;
        EXPECT_EQ(sender.status().sent_through, 1234);
    }
    expect_exactly_once("甲台", book());

    // The record of what was sent lost with the program's files, and the rows booked since: the
    // next sender goes on from where the server stands.
    std::filesystem::remove(sent());
    for (int i = 1235; i <= 1300; ++i) ASSERT_TRUE(store->insert(odd_row(i)));
    {
        SharedBookSender sender(setup("甲台", book(), sent()));
        ASSERT_TRUE(sender.wait_for_pass()) << sender.status().error;
    }
    expect_exactly_once("甲台", book());

    // A record a power cut left unreadable is made afresh.
    for (const char* side : {"-wal", "-shm"}) std::filesystem::remove(sent() + side);
    std::ofstream(sent(), std::ios::trunc) << std::string(8192, 'x');
    for (int i = 1301; i <= 1310; ++i) ASSERT_TRUE(store->insert(odd_row(i)));
    {
        SharedBookSender sender(setup("甲台", book(), sent()));
        ASSERT_TRUE(sender.wait_for_pass()) << sender.status().error;
    }
    expect_exactly_once("甲台", book());
    EXPECT_EQ(one_value(conninfo(), "SELECT count(*) FROM corvanta_shared_book.bill_history"), "0");

    // Another counter with the same 编号 keeps rows of its own.
    auto other = new_book(book("yy.mdb"));
    ASSERT_TRUE(other->insert(odd_row(1)));
    SharedBookSender sender(setup("乙台", book("yy.mdb"), sent()));
    ASSERT_TRUE(sender.wait_for_pass()) << sender.status().error;
    expect_exactly_once("乙台", book("yy.mdb"));
    expect_exactly_once("甲台", book());
}

TEST_F(SharedBookTest, ARowChangedInTheLocalBookTravelsAsItsNextVersion) {
    auto store = new_book(book());
    for (int i = 1; i <= 8; ++i) ASSERT_TRUE(store->insert(odd_row(i)));
    SharedBookSender sender(setup("甲台", book(), sent()));
    ASSERT_TRUE(sender.wait_for_pass()) << sender.status().error;

    // A 未知 row settled in place, as the reconciliation does.
    run_sql(book(), "UPDATE local_bill SET 状态 = '成功', 备注 = '对账补录' WHERE 编号 = 4");
    sender.rows_changed();
    ASSERT_TRUE(sender.wait_for_pass()) << sender.status().error;
    EXPECT_EQ(query(conninfo(),
                    "SELECT version, state, remark FROM corvanta_shared_book.bill "
                    "WHERE number = 4"),
              (Table{{"2", "成功", "对账补录"}}));
    EXPECT_EQ(query(conninfo(),
                    "SELECT number, version, state FROM "
                    "corvanta_shared_book.bill_history"),
              (Table{{"4", "1", "未知"}}));
    EXPECT_EQ(one_value(conninfo(), "SELECT count(*) FROM corvanta_shared_book.bill"), "8");

    // Compared again with nothing changed: nothing moves.
    sender.rows_changed();
    ASSERT_TRUE(sender.wait_for_pass());
    EXPECT_EQ(one_value(conninfo(), "SELECT max(version) FROM corvanta_shared_book.bill"), "2");
    EXPECT_EQ(one_value(conninfo(), "SELECT count(*) FROM corvanta_shared_book.bill_history"), "1");
}

TEST_F(SharedBookTest, RowsBookedWhileTheServerIsAwayArriveWhenItIsBack) {
    auto store = new_book(book());
    SharedBookSender sender(setup("甲台", book(), sent()));
    for (int i = 1; i <= 300; ++i) ASSERT_TRUE(store->insert(odd_row(i)));
    ASSERT_TRUE(sender.wait_for_pass()) << sender.status().error;

    ASSERT_TRUE(g_server->stop());
    for (int i = 301; i <= 600; ++i) {
        // Booking goes on at full speed: the sender only hears of it.
        ASSERT_TRUE(store->insert(odd_row(i)));
        sender.rows_added();
    }
    EXPECT_FALSE(sender.wait_for_pass());
    EXPECT_FALSE(sender.status().error.empty());
    EXPECT_EQ(sender.status().sent_through, 300);

    ASSERT_TRUE(g_server->start());
    ASSERT_TRUE(sender.wait_for_pass()) << sender.status().error;
    expect_exactly_once("甲台", book());
}

TEST_F(SharedBookTest, ConnectionsCutAtRandomLoseNoRowAndDoubleNone) {
    test::DroppingProxy proxy(g_server->socket_path(), 0.05, 20240515);
    ASSERT_NE(proxy.port(), 0);
    SharedBookSetup through_proxy = setup("甲台", book(), sent());
    through_proxy.conninfo = "host=127.0.0.1 port=" + std::to_string(proxy.port()) +
                             " user=corvanta dbname=" + database_;
    auto store = new_book(book());
    SharedBookSender sender(through_proxy);
    int failed = 0;
    for (int round = 0; round < 6; ++round) {
        for (int i = 1; i <= 1000; ++i) ASSERT_TRUE(store->insert(odd_row(round * 1000 + i)));
        sender.rows_added();
        while (!sender.wait_for_pass()) ++failed;
    }
    EXPECT_GT(proxy.cuts(), 0);
    EXPECT_GT(failed, 0);
    expect_exactly_once("甲台", book());
}

TEST_F(SharedBookTest, TheEndOfTheRunDoesNotWaitForANetworkGoneQuiet) {
    test::DroppingProxy proxy(g_server->socket_path(), 0, 1);
    SharedBookSetup through_proxy = setup("甲台", book(), sent());
    through_proxy.conninfo = "host=127.0.0.1 port=" + std::to_string(proxy.port()) +
                             " user=corvanta dbname=" + database_;
    auto store = new_book(book());
    ASSERT_TRUE(store->insert(odd_row(1)));
    auto sender = std::make_unique<SharedBookSender>(through_proxy);
    ASSERT_TRUE(sender->wait_for_pass()) << sender->status().error;

    // The next rows go out and no answer ever comes back (keep-alives are answered): only the
    // sender's own stop ends the wait.
    proxy.freeze();
    ASSERT_TRUE(store->insert(odd_row(2)));
    sender->rows_added();
    while (proxy.held() == 0) std::this_thread::yield();
    sender.reset();
    EXPECT_EQ(rows_there(conninfo(), "甲台"), 1);

    // Nor for a connection under way that no answer reaches, however long its time-out.
    test::DroppingProxy silent(g_server->socket_path(), 0, 1);
    silent.freeze();
    through_proxy.conninfo = "host=127.0.0.1 port=" + std::to_string(silent.port()) +
                             " user=corvanta dbname=" + database_ + " connect_timeout=3600";
    sender = std::make_unique<SharedBookSender>(through_proxy);
    sender->rows_added();
    while (silent.held() == 0) std::this_thread::yield();
    sender.reset();
}

// --- counters in processes of their own --------------------------------------------------------

struct Counter {
    pid_t pid = -1;
    int out = -1;  // the counter's standard output
};

Counter start_counter(const std::vector<std::string>& args) {
    // Made before the fork: the child of a process with threads makes only plain calls.
    std::string program = CORVANTA_SHARED_BOOK_COUNTER;
    std::vector<char*> argv = {program.data()};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {};
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A counter never outlives the test.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(125);
        ::dup2(pipe_fds[1], 1);
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    return {pid, pipe_fds[0]};
}

// Waits for the counter's end: its output and whether it ended well.
std::pair<std::string, bool> finish(const Counter& c) {
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(c.out, buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(c.out);
    int status = 0;
    ::waitpid(c.pid, &status, 0);
    return {out, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

int rows_per_counter() {
    const char* given = std::getenv("CORVANTA_SHARED_BOOK_ROWS");
    return given ? std::atoi(given) : 10000;
}

TEST_F(SharedBookTest, ThreeCountersBookingAtOnceThroughAServerRestartLoseAndDoubleNothing) {
    const int rows = rows_per_counter();
    const std::vector<std::string> names = {"一号台", "二号台", "三号台"};
    std::vector<Counter> counters;
    for (const std::string& name : names)
        counters.push_back(start_counter(
            {book(name + ".mdb"), sent(name + ".db"), conninfo(), name, std::to_string(rows)}));

    // The server goes away once rows have started to arrive, and comes back.
    while (rows_there(conninfo()) == 0) std::this_thread::yield();
    ASSERT_TRUE(g_server->stop());
    ASSERT_TRUE(g_server->start());

    for (const Counter& c : counters) {
        const auto [out, ok] = finish(c);
        EXPECT_TRUE(ok);
        EXPECT_EQ(out, "sent\n");
    }
    EXPECT_EQ(rows_there(conninfo()), 3 * rows);
    for (const std::string& name : names) expect_exactly_once(name, book(name + ".mdb"));
}

TEST_F(SharedBookTest, ACounterKilledWhileSendingResumesWithoutALostOrDoubledRow) {
    const int rows = rows_per_counter();
    Counter c = start_counter({book(), sent(), conninfo(), "甲台", std::to_string(rows)});
    while (rows_there(conninfo(), "甲台") == 0) std::this_thread::yield();
    ::kill(c.pid, SIGKILL);
    EXPECT_FALSE(finish(c).second);

    // Started again, it books nothing more and sends what is left.
    const auto [out, ok] = finish(start_counter({book(), sent(), conninfo(), "甲台", "0"}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(out, "sent\n");
    EXPECT_GT(local_rows(book()).size(), 0u);
    expect_exactly_once("甲台", book());
}

// --- the shop-wide figures ----------------------------------------------------------------

// A cashier window in the headless runtime whose program folder names the test's server as the
// shop's shared book, this counter being "一号台".
class ShopFiguresTest : public testing::BillBookTest {
  protected:
    void SetUp() override {
        BillBookTest::SetUp();
        ASSERT_TRUE(g_server && g_server->ok());
        static int made = 0;
        database_ = "figures_" + std::to_string(::getpid()) + "_" + std::to_string(++made);
        query(g_server->conninfo(), "CREATE DATABASE " + database_);
        std::string c = g_server->conninfo();
        conninfo_ = c.replace(c.find("dbname=postgres"), 15, "dbname=" + database_);
        set_option(true);
        ASSERT_TRUE(ini_write_all(folder() + "/config_p.ini", "程序配置",
                                  {{"共享账单库", conninfo_}, {"收款台名称", "一号台"}}));
        open_local_bill();
        ASSERT_NE(shared_book_sender(), nullptr);
    }

    // Rows of the signed-in shop (and one of another shop), both channels, both days, every state,
    // amounts as a till books them and some it never should.
    static std::vector<LocalBillRow> rows(int seed, int n) {
        static const char* states[] = {"成功", "退款", "未知", "失败"};
        static const char* amounts[] = {"12.5", "0.01", "99999.99", "-3.1", "", "abc", "7"};
        std::vector<LocalBillRow> out;
        for (int i = 0; i < n; ++i) {
            const int k = seed * 31 + i;
            out.push_back(testing::bill_row(k % 2 ? "微信" : "支付宝",
                                            k % 17 ? kAccount : "another shop",
                                            k % 3 ? kToday : "20240514", states[(k / 2) % 4],
                                            amounts[k % 7], k % 5 ? "0" : "0.5"));
        }
        return out;
    }

    // What the figures of the channel are over every row of every counter's book: read by this
    // counter's own statistics from one local book that holds them all.
    std::vector<std::string> local_figures_of_all(BillChannel channel,
                                                  const std::vector<std::string>& books) {
        close_local_bill();
        std::vector<LocalBillRow> all;
        for (const std::string& b : books)
            for (const testing::StoredRow& r : testing::stored_rows(b)) {
                LocalBillRow row;
                std::string* cells[] = {
                    &row.kind,     &row.date,   &row.merchant, &row.shop, &row.transaction_no,
                    &row.order_no, &row.amount, &row.payer,    &row.time, &row.discount,
                    &row.state,    &row.remark, &row.api};
                for (int i = 0; i < 13; ++i) *cells[i] = r.cells[i].value_or("");
                all.push_back(row);
            }
        std::filesystem::copy_file(book(), folder() + "/own.mdb",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(book());
        EXPECT_TRUE(write_bill_store_template(book()));
        testing::store_rows(book(), all);
        cashier()[names::cashier::kLocalBill].set_checked(true);
        std::filesystem::rename(folder() + "/config_p.ini", folder() + "/config_p.off");
        open_local_bill();
        std::vector<std::string> figures = testing::texts(channel_figures(channel));
        close_local_bill();
        std::filesystem::rename(folder() + "/config_p.off", folder() + "/config_p.ini");
        std::filesystem::remove(book());
        std::filesystem::rename(folder() + "/own.mdb", book());
        open_local_bill();
        return figures;
    }

    std::string database_;
    std::string conninfo_;
};

TEST_F(ShopFiguresTest, ShopWideFiguresAreThoseOfEveryCountersBookAndFallBackWhenAway) {
    // Two other counters that sent their books already.
    std::vector<std::string> books = {book()};
    for (int c = 2; c <= 3; ++c) {
        const std::string path = folder() + "/counter" + std::to_string(c) + ".mdb";
        ASSERT_TRUE(write_bill_store_template(path));
        testing::store_rows(path, rows(c, 300));
        SharedBookSender sender({conninfo_, "", std::to_string(c) + "号台", path,
                                 folder() + "/sent" + std::to_string(c) + ".db"});
        ASSERT_TRUE(sender.wait_for_pass()) << sender.status().error;
        books.push_back(path);
    }
    // This counter books through the window's own booking.
    for (const LocalBillRow& row : rows(1, 200)) add_local_bill_row(row);
    ASSERT_TRUE(shared_book_sender()->wait_for_pass()) << shared_book_sender()->status().error;

    for (BillChannel channel : {BillChannel::Wechat, BillChannel::Alipay}) {
        const ChannelFigures shop = channel_figures(channel, FiguresScope::Shop);
        EXPECT_TRUE(shop.shop_wide);
        const std::vector<std::string> own = testing::texts(channel_figures(channel));
        EXPECT_NE(testing::texts(shop), own);
        EXPECT_EQ(testing::texts(shop), local_figures_of_all(channel, books));
    }

    // One more payment, and a row the reconciliation settled: the kept figures move with them (read
    // first over the sender started anew, then only what changed).
    for (BillChannel channel : {BillChannel::Wechat, BillChannel::Alipay})
        EXPECT_TRUE(channel_figures(channel, FiguresScope::Shop).shop_wide);
    add_local_bill_row(testing::bill_row("微信", kAccount, kToday, "成功", "8.8"));
    run_sql(book(), "UPDATE local_bill SET 状态 = '成功', 金额 = '66.6' WHERE 编号 = 3");
    shared_book_rows_changed();
    ASSERT_TRUE(shared_book_sender()->wait_for_pass());
    const std::vector<std::string> wechat =
        testing::texts(channel_figures(BillChannel::Wechat, FiguresScope::Shop));
    const std::vector<std::string> alipay =
        testing::texts(channel_figures(BillChannel::Alipay, FiguresScope::Shop));
    EXPECT_EQ(wechat, local_figures_of_all(BillChannel::Wechat, books));
    EXPECT_EQ(alipay, local_figures_of_all(BillChannel::Alipay, books));

    // The server away: this counter's own figures, and they say so.
    ASSERT_TRUE(g_server->stop());
    add_local_bill_row(testing::bill_row("微信", kAccount, kToday, "成功", "1"));
    EXPECT_FALSE(shared_book_sender()->wait_for_pass());
    const ChannelFigures fallback = channel_figures(BillChannel::Wechat, FiguresScope::Shop);
    EXPECT_FALSE(fallback.shop_wide);
    EXPECT_EQ(testing::texts(fallback), testing::texts(channel_figures(BillChannel::Wechat)));
    ASSERT_TRUE(g_server->start());
    ASSERT_TRUE(shared_book_sender()->wait_for_pass());
    EXPECT_TRUE(channel_figures(BillChannel::Wechat, FiguresScope::Shop).shop_wide);
}

TEST_F(ShopFiguresTest, TheGridSaysWhoseRowsItCountsAndItsFirstLineSwitchesThem) {
    attach_statistics_buttons(cashier());
    add_local_bill_row(testing::bill_row("微信", kAccount, kToday, "成功", "5"));
    auto other = folder() + "/counter2.mdb";
    ASSERT_TRUE(write_bill_store_template(other));
    testing::store_rows(other, {testing::bill_row("微信", kAccount, kToday, "成功", "7")});
    SharedBookSender sender({conninfo_, "", "二号台", other, folder() + "/sent2.db"});
    ASSERT_TRUE(sender.wait_for_pass());
    ASSERT_TRUE(shared_book_sender()->wait_for_pass());

    const auto& page = names::cashier::kWechatPage;
    auto grid = [&] {
        return std::vector<std::string>{cashier()[page.statistics_captions[0]].text(),
                                        cashier()[page.figures[0]].text(),
                                        cashier()[page.figures[2]].text()};
    };
    const std::string shop = "全店订单：       笔 全店当日：       笔";
    const std::string own = "本机订单：       笔 本机当日：       笔";
    // The read in the background, its sums taken in, the grid written again.
    auto background = [&] {
        for (int i = 0; i < 3; ++i) rt->do_events();
    };

    // Nothing read yet: this counter's own figures at once, the whole shop's once read.
    show_bill_statistics(BillChannel::Wechat);
    EXPECT_EQ(grid(), (std::vector<std::string>{own, "1", "5"}));
    background();
    EXPECT_EQ(grid(), (std::vector<std::string>{shop, "2", "12"}));
    click(page.statistics_captions[0]);
    EXPECT_EQ(grid(), (std::vector<std::string>{own, "1", "5"}));
    click(page.statistics_captions[0]);
    EXPECT_EQ(grid(), (std::vector<std::string>{shop, "2", "12"}));
    background();

    // This counter's payment counts at once, before its sender has sent it.
    add_local_bill_row(testing::bill_row("微信", kAccount, kToday, "成功", "3"));
    show_bill_statistics(BillChannel::Wechat);
    EXPECT_EQ(grid(), (std::vector<std::string>{shop, "3", "15"}));
    ASSERT_TRUE(shared_book_sender()->wait_for_pass());
    background();
    EXPECT_EQ(grid(), (std::vector<std::string>{shop, "3", "15"}));

    // Another counter's payment shows once read.
    testing::store_rows(other, {testing::bill_row("微信", kAccount, kToday, "成功", "10")});
    ASSERT_TRUE(sender.wait_for_pass());
    show_bill_statistics(BillChannel::Wechat);
    background();
    EXPECT_EQ(grid(), (std::vector<std::string>{shop, "4", "25"}));

    // Away: the whole shop was asked for, this counter's own rows are shown, and the line says so.
    ASSERT_TRUE(g_server->stop());
    add_local_bill_row(testing::bill_row("微信", kAccount, kToday, "成功", "1"));
    EXPECT_FALSE(shared_book_sender()->wait_for_pass());
    show_bill_statistics(BillChannel::Wechat);
    EXPECT_EQ(grid(), (std::vector<std::string>{own, "3", "9"}));
    background();
    EXPECT_EQ(grid(), (std::vector<std::string>{own, "3", "9"}));
    ASSERT_TRUE(g_server->start());
}

// --- the option ---------------------------------------------------------------------------

TEST(SharedBookOptionTest, APasswordInTheStringLeavesTheFileForItsProtectedForm) {
    const std::string ini = std::filesystem::temp_directory_path() / "config_p.ini";
    ASSERT_TRUE(ini_write_all(ini, "程序配置",
                              {{"local_bill", "1"},
                               {"共享账单库",
                                "host=db.shop.lan dbname=shop user=counter "
                                "password='s3cr\\'et pw' sslmode=verify-full"},
                               {"收款台名称", "前台 1"}}));
    const std::optional<SharedBookOption> first = read_shared_book_option(ini);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->password, "s3cr'et pw");
    EXPECT_EQ(first->counter, "前台 1");
    EXPECT_EQ(first->conninfo.find("password"), std::string::npos);
    EXPECT_NE(first->conninfo.find("sslmode='verify-full'"), std::string::npos);

    std::stringstream bytes;
    bytes << std::ifstream(ini).rdbuf();
    EXPECT_EQ(bytes.str().find("s3cr"), std::string::npos) << bytes.str();
    EXPECT_NE(bytes.str().find("local_bill=1"), std::string::npos);

    const std::optional<SharedBookOption> again = read_shared_book_option(ini);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->password, "s3cr'et pw");
    EXPECT_EQ(again->conninfo, first->conninfo);
}

TEST(SharedBookOptionTest, NoStringNoSharedBookAndTheCounterIsNamedAfterTheHost) {
    const std::string ini = std::filesystem::temp_directory_path() / "config_p.ini";
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false},
        {"  ", false},
        {"host='unclosed", false},
        {"postgresql://counter@db.shop.lan/shop", true},
    };
    for (const auto& [text, named] : cases) {
        std::filesystem::remove(ini);
        ASSERT_TRUE(ini_write_all(ini, "程序配置", {{"local_bill", "1"}, {"共享账单库", text}}));
        const std::optional<SharedBookOption> option = read_shared_book_option(ini);
        EXPECT_EQ(option.has_value(), named) << text;
        if (option) {
            char host[256] = {};
            ::gethostname(host, sizeof host - 1);
            EXPECT_EQ(option->counter, host);
            EXPECT_TRUE(option->password.empty());
        }
    }
}

}  // namespace
}  // namespace corvanta

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new corvanta::ServerEnvironment);
    return RUN_ALL_TESTS();
}

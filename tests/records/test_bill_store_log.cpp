// The bill book on its write-ahead log: a second process books rows and reports each one once
// booked, and is killed (SIGKILL) at random moments: every row it reported must be in the book
// afterwards and the book whole. The book's one file holds the rows booked while it is open, and is
// one rollback-journal file again once the program closes it. A payment's journal entry is forced
// to disk, and is the one forced write the payment waits for.
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "platform/services/bill_store.h"
#include "test_bill_fixture.h"

extern char** environ;

namespace {

// The forced writes this thread asked for, of the write-ahead log and of other files.
struct ForcedWrites {
    int log = 0, other = 0;
};
thread_local ForcedWrites t_forced;

void count_forced_write(int fd) {
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
    const std::string name(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    (name.size() > 4 && name.compare(name.size() - 4, 4, "-wal") == 0 ? t_forced.log
                                                                      : t_forced.other)++;
}

}  // namespace

// SQLite forces its writes through these; this program's own take their place and count them.
extern "C" int fdatasync(int fd) {
    count_forced_write(fd);
    return static_cast<int>(::syscall(SYS_fdatasync, fd));
}
extern "C" int fsync(int fd) {
    count_forced_write(fd);
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace corvanta::testing {
namespace {

class BillStoreLogTest : public BillBookTest {};

// The writer, started with its standard output on a pipe.
struct Writer {
    pid_t pid = -1;
    int out = -1;
};

Writer start_writer(const std::string& book, long long first) {
    std::string words[] = {CORVANTA_BILL_WRITER, book, std::to_string(first)};
    char* argv[] = {words[0].data(), words[1].data(), words[2].data(), nullptr};
    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    Writer writer;
    if (posix_spawn(&writer.pid, argv[0], &actions, nullptr, argv, environ) != 0) writer.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    writer.out = fds[0];
    return writer;
}

// Reads reported numbers into `reported` until it holds `wanted` or the pipe ends.
void read_reports(int fd, std::string& pending, std::set<long long>& reported, std::size_t wanted) {
    char chunk[512];
    while (reported.size() < wanted) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0) return;
        pending.append(chunk, static_cast<std::size_t>(got));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            reported.insert(std::stoll(pending.substr(0, end)));
            pending.erase(0, end + 1);
        }
    }
}

std::string integrity(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
    std::string result;
    while (sqlite3_step(check) == SQLITE_ROW)
        result += reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    sqlite3_finalize(check);
    sqlite3_close(db);
    return result;
}

// The order numbers of every row of the book, read through the program's own store.
std::multiset<long long> booked_numbers(const std::string& path) {
    std::multiset<long long> numbers;
    const auto store = BillStore::open(path);
    EXPECT_NE(store, nullptr);
    if (!store) return numbers;
    EXPECT_TRUE(store->scan(
        {}, {BillColumn::OrderNo},
        [&](const BillCells& cells) { numbers.insert(std::stoll(std::string(*cells[0]))); }, {}));
    return numbers;
}

TEST_F(BillStoreLogTest, EveryRowReportedBookedSurvivesAKillAndTheBookStaysWhole) {
    ASSERT_TRUE(write_bill_store_template(book()));
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    std::set<long long> reported;
    std::set<long long> maybe;  // the row each writer may have booked without reporting it
    long long next = 1;
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Writer writer = start_writer(book(), next);
        ASSERT_GT(writer.pid, 0);
        std::string pending;
        read_reports(writer.out, pending, reported,
                     reported.size() + std::uniform_int_distribution<std::size_t>(1, 40)(random));
        // Anywhere in the writing of a row, the forced write of its log or the copy into the book.
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
        ::kill(writer.pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(writer.pid, &status, 0), writer.pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself, status " << status;
        read_reports(writer.out, pending, reported, SIZE_MAX);
        ::close(writer.out);

        ASSERT_FALSE(reported.empty());
        maybe.insert(*reported.rbegin() + 1);
        next = *reported.rbegin() + 2;

        EXPECT_EQ(integrity(book()), "ok");
        const std::multiset<long long> booked = booked_numbers(book());
        for (long long number : reported) EXPECT_EQ(booked.count(number), 1u) << number;
        for (long long number : booked)
            EXPECT_TRUE(reported.count(number) || maybe.count(number)) << number;
        if (HasFailure()) return;
    }

    // Closed by the program, the book is its one rollback-journal file again, every row in it.
    booked_numbers(book());
    EXPECT_EQ(folder_names(ldb()), std::vector<std::string>{"xx.mdb"});
    const auto bytes = file_bytes(book());
    ASSERT_TRUE(bytes && bytes->size() > 19);
    EXPECT_EQ((*bytes)[18], 1);
    EXPECT_EQ((*bytes)[19], 1);
    EXPECT_GE(stored_rows(book()).size(), reported.size());
}

// Waits until a copy of the book's file alone holds `rows` rows (its rows are copied into it off
// the caller's thread once the book is left alone); false when they never arrive. A copy taken
// while pages are being copied into the file may catch it half-written: that copy does not count,
// and the next look comes after the copying is done.
bool rows_reach_the_file(const std::string& book, const std::string& copy, std::size_t rows) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::filesystem::copy_file(book, copy, std::filesystem::copy_options::overwrite_existing);
        try {
            if (stored_rows(copy).size() >= rows) return true;
        } catch (const std::exception&) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST_F(BillStoreLogTest, ACopyOfTheBooksFileTakenWhileItIsOpenHoldsTheRowsBooked) {
    ASSERT_TRUE(write_bill_store_template(book()));
    auto store = BillStore::open(book());
    ASSERT_NE(store, nullptr);
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(store->insert(bill_row("微信", kAccount, kToday, "成功", std::to_string(i))));

    // The rows reach the book's own file off the caller's thread, moments after the commits.
    const std::string copy = folder() + "/copy.mdb";
    EXPECT_TRUE(rows_reach_the_file(book(), copy, 5));
    EXPECT_EQ(stored_rows(copy).size(), 5u);
    EXPECT_EQ(integrity(copy), "ok");
}

TEST_F(BillStoreLogTest, APaymentWaitsForTheOneForcedWriteOfItsJournalEntry) {
    ASSERT_TRUE(write_bill_store_template(book()));
    auto store = BillStore::open(book());
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->insert(bill_row("微信", kAccount, kToday, "成功", "0")));

    // Entry, then the row that closes it: the entry is on the disk before the request would
    // leave; the row rides on it (a power cut that takes the row leaves the entry open).
    std::size_t rows = 1;
    auto pay = [&](const std::string& order) {
        t_forced = {};
        JournalEntry entry;
        entry.key = "k" + order;
        entry.order_no = order;
        ASSERT_TRUE(store->open_entry(entry));
        EXPECT_EQ(t_forced.log, 1) << "the entry of " << order;
        EXPECT_EQ(t_forced.other, 0) << "the entry of " << order;
        t_forced = {};
        EXPECT_EQ(store->insert_closing(bill_row("微信", kAccount, kToday, "成功", order), entry.id,
                                        "booked", 1),
                  JournalBooking::Booked);
        EXPECT_EQ(t_forced.log + t_forced.other, 0) << "the row of " << order;
        ++rows;
    };
    pay("1");
    pay("2");
    // Left alone, the book gets its rows into its own file; the next payment's entry still costs
    // one forced write (the log goes on instead of starting over with a forced header).
    EXPECT_TRUE(rows_reach_the_file(book(), folder() + "/copy.mdb", rows));
    pay("3");
    EXPECT_TRUE(rows_reach_the_file(book(), folder() + "/copy.mdb", rows));
    pay("4");

    // A row that closes no entry is forced to disk itself.
    t_forced = {};
    ASSERT_TRUE(store->insert(bill_row("微信", kAccount, kToday, "成功", "5")));
    EXPECT_EQ(t_forced.log, 1);
}

TEST_F(BillStoreLogTest, ABookOnItsLogIsABillBookWhileItsRowsAreCopiedIntoItsFile) {
    ASSERT_TRUE(write_bill_store_template(book()));
    auto store = BillStore::open(book());
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->insert(bill_row("微信", kAccount, kToday, "成功", "1")));

    // Rows go in, and into the book's file, on other threads while the look is taken again and
    // again: no look may catch the file half-copied.
    std::atomic<bool> stop = false;
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) store->insert(bill_row("微信", kAccount, kToday, "成功", "1"));
    });
    int refused = 0;
    for (int look = 0; look < 400; ++look) refused += is_bill_book(book()) ? 0 : 1;
    stop = true;
    writer.join();
    EXPECT_EQ(refused, 0);
    const std::vector<std::string> beside = folder_names(ldb());

    // A copy of the book and its log without the log's index is still a bill book, and looking at
    // it creates nothing.
    const std::string copy = folder() + "/copy";
    std::filesystem::create_directory(copy);
    std::filesystem::copy_file(book(), copy + "/xx.mdb");
    std::filesystem::copy_file(book() + "-wal", copy + "/xx.mdb-wal");
    EXPECT_TRUE(is_bill_book(copy + "/xx.mdb"));
    EXPECT_EQ(folder_names(copy), (std::vector<std::string>{"xx.mdb", "xx.mdb-wal"}));
    EXPECT_EQ(folder_names(ldb()), beside);
}

}  // namespace
}  // namespace corvanta::testing

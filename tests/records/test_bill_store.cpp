// The bill book file: the template the program carries, what counts as a bill book, rows going in
// unchanged and reads that go in slices while the book is written.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>

#include "platform/services/bill_store.h"
#include "test_bill_fixture.h"

namespace corvanta::testing {
namespace {

const std::vector<std::string> kColumns = {"编号",   "类型",   "日期", "商户", "店铺",
                                           "交易号", "订单号", "金额", "账号", "时间",
                                           "优惠",   "状态",   "备注", "API"};

std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(gen());
    return bytes;
}

class BillStoreTest : public BillBookTest {};

// The template the program carries is written to disk unchanged, then opened read-only with the
// SQLite library itself, so each check here sees the file independently of BillStore.
TEST_F(BillStoreTest, TemplateIsAnEmptyBookWithTheOneTableAndNothingElse) {
    ASSERT_TRUE(write_bill_store_template(book()));
    EXPECT_EQ(file_bytes(book()), std::string(bill_store_template()));

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(book().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Collects one column of every row a statement yields as text. On a prepare failure the
    // statement stays null and `sqlite3_step` returns no row, so the list comes back empty and the
    // failed comparison names the SQL.
    auto texts = [&](const std::string& sql, int column) {
        std::vector<std::string> out;
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sql;
        while (sqlite3_step(s) == SQLITE_ROW)
            out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, column)));
        sqlite3_finalize(s);
        return out;
    };
    // `sqlite_master` lists every table, index, view and trigger, so one row here means the book
    // carries no schema object besides `local_bill`.
    EXPECT_EQ(texts("SELECT type || ' ' || name FROM sqlite_master", 0),
              std::vector<std::string>{"table local_bill"});
    // Column 1 of `table_info` is the column name, listed in declaration order: 编号 first, then the
    // 13 value columns of `kColumns`.
    EXPECT_EQ(texts("PRAGMA table_info(local_bill)", 1), kColumns);
    // Column 5 of `table_info` is the primary-key position, so "1" makes 编号 the INTEGER PRIMARY
    // KEY.
    EXPECT_EQ(texts("PRAGMA table_info(local_bill)", 5)[0], "1");  // 编号 numbers the rows
    EXPECT_EQ(texts("PRAGMA integrity_check", 0), std::vector<std::string>{"ok"});
    EXPECT_EQ(texts("SELECT count(*) FROM local_bill", 0), std::vector<std::string>{"0"});
    // Each page is 4096 bytes, which the foreign-file cases below rely on when they cut the
    // template at 4096.
    EXPECT_EQ(texts("PRAGMA page_size", 0), std::vector<std::string>{"4096"});
    sqlite3_close(db);
    // A rollback-journal file: opening our own book never turns it into a WAL pair.
    EXPECT_EQ(bill_store_template()[18], 1);
    // Header bytes 18 and 19 are SQLite's write and read format versions: 1 is the legacy rollback
    // journal and 2 would be WAL.
    EXPECT_EQ(bill_store_template()[19], 1);
}

// `plain` goes in on both sides of `odd`, so `odd` must come back as row 2 (index 1) with every
// cell intact.
TEST_F(BillStoreTest, RowsAreNumberedFromOneAndStoredByteForByte) {
    ASSERT_TRUE(write_bill_store_template(book()));
    auto store = BillStore::open(book());
    ASSERT_NE(store, nullptr);

    LocalBillRow odd = bill_row("微信", "a'b\"c", kToday, "成功", "12.5");
    odd.payer = "小明😀(o'pen\"id)";
    odd.remark = "第一行\r\n第二行\n'); DROP TABLE local_bill; --";
    odd.order_no = std::string(100000, 'x') + "尾";  // no column has a length limit
    odd.discount = "";
    const LocalBillRow plain = bill_row("支付宝", "shop", kToday, "失败", "0");
    ASSERT_TRUE(store->insert(plain));
    ASSERT_TRUE(store->insert(odd));
    ASSERT_TRUE(store->insert(plain));

    const auto rows = stored_rows(book());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].number, 1);
    EXPECT_EQ(rows[1].number, 2);
    EXPECT_EQ(rows[2].number, 3);
    // The order is the table's order without 编号: kind is 类型, payer is 账号, and so on through api
    // for API.
    const std::vector<std::optional<std::string>> expected = {
        odd.kind,  odd.date, odd.merchant, odd.shop,  odd.transaction_no, odd.order_no, odd.amount,
        odd.payer, odd.time, odd.discount, odd.state, odd.remark,         odd.api};
    EXPECT_EQ(rows[1].cells, expected);  // the empty discount stays an empty text, not NULL
}

// The template is written only where nothing exists; each case checks that a refusal also leaves
// no file behind.
TEST_F(BillStoreTest, TheTemplateIsNeverWrittenOverOrThroughWhatIsThere) {
    write_file(book(), "mine");
    EXPECT_FALSE(write_bill_store_template(book()));
    EXPECT_EQ(file_bytes(book()), "mine");

    // A link pointing nowhere is not followed to make its target.
    const std::string link = ldb() + "/link.mdb";
    // The link's target does not exist, so writing through the link would create `elsewhere.mdb`.
    ASSERT_EQ(::symlink((folder() + "/elsewhere.mdb").c_str(), link.c_str()), 0);
    EXPECT_FALSE(write_bill_store_template(link));
    EXPECT_FALSE(std::filesystem::exists(folder() + "/elsewhere.mdb"));

    // The parent directory does not exist; it must not be created along the way.
    EXPECT_FALSE(write_bill_store_template(folder() + "/missing/xx.mdb"));
    EXPECT_FALSE(std::filesystem::exists(folder() + "/missing"));
}

// Files that are not a bill book: neither recognised nor opened, and left exactly as they were,
// with nothing made beside them.
struct ForeignFile {
    // Shown by SCOPED_TRACE, so a failure names the case.
    const char* name;
    // Writes the foreign file at the given path, which is always the book's path.
    std::function<void(const std::string& path)> make;
};

std::string tmpl() {
    return std::string(bill_store_template());
}

// Each case is close to a bill book in one way. The first 100 bytes are the SQLite header, so the
// second case passes a header check. One page is 4096 bytes, so the third case cuts the book after
// its first page and the fourth replaces the pages after it with random bytes.
const ForeignFile kForeignFiles[] = {
    {"random_bytes", [](const std::string& p) { write_file(p, random_bytes(8192, 7)); }},
    {"sqlite_header_then_garbage",
     [](const std::string& p) { write_file(p, tmpl().substr(0, 100) + random_bytes(8092, 8)); }},
    {"first_page_only", [](const std::string& p) { write_file(p, tmpl().substr(0, 4096)); }},
    {"table_page_overwritten",
     [](const std::string& p) { write_file(p, tmpl().substr(0, 4096) + random_bytes(4096, 9)); }},
    {"other_database",
     [](const std::string& p) {
         make_sqlite_file(p, "CREATE TABLE bills(a TEXT); INSERT INTO bills VALUES('x');");
     }},
    {"wal_database",
     [](const std::string& p) {
         // A real SQLite file in WAL mode; looking at it must not leave `-wal` or `-shm` files,
         // which the folder listing catches.
         make_sqlite_file(
             p, "PRAGMA journal_mode=WAL; CREATE TABLE other(a); INSERT INTO other VALUES(1);");
     }},
    {"column_missing",
     [](const std::string& p) {
         // The API column is missing, so there are 13 columns.
         make_sqlite_file(
             p,
             "CREATE TABLE local_bill(编号 INTEGER PRIMARY KEY, 类型, 日期, 商户, 店铺, "
             "交易号, 订单号, 金额, 账号, 时间, 优惠, 状态, 备注)");
     }},
    {"column_extra",
     [](const std::string& p) {
         // An extra column, 其他, is added after API.
         make_sqlite_file(
             p,
             "CREATE TABLE local_bill(编号 INTEGER PRIMARY KEY, 类型, 日期, 商户, 店铺, "
             "交易号, 订单号, 金额, 账号, 时间, 优惠, 状态, 备注, API, 其他)");
     }},
    {"columns_reordered",
     [](const std::string& p) {
         // 日期 and 类型 are swapped; names alone are not enough, the order counts too.
         make_sqlite_file(
             p,
             "CREATE TABLE local_bill(编号 INTEGER PRIMARY KEY, 日期, 类型, 商户, 店铺, "
             "交易号, 订单号, 金额, 账号, 时间, 优惠, 状态, 备注, API)");
     }},
    {"number_not_the_row_number",
     [](const std::string& p) {
         // 编号 is TEXT, so it is not the row number and `table_info` reports no primary key.
         make_sqlite_file(
             p,
             "CREATE TABLE local_bill(编号 TEXT, 类型, 日期, 商户, 店铺, 交易号, 订单号, "
             "金额, 账号, 时间, 优惠, 状态, 备注, API)");
     }},
};

TEST_F(BillStoreTest, AFileThatIsNotABillBookIsLeftUntouched) {
    for (const ForeignFile& foreign : kForeignFiles) {
        SCOPED_TRACE(foreign.name);
        // The folder is rebuilt for each case, so files left by one case cannot hide or cause a
        // failure in the next.
        std::filesystem::remove_all(ldb());
        std::filesystem::create_directory(ldb());
        foreign.make(book());
        const auto before = file_bytes(book());
        const auto names = folder_names(ldb());
        ASSERT_EQ(names, std::vector<std::string>{"xx.mdb"});

        EXPECT_FALSE(is_bill_book(book()));
        // A foreign file is not "missing", so nothing may replace it.
        EXPECT_FALSE(bill_store_missing(book()));
        EXPECT_EQ(BillStore::open(book()), nullptr);
        EXPECT_FALSE(write_bill_store_template(book()));

        // The bytes and the folder listing are both unchanged, so no checker wrote, truncated or
        // created anything.
        EXPECT_EQ(file_bytes(book()), before);
        EXPECT_EQ(folder_names(ldb()), names);
    }
}

// The write-ahead log of a book whose last rows never reached its file: what a crash leaves
// beside the book.
std::string log_of_a_lost_book(const std::string& path) {
    EXPECT_TRUE(write_bill_store_template(path));
    sqlite3* db = nullptr;
    // `sqlite3_open` opens read-write and would create the file, but the template has just been
    // written there.
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // `wal_autocheckpoint=0` keeps the two committed rows in the `-wal` file instead of copying
    // them into the book.
    EXPECT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                           "INSERT INTO local_bill(类型, 金额) VALUES('商户刷卡', '9'), "
                           "('商户刷卡', '7');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Read while the connection is still open, before closing copies the log in and deletes it.
    const auto log = file_bytes(path + "-wal");
    sqlite3_close(db);  // the last connection copies the log into the book and removes it
    EXPECT_TRUE(log && !log->empty());
    // With no log, the empty string goes back and the expectation above has already failed.
    return log.value_or("");
}

// An empty file holds no row and is no book: an interrupted copy, a file a tool touched. It counts
// as missing, and the empty book takes its place whole, never through a link; what a lost book left
// beside it is not played into the new one.
TEST_F(BillStoreTest, AnEmptyFileCountsAsMissingAndTheTemplateTakesItsPlaceWhole) {
    // Built once outside the loop, because the loop wipes ldb and the lost book lives in folder().
    const std::string lost_log = log_of_a_lost_book(folder() + "/lost.mdb");
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> beside;  // other files in ldb
    };
    const Case cases[] = {
        {"empty_file", {}},
        {"empty_file_beside_the_log_of_a_lost_book",
         {{"xx.mdb-wal", lost_log}, {"xx.mdb-shm", std::string(32768, '\0')}}},
        {"empty_file_beside_a_journal", {{"xx.mdb-journal", std::string(512, 'j')}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(ldb());
        std::filesystem::create_directory(ldb());
        write_file(book(), "");
        // Files beside the book get the book's name plus a suffix, so each is tied to the empty
        // book.
        for (const auto& [name, bytes] : c.beside) write_file(ldb() + "/" + name, bytes);

        // The order matters: an empty file is neither a book nor openable, yet counts as missing,
        // so the template may take its place.
        EXPECT_FALSE(is_bill_book(book()));
        EXPECT_EQ(BillStore::open(book()), nullptr);
        EXPECT_TRUE(bill_store_missing(book()));
        ASSERT_TRUE(write_bill_store_template(book()));

        // Equal to the template byte for byte, so the lost log's two rows were not replayed into
        // it.
        EXPECT_EQ(file_bytes(book()), tmpl());
        // The `-wal`, `-shm` and `-journal` files are gone, so none can be applied to the fresh
        // book later.
        EXPECT_EQ(folder_names(ldb()), std::vector<std::string>{"xx.mdb"});
        // Masked with `perms::all` so only the permission bits are compared with 0644.
        EXPECT_EQ(std::filesystem::status(book()).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms(0644));
        EXPECT_FALSE(bill_store_missing(book()));
        auto store = BillStore::open(book());
        ASSERT_NE(store, nullptr);
        EXPECT_TRUE(stored_rows(book()).empty());
        // The fresh book numbers its first row 1; a replayed log would have pushed it to 3.
        EXPECT_TRUE(store->insert(bill_row("微信", "s", kToday, "成功", "12.5")));
        ASSERT_EQ(stored_rows(book()).size(), 1u);
        EXPECT_EQ(stored_rows(book())[0].number, 1);
    }

    // A link to an empty file is not an empty file of ours: neither it nor what it points to is
    // replaced.
    std::filesystem::remove_all(ldb());
    std::filesystem::create_directory(ldb());
    write_file(folder() + "/elsewhere.mdb", "");
    ASSERT_EQ(::symlink((folder() + "/elsewhere.mdb").c_str(), book().c_str()), 0);
    // Only a plain empty file counts as missing, so a link to one does not.
    EXPECT_FALSE(bill_store_missing(book()));
    EXPECT_FALSE(write_bill_store_template(book()));
    EXPECT_TRUE(std::filesystem::is_symlink(book()));
    EXPECT_EQ(file_bytes(folder() + "/elsewhere.mdb"), "");
    EXPECT_EQ(folder_names(ldb()), std::vector<std::string>{"xx.mdb"});

    // Nothing there at all is missing too.
    std::filesystem::remove(book());
    EXPECT_TRUE(bill_store_missing(book()));
}

// Declared types, AUTOINCREMENT and `text` are all ignored. Only the names, their order and 编号 as
// primary key decide; AUTOINCREMENT also adds `sqlite_sequence`, so extra schema objects are
// accepted.
TEST_F(BillStoreTest, ABookMadeByOtherHandsWithTheSameColumnsIsOpened) {
    make_sqlite_file(book(),
                     "CREATE TABLE local_bill(编号 integer primary key autoincrement, 类型 "
                     "varchar(50), 日期, 商户, 店铺, 交易号, 订单号, 金额, 账号, 时间, 优惠, "
                     "状态, 备注 text, API)");
    auto store = BillStore::open(book());
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(store->insert(bill_row("微信", "s", kToday, "成功", "1")));
}

// Reads every row of the book with `filter`: the cells of 编号-ordered rows and how many times the
// read stopped between slices.
struct Read {
    // Only the requested columns of each row, in the order requested; a cell without a value is
    // nullopt.
    std::vector<std::vector<std::optional<std::string>>> rows;
    // Called between slices, so two pauses mean at least three slices.
    int pauses = 0;
    // What `scan` returned.
    bool ok = false;
};

// Copies every cell handed to the row callback into owned strings. It counts each call of the
// pause callback and passes it on to `pause` when one is given. `numbers` limits the read to a
// stretch of 编号.
Read read(BillStore& store, const BillFilter& filter, const std::vector<BillColumn>& columns,
          const std::function<void()>& pause = {}, const BillNumbers& numbers = {}) {
    Read r;
    r.ok = store.scan(
        filter, columns,
        [&](const BillCells& cells) {
            r.rows.emplace_back();
            for (const auto& c : cells)
                r.rows.back().push_back(c ? std::optional<std::string>(std::string(*c))
                                          : std::nullopt);
        },
        [&] {
            ++r.pauses;
            if (pause) pause();
        },
        numbers);
    return r;
}

// Filter conditions must all hold, and each compares the whole value exactly. Case and a trailing
// blank both count, and quotes in a value are matched as text, never run as SQL.
TEST_F(BillStoreTest, AFilterComparesWholeValuesThatNeverBecomeSql) {
    ASSERT_TRUE(write_bill_store_template(book()));
    auto store = BillStore::open(book());
    ASSERT_NE(store, nullptr);
    for (const char* shop : {"O'Brien", "O'Brien ", "o'brien", "x' or '1'='1", "other"})
        store->insert(bill_row("微信", shop, kToday, "成功", "1"));
    store->insert(bill_row("支付宝", "O'Brien", kToday, "成功", "2"));

    auto shops = [&](const BillFilter& filter) {
        std::vector<std::string> out;
        for (const auto& row : read(*store, filter, {BillColumn::Shop}).rows)
            out.push_back(*row[0]);
        return out;
    };
    // The 支付宝 "O'Brien", "O'Brien " and "o'brien" all fail one condition, so one row is left.
    EXPECT_EQ(shops({{BillColumn::Api, "微信"}, {BillColumn::Shop, "O'Brien"}}),
              std::vector<std::string>{"O'Brien"});
    EXPECT_EQ(shops({{BillColumn::Shop, "x' or '1'='1"}}),
              std::vector<std::string>{"x' or '1'='1"});
    // If it were spliced into SQL, this would match every row; compared as text, it matches none.
    EXPECT_EQ(shops({{BillColumn::Shop, "' or ''='"}}), std::vector<std::string>{});
    // An empty filter keeps all six rows: five 微信 and one 支付宝.
    EXPECT_EQ(shops({}).size(), 6u);
}

TEST_F(BillStoreTest, AReadGoesInSlicesInNumberOrderAndSeesOnlyTheRowsThereWhenItStarted) {
    ASSERT_TRUE(write_bill_store_template(book()));
    std::vector<LocalBillRow> rows;
    // Odd `i` gives 微信, so the 10000 微信 rows carry the amounts 1, 3, 5, … 19999.
    for (int i = 0; i < 20000; ++i)
        rows.push_back(bill_row(i % 2 ? "微信" : "支付宝", "s", kToday, "成功", std::to_string(i)));
    store_rows(book(), rows);
    auto store = BillStore::open(book());
    ASSERT_NE(store, nullptr);

    // Writing to the book between slices works (no statement is left open) and the new row is not
    // part of the read under way.
    bool written = true;
    // Each pause books one 微信 row with amount "new". Such a row would match the filter, so seeing
    // it would break the order check and the count of 10000.
    const Read r = read(*store, {{BillColumn::Api, "微信"}}, {BillColumn::Amount}, [&] {
        written = written && store->insert(bill_row("微信", "s", kToday, "成功", "new"));
    });
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(written);
    EXPECT_GE(r.pauses, 2);
    ASSERT_EQ(r.rows.size(), 10000u);
    for (std::size_t i = 0; i < r.rows.size(); ++i)
        ASSERT_EQ(*r.rows[i][0], std::to_string(2 * i + 1));
    // Each pause added exactly one row, so the book grew by `pauses`.
    EXPECT_EQ(stored_rows(book()).size(), 20000u + r.pauses);
}

TEST_F(BillStoreTest, ReadsCrossGapsInTheNumbersAndCellsWithoutValue) {
    // The numbers reach both ends of int64 with wide gaps between them; row 3 has no amount.
    make_sqlite_file(book(),
                     "CREATE TABLE local_bill(编号 INTEGER PRIMARY KEY, 类型, 日期, 商户, 店铺, "
                     "交易号, 订单号, 金额, 账号, 时间, 优惠, 状态, 备注, API);"
                     "INSERT INTO local_bill(编号, 金额) VALUES (-9223372036854775808, 'a'), "
                     "(-5, 'b'), (3, NULL), (4611686018427387904, 'd'),"
                     "(9223372036854775807, 'e');");
    auto store = BillStore::open(book());
    ASSERT_NE(store, nullptr);
    const Read r = read(*store, {}, {BillColumn::Amount});
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.rows.size(), 5u);
    EXPECT_EQ(r.rows[0][0], "a");
    EXPECT_EQ(r.rows[1][0], "b");
    EXPECT_EQ(r.rows[2][0], std::nullopt);
    EXPECT_EQ(r.rows[3][0], "d");
    EXPECT_EQ(r.rows[4][0], "e");
    EXPECT_LE(r.pauses, 4);  // one slice per stretch of numbers, not one per 8192 numbers

    // Reads of a stretch of numbers, to the edges of the range.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // In `numbers`, the first value excludes itself (rows after it) and the second includes itself
    // (rows through it); nullopt leaves that side open.
    const struct {
        const char* name;
        BillNumbers numbers;
        std::string amounts;
    } stretches[] = {
        {"after_the_first", {kMin, std::nullopt}, "b - d e"},
        {"after_a_gap", {-1, std::nullopt}, "- d e"},
        {"after_the_last", {kMax, std::nullopt}, ""},
        {"through_the_first", {std::nullopt, kMin}, "a"},
        {"between", {-5, 4611686018427387904}, "- d"},
        {"empty_stretch", {4, 5}, ""},
        {"through_before_after", {3, -5}, ""},
    };
    for (const auto& stretch : stretches) {
        const Read part = read(*store, {}, {BillColumn::Amount}, {}, stretch.numbers);
        EXPECT_TRUE(part.ok) << stretch.name;
        std::string amounts;
        // A cell without value prints "-", and every amount is followed by a blank.
        for (const auto& row : part.rows) amounts += row[0].value_or("-") + " ";
        // The expected text gets the same trailing blank unless it is empty.
        EXPECT_EQ(amounts, stretch.amounts.empty() ? "" : stretch.amounts + " ") << stretch.name;
    }
}

TEST_F(BillStoreTest, CellsBookedWithWhiteSpaceAroundTheirValueReadAsTheValueAlone) {
    // Rows an earlier version booked with the line feed of the reply's entry after each value.
    make_sqlite_file(book(),
                     "CREATE TABLE local_bill(编号 INTEGER PRIMARY KEY, 类型, 日期, 商户, 店铺, "
                     "交易号, 订单号, 金额, 账号, 时间, 优惠, 状态, 备注, API);"
                     "INSERT INTO local_bill(编号, 交易号, 金额, 时间, 备注, API) VALUES "
                     "(1, '2024051522001412345678901234' || char(10), '12.50' || char(10), "
                     "'2024-05-15 09:30:05' || char(10), '交易失败：交易不存在' || char(10), "
                     "'支付宝'),"
                     "(2, char(13, 10) || 'T2' || char(13, 10), char(9) || '3.00 ' || char(9), "
                     "' ', '', '支付宝'),"
                     "(3, 'T 3', '1', NULL, char(10, 10), '微信');");
    auto store = BillStore::open(book());
    ASSERT_NE(store, nullptr);
    using Cells = std::vector<std::optional<std::string>>;
    // The API filter is compared after trimming too, so only rows 1 and 2 match, even though row
    // 1's values carry line feeds.
    const Read r =
        read(*store, {{BillColumn::Api, "支付宝"}},
             {BillColumn::TransactionNo, BillColumn::Amount, BillColumn::Time, BillColumn::Remark});
    ASSERT_TRUE(r.ok);
    // Row 2's time (one blank) and remark ('') both read as "".
    EXPECT_EQ(r.rows, (std::vector<Cells>{
                          {"2024051522001412345678901234", "12.50", "2024-05-15 09:30:05",
                           "交易失败：交易不存在"},
                          {"T2", "3.00", "", ""},
                      }));
    // A blank inside a value stays; a cell of nothing but line feeds reads empty, a cell without
    // value stays without.
    const Read other = read(*store, {{BillColumn::Api, "微信"}},
                            {BillColumn::TransactionNo, BillColumn::Time, BillColumn::Remark});
    // Row 3: the inner blank of "T 3" stays, time stays nullopt, and two line feeds read as "".
    EXPECT_EQ(other.rows, (std::vector<Cells>{{"T 3", std::nullopt, ""}}));
}

// In a mark, `here` counts changes made through this store and `last` is the highest 编号.
// `elsewhere` is compared only for equality, so it works as a token that moves when another
// connection changes the book.
TEST_F(BillStoreTest, TheMarkTellsRowsAppendedHereFromChangesMadeElsewhere) {
    ASSERT_TRUE(write_bill_store_template(book()));
    auto store = BillStore::open(book());
    ASSERT_NE(store, nullptr);
    const std::optional<BillStoreMark> empty = store->mark();
    ASSERT_TRUE(empty);
    // An empty book has no highest number.
    EXPECT_EQ(empty->last, std::nullopt);
    EXPECT_FALSE(empty->triggers);

    ASSERT_TRUE(store->insert(bill_row("微信", "s", kToday, "成功", "1")));
    ASSERT_TRUE(store->insert(bill_row("微信", "s", kToday, "成功", "2")));
    const std::optional<BillStoreMark> appended = store->mark();
    ASSERT_TRUE(appended);
    EXPECT_EQ(appended->elsewhere, empty->elsewhere);
    // Two inserts through this store: `here` +2 and `elsewhere` unchanged.
    EXPECT_EQ(appended->here, empty->here + 2);
    EXPECT_EQ(appended->last, 2);

    // Another connection of this same program counts as elsewhere, as another program would.
    auto other = BillStore::open(book());
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(other->insert(bill_row("微信", "s", kToday, "成功", "3")));
    const std::optional<BillStoreMark> third = store->mark();
    ASSERT_TRUE(third);
    EXPECT_NE(third->elsewhere, appended->elsewhere);
    EXPECT_EQ(third->here, appended->here);
    EXPECT_EQ(third->last, 3);

    // A change that adds no row moves it just the same.
    make_sqlite_file(book(), "UPDATE local_bill SET 金额 = '9' WHERE 编号 = 1");
    const std::optional<BillStoreMark> updated = store->mark();
    ASSERT_TRUE(updated);
    EXPECT_NE(updated->elsewhere, third->elsewhere);
    EXPECT_EQ(updated->last, 3);

    make_sqlite_file(book(),
                     "CREATE TRIGGER stamp AFTER INSERT ON local_bill BEGIN UPDATE local_bill "
                     "SET 备注 = 'seen' WHERE 编号 = 1; END");
    ASSERT_TRUE(store->insert(bill_row("微信", "s", kToday, "成功", "4")));
    const std::optional<BillStoreMark> triggered = store->mark();
    ASSERT_TRUE(triggered);
    EXPECT_TRUE(triggered->triggers);
    // An insert that fires a trigger counts two changes here, and the mark reports that the book
    // has triggers.
    EXPECT_EQ(triggered->here, updated->here + 2);  // the row and the trigger's change
}

TEST_F(BillStoreTest, AReconciliationIsOneCommitThatSettlesOnlyUnknownRows) {
    ASSERT_TRUE(write_bill_store_template(book()));
    // Row 1's state is "未知" plus a line feed; it still counts as unknown after trimming, as in the
    // white-space test above.
    store_rows(book(), {bill_row("微信", "s", kToday, "未知\n", "3"),
                        bill_row("微信", "s", kToday, "失败", "0"),
                        bill_row("微信", "s", kToday, "未知", "4")});
    auto store = BillStore::open(book());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->last_reconciled("s"), std::nullopt) << "no table yet: nothing reconciled";
    EXPECT_FALSE(store->was_reconciled("s", "微信", kToday));

    // A SettledRow names its 编号 first, then gives the new 交易号, 金额, …, 状态 and 备注. Row 2 is named
    // too but is already 失败.
    const SettledRow paid{1, "T1", "3", "(o)", "时", "0", "成功", "对账更新"};
    const SettledRow not_unknown{2, "T2", "9", "(o)", "时", "0", "成功", "对账更新"};
    const LocalBillRow booked = bill_row("微信", "s", kToday, "成功", "5");
    // The last argument records the reconciliation: account, API, day and when it ran.
    ASSERT_TRUE(store->reconcile({paid, not_unknown}, {booked},
                                 {"s", "微信", kToday, "2024-05-15 08:00:00"}));
    std::vector<StoredRow> rows = stored_rows(book());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].cells[4], "T1");
    EXPECT_EQ(rows[0].cells[10], "成功");
    EXPECT_EQ(rows[0].cells[11], "对账更新");
    EXPECT_EQ(rows[1].cells[10], "失败") << "only a row still 未知 is settled";
    // Row 3 stays 未知 because no settled row names it.
    EXPECT_EQ(rows[2].cells[10], "未知");
    EXPECT_EQ(rows[3].cells[6], "5");
    EXPECT_TRUE(store->was_reconciled("s", "微信", kToday));
    EXPECT_FALSE(store->was_reconciled("s", "支付宝", kToday));
    // Even with nothing to settle or book, the day is recorded, and it becomes the latest one for
    // "s".
    ASSERT_TRUE(store->reconcile({}, {}, {"s", "支付宝", "20240514", "2024-05-15 09:00:00"}));
    const std::optional<ReconciledDay> last = store->last_reconciled("s");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->api, "支付宝");
    EXPECT_EQ(last->day, "20240514");
    EXPECT_EQ(last->at, "2024-05-15 09:00:00");
    EXPECT_EQ(store->last_reconciled("other"), std::nullopt);
    // The store is closed before a raw connection adds a trigger, then reopened: a book carrying a
    // trigger still opens.
    store.reset();

    // A book that refuses one of the rows keeps none of the changes.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(book().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE INSERT ON local_bill WHEN "
                           "NEW.\"金额\" = '7' BEGIN SELECT RAISE(ABORT, 'no'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    store = BillStore::open(book());
    ASSERT_NE(store, nullptr);
    const SettledRow third{3, "T3", "4", "(o)", "时", "0", "成功", "对账更新"};
    // The settle of row 3 and booking "5" would succeed; "7" aborts. The count stays 4, row 3
    // stays 未知 and the day is not recorded, so the settle, the bookings and the day form one
    // commit.
    EXPECT_FALSE(store->reconcile({third}, {booked, bill_row("微信", "s", kToday, "成功", "7")},
                                  {"s", "微信", "20240513", "2024-05-15 10:00:00"}));
    rows = stored_rows(book());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].cells[10], "未知");
    EXPECT_FALSE(store->was_reconciled("s", "微信", "20240513"));
}

}  // namespace
}  // namespace corvanta::testing

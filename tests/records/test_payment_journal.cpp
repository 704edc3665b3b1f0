// The payment journal: where an entry is committed before a request leaves (the book's file while
// the book is in use, "ldb/journal.db" otherwise), the bill row that closes it in the same commit,
// the entries a flow leaves open, and entries of the journal's own file taken into the book once.
// Every look at the files goes through SQLite directly, as another program would look.
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "records/bill_book.h"
#include "records/payment_journal.h"
#include "shared/shared_state.h"
#include "test_bill_fixture.h"

namespace corvanta::testing {
namespace {

/// One entry of a journal as its file holds it.
struct StoredEntry {
    std::string order_no, request_no;
    std::optional<std::string> closed_as;  // none while open

    bool operator==(const StoredEntry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const StoredEntry& e) {
    return out << "{" << e.order_no << " " << e.request_no << " " << e.closed_as.value_or("(open)")
               << "}";
}

/// Every entry of the journal in `path`, oldest first; none when the file has no journal.
std::vector<StoredEntry> stored_entries(const std::string& path) {
    std::vector<StoredEntry> entries;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return entries;
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(
            db, "SELECT order_no, request_no, closed_as FROM payment_journal ORDER BY id", -1, &s,
            nullptr) == SQLITE_OK) {
        while (sqlite3_step(s) == SQLITE_ROW) {
            StoredEntry e;
            e.order_no = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            e.request_no = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
            if (sqlite3_column_type(s, 2) != SQLITE_NULL)
                e.closed_as = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
            entries.push_back(std::move(e));
        }
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return entries;
}

void run_sql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
}

StoredEntry open_entry(const std::string& order_no, const std::string& request_no = "") {
    return {order_no, request_no, std::nullopt};
}
StoredEntry closed_entry(const std::string& order_no, const std::string& how) {
    return {order_no, "", how};
}

JournalAsk payment(const std::string& order_no) {
    return {BillChannel::Wechat, "商户刷卡", order_no, "12.5", "", "可乐"};
}

class PaymentJournalTest : public BillBookTest {
  protected:
    std::string file() const { return ldb() + "/journal.db"; }
    /// The book opened for the run with the option as given.
    void open_book(bool option) {
        set_option(option);
        open_local_bill();
    }
    LocalBillRow row_of(const std::string& order_no) {
        LocalBillRow row = bill_row("微信", kAccount, kToday, "成功", "12.5");
        row.order_no = order_no;
        return row;
    }
};

TEST_F(PaymentJournalTest, AnEntryIsCommittedBeforeTheRequestAndClosedByItsRow) {
    struct Case {
        const char* name;
        bool option, book_opens;
        bool in_book;           // else in the journal's own file
        const char* closed_as;  // after the row: none when the entry stays open
        std::size_t rows;
        std::size_t messages;
    };
    const Case cases[] = {
        // The row and the close of its entry are one commit of the book.
        {"book_in_use", true, true, true, "booked", 1, 0},
        // Nothing to book: the entry closes, in a file of its own.
        {"book_switched_off", false, true, false, "unbooked", 0, 0},
        // The row cannot be booked: the entry stays open for the next start to book.
        {"book_not_open", true, false, false, nullptr, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (!c.book_opens) write_file(book(), "not a book");
        open_book(c.option);
        expect_messages(static_cast<int>(c.messages));
        {
            JournalTrace trace(payment("O'Brien-1"));
            ASSERT_TRUE(trace.written());
            // Committed when the constructor returns: another connection sees it open.
            const std::string holder = c.in_book ? book() : file();
            EXPECT_EQ(stored_entries(holder), std::vector{open_entry("O'Brien-1")});
            EXPECT_EQ(stored_entries(c.in_book ? file() : book()), std::vector<StoredEntry>{});
            add_local_bill_row(row_of("O'Brien-1"));
            if (c.closed_as) {
                EXPECT_EQ(stored_entries(holder),
                          std::vector{closed_entry("O'Brien-1", c.closed_as)});
            }
        }
        const std::string holder = c.in_book ? book() : file();
        if (!c.closed_as) {
            EXPECT_EQ(stored_entries(holder), std::vector{open_entry("O'Brien-1")});
        }
        EXPECT_EQ(messages.size(), c.messages);
        if (c.book_opens) {
            EXPECT_EQ(stored_rows(book()).size(), c.rows);
            EXPECT_TRUE(is_bill_book(book()));
        } else {
            EXPECT_EQ(file_bytes(book()), "not a book");
        }
        messages.clear();
    }
}

TEST_F(PaymentJournalTest, AFlowEndingWithoutARowClosesItsEntryUnlessItsOutcomeIsUnknown) {
    open_book(true);
    { JournalTrace told(payment("O'Brien-told")); }
    {
        JournalTrace unknown(payment("O'Brien-unknown"));
        unknown.keep_open();
    }
    {
        // Only the first row of a flow closes its entry; a second is booked on its own.
        JournalTrace two_rows(payment("O'Brien-two"));
        add_local_bill_row(row_of("O'Brien-two"));
        add_local_bill_row(row_of("O'Brien-two"));
        two_rows.keep_open();
    }
    add_local_bill_row(row_of("O'Brien-none"));  // no trace under way: a plain row
    EXPECT_EQ(stored_entries(book()),
              (std::vector{closed_entry("O'Brien-told", "ended"), open_entry("O'Brien-unknown"),
                           closed_entry("O'Brien-two", "booked")}));
    EXPECT_EQ(stored_rows(book()).size(), 3u);

    const std::vector<OpenJournalEntry> left = open_journal_entries();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].entry.order_no, "O'Brien-unknown");
    EXPECT_EQ(left[0].entry.amount, "12.5");
    EXPECT_EQ(left[0].entry.goods, "可乐");
    EXPECT_EQ(left[0].entry.channel, "微信");
    EXPECT_EQ(left[0].entry.shop, kAccount);
    EXPECT_EQ(left[0].entry.business_date, kToday);
    EXPECT_EQ(left[0].entry.opened_ms, 1'715'760'000'000);
}

TEST_F(PaymentJournalTest, TheRowAndTheCloseStandOrFallTogether) {
    open_book(true);
    auto store = local_bill_store();
    JournalEntry entry;
    entry.key = "k1";
    entry.order_no = "O'Brien-1";
    ASSERT_TRUE(store->open_entry(entry));
    const BillStoreMark before = *store->mark();

    // A book that refuses the row keeps the entry open.
    run_sql(
        book(),
        "CREATE TRIGGER refuse BEFORE INSERT ON local_bill BEGIN SELECT RAISE(ABORT, 'no'); END");
    EXPECT_EQ(store->insert_closing(row_of("O'Brien-1"), entry.id, "booked", 1),
              JournalBooking::Failed);
    EXPECT_EQ(stored_entries(book()), std::vector{open_entry("O'Brien-1")});
    run_sql(book(), "DROP TRIGGER refuse");

    // Closed meanwhile by another program, which booked it: nothing is booked a second time.
    run_sql(book(), "UPDATE payment_journal SET closed_ms = 1, closed_as = 'elsewhere'");
    EXPECT_EQ(store->insert_closing(row_of("O'Brien-1"), entry.id, "booked", 2),
              JournalBooking::AlreadyClosed);
    EXPECT_EQ(stored_rows(book()).size(), 0u);

    // Journal writes are no rows: the mark counts only the row a booking appends.
    JournalEntry next;
    next.key = "k2";
    ASSERT_TRUE(store->open_entry(next));
    const BillStoreMark opened = *store->mark();
    EXPECT_EQ(opened.here, before.here);
    EXPECT_EQ(store->insert_closing(row_of("O'Brien-2"), next.id, "booked", 3),
              JournalBooking::Booked);
    EXPECT_EQ(store->mark()->here, before.here + 1);
    EXPECT_EQ(store->mark()->last, 1);
}

TEST_F(PaymentJournalTest, EntriesOfTheJournalFileGoIntoTheBookOnce) {
    // A run without the book leaves two entries open in the journal's own file.
    open_book(false);
    for (const char* order : {"O'Brien-1", "O'Brien-2"}) {
        JournalTrace trace(payment(order));
        trace.keep_open();
    }
    close_local_bill();
    ASSERT_EQ(stored_entries(file()).size(), 2u);

    // The next run with the book takes them in and closes the file's copies.
    open_book(true);
    std::vector<OpenJournalEntry> left = open_journal_entries();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].where, local_bill_store());
    EXPECT_EQ(stored_entries(file()), (std::vector{closed_entry("O'Brien-1", "moved"),
                                                   closed_entry("O'Brien-2", "moved")}));
    {
        JournalTrace recovered(left[0]);
        add_local_bill_row(row_of("O'Brien-1"));
    }
    EXPECT_EQ(stored_entries(book()),
              (std::vector{closed_entry("O'Brien-1", "recovered"), open_entry("O'Brien-2")}));

    // A crash after the book took them in but before the file's copies were closed: the book,
    // which has booked one of them already, keeps its own, and nothing comes back twice.
    run_sql(file(), "UPDATE payment_journal SET closed_ms = NULL, closed_as = NULL");
    left = open_journal_entries();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].entry.order_no, "O'Brien-2");
    EXPECT_EQ(stored_rows(book()).size(), 1u);
}

TEST_F(PaymentJournalTest, AnEntryInTheFileIsBookedWithItsRowOnceTheBookIsThere) {
    // The book could not be opened when the payment began; it could when its row came.
    open_book(false);
    JournalTrace trace(payment("O'Brien-1"));
    set_option(true);
    open_local_bill();
    add_local_bill_row(row_of("O'Brien-1"));
    EXPECT_EQ(stored_entries(book()), std::vector{closed_entry("O'Brien-1", "booked")});
    EXPECT_EQ(stored_entries(file()), std::vector{closed_entry("O'Brien-1", "moved")});
    EXPECT_EQ(stored_rows(book()).size(), 1u);
}

TEST_F(PaymentJournalTest, TheJournalFileIsMadeOnlyToWriteAndNeverOverAnotherFile) {
    set_option(false);
    EXPECT_TRUE(open_journal_entries().empty());
    EXPECT_EQ(folder_names(ldb()), std::vector<std::string>{});

    { JournalTrace trace(payment("O'Brien-1")); }
    // Each commit done, the file is alone: no rollback journal stays beside it.
    EXPECT_EQ(folder_names(ldb()), std::vector<std::string>{"journal.db"});
    close_local_bill();

    // Something else under the name is left byte for byte; the payment goes on without a trace.
    std::filesystem::remove(file());
    write_file(file(), "收银记录");
    {
        JournalTrace trace(payment("O'Brien-2"));
        EXPECT_FALSE(trace.written());
    }
    EXPECT_TRUE(open_journal_entries().empty());
    EXPECT_EQ(file_bytes(file()), "收银记录");
}

TEST_F(PaymentJournalTest, ARefundSentAgainUnderItsRequestNumberGoesOnInItsEntry) {
    open_book(true);
    const JournalAsk refund{BillChannel::Alipay, kRefundEntry, "2024051522001", "5", "ZFBTK_1", ""};
    {
        JournalTrace first(refund);
        first.keep_open();
    }
    {
        JournalTrace again(refund);
        add_local_bill_row(row_of("O'Brien-1"));
    }
    JournalAsk other = refund;
    other.request_no = "ZFBTK_2";
    { JournalTrace another(other); }
    EXPECT_EQ(stored_entries(book()),
              (std::vector{StoredEntry{"2024051522001", "ZFBTK_1", "booked"},
                           StoredEntry{"2024051522001", "ZFBTK_2", "ended"}}));
}

}  // namespace
}  // namespace corvanta::testing

/*
 * Keeps payment and refund entries in a SQLite table named payment_journal, through statements
 * held in a StatementCache. The journal_table functions create the table and its partial index,
 * insert or adopt rows, mark rows closed, and list the open ones. JournalFile owns a connection of
 * its own and wraps each write in journal_table::in_transaction. Every write runs create first, so
 * the table appears on the first write and a file that has never been written to reads as an empty
 * journal. Closed rows remain in the table with closed_ms and closed_as set.
 */
#include "platform/services/payment_journal.h"

#include <sqlite3.h>

#include "platform/services/journal_table.h"
#include "platform/services/sqlite_statement.h"

namespace corvanta {
namespace journal_table {
namespace {

// The columns every statement reads and writes, in this order after the id.
constexpr const char* kColumns =
    "entry_key, channel, kind, shop, business_date, order_no, amount, request_no, goods, "
    "opened_ms";

// Returns false only when the query itself fails; found separately reports whether the table
// exists, so a file without the table is not treated as an error.
bool has_table(StatementCache& db, bool& found) {
    StatementCache::Use look =
        db.use("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'payment_journal'");
    if (!look) return false;
    const int step = sqlite3_step(look.handle);
    found = step == SQLITE_ROW;
    return step == SQLITE_ROW || step == SQLITE_DONE;
}

// The loop binds the nine texts to ?1 through ?9 in the order of kColumns, which leaves index at
// 10 for opened_ms.
bool bind_entry(sqlite3_stmt* s, const JournalEntry& e) {
    const std::string_view texts[] = {e.key,      e.channel, e.kind,       e.shop, e.business_date,
                                      e.order_no, e.amount,  e.request_no, e.goods};
    int index = 1;
    for (std::string_view text : texts)
        if (!bind_text(s, index++, text)) return false;
    return sqlite3_bind_int64(s, index, e.opened_ms) == SQLITE_OK;
}

// entry_key is UNIQUE, so there is at most one row to return; nothing is returned both when no row
// matches and when the query fails.
std::optional<std::int64_t> id_of_key(StatementCache& db, std::string_view key) {
    StatementCache::Use find = db.use("SELECT id FROM payment_journal WHERE entry_key = ?1");
    if (!find || !bind_text(find.handle, 1, key) || sqlite3_step(find.handle) != SQLITE_ROW)
        return std::nullopt;
    return sqlite3_column_int64(find.handle, 0);
}

}  // namespace

// IF NOT EXISTS makes this a no-op after the first call, which lets each write call it. A NULL
// closed_ms is what marks an entry as open.
bool create(StatementCache& db) {
    return run(db,
               "CREATE TABLE IF NOT EXISTS payment_journal ("
               "id INTEGER PRIMARY KEY, entry_key TEXT NOT NULL UNIQUE, "
               "channel TEXT NOT NULL, kind TEXT NOT NULL, shop TEXT NOT NULL, "
               "business_date TEXT NOT NULL, order_no TEXT NOT NULL, "
               "amount TEXT NOT NULL, request_no TEXT NOT NULL, goods TEXT NOT NULL, "
               "opened_ms INTEGER NOT NULL, closed_ms INTEGER, closed_as TEXT)") &&
           // Open entries are few among the many a book collects over the years.
           run(db,
               "CREATE INDEX IF NOT EXISTS payment_journal_open "
               "ON payment_journal (id) WHERE closed_ms IS NULL");
}

// If the key already exists, the UNIQUE constraint makes the step fail and false is returned.
// Otherwise the id comes from the last rowid inserted on this connection.
bool insert(StatementCache& db, JournalEntry& entry) {
    StatementCache::Use add = db.use(std::string("INSERT INTO payment_journal (") + kColumns +
                                     ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    if (!add || !bind_entry(add.handle, entry) || sqlite3_step(add.handle) != SQLITE_DONE)
        return false;
    entry.id = sqlite3_last_insert_rowid(db.db());
    return true;
}

// OR IGNORE leaves an existing row with the same key untouched, whether it is open or closed. The
// id is then read by key, so it is correct both for a row just added and for one that was already
// there.
bool insert_or_keep(StatementCache& db, JournalEntry& entry) {
    {
        StatementCache::Use add =
            db.use(std::string("INSERT OR IGNORE INTO payment_journal (") + kColumns +
                   ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
        if (!add || !bind_entry(add.handle, entry) || sqlite3_step(add.handle) != SQLITE_DONE)
            return false;
    }
    const std::optional<std::int64_t> id = id_of_key(db, entry.key);
    if (!id) return false;
    entry.id = *id;
    return true;
}

// Returns the count of changed rows: 1 when the entry closes now, 0 when the id is unknown or the
// entry was already closed, and nothing on an SQLite error.
std::optional<int> close(StatementCache& db, std::int64_t id, std::string_view how,
                         std::int64_t at_ms) {
    StatementCache::Use mark = db.use(
        "UPDATE payment_journal SET closed_ms = ?2, closed_as = ?3 "
        "WHERE id = ?1 AND closed_ms IS NULL");
    if (!mark || sqlite3_bind_int64(mark.handle, 1, id) != SQLITE_OK ||
        sqlite3_bind_int64(mark.handle, 2, at_ms) != SQLITE_OK || !bind_text(mark.handle, 3, how) ||
        sqlite3_step(mark.handle) != SQLITE_DONE)
        return std::nullopt;
    return sqlite3_changes(db.db());
}

// Columns are read back in bind_entry's order: the id is column 0, the nine texts are columns 1 to
// 9, and opened_ms is column 10.
std::optional<std::vector<JournalEntry>> open_entries(StatementCache& db) {
    bool found = false;
    if (!has_table(db, found)) return std::nullopt;
    std::vector<JournalEntry> entries;
    if (!found) return entries;
    StatementCache::Use read = db.use(std::string("SELECT id, ") + kColumns +
                                      " FROM payment_journal WHERE closed_ms IS NULL ORDER BY id");
    if (!read) return std::nullopt;
    int step;
    while ((step = sqlite3_step(read.handle)) == SQLITE_ROW) {
        JournalEntry e;
        e.id = sqlite3_column_int64(read.handle, 0);
        std::string* texts[] = {&e.key,      &e.channel, &e.kind,       &e.shop, &e.business_date,
                                &e.order_no, &e.amount,  &e.request_no, &e.goods};
        int column = 1;
        for (std::string* text : texts) *text = column_text(read.handle, column++);
        e.opened_ms = sqlite3_column_int64(read.handle, column);
        entries.push_back(std::move(e));
    }
    // Any ending other than SQLITE_DONE, such as an error partway through, discards the rows
    // already read.
    if (step != SQLITE_DONE) return std::nullopt;
    return entries;
}

}  // namespace journal_table

// The cached statements are released before the connection is closed, because sqlite3_close does
// not close a connection that still has unfinalized statements.
struct JournalFile::Impl {
    sqlite3* db = nullptr;
    std::unique_ptr<StatementCache> statements;
    ~Impl() {
        statements.reset();
        sqlite3_close(db);
    }
};

JournalFile::JournalFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
JournalFile::~JournalFile() = default;

// On every early return impl is destroyed, and its destructor closes any handle that
// sqlite3_open_v2 left behind.
std::unique_ptr<JournalFile> JournalFile::open(const std::string& path, bool create) {
    auto impl = std::make_unique<Impl>();
    // Without create, a missing file makes the open fail, and NOFOLLOW refuses a path that is a
    // symbolic link.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_EXRESCODE |
                      (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &impl->db, flags, nullptr) != SQLITE_OK) return nullptr;
    // Waits up to 2000 ms for a lock held by another connection before a statement reports that
    // the database is busy.
    sqlite3_busy_timeout(impl->db, 2000);
    // A commit stands once its rollback journal is gone, and the journal's removal is forced to
    // disk too: an entry written survives a power cut, not only a crash of the program.
    if (sqlite3_exec(impl->db, "PRAGMA journal_mode = DELETE; PRAGMA synchronous = EXTRA", nullptr,
                     nullptr, nullptr) != SQLITE_OK)
        return nullptr;
    impl->statements = std::make_unique<StatementCache>(impl->db);
    // Reading the schema tells an SQLite file (or a new, empty one) from anything else.
    if (!journal_table::open_entries(*impl->statements)) return nullptr;
    return std::unique_ptr<JournalFile>(new JournalFile(std::move(impl)));
}

bool JournalFile::open_entry(JournalEntry& entry) {
    StatementCache& db = *impl_->statements;
    return journal_table::in_transaction(
        db, [&] { return journal_table::create(db) && journal_table::insert(db, entry); });
}

// Closing an entry that is already closed still counts as success, because close then returns 0
// rows rather than nothing.
bool JournalFile::close_entry(std::int64_t id, std::string_view how, std::int64_t at_ms) {
    StatementCache& db = *impl_->statements;
    return journal_table::in_transaction(
        db, [&] { return journal_table::close(db, id, how, at_ms).has_value(); });
}

std::optional<std::vector<JournalEntry>> JournalFile::open_entries() {
    return journal_table::open_entries(*impl_->statements);
}

bool JournalFile::adopt_entry(JournalEntry& entry) {
    StatementCache& db = *impl_->statements;
    return journal_table::in_transaction(
        db, [&] { return journal_table::create(db) && journal_table::insert_or_keep(db, entry); });
}

}  // namespace corvanta

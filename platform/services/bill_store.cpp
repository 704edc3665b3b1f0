#include "platform/services/bill_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include "common/text_cut.h"
#include "platform/services/files.h"
#include "platform/services/journal_table.h"
#include "platform/services/sqlite_statement.h"

namespace corvanta {
namespace {

constexpr std::array<std::string_view, 13> kColumnNames = {
    "类型", "日期", "商户", "店铺", "交易号", "订单号", "金额",
    "账号", "时间", "优惠", "状态", "备注",   "API",
};
constexpr std::string_view kNumberColumn = "编号";

// Rows read between two chances for the caller to handle events: a few milliseconds of work.
constexpr std::int64_t kSliceRows = 8192;

// A row takes a lock only for the moment of its write; a second instance of the program reading the
// same book meanwhile holds it for at most one slice of a read.
constexpr int kBusyTimeoutMs = 2000;

std::string quoted(std::string_view name) {
    std::string out = "\"";
    out.append(name);
    out += '"';
    return out;
}

// The path as an SQLite URI: everything but plain characters percent-encoded, so "?", "#" and "%"
// in a folder name stay part of the path.
std::string uri_path(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "file:";
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' || c == '.' ||
                           c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

struct Connection {
    sqlite3* db = nullptr;
    Connection(const std::string& target, int flags) {
        if (sqlite3_open_v2(target.c_str(), &db, flags | SQLITE_OPEN_EXRESCODE, nullptr) !=
            SQLITE_OK) {
            sqlite3_close(db);
            db = nullptr;
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { sqlite3_close(db); }
};

// Copies committed rows from the write-ahead log into the book's own file once the book has been
// left alone for a moment, on a thread and connection of its own: a payment waits only for the
// log's forced writes, never for a copy or its forced writes (a checkpoint right after each commit
// would compete with the next payment's for the disk), and the book's file still holds every row
// moments after a run of payments, for a copy of that one file taken while the program runs.
// Passive rounds never wait for a lock of the booking connection nor take one it waits for; what a
// round cannot copy (a read still on older rows) the next does.
class Checkpointer {
  public:
    explicit Checkpointer(std::string target) : target_(std::move(target)) {
        thread_ = std::thread([this] { run(); });
    }
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;
    ~Checkpointer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    /// A commit of the booking connection, the log now `frames` long. Only the first commit of a
    /// run wakes the thread (it looks at the count again itself), and a log grown long.
    void committed(int frames) {
        bool wake;
        {
            std::lock_guard lock(mutex_);
            const bool long_now = frames >= kLongLog && !long_log_;
            wake = !pending_ || long_now;
            pending_ = true;
            long_log_ = long_log_ || long_now;
            ++commits_;
        }
        if (wake) wake_.notify_one();
    }

    /// The booking connection's hook after each of its commits.
    static int on_commit(void* self, sqlite3*, const char*, int frames) {
        static_cast<Checkpointer*>(self)->committed(frames);
        return SQLITE_OK;
    }

  private:
    // How long the book must have been left alone before its rows are copied: longer than the
    // moments between the commits of one payment and of payments taken one after another, far
    // shorter than anyone takes to reach for a copy of the file.
    static constexpr auto kQuiet = std::chrono::milliseconds(250);
    // A log this long (in pages; SQLite's own measure for its automatic copies) is copied without
    // waiting for a pause: the next commit starts it over, writing over blocks the file has
    // already, whose forced writes cost less than those of a file that grows.
    static constexpr int kLongLog = 1000;

    void run() {
        Connection book(target_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI);
        if (!book.db) return;
        sqlite3_busy_timeout(book.db, kBusyTimeoutMs);
        // A commit after a copy of the whole log starts the log over, and a log that starts over
        // writes its header with a forced write of its own before the commit's: two for the first
        // payment after every pause. So a reader on a connection of its own stays at the end of
        // the log as it was when last copied: while it reads, the log is never started over, and
        // the next commit goes on after it. Once the log is long the reader lets go, and the log
        // starts over.
        Connection holder(target_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
        bool holding = false;
        bool on_log = false;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return pending_ || stopping_; });
            // A pause for the disk's sake, not a time of the program's: real time. The thread
            // sleeps it out whole (a commit meanwhile wakes nobody) and looks again.
            for (std::uint64_t seen = commits_ - 1; !stopping_ && !long_log_ && seen != commits_;) {
                seen = commits_;
                wake_.wait_for(lock, kQuiet, [this] { return stopping_ || long_log_; });
            }
            if (stopping_) return;
            const bool long_log = long_log_;
            pending_ = long_log_ = false;
            lock.unlock();
            if (holding) sqlite3_exec(holder.db, "COMMIT", nullptr, nullptr, nullptr);
            // Taken before the copy, while the log still holds frames the book's file lacks: a
            // reader then reads through the log, at its end.
            holding = holder.db && !long_log &&
                      sqlite3_exec(holder.db, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr,
                                   nullptr, nullptr) == SQLITE_OK;
            // A connection finds the book on its log only once it has read it; until then a
            // checkpoint through it does nothing. That read can fail while the caller's connection
            // is still setting the log up: the next round tries again.
            if (!on_log)
                on_log =
                    sqlite3_exec(book.db,
                                 "PRAGMA synchronous = FULL; SELECT count(*) FROM sqlite_master",
                                 nullptr, nullptr, nullptr) == SQLITE_OK;
            if (on_log)
                sqlite3_wal_checkpoint_v2(book.db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                          nullptr);
            lock.lock();
        }
    }

    std::string target_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool pending_ = false, long_log_ = false, stopping_ = false;
    std::uint64_t commits_ = 0;
    std::thread thread_;
};

// The journal mode the connection has after `sql` ("wal", "delete", ...); empty when unread.
std::string journal_mode(sqlite3* db, const char* sql) {
    Statement mode(db, sql);
    if (!mode || sqlite3_step(mode.handle) != SQLITE_ROW) return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(mode.handle, 0));
    return text ? text : "";
}

// The connection's data version now: it moves when another connection has changed the book.
std::optional<std::int64_t> data_version(sqlite3* db) {
    Statement version(db, "PRAGMA data_version");
    if (!version || sqlite3_step(version.handle) != SQLITE_ROW) return std::nullopt;
    return sqlite3_column_int64(version.handle, 0);
}

// The table has exactly the book's columns, `编号` numbering the rows, and its rows can be reached.
bool has_bill_table(sqlite3* db) {
    Statement columns(db, "PRAGMA table_info(local_bill)");
    if (!columns) return false;
    std::size_t count = 0;
    int step;
    while ((step = sqlite3_step(columns.handle)) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(columns.handle, 1));
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(columns.handle, 2));
        const int key = sqlite3_column_int(columns.handle, 5);
        const std::string_view got = name ? name : "";
        if (count == 0) {
            // Only an INTEGER PRIMARY KEY column is the row's own number.
            if (got != kNumberColumn || key != 1 || !type || sqlite3_stricmp(type, "INTEGER") != 0)
                return false;
        } else if (count > kColumnNames.size() || got != kColumnNames[count - 1] || key != 0) {
            return false;
        }
        ++count;
    }
    if (step != SQLITE_DONE || count != kColumnNames.size() + 1) return false;

    // The last row's number sits at the far edge of the table: reading it walks the table from its
    // root, which a truncated or overwritten file fails.
    Statement last(db, "SELECT max(\"编号\") FROM local_bill");
    return last && sqlite3_step(last.handle) == SQLITE_ROW;
}

// The device and node of an empty regular file at `path` (a link is not followed); none for
// anything else.
std::optional<std::pair<dev_t, ino_t>> empty_file_at(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0)
        return std::nullopt;
    return std::make_pair(st.st_dev, st.st_ino);
}

// An empty file where the book belongs holds no row (an interrupted copy, a file a tool touched).
// The book takes its place whole: written beside it, then renamed over it, so that the path never
// holds part of a book. The file is looked at again right before the rename; one that is no longer
// that empty file stays as it is. The log and journal of whatever book was there before go first,
// as SQLite itself drops them beside an empty file: beside the new book they would be played into
// it.
bool replace_empty_file(const std::string& path) {
    const auto empty = empty_file_at(path);
    if (!empty) return false;
    return replace_file_if(path, bill_store_template(), 0644, [&] {
        if (empty_file_at(path) != empty) return false;
        for (const char* side : {"-wal", "-shm", "-journal"}) ::unlink((path + side).c_str());
        return true;
    });
}

}  // namespace

std::string_view bill_column_name(BillColumn column) {
    if (column == BillColumn::Number) return kNumberColumn;
    return kColumnNames.at(static_cast<std::size_t>(column));
}

bool write_bill_store_template(const std::string& path) {
    // O_EXCL: an existing file, or a link of any kind at the path, is never opened, let alone
    // replaced.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno == EEXIST && replace_empty_file(path);
    const std::string_view bytes = bill_store_template();
    ssize_t written;
    do {
        written = ::write(fd, bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    // The file must not end up shorter than the book: a partial book would be refused from then on
    // and, as it exists, never written again.
    bool ok = written == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) ::unlink(path.c_str());
    return ok;
}

bool bill_store_missing(const std::string& path) {
    return !file_exists(path) || empty_file_at(path).has_value();
}

bool is_bill_book(const std::string& path) {
    // immutable: no lock taken, no journal looked for or rolled back, nothing created beside the
    // file, whatever the file turns out to be. But a book on its write-ahead log may have its rows
    // copied into the file by another connection while the look reads it, and a page caught
    // half-copied would make the book look damaged: such a book (its log and the log's index
    // beside it) is read through its log, read-only, as any reader of it takes part in the index;
    // without the index the immutable look stays, since making one would add a file.
    auto looks_like_a_book = [&](const char* how) {
        Connection look(uri_path(path) + how, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
        if (look.db) sqlite3_busy_timeout(look.db, kBusyTimeoutMs);
        return look.db && has_bill_table(look.db);
    };
    struct stat beside;
    const bool on_log = ::lstat((path + "-wal").c_str(), &beside) == 0 &&
                        ::lstat((path + "-shm").c_str(), &beside) == 0;
    return (on_log && looks_like_a_book("?mode=ro")) || looks_like_a_book("?mode=ro&immutable=1");
}

struct BillStore::Impl {
    sqlite3* db = nullptr;
    std::string target;  // the book's URI
    Statement insert;
    std::unique_ptr<StatementCache> statements;
    bool taken = false;  // the file was taken for a bill book
    bool log_tried = false;
    // Set while the book runs on its write-ahead log.
    std::unique_ptr<Checkpointer> checkpointer;
    // How far this connection's own move onto the log moved the book's data version, which
    // otherwise moves only with commits of other connections (see mark()). A commit of another
    // program landing in the moment between the first look and the move would be taken for it.
    std::int64_t own_version_moves = 0;
    // Changes of journal entries through this connection: they are no rows of the book, and
    // mark() leaves them out of what it counts here.
    std::int64_t journal_changes = 0;

    // A row is booked when its commit returns, and stays booked through a crash or a power cut
    // (a row that closes a journal entry: or its entry stays open, see insert_closing).
    // With the rollback journal that costs a journal file made and removed and four forced writes
    // per row (the journal twice, its folder, the book); on a write-ahead log, the log's own
    // forced writes in a file that stays (its frames, and its header when it starts over). So
    // from its first row of a run the book runs on a log (opening it alone writes nothing), and
    // it goes back to one rollback-journal file, the template's form, when it is closed, also
    // after a run that ended without closing it. A book that cannot be switched (another program
    // is reading it just then) stays on its journal, only slower.
    void use_log() {
        if (log_tried) return;
        log_tried = true;
        const std::optional<std::int64_t> before = data_version(db);
        if (journal_mode(db, "PRAGMA journal_mode = WAL") != "wal") return;
        // Rows are copied into the book's file by the checkpointer alone, never by a commit here:
        // the hook takes the place of SQLite's automatic copies.
        checkpointer = std::make_unique<Checkpointer>(target);
        sqlite3_wal_hook(db, &Checkpointer::on_commit, checkpointer.get());
        const std::optional<std::int64_t> after = data_version(db);
        if (before && after) own_version_moves += *after - *before;
    }

    ~Impl() {
        insert = Statement();
        statements.reset();
        sqlite3_wal_hook(db, nullptr, nullptr);
        checkpointer.reset();
        // Back to the one file: every row copied into it, the log and its index gone (a book that
        // never was on a log is not touched). Should another program have the book open just now,
        // nothing is waited for: the book stays on its log, which any SQLite reader follows.
        if (taken) {
            sqlite3_busy_timeout(db, 0);
            sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
        }
        sqlite3_close(db);
    }
};

BillStore::BillStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
BillStore::~BillStore() = default;

std::unique_ptr<BillStore> BillStore::open(const std::string& path) {
    if (!is_bill_book(path)) return nullptr;
    auto impl = std::make_unique<Impl>();
    // The connection is the window thread's alone (the checkpointer copies on a connection of its
    // own): without SQLite's lock on it, a read of the book does not take and leave a mutex for
    // every cell it hands over.
    if (sqlite3_open_v2(
            uri_path(path).c_str(), &impl->db,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX,
            nullptr) != SQLITE_OK)
        return nullptr;
    sqlite3_busy_timeout(impl->db, kBusyTimeoutMs);
    // Looked at again through this connection: the file may have changed since the first look.
    if (!has_bill_table(impl->db)) return nullptr;
    if (sqlite3_exec(impl->db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr) != SQLITE_OK)
        return nullptr;
    impl->target = uri_path(path);

    std::string sql = "INSERT INTO local_bill (";
    std::string values;
    for (std::size_t i = 0; i < kColumnNames.size(); ++i) {
        sql += (i ? ", " : "") + quoted(kColumnNames[i]);
        values += i ? ", ?" : "?";
    }
    sql += ") VALUES (" + values + ")";
    impl->insert = Statement(impl->db, sql);
    if (!impl->insert) return nullptr;
    impl->statements = std::make_unique<StatementCache>(impl->db);
    impl->taken = true;
    return std::unique_ptr<BillStore>(new BillStore(std::move(impl)));
}

namespace {

// Binds the row to the book's insert and runs it.
bool insert_row(sqlite3_stmt* statement, const LocalBillRow& row) {
    const std::array<const std::string*, 13> values = {
        &row.kind,     &row.date,   &row.merchant, &row.shop, &row.transaction_no,
        &row.order_no, &row.amount, &row.payer,    &row.time, &row.discount,
        &row.state,    &row.remark, &row.api,
    };
    bool ok = true;
    for (std::size_t i = 0; i < values.size() && ok; ++i)
        ok = bind_text(statement, static_cast<int>(i + 1), *values[i]);
    ok = ok && sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return ok;
}

}  // namespace

bool BillStore::insert(const LocalBillRow& row) {
    impl_->use_log();
    const bool ok = insert_row(impl_->insert.handle, row);
    return ok;
}

JournalBooking BillStore::insert_closing(const LocalBillRow& row, std::int64_t entry_id,
                                         std::string_view how, std::int64_t at_ms) {
    impl_->use_log();
    sqlite3* db = impl_->db;
    StatementCache& statements = *impl_->statements;
    bool closed_already = false;
    // The one commit of this row is not forced to disk: the entry it closes was, before the
    // payment's request left, and stays open in the book until this commit reaches the disk. A
    // power cut that takes the commit away leaves the entry open, and the next start asks the
    // provider and books the row then; the next forced commit, or the copy into the book's file,
    // takes it to the disk with the log. A crash of the program alone loses nothing either way.
    // So a payment waits for one forced write, its entry's.
    const bool unforced = impl_->checkpointer && run(statements, "PRAGMA synchronous = NORMAL");
    const bool committed = journal_table::in_transaction(statements, [&] {
        const std::int64_t before = sqlite3_total_changes64(db);
        const std::optional<int> closed = journal_table::close(statements, entry_id, how, at_ms);
        impl_->journal_changes += sqlite3_total_changes64(db) - before;
        closed_already = closed == 0;
        return closed == 1 && insert_row(impl_->insert.handle, row);
    });
    if (unforced) run(statements, "PRAGMA synchronous = FULL");
    if (committed) return JournalBooking::Booked;
    return closed_already ? JournalBooking::AlreadyClosed : JournalBooking::Failed;
}

template <typename Step>
bool BillStore::journal_commit(Step&& step) {
    impl_->use_log();
    sqlite3* db = impl_->db;
    const std::int64_t before = sqlite3_total_changes64(db);
    const bool committed = journal_table::in_transaction(*impl_->statements, step);
    impl_->journal_changes += sqlite3_total_changes64(db) - before;
    return committed;
}

bool BillStore::open_entry(JournalEntry& entry) {
    StatementCache& db = *impl_->statements;
    return journal_commit(
        [&] { return journal_table::create(db) && journal_table::insert(db, entry); });
}

bool BillStore::close_entry(std::int64_t id, std::string_view how, std::int64_t at_ms) {
    StatementCache& db = *impl_->statements;
    return journal_commit([&] { return journal_table::close(db, id, how, at_ms).has_value(); });
}

std::optional<std::vector<JournalEntry>> BillStore::open_entries() {
    return journal_table::open_entries(*impl_->statements);
}

bool BillStore::adopt_entry(JournalEntry& entry) {
    StatementCache& db = *impl_->statements;
    return journal_commit(
        [&] { return journal_table::create(db) && journal_table::insert_or_keep(db, entry); });
}

namespace {

// The days reconciled, one row per shop, channel and day, beside `local_bill` (whose columns stay
// those of the template).
constexpr const char* kReconciledTable =
    "CREATE TABLE IF NOT EXISTS reconciled_days (\"店铺\" TEXT NOT NULL, \"API\" TEXT NOT NULL, "
    "\"日期\" TEXT NOT NULL, \"时间\" TEXT NOT NULL, PRIMARY KEY (\"店铺\", \"API\", \"日期\"))";

bool bind_all(sqlite3_stmt* statement, std::initializer_list<std::string_view> values) {
    int i = 0;
    for (std::string_view value : values)
        if (!bind_text(statement, ++i, value)) return false;
    return true;
}

bool run_once(sqlite3_stmt* statement) {
    const bool ok = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_reset(statement);
    return ok;
}

}  // namespace

bool BillStore::reconcile(const std::vector<SettledRow>& settled,
                          const std::vector<LocalBillRow>& booked, const ReconciledDay& done) {
    impl_->use_log();
    sqlite3* db = impl_->db;
    const bool committed = journal_table::in_transaction(*impl_->statements, [&] {
        // A cell read back loses the blanks at its ends, so a state booked with them is 未知 too.
        Statement settle(db,
                         "UPDATE local_bill SET \"交易号\" = ?1, \"金额\" = ?2, \"账号\" = ?3, "
                         "\"时间\" = ?4, \"优惠\" = ?5, \"状态\" = ?6, \"备注\" = ?7 WHERE "
                         "\"编号\" = ?8 AND trim(\"状态\", ' ' || char(9, 10, 13)) = '未知'");
        if (!settle) return false;
        for (const SettledRow& row : settled) {
            if (!bind_all(settle.handle, {row.transaction_no, row.amount, row.payer, row.time,
                                          row.discount, row.state, row.remark}))
                return false;
            sqlite3_bind_int64(settle.handle, 8, row.number);
            if (!run_once(settle.handle)) return false;
        }
        for (const LocalBillRow& row : booked)
            if (!insert_row(impl_->insert.handle, row)) return false;
        if (sqlite3_exec(db, kReconciledTable, nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        Statement note(db,
                       "INSERT OR REPLACE INTO reconciled_days (\"店铺\", \"API\", \"日期\", "
                       "\"时间\") VALUES (?, ?, ?, ?)");
        return note && bind_all(note.handle, {done.shop, done.api, done.day, done.at}) &&
               run_once(note.handle);
    });
    return committed;
}

std::optional<ReconciledDay> BillStore::last_reconciled(const std::string& shop) {
    // No table yet: nothing was reconciled.
    Statement look(impl_->db,
                   "SELECT \"API\", \"日期\", \"时间\" FROM reconciled_days WHERE \"店铺\" = ? "
                   "ORDER BY \"时间\" DESC, rowid DESC LIMIT 1");
    if (!look || !bind_text(look.handle, 1, shop) || sqlite3_step(look.handle) != SQLITE_ROW)
        return std::nullopt;
    return ReconciledDay{shop, column_text(look.handle, 0), column_text(look.handle, 1),
                         column_text(look.handle, 2)};
}

bool BillStore::was_reconciled(const std::string& shop, const std::string& api,
                               const std::string& day) {
    Statement look(impl_->db,
                   "SELECT 1 FROM reconciled_days WHERE \"店铺\" = ? AND \"API\" = ? AND "
                   "\"日期\" = ?");
    return look && bind_all(look.handle, {shop, api, day}) &&
           sqlite3_step(look.handle) == SQLITE_ROW;
}

std::optional<BillStoreMark> BillStore::mark() {
    // One statement, so one read of the book: the commits seen and the last row belong to the same
    // moment.
    StatementCache::Use look = impl_->statements->use(
        "SELECT (SELECT data_version FROM pragma_data_version), (SELECT max(" +
        quoted(kNumberColumn) +
        ") FROM local_bill), EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'trigger')");
    if (!look || sqlite3_step(look.handle) != SQLITE_ROW) return std::nullopt;
    BillStoreMark mark;
    mark.elsewhere = sqlite3_column_int64(look.handle, 0) - impl_->own_version_moves;
    mark.here = sqlite3_total_changes64(impl_->db) - impl_->journal_changes;
    if (sqlite3_column_type(look.handle, 1) != SQLITE_NULL)
        mark.last = sqlite3_column_int64(look.handle, 1);
    mark.triggers = sqlite3_column_int(look.handle, 2) != 0;
    return mark;
}

bool BillStore::scan(const BillFilter& filter, const std::vector<BillColumn>& columns,
                     const std::function<void(const BillCells&)>& on_row,
                     const std::function<void()>& between_slices, const BillNumbers& numbers) {
    const std::string number = quoted(kNumberColumn);

    // Unless told, the rows there now: the program only ever appends, so they are the rows
    // numbered up to the last number now.
    std::int64_t last;
    if (numbers.through) {
        last = *numbers.through;
    } else {
        StatementCache::Use newest =
            impl_->statements->use("SELECT max(" + number + ") FROM local_bill");
        if (!newest || sqlite3_step(newest.handle) != SQLITE_ROW) return false;
        if (sqlite3_column_type(newest.handle, 0) == SQLITE_NULL) return true;
        last = sqlite3_column_int64(newest.handle, 0);
    }
    if (numbers.after && *numbers.after >= last) return true;

    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < columns.size(); ++i)
        sql += (i ? ", " : "") + quoted(bill_column_name(columns[i]));
    if (columns.empty()) sql += number;
    // A row's cells are decoded front to back, so conditions on earlier columns go first: most rows
    // of a large book are then turned away before its later cells are looked at.
    std::vector<const BillCondition*> conditions;
    for (const BillCondition& condition : filter) conditions.push_back(&condition);
    std::stable_sort(
        conditions.begin(), conditions.end(),
        [](const BillCondition* a, const BillCondition* b) { return a->column < b->column; });
    sql += " FROM local_bill WHERE " + number + " >= ?1 AND " + number + " <= ?2";
    for (const BillCondition* condition : conditions)
        sql += " AND " + quoted(bill_column_name(condition->column)) + " = ?";
    sql += " ORDER BY " + number;
    StatementCache::Use slice = impl_->statements->use(sql);
    // The first row of the next slice; numbers may have gaps in a book written by other hands.
    StatementCache::Use next = impl_->statements->use(
        "SELECT min(" + number + ") FROM local_bill WHERE " + number + " >= ?1");
    if (!slice || !next) return false;
    for (std::size_t i = 0; i < conditions.size(); ++i)
        if (!bind_text(slice.handle, static_cast<int>(i + 3), conditions[i]->value)) return false;

    // The number of the first row numbered `from` or above; nothing past the end (or on failure,
    // with `ok` false).
    bool ok = true;
    auto row_from = [&](std::int64_t from) -> std::optional<std::int64_t> {
        sqlite3_bind_int64(next.handle, 1, from);
        const int step = sqlite3_step(next.handle);
        std::optional<std::int64_t> found;
        if (step == SQLITE_ROW && sqlite3_column_type(next.handle, 0) != SQLITE_NULL)
            found = sqlite3_column_int64(next.handle, 0);
        ok = step == SQLITE_ROW;
        sqlite3_reset(next.handle);
        return found;
    };

    BillCells cells(columns.size());
    std::optional<std::int64_t> start =
        row_from(numbers.after ? *numbers.after + 1 : std::numeric_limits<std::int64_t>::min());
    while (ok && start && *start <= last) {
        const std::int64_t first = *start;
        // Numbers may span the whole 64-bit range: the distance is taken without overflow.
        const bool final_slice =
            static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first) <
            static_cast<std::uint64_t>(kSliceRows);
        const std::int64_t end = final_slice ? last : first + kSliceRows - 1;
        sqlite3_bind_int64(slice.handle, 1, first);
        sqlite3_bind_int64(slice.handle, 2, end);
        int step;
        while ((step = sqlite3_step(slice.handle)) == SQLITE_ROW) {
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const int c = static_cast<int>(i);
                // The text is asked for first: only a cell without one (no value, or an empty
                // blob) needs its type looked at.
                const auto* text =
                    reinterpret_cast<const char*>(sqlite3_column_text(slice.handle, c));
                if (!text) {
                    if (sqlite3_column_type(slice.handle, c) == SQLITE_NULL)
                        cells[i].reset();
                    else
                        cells[i].emplace();
                } else {
                    // Values once booked with the line feed their reply put after them read
                    // as the values alone.
                    cells[i].emplace(trimmed_view(
                        {text, static_cast<std::size_t>(sqlite3_column_bytes(slice.handle, c))}));
                }
            }
            on_row(cells);
        }
        sqlite3_reset(slice.handle);
        if (step != SQLITE_DONE) return false;
        if (final_slice) return true;

        start = row_from(end + 1);
        if (ok && start && *start <= last && between_slices) between_slices();
    }
    return ok;
}

}  // namespace corvanta

#include "platform/services/shared_book.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/number_text.h"
#include "platform/services/loaded_library.h"
#include "platform/services/sqlite_statement.h"

namespace corvanta {
namespace {

// --- libpq, opened at first use --------------------------------------------------------------

struct Pq {
    decltype(&::PQconnectdbParams) PQconnectdbParams;
    decltype(&::PQstatus) PQstatus;
    decltype(&::PQerrorMessage) PQerrorMessage;
    decltype(&::PQfinish) PQfinish;
    decltype(&::PQexec) PQexec;
    decltype(&::PQexecParams) PQexecParams;
    decltype(&::PQresultStatus) PQresultStatus;
    decltype(&::PQclear) PQclear;
    decltype(&::PQgetvalue) PQgetvalue;
    decltype(&::PQgetisnull) PQgetisnull;
    decltype(&::PQntuples) PQntuples;
    decltype(&::PQconninfoParse) PQconninfoParse;
    decltype(&::PQconninfoFree) PQconninfoFree;
    decltype(&::PQsetNoticeProcessor) PQsetNoticeProcessor;
    decltype(&::PQfreemem) PQfreemem;
    decltype(&::PQsocket) PQsocket;
    decltype(&::PQputCopyData) PQputCopyData;
    decltype(&::PQputCopyEnd) PQputCopyEnd;
    decltype(&::PQgetResult) PQgetResult;
    decltype(&::PQresultErrorField) PQresultErrorField;
    decltype(&::PQconnectStartParams) PQconnectStartParams;
    decltype(&::PQconnectPoll) PQconnectPoll;
    decltype(&::PQconninfo) PQconninfo;
};

const Pq* pq() {
    static const std::optional<Pq> functions =
        open_library<Pq>("libpq.so.5", [](void* library, Pq& f) {
            return CORVANTA_FIND_FUNCTION(library, f, PQconnectdbParams) &&
                   CORVANTA_FIND_FUNCTION(library, f, PQstatus) &&
                   CORVANTA_FIND_FUNCTION(library, f, PQerrorMessage) &&
                   CORVANTA_FIND_FUNCTION(library, f, PQfinish) &&
                   CORVANTA_FIND_FUNCTION(library, f, PQexec) &&
                   CORVANTA_FIND_FUNCTION(library, f, PQexecParams) &&
                   CORVANTA_FIND_FUNCTION(library, f, PQresultStatus) &&
                   CORVANTA_FIND_FUNCTION(library, f, PQclear) &&
                   CORVANTA_FIND_FUNCTION(library, f, PQgetvalue) &&
                   CORVANTA_FIND_FUNCTION(library, f, PQgetisnull) &&
                   CORVANTA_FIND_FUNCTION(library, f, PQntuples) &&
                   CORVANTA_FIND_FUNCTION(library, f, PQconninfoParse) &&
                   CORVANTA_FIND_FUNCTION(library, f, PQconninfoFree) &&
                   CORVANTA_FIND_FUNCTION(library, f, PQsetNoticeProcessor) &&
                   CORVANTA_FIND_FUNCTION(library, f, PQfreemem) &&
                   CORVANTA_FIND_FUNCTION(library, f, PQsocket) &&
                   CORVANTA_FIND_FUNCTION(library, f, PQputCopyData) &&
                   CORVANTA_FIND_FUNCTION(library, f, PQputCopyEnd) &&
                   CORVANTA_FIND_FUNCTION(library, f, PQgetResult) &&
                   CORVANTA_FIND_FUNCTION(library, f, PQresultErrorField) &&
                   CORVANTA_FIND_FUNCTION(library, f, PQconnectStartParams) &&
                   CORVANTA_FIND_FUNCTION(library, f, PQconnectPoll) &&
                   CORVANTA_FIND_FUNCTION(library, f, PQconninfo);
        });
    return functions ? &*functions : nullptr;
}

// A result that clears itself.
struct Result {
    PGresult* handle = nullptr;
    explicit Result(PGresult* r) : handle(r) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    ~Result() {
        if (handle) pq()->PQclear(handle);
    }
    ExecStatusType status() const {
        return handle ? pq()->PQresultStatus(handle) : PGRES_FATAL_ERROR;
    }
    bool ok() const { return status() == PGRES_COMMAND_OK || status() == PGRES_TUPLES_OK; }
};

// The shared book's columns after the counter, number, version and digest: the local book's
// columns in its order, under plain names a shop's own queries can use without quotes.
constexpr std::array<const char*, 13> kRowColumns = {
    "kind",  "date", "merchant", "shop",  "transaction_no", "order_no", "amount",
    "payer", "time", "discount", "state", "remark",         "api",
};

std::array<const std::string*, 13> cells_of(const LocalBillRow& row) {
    return {&row.kind,     &row.date,   &row.merchant, &row.shop, &row.transaction_no,
            &row.order_no, &row.amount, &row.payer,    &row.time, &row.discount,
            &row.state,    &row.remark, &row.api};
}

// What the server says when a step fails, one line, no password (libpq never puts it in a
// message).
std::string one_line(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

// A value of a keyword=value connection string: quoted, its quotes and backslashes escaped.
std::string conninfo_value(std::string_view value) {
    std::string out = "'";
    for (char c : value) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    out += '\'';
    return out;
}

// The tables of version 1. Each counter's rows are keyed by its name and 编号; an update keeps the
// row it replaces in the history, so the reconciliation's changes stay traceable. Every write of a
// row takes the next number of `bill_seq` while the writer holds the book's write lock, so the
// numbers grow in the order the writes commit: a reader that summed the rows up to one number
// adds later what came after it, and subtracts what was replaced (the history keeps the number of
// the version that replaced a row). 金额 and 优惠 are also kept in cents as the counters' own
// figures count them, so that sums over millions of rows are sums of integers.
constexpr const char* kCreateTables = R"(
CREATE TABLE IF NOT EXISTS corvanta_shared_book.schema_version (version integer NOT NULL);
CREATE SEQUENCE IF NOT EXISTS corvanta_shared_book.bill_seq;
CREATE TABLE IF NOT EXISTS corvanta_shared_book.bill (
    counter text NOT NULL, number bigint NOT NULL, version bigint NOT NULL, digest bigint NOT NULL,
    seq bigint NOT NULL DEFAULT nextval('corvanta_shared_book.bill_seq'),
    amount_cents bigint NOT NULL, discount_cents bigint NOT NULL,
    kind text NOT NULL, date text NOT NULL, merchant text NOT NULL, shop text NOT NULL,
    transaction_no text NOT NULL, order_no text NOT NULL, amount text NOT NULL, payer text NOT NULL,
    time text NOT NULL, discount text NOT NULL, state text NOT NULL, remark text NOT NULL,
    api text NOT NULL, sent_at timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (counter, number));
CREATE INDEX IF NOT EXISTS bill_by_seq ON corvanta_shared_book.bill (seq);
CREATE TABLE IF NOT EXISTS corvanta_shared_book.bill_history (
    LIKE corvanta_shared_book.bill, replaced_at timestamptz NOT NULL DEFAULT now(),
    replaced_seq bigint NOT NULL);
CREATE INDEX IF NOT EXISTS bill_history_by_seq
    ON corvanta_shared_book.bill_history (replaced_seq);
CREATE OR REPLACE FUNCTION corvanta_shared_book.keep_replaced_row() RETURNS trigger
    LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO corvanta_shared_book.bill_history SELECT OLD.*, now(), NEW.seq;
    RETURN NEW;
END $$;
DROP TRIGGER IF EXISTS keep_replaced_row ON corvanta_shared_book.bill;
CREATE TRIGGER keep_replaced_row BEFORE UPDATE ON corvanta_shared_book.bill
    FOR EACH ROW EXECUTE FUNCTION corvanta_shared_book.keep_replaced_row();
)";

// The lock every writer of rows holds to the end of its transaction (see kCreateTables).
constexpr const char* kWriteLock =
    "SELECT pg_advisory_xact_lock(hashtext('corvanta_shared_book.bill'))";

// A cell of 金额 or 优惠 in cents, as a counter's figures add it: the number its text reads as,
// rounded half away from zero after the same nudge. Amounts beyond what a till ever takes count
// as nothing rather than overflow.
std::int64_t cents_of(const std::string& text) {
    const double cents = std::round((text_to_number(text) + 1e-12) * 100);
    return std::isfinite(cents) && std::fabs(cents) < 9e15 ? static_cast<std::int64_t>(cents) : 0;
}

std::string column_name(BillColumn column) {
    if (column == BillColumn::Number) return "number::text";
    return kRowColumns.at(static_cast<std::size_t>(column));
}

// Where a batch of rows lands first: a table of the session, emptied at each commit.
constexpr const char* kIncomingTable =
    "CREATE TEMP TABLE IF NOT EXISTS incoming (counter text, number bigint, version bigint, "
    "digest bigint, amount_cents bigint, discount_cents bigint, kind text, date text, "
    "merchant text, shop text, transaction_no text, order_no text, amount text, payer text, "
    "time text, discount text, state text, remark text, api text) ON COMMIT DELETE ROWS";
constexpr const char* kCopyIncoming = "COPY incoming FROM STDIN";
// Rows that are all new go straight into the book (the sequence number is the column's default).
constexpr const char* kCopyNew =
    "COPY corvanta_shared_book.bill (counter, number, version, digest, amount_cents, "
    "discount_cents, kind, date, merchant, shop, transaction_no, order_no, amount, payer, time, "
    "discount, state, remark, api) FROM STDIN";
// A row not there yet is added; a row there is replaced only by a later version, or by the same
// version with other cells (which only a lost record of what was sent can bring about).
constexpr const char* kWriteIncoming =
    "INSERT INTO corvanta_shared_book.bill (counter, number, version, digest, seq, amount_cents, "
    "discount_cents, kind, date, merchant, shop, transaction_no, order_no, amount, payer, time, "
    "discount, state, remark, api) SELECT counter, number, version, digest, "
    "nextval('corvanta_shared_book.bill_seq'), amount_cents, discount_cents, kind, date, "
    "merchant, shop, transaction_no, order_no, amount, payer, time, discount, state, remark, api "
    "FROM incoming ORDER BY number ON CONFLICT (counter, number) DO UPDATE SET version = "
    "EXCLUDED.version, digest = EXCLUDED.digest, seq = EXCLUDED.seq, amount_cents = "
    "EXCLUDED.amount_cents, discount_cents = EXCLUDED.discount_cents, kind = EXCLUDED.kind, "
    "date = EXCLUDED.date, merchant = EXCLUDED.merchant, shop = EXCLUDED.shop, transaction_no = "
    "EXCLUDED.transaction_no, order_no = EXCLUDED.order_no, amount = EXCLUDED.amount, payer = "
    "EXCLUDED.payer, time = EXCLUDED.time, discount = EXCLUDED.discount, state = "
    "EXCLUDED.state, remark = EXCLUDED.remark, api = EXCLUDED.api, sent_at = now() WHERE "
    "bill.version < EXCLUDED.version OR (bill.version = EXCLUDED.version AND bill.digest <> "
    "EXCLUDED.digest)";

}  // namespace

bool shared_book_library_available() {
    return pq() != nullptr;
}

std::int64_t bill_row_digest(const LocalBillRow& row) {
    // FNV-1a over each cell's length and bytes: cells cannot run into one another.
    std::uint64_t hash = 14695981039346656037ULL;
    auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    };
    for (const std::string* cell : cells_of(row)) {
        std::uint64_t size = cell->size();
        for (int i = 0; i < 8; ++i) mix(static_cast<unsigned char>(size >> (8 * i)));
        for (unsigned char c : *cell) mix(c);
    }
    return static_cast<std::int64_t>(hash);
}

std::optional<SplitConnection> split_connection_password(const std::string& conninfo) {
    const Pq* f = pq();
    if (!f) return std::nullopt;
    char* message = nullptr;
    PQconninfoOption* options = f->PQconninfoParse(conninfo.c_str(), &message);
    if (message) f->PQfreemem(message);
    if (!options) return std::nullopt;
    SplitConnection split;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val) continue;
        if (std::strcmp(o->keyword, "password") == 0) {
            split.password = o->val;
            continue;
        }
        if (!split.conninfo.empty()) split.conninfo += ' ';
        split.conninfo += std::string(o->keyword) + "=" + conninfo_value(o->val);
    }
    f->PQconninfoFree(options);
    return split;
}

// --- the local book, read beside the program's own connection ---------------------------------

struct BillReader::Impl {
    sqlite3* db = nullptr;
    Statement rows;
    ~Impl() {
        rows = Statement();
        sqlite3_close(db);
    }
};

BillReader::BillReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
BillReader::~BillReader() = default;

std::unique_ptr<BillReader> BillReader::open(const std::string& path) {
    if (!is_bill_book(path)) return nullptr;
    auto impl = std::make_unique<Impl>();
    if (sqlite3_open_v2(path.c_str(), &impl->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        return nullptr;
    // The program's connection holds the book only for the moment of a row's commit.
    sqlite3_busy_timeout(impl->db, 2000);
    std::string sql = "SELECT \"编号\"";
    for (int c = 0; c < 13; ++c)
        sql += ", \"" + std::string(bill_column_name(static_cast<BillColumn>(c))) + "\"";
    sql += " FROM local_bill WHERE \"编号\" > ?1 ORDER BY \"编号\" LIMIT ?2";
    impl->rows = Statement(impl->db, sql);
    if (!impl->rows) return nullptr;
    return std::unique_ptr<BillReader>(new BillReader(std::move(impl)));
}

std::optional<std::vector<NumberedBillRow>> BillReader::rows_after(std::int64_t after,
                                                                   std::size_t limit) {
    sqlite3_stmt* s = impl_->rows.handle;
    sqlite3_bind_int64(s, 1, after);
    sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(limit));
    std::vector<NumberedBillRow> rows;
    int step;
    while ((step = sqlite3_step(s)) == SQLITE_ROW) {
        NumberedBillRow r;
        r.number = sqlite3_column_int64(s, 0);
        const auto cells = cells_of(r.row);
        for (std::size_t i = 0; i < cells.size(); ++i)
            *const_cast<std::string*>(cells[i]) = column_text(s, static_cast<int>(i + 1));
        rows.push_back(std::move(r));
    }
    sqlite3_reset(s);
    if (step != SQLITE_DONE) return std::nullopt;
    return rows;
}

// --- what was sent ----------------------------------------------------------------------------

struct SentRows::Impl {
    sqlite3* db = nullptr;
    Statement find;
    Statement top;
    Statement put;
    ~Impl() {
        find = Statement();
        top = Statement();
        put = Statement();
        sqlite3_close(db);
    }
};

SentRows::SentRows(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SentRows::~SentRows() = default;

std::unique_ptr<SentRows> SentRows::open(const std::string& path) {
    auto impl = std::make_unique<Impl>();
    if (sqlite3_open_v2(path.c_str(), &impl->db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        return nullptr;
    sqlite3_busy_timeout(impl->db, 2000);
    // The record only spares work: what the server holds decides what goes again, and a record
    // lost with a power cut costs a comparison, never a row. So it is not forced to the disk.
    if (sqlite3_exec(impl->db,
                     "PRAGMA journal_mode = WAL; PRAGMA synchronous = OFF;"
                     "CREATE TABLE IF NOT EXISTS sent_rows (counter TEXT NOT NULL, number INTEGER "
                     "NOT NULL, version INTEGER NOT NULL, digest INTEGER NOT NULL, "
                     "PRIMARY KEY (counter, number)) WITHOUT ROWID",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        return nullptr;
    impl->find = Statement(
        impl->db, "SELECT version, digest FROM sent_rows WHERE counter = ?1 AND number = ?2");
    impl->top = Statement(impl->db, "SELECT max(number) FROM sent_rows WHERE counter = ?1");
    impl->put = Statement(impl->db,
                          "INSERT OR REPLACE INTO sent_rows (counter, number, version, digest) "
                          "VALUES (?1, ?2, ?3, ?4)");
    if (!impl->find || !impl->top || !impl->put) return nullptr;
    return std::unique_ptr<SentRows>(new SentRows(std::move(impl)));
}

void SentRows::discard(const std::string& path) {
    for (const char* side : {"", "-wal", "-shm", "-journal"}) ::unlink((path + side).c_str());
}

std::optional<SentRows::Sent> SentRows::sent(std::string_view counter, std::int64_t number) {
    sqlite3_stmt* s = impl_->find.handle;
    bind_text(s, 1, counter);
    sqlite3_bind_int64(s, 2, number);
    std::optional<Sent> found;
    if (sqlite3_step(s) == SQLITE_ROW)
        found = Sent{sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1)};
    sqlite3_reset(s);
    return found;
}

std::optional<std::int64_t> SentRows::high_water(std::string_view counter) {
    sqlite3_stmt* s = impl_->top.handle;
    bind_text(s, 1, counter);
    std::optional<std::int64_t> top;
    if (sqlite3_step(s) == SQLITE_ROW) top = sqlite3_column_int64(s, 0);
    sqlite3_reset(s);
    return top;
}

bool SentRows::record(std::string_view counter, const std::vector<SharedBookRow>& rows) {
    sqlite3* db = impl_->db;
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    sqlite3_stmt* s = impl_->put.handle;
    bool ok = true;
    for (const SharedBookRow& r : rows) {
        if (!ok) break;
        bind_text(s, 1, counter);
        sqlite3_bind_int64(s, 2, r.number);
        sqlite3_bind_int64(s, 3, r.version);
        sqlite3_bind_int64(s, 4, r.digest);
        ok = sqlite3_step(s) == SQLITE_DONE;
        sqlite3_reset(s);
    }
    if (ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

// --- the server -------------------------------------------------------------------------------

struct SharedBookServer::Impl {
    PGconn* conn = nullptr;
    std::string error;
    ~Impl() {
        if (conn) pq()->PQfinish(conn);
    }

    bool exec(const char* sql) {
        Result r(pq()->PQexec(conn, sql));
        if (r.ok()) return true;
        error = one_line(pq()->PQerrorMessage(conn));
        return false;
    }

    // A statement with text parameters (a null pointer binds NULL).
    Result params(const std::string& sql, const std::vector<const char*>& values) {
        return Result(pq()->PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()),
                                         nullptr, values.data(), nullptr, nullptr, 0));
    }

    // Makes the schema when missing, in one transaction under a lock of its own, so that counters
    // starting together never race to make it; then checks that it is the version we write. A
    // schema that stands is only read: its tables are never locked by a counter that connects.
    bool prepare_schema() {
        if (!exec("BEGIN")) return false;
        auto fail = [this](const std::string& why) {
            error = why;
            exec("ROLLBACK");
            return false;
        };
        Result there(pq()->PQexec(
            conn, "SELECT to_regclass('corvanta_shared_book.schema_version') IS NOT NULL"));
        if (!there.ok()) return fail(one_line(pq()->PQerrorMessage(conn)));
        if (std::string_view(pq()->PQgetvalue(there.handle, 0, 0)) != "t") {
            if (!exec("SELECT pg_advisory_xact_lock(hashtext('corvanta_shared_book'))") ||
                !exec("CREATE SCHEMA IF NOT EXISTS corvanta_shared_book") || !exec(kCreateTables))
                return fail(error);
        }
        Result version(
            pq()->PQexec(conn, "SELECT version FROM corvanta_shared_book.schema_version"));
        if (!version.ok()) return fail(one_line(pq()->PQerrorMessage(conn)));
        const std::string mine = std::to_string(kSharedBookVersion);
        if (pq()->PQntuples(version.handle) == 0) {
            Result made = params("INSERT INTO corvanta_shared_book.schema_version VALUES ($1)",
                                 {mine.c_str()});
            if (!made.ok()) return fail(one_line(pq()->PQerrorMessage(conn)));
        } else if (const std::string theirs = pq()->PQgetvalue(version.handle, 0, 0);
                   theirs != mine) {
            return fail("the shared book's schema is version " + theirs +
                        ", this program writes version " + mine);
        }
        return exec("COMMIT");
    }
};

SharedBookServer::SharedBookServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SharedBookServer::~SharedBookServer() = default;

namespace {

// The connect time-out in force for `conn` (the string's, or ours), in milliseconds.
int connect_timeout_ms(PGconn* conn) {
    int seconds = 5;
    if (PQconninfoOption* options = pq()->PQconninfo(conn)) {
        for (PQconninfoOption* o = options; o->keyword; ++o)
            if (std::strcmp(o->keyword, "connect_timeout") == 0 && o->val)
                seconds = std::max(2, std::atoi(o->val));
        pq()->PQconninfoFree(options);
    }
    return seconds * 1000;
}

// Drives a connection started without waiting until it stands; false, with the reason, when it
// failed, took longer than its time-out, or `stop_fd` became readable (the sender is stopping).
bool wait_for_connection(PGconn* conn, int stop_fd, std::string& error) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(connect_timeout_ms(conn));
    PostgresPollingStatusType step = PGRES_POLLING_WRITING;
    for (;;) {
        if (step == PGRES_POLLING_OK) return true;
        if (step == PGRES_POLLING_FAILED) {
            error = one_line(pq()->PQerrorMessage(conn));
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            error = "no answer from the shared book's server in time";
            return false;
        }
        pollfd fds[2] = {{pq()->PQsocket(conn),
                          static_cast<short>(step == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0},
                         {stop_fd, POLLIN, 0}};
        const int ready = ::poll(fds, stop_fd >= 0 ? 2 : 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) {
            error = "the connection could not be waited for";
            return false;
        }
        if (stop_fd >= 0 && fds[1].revents) {
            error = "stopped";
            return false;
        }
        if (ready > 0) step = pq()->PQconnectPoll(conn);
    }
}

}  // namespace

std::unique_ptr<SharedBookServer> SharedBookServer::connect(const std::string& conninfo,
                                                            const std::string& password,
                                                            const std::string& application,
                                                            std::string& error, int stop_fd) {
    const Pq* f = pq();
    if (!f) {
        error = "libpq is not installed";
        return nullptr;
    }
    // Our defaults first: the shop's string, expanded from "dbname", overrides each of them. A
    // server that stops answering is noticed within seconds instead of hanging the sender.
    std::vector<const char*> keys = {"connect_timeout",
                                     "keepalives_idle",
                                     "keepalives_interval",
                                     "keepalives_count",
                                     "tcp_user_timeout",
                                     "application_name",
                                     "dbname"};
    std::vector<const char*> values = {
        "5", "10", "5", "3", "20000", application.c_str(), conninfo.c_str()};
    if (!password.empty()) {
        keys.push_back("password");
        values.push_back(password.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    auto impl = std::make_unique<Impl>();
    impl->conn = f->PQconnectStartParams(keys.data(), values.data(), 1);
    if (!impl->conn || f->PQstatus(impl->conn) == CONNECTION_BAD) {
        error = impl->conn ? one_line(f->PQerrorMessage(impl->conn)) : "out of memory";
        return nullptr;
    }
    if (!wait_for_connection(impl->conn, stop_fd, error)) return nullptr;
    // The server's notices ("schema already exists") are not for the cashier's terminal.
    f->PQsetNoticeProcessor(
        impl->conn, [](void*, const char*) {}, nullptr);
    if (!impl->exec("SET client_encoding = 'UTF8'") || !impl->prepare_schema()) {
        error = impl->error;
        return nullptr;
    }
    return std::unique_ptr<SharedBookServer>(new SharedBookServer(std::move(impl)));
}

std::string SharedBookServer::error() const {
    return impl_->error;
}

int SharedBookServer::socket() const {
    return impl_->conn ? pq()->PQsocket(impl_->conn) : -1;
}

bool SharedBookServer::usable() const {
    return impl_->conn && pq()->PQstatus(impl_->conn) == CONNECTION_OK;
}

std::optional<std::int64_t> SharedBookServer::high_water(std::string_view counter) {
    const std::string name(counter);
    Result r = impl_->params(
        "SELECT coalesce(max(number), 0) FROM corvanta_shared_book.bill WHERE counter = $1",
        {name.c_str()});
    if (!r.ok() || pq()->PQntuples(r.handle) != 1) {
        impl_->error = one_line(pq()->PQerrorMessage(impl_->conn));
        return std::nullopt;
    }
    return std::stoll(pq()->PQgetvalue(r.handle, 0, 0));
}

namespace {

// The rows in COPY's text form: fields apart by tabs, the counter, the five numbers, the cells.
std::string copy_data(std::string_view counter, const std::vector<SharedBookRow>& rows) {
    std::string data;
    data.reserve(rows.size() * 256);
    auto field = [&data](std::string_view text) {
        for (char c : text) {
            switch (c) {
                case '\\':
                    data += "\\\\";
                    break;
                case '\t':
                    data += "\\t";
                    break;
                case '\n':
                    data += "\\n";
                    break;
                case '\r':
                    data += "\\r";
                    break;
                default:
                    data += c;
            }
        }
    };
    for (const SharedBookRow& r : rows) {
        field(counter);
        for (const std::int64_t n :
             {r.number, r.version, r.digest, cents_of(r.row.amount), cents_of(r.row.discount)}) {
            data += '\t';
            data += std::to_string(n);
        }
        for (const std::string* cell : cells_of(r.row)) {
            data += '\t';
            field(*cell);
        }
        data += '\n';
    }
    return data;
}

}  // namespace

// Streams `data` through the COPY statement `copy`; the SQLSTATE of its failure ("" when it
// went in).
std::optional<std::string> SharedBookServer::copy_in(const char* copy, const std::string& data) {
    PGconn* conn = impl_->conn;
    {
        Result copying(pq()->PQexec(conn, copy));
        if (copying.status() != PGRES_COPY_IN) return std::nullopt;
    }
    if (pq()->PQputCopyData(conn, data.data(), static_cast<int>(data.size())) != 1 ||
        pq()->PQputCopyEnd(conn, nullptr) != 1)
        return std::nullopt;
    std::string state;
    bool done = true;
    while (PGresult* r = pq()->PQgetResult(conn)) {
        if (pq()->PQresultStatus(r) != PGRES_COMMAND_OK) {
            done = false;
            if (const char* code = pq()->PQresultErrorField(r, PG_DIAG_SQLSTATE)) state = code;
        }
        pq()->PQclear(r);
    }
    if (done) return std::string();
    return state.empty() ? std::optional<std::string>() : state;
}

bool SharedBookServer::send(std::string_view counter, const std::vector<SharedBookRow>& rows) {
    if (rows.empty()) return true;
    auto fail = [this] {
        impl_->error = one_line(pq()->PQerrorMessage(impl_->conn));
        impl_->exec("ROLLBACK");
        return false;
    };
    // The rows go in as data, never as SQL text, by COPY. Rows sent for the first time go straight
    // into the book; should one of them be there already (sent before a crash kept its record
    // from being written), or should any be a later version, they land in a table of the session
    // first and are written into the book by one statement.
    const std::string data = copy_data(counter, rows);
    const bool all_first = std::all_of(rows.begin(), rows.end(),
                                       [](const SharedBookRow& r) { return r.version == 1; });
    if (!impl_->exec("BEGIN") || !impl_->exec(kWriteLock)) return fail();
    if (all_first) {
        if (!impl_->exec("SAVEPOINT new_rows")) return fail();
        const std::optional<std::string> state = copy_in(kCopyNew, data);
        if (state && state->empty()) return impl_->exec("COMMIT") || fail();
        if (!state || *state != "23505" || !impl_->exec("ROLLBACK TO SAVEPOINT new_rows"))
            return fail();
    }
    const std::optional<std::string> state =
        impl_->exec(kIncomingTable) ? copy_in(kCopyIncoming, data) : std::nullopt;
    if (!state || !state->empty() || !impl_->exec(kWriteIncoming)) return fail();
    return impl_->exec("COMMIT") || fail();
}

std::optional<SharedSummaries> SharedBookServer::summarise(const BillFilter& criteria,
                                                           const std::vector<BillFilter>& narrower,
                                                           std::optional<std::int64_t> since,
                                                           std::string_view other_than) {
    // Every condition is a bound parameter; only column names of our own go into the text.
    std::vector<std::string> texts;
    auto condition = [&texts](const BillCondition& c) {
        texts.push_back(c.value);
        return column_name(c.column) + " = $" + std::to_string(texts.size() + 1);
    };
    texts.emplace_back(other_than);
    std::string where = " AND counter <> $2";
    for (const BillCondition& c : criteria) where += " AND " + condition(c);
    std::string columns;
    for (const BillFilter& filter : narrower) {
        std::string selects = "true";
        for (const BillCondition& c : filter) selects += " AND " + condition(c);
        const std::string only = " FILTER (WHERE " + selects + ")";
        columns += (columns.empty() ? "" : ", ") + std::string("count(*)") + only +
                   ", coalesce(sum(amount_cents)" + only + ", 0), coalesce(sum(discount_cents)" +
                   only + ", 0)";
    }
    // $1 is the mark now; $N the mark of the earlier call.
    const std::string after = "$" + std::to_string(texts.size() + 2);

    if (!impl_->exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")) return std::nullopt;
    auto fail = [this] {
        impl_->error = one_line(pq()->PQerrorMessage(impl_->conn));
        impl_->exec("ROLLBACK");
        return std::nullopt;
    };
    Result top(
        pq()->PQexec(impl_->conn, "SELECT coalesce(max(seq), 0) FROM corvanta_shared_book.bill"));
    if (!top.ok() || pq()->PQntuples(top.handle) != 1) return fail();
    const std::string mark = pq()->PQgetvalue(top.handle, 0, 0);
    const std::string from = since ? std::to_string(*since) : "";

    std::vector<const char*> values = {mark.c_str()};
    for (const std::string& t : texts) values.push_back(t.c_str());
    if (since) values.push_back(from.c_str());

    auto read = [&](const std::string& table, const std::string& range,
                    std::vector<SharedSummary>& into, int sign) {
        Result r = impl_->params(
            "SELECT " + columns + " FROM corvanta_shared_book." + table + " WHERE " + range + where,
            values);
        if (!r.ok() || pq()->PQntuples(r.handle) != 1) return false;
        for (std::size_t i = 0; i < narrower.size(); ++i) {
            const int c = static_cast<int>(3 * i);
            into[i].count += sign * std::stoll(pq()->PQgetvalue(r.handle, 0, c));
            into[i].amount_cents += sign * std::stoll(pq()->PQgetvalue(r.handle, 0, c + 1));
            into[i].discount_cents += sign * std::stoll(pq()->PQgetvalue(r.handle, 0, c + 2));
        }
        return true;
    };
    SharedSummaries out;
    out.summaries.resize(narrower.size());
    out.mark = std::stoll(mark);
    if (!since) {
        if (!read("bill", "seq <= $1", out.summaries, 1)) return fail();
    } else if (!read("bill", "seq <= $1 AND seq > " + after, out.summaries, 1) ||
               !read("bill_history",
                     "replaced_seq <= $1 AND replaced_seq > " + after + " AND seq <= " + after,
                     out.summaries, -1)) {
        return fail();
    }
    if (!impl_->exec("COMMIT")) return std::nullopt;
    return out;
}

}  // namespace corvanta

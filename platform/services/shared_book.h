#pragma once
// The shop's shared bill book on a PostgreSQL server, and what a counter keeps beside its own book
// to send its rows there. Every counter books into its local book first; a sender copies the rows
// to the server, keyed by the counter's name and the row's 编号, so that sending a row again never
// makes a second one. libpq is opened at the first connection, never linked: a shop without a
// shared book never loads it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/bill_store.h"

namespace corvanta {

/// The schema the shared book lives in on the server, and the version of its tables this program
/// writes. A server whose schema says another version is left alone.
inline constexpr const char* kSharedBookSchema = "corvanta_shared_book";
inline constexpr int kSharedBookVersion = 1;

/// One local row as the shared book receives it: the counter's 编号, the row's version (1 when
/// first sent, one more each time the local row is found changed) and a digest of its cells.
struct SharedBookRow {
    std::int64_t number = 0;
    std::int64_t version = 1;
    std::int64_t digest = 0;
    LocalBillRow row;
};

/// A digest of every cell of the row, telling a changed row from the one sent before.
std::int64_t bill_row_digest(const LocalBillRow& row);

/// A row of the local book with its 编号, the cells exactly as booked (a missing cell reads "").
struct NumberedBillRow {
    std::int64_t number = 0;
    LocalBillRow row;
};

/// Reads a bill book that another connection writes, read-only, on a connection of its own (the
/// sender's thread): it takes no lock beyond a read and never changes the file.
class BillReader {
  public:
    /// Nothing when `path` holds no bill book.
    static std::unique_ptr<BillReader> open(const std::string& path);
    ~BillReader();
    BillReader(const BillReader&) = delete;
    BillReader& operator=(const BillReader&) = delete;

    /// Up to `limit` rows numbered above `after`, in 编号 order; nothing when the book could not
    /// be read.
    std::optional<std::vector<NumberedBillRow>> rows_after(std::int64_t after, std::size_t limit);

  private:
    struct Impl;
    explicit BillReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

/// What a counter has sent, kept in a file of its own beside the book (never in the book): for
/// each row of each counter name, the version and digest the server has committed. Its highest
/// number is the sender's high-water mark.
class SentRows {
  public:
    /// Opens, or creates, the file at `path`; nothing when it cannot be used.
    static std::unique_ptr<SentRows> open(const std::string& path);
    /// Removes the file at `path` and its log: a record that cannot be read is made afresh.
    static void discard(const std::string& path);
    ~SentRows();
    SentRows(const SentRows&) = delete;
    SentRows& operator=(const SentRows&) = delete;

    struct Sent {
        std::int64_t version = 0;
        std::int64_t digest = 0;
    };
    /// What was sent of `counter`'s row `number`; nothing when it never was.
    std::optional<Sent> sent(std::string_view counter, std::int64_t number);
    /// The highest number sent of `counter` (0 when none).
    std::optional<std::int64_t> high_water(std::string_view counter);
    /// Records rows the server has committed, in one commit.
    bool record(std::string_view counter, const std::vector<SharedBookRow>& rows);

  private:
    struct Impl;
    explicit SentRows(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

/// What a summary of the shared book counts over the rows a filter selects: their number and the
/// sums of 金额 and 优惠 in cents, as a counter's own figures add them.
struct SharedSummary {
    std::int64_t count = 0;
    std::int64_t amount_cents = 0;
    std::int64_t discount_cents = 0;

    bool operator==(const SharedSummary&) const = default;
};

/// Summaries as the shared book stood at one moment, and that moment's mark, from which a later
/// call can count only what changed.
struct SharedSummaries {
    std::vector<SharedSummary> summaries;
    std::int64_t mark = 0;
};

/// One connection to the shared book.
class SharedBookServer {
  public:
    /// Connects with the libpq connection string `conninfo` (a password, when given apart, is
    /// added to it); the schema is made when missing and its version checked. Nothing on failure,
    /// with the reason in `error` (never the password). The connection is given up at once when
    /// `stop_fd` (when given) becomes readable, and after the connect time-out.
    static std::unique_ptr<SharedBookServer> connect(const std::string& conninfo,
                                                     const std::string& password,
                                                     const std::string& application,
                                                     std::string& error, int stop_fd = -1);
    ~SharedBookServer();
    SharedBookServer(const SharedBookServer&) = delete;
    SharedBookServer& operator=(const SharedBookServer&) = delete;

    /// The highest 编号 of `counter` in the shared book (0 when it has none); nothing on failure.
    std::optional<std::int64_t> high_water(std::string_view counter);

    /// Writes the rows of `counter` in one transaction: a row not there yet is added, a row there
    /// is replaced only by a later version (or the same version with other cells, which only a
    /// lost local record of what was sent can bring), its earlier version kept in the history.
    /// False when the transaction did not commit; the connection is then no longer usable.
    bool send(std::string_view counter, const std::vector<SharedBookRow>& rows);

    /// Summary i covers the current rows of every counter but `other_than` that both `criteria`
    /// and `narrower[i]` select. Given `since` (the mark of an earlier call), only the change since
    /// then: rows written after it counted, the versions they replaced taken off. Nothing on
    /// failure.
    std::optional<SharedSummaries> summarise(const BillFilter& criteria,
                                             const std::vector<BillFilter>& narrower,
                                             std::optional<std::int64_t> since,
                                             std::string_view other_than);

    /// The last error of the connection, without any password.
    std::string error() const;
    /// The connection's socket, for another thread to shut down so that a step waiting on the
    /// network ends at once (the end of the run); -1 when there is none.
    int socket() const;
    /// Whether the connection still stands.
    bool usable() const;

  private:
    struct Impl;
    explicit SharedBookServer(std::unique_ptr<Impl> impl);
    std::optional<std::string> copy_in(const char* copy, const std::string& data);
    std::unique_ptr<Impl> impl_;
};

/// Whether libpq can be loaded on this machine.
bool shared_book_library_available();

/// Splits a libpq connection string into the string without its password and the password ("",
/// when it names none). Nothing when the string does not parse.
struct SplitConnection {
    std::string conninfo;
    std::string password;
};
std::optional<SplitConnection> split_connection_password(const std::string& conninfo);

}  // namespace corvanta

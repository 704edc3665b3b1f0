#pragma once
// The local bill book: an SQLite file holding the one table `local_bill`. Callers never write SQL:
// rows go in as bound parameters, selections are column = value pairs whose values are bound, and
// a file that is not a bill book is left exactly as it was found (no byte written, no journal made
// beside it).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/payment_journal.h"

namespace corvanta {

/// One row of `local_bill`; every column is text of any length. The book numbers the rows itself
/// (`编号`, from 1).
struct LocalBillRow {
    std::string kind;            // 类型
    std::string date;            // 日期, YYYYMMDD
    std::string merchant;        // 商户
    std::string shop;            // 店铺, the signed-in account
    std::string transaction_no;  // 交易号
    std::string order_no;        // 订单号
    std::string amount;          // 金额, yuan as decimal text
    std::string payer;           // 账号
    std::string time;            // 时间
    std::string discount;        // 优惠, yuan as decimal text
    std::string state;           // 状态
    std::string remark;          // 备注
    std::string api;             // API, the channel
};

/// A 未知 row as its provider settled it: the columns that change; the others stay.
struct SettledRow {
    std::int64_t number = 0;  // its 编号
    std::string transaction_no, amount, payer, time, discount, state, remark;
};

/// When a shop last reconciled a day of a channel.
struct ReconciledDay {
    std::string shop, api, day;  // day: YYYYMMDD
    std::string at;              // when, as "YYYY-MM-DD HH:MM:SS" of the shop's clock
};

/// The text columns of `local_bill`, in table order after `编号`; then `编号` itself, which reads
/// as the row's number in decimal digits.
enum class BillColumn {
    Kind,
    Date,
    Merchant,
    Shop,
    TransactionNo,
    OrderNo,
    Amount,
    Payer,
    Time,
    Discount,
    State,
    Remark,
    Api,
    Number,
};

/// The column's name in the book ("类型", "日期", ..., "API", "编号").
std::string_view bill_column_name(BillColumn column);

/// One condition of a selection: the column's text equals the value, byte for byte.
struct BillCondition {
    BillColumn column;
    std::string value;

    bool operator==(const BillCondition&) const = default;
};

/// A selection of rows: every condition holds. Empty: every row.
using BillFilter = std::vector<BillCondition>;

/// The cells a read asked for, in the order asked; a cell without a value reads as nullopt.
using BillCells = std::vector<std::optional<std::string_view>>;

/// Which rows a read covers, by their `编号`: those above `after` (from the first when none) up to
/// `through` (the last row when the read starts, when none).
struct BillNumbers {
    std::optional<std::int64_t> after;
    std::optional<std::int64_t> through;
};

/// How the book stands at one moment, so that a later look can tell what changed in between.
struct BillStoreMark {
    std::int64_t elsewhere = 0;  // moves whenever another connection, this program's or another's,
                                 // commits a change to the book
    std::int64_t here = 0;       // rows this connection has inserted, changed or deleted so far,
                                 // those of the book's own triggers included (the journal's not)
    std::optional<std::int64_t> last;  // the highest `编号`; none while the book has no row
    bool triggers = false;             // the book runs triggers of its own when rows are written
};

/// The bytes of the empty bill book the program carries (generated at build time).
std::string_view bill_store_template();

/// Writes the template to `path` when nothing is there yet, in one write, or over an empty file,
/// through a temporary file and a rename (bill_store_missing). Never replaces a file with content,
/// never follows a link. False when the book could not be written whole; a file it created but
/// could not fill is removed again, an empty one it found stays.
bool write_bill_store_template(const std::string& path);

/// Whether the book is missing at `path`: no file there, or an empty one (an interrupted copy, a
/// file a tool touched), which holds no row and is no book.
bool bill_store_missing(const std::string& path);

/// Whether `path` holds a bill book: an SQLite file whose table `local_bill` has exactly the book's
/// columns and can be read. Looks without changing anything: read-only, no lock, no side file; a
/// book another connection holds on its write-ahead log is read through the log and its index, as
/// a reader of it, so that rows copied into the file meanwhile never make it look damaged.
bool is_bill_book(const std::string& path);

/// An open bill book. From its first row it runs on a write-ahead log, the log and its index
/// beside the book ("-wal", "-shm"), the rows copied into the book's file moments after the book
/// is left alone (or once the log is long); closed, it is one rollback-journal file again. It keeps
/// the payment journal in the same file, so that a row and the close of its entry are one commit.
class BillStore : public PaymentJournal {
  public:
    /// Opens the bill book at `path` for reading and writing; nothing when no bill book is there
    /// (the file is then left as it was). Never creates a file.
    static std::unique_ptr<BillStore> open(const std::string& path);
    ~BillStore() override;
    BillStore(const BillStore&) = delete;
    BillStore& operator=(const BillStore&) = delete;

    /// Appends one row, every value bound as text, its commit forced to disk. False when the book
    /// refused it.
    bool insert(const LocalBillRow& row);

    /// Appends one row and closes the open journal entry `entry_id` as `how` in one commit: after a
    /// crash either both stand or neither. The commit is not forced to disk (the entry's opening
    /// was): a power cut may take it away, and leaves the entry open. An entry closed already books
    /// nothing.
    JournalBooking insert_closing(const LocalBillRow& row, std::int64_t entry_id,
                                  std::string_view how, std::int64_t at_ms);

    bool open_entry(JournalEntry& entry) override;
    bool close_entry(std::int64_t id, std::string_view how, std::int64_t at_ms) override;
    std::optional<std::vector<JournalEntry>> open_entries() override;
    bool adopt_entry(JournalEntry& entry) override;

    /// One commit: each row of `settled` changed while it is still 未知 (a row settled meanwhile
    /// stays as it is), each row of `booked` appended, and the day noted as reconciled. After a
    /// crash either all of it stands or none. False when the book refused it (nothing changed).
    bool reconcile(const std::vector<SettledRow>& settled, const std::vector<LocalBillRow>& booked,
                   const ReconciledDay& done);

    /// The last reconciliation the book notes for `shop` (of any channel and day); nothing when
    /// none.
    std::optional<ReconciledDay> last_reconciled(const std::string& shop);

    /// Whether `shop` has reconciled `day` of channel `api`.
    bool was_reconciled(const std::string& shop, const std::string& api, const std::string& day);

    /// How the book stands now; nothing when it could not be read.
    std::optional<BillStoreMark> mark();

    /// Reads the rows that `filter` selects among `numbers`, as the book holds them when the call
    /// starts, in `编号` order, handing `on_row` the cells of `columns` without the blanks, tabs
    /// and line ends at either end of each. The read goes in slices of
    /// a few thousand rows; between slices no statement of the book is open and `between_slices`
    /// runs, so it may handle events that write to this same book (rows added then are not read).
    /// False when the book could not be read; rows handed over before that stay handed over.
    bool scan(const BillFilter& filter, const std::vector<BillColumn>& columns,
              const std::function<void(const BillCells&)>& on_row,
              const std::function<void()>& between_slices, const BillNumbers& numbers = {});

  private:
    struct Impl;
    explicit BillStore(std::unique_ptr<Impl> impl);
    // Runs journal statements in one commit, their changes counted apart from the rows'.
    template <typename Step>
    bool journal_commit(Step&& step);
    std::unique_ptr<Impl> impl_;
};

}  // namespace corvanta

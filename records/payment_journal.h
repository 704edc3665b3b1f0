#pragma once
// The payment journal as the payments use it. Before a payment's or refund's request leaves, the
// payment opens a trace: an entry committed to the journal, in the bill book's file while the book
// is in use, else in "ldb/journal.db". The bill row that books the outcome closes the entry in the
// same commit (add_local_bill_row does it), so that a crash at any moment leaves either the row or
// the open entry, never both and never neither. An entry a crash left open is asked about at the
// next start and booked then.
//
// One exchange runs at a time, so the trace under way is the one the next bill row closes.
#include <memory>
#include <string>
#include <vector>

#include "platform/services/bill_store.h"
#include "platform/services/payment_journal.h"
#include "records/bill_stats.h"

namespace corvanta {

/// What a payment or refund tells the journal before its request leaves.
struct JournalAsk {
    BillChannel channel = BillChannel::Wechat;
    std::string kind;        // "商户刷卡", "顾客扫码", or kRefundEntry
    std::string order_no;    // out_trade_no; for a refund the number the cashier gave
    std::string amount;      // yuan, as typed
    std::string request_no;  // the refund's request number, where the channel has one
    std::string goods;       // a payment's goods name
};

/// The kind of a refund's entry.
inline constexpr const char* kRefundEntry = "退款";

/// Where the journal lives while the bill book is not in use: the program folder +
/// "/ldb/journal.db".
std::string journal_file_path();

/// An entry left open by an earlier run, with the journal that holds it.
struct OpenJournalEntry {
    JournalEntry entry;
    std::shared_ptr<PaymentJournal> where;
};

/// Every entry left open in this run's journals: those of "ldb/journal.db" are first taken into
/// the book when the book is in use (an entry the book holds already is never taken twice), the
/// book's own entries while it is. Empty when no journal can be read.
std::vector<OpenJournalEntry> open_journal_entries();

/// A payment's or refund's entry, from before its request leaves to the end of the flow that sent
/// it. While it lives, the next bill row booked closes its entry with it. When the flow ends
/// without booking a row, its entry is closed (the flow told the cashier what became of it),
/// unless keep_open() asked otherwise or a booking failed: then the next start asks again.
class JournalTrace {
  public:
    /// Commits a new entry for `ask` (the shop, its business date and the time added) before
    /// returning. A journal that cannot be written leaves the trace without an entry: the payment
    /// goes on, as it always could.
    explicit JournalTrace(const JournalAsk& ask);
    /// Takes up an entry left open by an earlier run, for the booking of what its provider says.
    explicit JournalTrace(OpenJournalEntry left_open);
    ~JournalTrace();
    JournalTrace(const JournalTrace&) = delete;
    JournalTrace& operator=(const JournalTrace&) = delete;

    /// The outcome is still unknown when the flow ends: the entry stays open for the next start.
    void keep_open();

    /// Whether the entry is in a journal.
    bool written() const { return where_ != nullptr; }
    const JournalEntry& entry() const { return entry_; }

    /// Books `row` in `book` (null while the book is not open), closing the entry of the trace
    /// under way in the same commit; a plain insert when no trace is under way or its entry is
    /// closed already. False when the row was not booked.
    static bool book_row(const std::shared_ptr<BillStore>& book, const LocalBillRow& row);
    /// The book is switched off: the trace under way has nothing to book and its entry closes.
    static void settle_without_book();

  private:
    enum class State { Open, Closed, Kept, BookingFailed };
    bool take_up_open_refund(const JournalAsk& ask);
    bool book(const std::shared_ptr<BillStore>& book, const LocalBillRow& row);
    void close(const char* how);
    const char* closing_word(const char* normal) const { return resumed_ ? "recovered" : normal; }

    JournalEntry entry_;
    std::shared_ptr<PaymentJournal> where_;
    State state_ = State::Open;
    bool resumed_ = false;
    JournalTrace* outer_ = nullptr;
};

/// Closes the journal's own file (the end of the run).
void close_journal_file();

}  // namespace corvanta

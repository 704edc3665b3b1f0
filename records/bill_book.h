#pragma once
// The shop's local bill book as the cashier window uses it: opened when the window opens with the
// option `local_bill` on, one row for every payment outcome and refund, and the summaries that the
// statistics and the exports read.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/bill_store.h"

namespace corvanta {

/// What a summary of the book found over the rows a filter selects.
struct BillSummary {
    std::int64_t count = -1;   // -1: the book is not open or could not be read
    std::string amount_sum;    // sum of 金额; empty when no row was read
    std::string discount_sum;  // sum of 优惠; empty when no row was read

    /// count + "|" + sum of 金额 + "|" + sum of 优惠, as the callers split it.
    std::string text() const;
};

/// Where the book lives: the program folder + "/ldb/xx.mdb".
std::string local_bill_path();

/// Opens the bill book for this run, first writing the empty book when no file, or an empty one,
/// is there (never over a file with content, never creating the folder). Shows nothing; a file
/// that is not a bill book stays as it is and leaves the book closed.
void open_local_bill();

/// The book open for this run; null while it is not open. A read keeps the book it started on even
/// when the book is opened again meanwhile.
std::shared_ptr<BillStore> local_bill_store();

/// Closes the bill book and the journal's own file (the end of the run).
void close_local_bill();

/// Records one row while `local_bill` is ticked, closing the journal entry of the payment or refund
/// under way in the same commit (records/payment_journal.h); when the book refuses it (or is not
/// open) shows "添加到本地账单失败" and returns, so that the caller goes on.
void add_local_bill_row(const LocalBillRow& row);

/// The summary of the rows `criteria` selects, as text: count|sum of 金额|sum of 优惠
/// ("-1||" when the book is not open). Handles pending events while it reads.
std::string query_bill_summary(const BillFilter& criteria);

/// Several summaries from one read of the book, in 编号 order: summary i covers the rows that both
/// `criteria` and `narrower[i]` select. Each comes out exactly as query_bill_summary would give it.
std::vector<BillSummary> summarise_bills(const BillFilter& criteria,
                                         const std::vector<BillFilter>& narrower);

/// Summaries that stay with their holder from one call to the next, for figures shown again after
/// every payment. A call reads only the rows this program appended to the book since the call
/// before, and the whole book again when anything else may have changed: the book was opened
/// again, another connection or program wrote to it, a row was changed or removed, the book has
/// triggers, or the filters differ.
class KeptBillSummaries {
  public:
    /// What summarise_bills(criteria, narrower) gives now, the same in every figure.
    std::vector<BillSummary> summarise(const BillFilter& criteria,
                                       const std::vector<BillFilter>& narrower);

  private:
    struct Kept;
    // Never changed once made: a call that handles events shares it with the calls made meanwhile.
    std::shared_ptr<const Kept> kept_;
};

/// Before the option is switched: when the book's file is missing (or empty), tells the cashier,
/// writes the empty book (never creating the folder) and tells whether that worked. False when
/// there is still no book's file. Opens nothing.
bool make_sure_local_bill_exists();

}  // namespace corvanta

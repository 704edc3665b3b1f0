#pragma once
// The shop's shared bill book as this run uses it: when "config_p.ini" names one, a sender starts
// beside the local book and copies every booked row to it. The booking only tells it.
#include <memory>
#include <optional>
#include <vector>

#include "platform/services/bill_store.h"
#include "records/bill_book.h"
#include "records/shared_book_sender.h"

namespace corvanta {

/// Starts the sender when the options name a shared book (nothing otherwise). The runtime's timer
/// asks it now and then to go on, so that a server that was away gets the rows once it is back.
void start_shared_book();

/// Stops the sender (the end of the run, the book closed).
void stop_shared_book();

/// A row was booked in the local book. Returns at once.
void shared_book_rows_added();

/// Rows of the local book were changed in place (a 未知 row settled by the reconciliation): the
/// sender compares the book with what it sent and sends each changed row again as its next
/// version. Returns at once.
void shared_book_rows_changed();

/// The shop-wide counterpart of KeptBillSummaries: `own`, this counter's summaries from its local
/// book, added to those of every other counter in the shared book, which are kept from one call
/// to the next so that a call after a payment reads only what was written since. This counter's
/// own rows count as its book holds them, whether or not the sender has sent them yet. Nothing
/// while no shared book is used, or when it cannot be reached just now (the sender's last try
/// failed, or this read did): the caller then shows the local figures.
class KeptSharedSummaries {
  public:
    std::optional<std::vector<BillSummary>> summarise(const BillFilter& criteria,
                                                      const std::vector<BillFilter>& narrower,
                                                      const std::vector<BillSummary>& own);

  private:
    struct Kept;
    std::shared_ptr<const Kept> kept_;
};

/// The sender of this run; null while no shared book is used.
std::shared_ptr<SharedBookSender> shared_book_sender();

}  // namespace corvanta

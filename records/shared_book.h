#pragma once
// The shop's shared bill book as this run uses it: when "config_p.ini" names one, a sender starts
// beside the local book and copies every booked row to it. The booking only tells it.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/services/bill_store.h"
#include "platform/services/shared_book.h"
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
struct StatisticsLink;

class KeptSharedSummaries {
  public:
    /// Reads what changed in the shared book since the last read, waiting for it as exchanges
    /// wait (off the UI thread).
    std::optional<std::vector<BillSummary>> summarise(const BillFilter& criteria,
                                                      const std::vector<BillFilter>& narrower,
                                                      const std::vector<BillSummary>& own);

    /// Without waiting: the other counters' sums as the last read left them, with `own` added;
    /// nothing when none are kept for these filters or the last read failed. Given `fresher`,
    /// a read starts in the background (unless one is under way), and `fresher` runs on the UI
    /// thread once it has brought the sums of the moment.
    std::optional<std::vector<BillSummary>> at_once(const BillFilter& criteria,
                                                    const std::vector<BillFilter>& narrower,
                                                    const std::vector<BillSummary>& own,
                                                    const std::function<void()>& fresher);

  private:
    struct Kept;
    bool goes_on(const std::shared_ptr<StatisticsLink>& link, const BillFilter& criteria,
                 const std::vector<BillFilter>& narrower) const;
    void keep(const std::shared_ptr<StatisticsLink>& link, const BillFilter& criteria,
              const std::vector<BillFilter>& narrower, const std::shared_ptr<const Kept>& before,
              SharedSummaries read);
    // Never changed once made: a read that handles events shares it with the calls made
    // meanwhile.
    std::shared_ptr<const Kept> kept_;
    bool unreachable_ = false;  // the last read failed
};

/// The sender of this run; null while no shared book is used.
std::shared_ptr<SharedBookSender> shared_book_sender();

}  // namespace corvanta

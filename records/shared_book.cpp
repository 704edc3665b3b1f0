#include "records/shared_book.h"

#include <cmath>
#include <functional>
#include <optional>

#include "common/number_text.h"
#include "platform/services/shared_book.h"
#include "platform/ui/runtime.h"
#include "records/bill_book.h"
#include "shared/program_files.h"
#include "shared/shared_book_option.h"

namespace corvanta {

// What the statistics read through: a connection of their own, made when first needed, used by
// one read at a time (reads run off the UI thread, one after the other).
struct StatisticsLink {
    std::string conninfo, password, counter;
    std::unique_ptr<SharedBookServer> server;
    bool busy = false;  // a read is under way (a refresh asked for during it gets the kept sums)
};
namespace {

// How often a sender that stopped at a failure tries again.
constexpr int kRetryMs = 5000;

std::shared_ptr<SharedBookSender> g_sender;
int g_timer = 0;
std::shared_ptr<StatisticsLink> g_statistics;

}  // namespace

void start_shared_book() {
    stop_shared_book();
    const std::optional<SharedBookOption> option = read_shared_book_option(options_file_path());
    if (!option) return;
    g_sender = std::make_shared<SharedBookSender>(
        SharedBookSetup{option->conninfo, option->password, option->counter, local_bill_path(),
                        program_path("ldb/shared_book.db")});
    g_sender->rows_added();
    g_statistics = std::make_shared<StatisticsLink>(
        StatisticsLink{option->conninfo, option->password, option->counter, nullptr});
    g_timer = runtime().start_timer(kRetryMs, [] {
        if (g_sender) g_sender->rows_added();
    });
}

void stop_shared_book() {
    if (g_timer) runtime().stop_timer(g_timer);
    g_timer = 0;
    g_sender.reset();
    g_statistics.reset();
}

void shared_book_rows_added() {
    if (g_sender) g_sender->rows_added();
}

void shared_book_rows_changed() {
    if (g_sender) g_sender->rows_changed();
}

std::shared_ptr<SharedBookSender> shared_book_sender() {
    return g_sender;
}

namespace {

// A sum as a counter's figures show it, in cents.
std::int64_t cents_of_sum(const std::string& text) {
    return static_cast<std::int64_t>(std::llround(text_to_number(text) * 100));
}

// The other counters' sums and this counter's own, as the local book's summaries give them: sums
// shown as a counter's figures show them, none when no row counted.
std::optional<std::vector<BillSummary>> summaries_of(const SharedSummaries& others,
                                                     const std::vector<BillSummary>& own) {
    if (own.size() != others.summaries.size()) return std::nullopt;
    std::vector<BillSummary> out(own.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        // This counter's book could not be read: its own figures say so.
        if (own[i].count < 0) return std::nullopt;
        const SharedSummary& s = others.summaries[i];
        out[i].count = s.count + own[i].count;
        if (out[i].count > 0) {
            const std::int64_t amount = s.amount_cents + cents_of_sum(own[i].amount_sum);
            const std::int64_t discount = s.discount_cents + cents_of_sum(own[i].discount_sum);
            out[i].amount_sum = number_text(static_cast<double>(amount) / 100);
            out[i].discount_sum = number_text(static_cast<double>(discount) / 100);
        }
    }
    return out;
}

}  // namespace

struct KeptSharedSummaries::Kept {
    std::weak_ptr<StatisticsLink> link;
    BillFilter criteria;
    std::vector<BillFilter> narrower;
    SharedSummaries sums;
};

namespace {

// Whether the shared book may be reached: a server the sender could not reach a moment ago is
// not waited for again.
bool reachable(const std::shared_ptr<StatisticsLink>& link,
               const std::shared_ptr<SharedBookSender>& sender) {
    if (!link || !sender) return false;
    const SharedBookStatus status = sender->status();
    return status.passes == 0 || status.connected;
}

// The other counters' sums, all of them or the change since `since`; runs on any thread, with
// the link to itself (its `busy` set).
std::optional<SharedSummaries> read_sums(StatisticsLink& link, const BillFilter& criteria,
                                         const std::vector<BillFilter>& narrower,
                                         std::optional<std::int64_t> since) {
    if (!link.server || !link.server->usable()) {
        std::string error;
        link.server = SharedBookServer::connect(link.conninfo, link.password,
                                                "Corvanta " + link.counter, error);
    }
    if (!link.server) return std::nullopt;
    return link.server->summarise(criteria, narrower, since, link.counter);
}

}  // namespace

bool KeptSharedSummaries::goes_on(const std::shared_ptr<StatisticsLink>& link,
                                  const BillFilter& criteria,
                                  const std::vector<BillFilter>& narrower) const {
    return kept_ && kept_->link.lock() == link && kept_->criteria == criteria &&
           kept_->narrower == narrower;
}

void KeptSharedSummaries::keep(const std::shared_ptr<StatisticsLink>& link,
                               const BillFilter& criteria, const std::vector<BillFilter>& narrower,
                               const std::shared_ptr<const Kept>& before, SharedSummaries read) {
    auto next = std::make_shared<Kept>(Kept{link, criteria, narrower, std::move(read)});
    if (before) {
        for (std::size_t i = 0; i < narrower.size(); ++i) {
            next->sums.summaries[i].count += before->sums.summaries[i].count;
            next->sums.summaries[i].amount_cents += before->sums.summaries[i].amount_cents;
            next->sums.summaries[i].discount_cents += before->sums.summaries[i].discount_cents;
        }
    }
    kept_ = next;
}

std::optional<std::vector<BillSummary>> KeptSharedSummaries::summarise(
    const BillFilter& criteria, const std::vector<BillFilter>& narrower,
    const std::vector<BillSummary>& own) {
    const std::shared_ptr<StatisticsLink> link = g_statistics;
    if (!reachable(link, g_sender) || narrower.empty()) return std::nullopt;
    if (link->busy) {
        if (!goes_on(link, criteria, narrower) || unreachable_) return std::nullopt;
        return summaries_of(kept_->sums, own);
    }
    const std::shared_ptr<const Kept> before = goes_on(link, criteria, narrower) ? kept_ : nullptr;
    std::optional<SharedSummaries> read;
    link->busy = true;
    runtime().run_off_ui([&] {
        read = read_sums(*link, criteria, narrower,
                         before ? std::optional(before->sums.mark) : std::nullopt);
    });
    link->busy = false;
    unreachable_ = !read;
    if (!read) return std::nullopt;
    keep(link, criteria, narrower, before, std::move(*read));
    return summaries_of(kept_->sums, own);
}

std::optional<std::vector<BillSummary>> KeptSharedSummaries::at_once(
    const BillFilter& criteria, const std::vector<BillFilter>& narrower,
    const std::vector<BillSummary>& own, const std::function<void()>& fresher) {
    const std::shared_ptr<StatisticsLink> link = g_statistics;
    if (!link || !g_sender || narrower.empty()) return std::nullopt;
    if (fresher && !link->busy) {
        // The read goes on a thread of its own; its sums are taken in on the UI thread, where
        // every other use of them runs.
        link->busy = true;
        const std::shared_ptr<const Kept> at_start = kept_;
        const std::shared_ptr<const Kept> before =
            goes_on(link, criteria, narrower) ? kept_ : nullptr;
        runtime().run_in_background([this, link, criteria, narrower, at_start, before, fresher] {
            std::optional<SharedSummaries> read =
                read_sums(*link, criteria, narrower,
                          before ? std::optional(before->sums.mark) : std::nullopt);
            runtime().post_to_ui([this, link, criteria, narrower, at_start, before, fresher,
                                  read = std::move(read)]() mutable {
                link->busy = false;
                unreachable_ = !read;
                // Kept only when nothing else was kept meanwhile (a waiting read got there
                // first) and the book is still the one read.
                if (!read || kept_ != at_start || g_statistics != link) return;
                keep(link, criteria, narrower, before, std::move(*read));
                fresher();
            });
        });
    }
    if (!reachable(link, g_sender) || unreachable_ || !goes_on(link, criteria, narrower))
        return std::nullopt;
    return summaries_of(kept_->sums, own);
}

}  // namespace corvanta

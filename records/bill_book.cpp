#include "records/bill_book.h"

#include <cmath>
#include <memory>

#include "common/number_text.h"
#include "platform/services/files.h"
#include "records/payment_journal.h"
#include "records/shared_book.h"
#include "shared/program_files.h"
#include "shared/shared_routines.h"
#include "shared/shop_options.h"

namespace corvanta {
namespace {

// Shared with every read under way: a handler that runs while a read handles events may open the
// book again, and the read keeps the book it started on.
std::shared_ptr<BillStore> g_store;

// A running sum of the book, made the way the shop's figures are made: after each row, the
// sum plus the row's number, rounded to cents (halves away from zero, after a nudge of 1e-12 that
// keeps 1.005 from falling to 1.00), is held as its text, and the next row starts from the number
// of that text.
class RunningSum {
  public:
    void add(double value) {
        shown_ = std::round((sum_ + value + 1e-12) * 100) / 100;
        // A sum in cents below 1e11 has at most 13 digits, so its text reads back as the very same
        // number and the round trip through the text can be skipped. Larger (or infinite) sums lose
        // digits in their text, and the next row must start from what the text says.
        sum_ = std::fabs(shown_) < 1e11 ? shown_ : text_to_number(number_text(shown_));
    }
    std::string text() const { return number_text(shown_); }

  private:
    double sum_ = 0;  // the number of the held text ("" reads as 0)
    double shown_ = 0;
};

struct Tally {
    std::int64_t count = 0;
    RunningSum amount, discount;
};

// The summaries of several narrower filters, fed row by row in 编号 order.
class Summing {
  public:
    explicit Summing(const std::vector<BillFilter>& narrower)
        : checks_(narrower.size()), tallies_(narrower.size()) {
        for (std::size_t i = 0; i < narrower.size(); ++i) {
            for (const BillCondition& condition : narrower[i]) {
                std::size_t cell = 0;
                while (cell < columns_.size() && columns_[cell] != condition.column) ++cell;
                if (cell == columns_.size()) columns_.push_back(condition.column);
                checks_[i].push_back({cell, condition.value});
            }
        }
    }

    /// The cells each row must bring: 金额, 优惠, then each column a narrower filter looks at.
    const std::vector<BillColumn>& columns() const { return columns_; }

    void add(const BillCells& cells) {
        const double amount = text_to_number(cells[0].value_or(""));
        const double discount = text_to_number(cells[1].value_or(""));
        for (std::size_t i = 0; i < checks_.size(); ++i) {
            bool selected = true;
            for (const Check& check : checks_[i])
                selected = selected && cells[check.cell] && *cells[check.cell] == check.value;
            if (!selected) continue;
            ++tallies_[i].count;
            tallies_[i].amount.add(amount);
            tallies_[i].discount.add(discount);
        }
    }

    std::vector<BillSummary> summaries() const {
        std::vector<BillSummary> summaries(tallies_.size());
        for (std::size_t i = 0; i < tallies_.size(); ++i) {
            summaries[i].count = tallies_[i].count;
            if (tallies_[i].count > 0) {
                summaries[i].amount_sum = tallies_[i].amount.text();
                summaries[i].discount_sum = tallies_[i].discount.text();
            }
        }
        return summaries;
    }

  private:
    struct Check {
        std::size_t cell;
        std::string value;
    };
    std::vector<BillColumn> columns_ = {BillColumn::Amount, BillColumn::Discount};
    std::vector<std::vector<Check>> checks_;
    std::vector<Tally> tallies_;
};

// Reads the rows `numbers` covers into `sums`. Events are handled between slices of a few
// milliseconds, so the windows stay responsive while a large book is read.
bool read_into(BillStore& store, const BillFilter& criteria, Summing& sums,
               const BillNumbers& numbers = {}) {
    return store.scan(
        criteria, sums.columns(), [&sums](const BillCells& cells) { sums.add(cells); }, pump_events,
        numbers);
}

// Whether the rows of the book are still those numbered up to `before.last` as they were then,
// followed by the rows numbered after it: nobody else wrote (a commit elsewhere moves `elsewhere`,
// and schema changes, triggers among them, come only from elsewhere), and every change this
// connection made was a row appended at the end, each taking the number above the last.
bool only_appended_since(const BillStoreMark& before, const BillStoreMark& now) {
    if (now.elsewhere != before.elsewhere || now.triggers || now.here < before.here) return false;
    // An empty book numbers its next row 1.
    const std::int64_t base = before.last.value_or(0);
    const std::int64_t last = now.last.value_or(base);
    return last >= base && static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(base) ==
                               static_cast<std::uint64_t>(now.here - before.here);
}

}  // namespace

std::string BillSummary::text() const {
    return std::to_string(count) + "|" + amount_sum + "|" + discount_sum;
}

std::string local_bill_path() {
    return program_path("ldb/xx.mdb");
}

void open_local_bill() {
    const std::string path = local_bill_path();
    std::unique_ptr<BillStore> store = BillStore::open(path);
    if (!store && bill_store_missing(path) && write_bill_store_template(path))
        store = BillStore::open(path);
    g_store = std::move(store);
    if (g_store) start_shared_book();
}

std::shared_ptr<BillStore> local_bill_store() {
    return g_store;
}

void close_local_bill() {
    stop_shared_book();
    g_store.reset();
    // The journal's own file goes with the book it stands in for.
    close_journal_file();
}

void add_local_bill_row(const LocalBillRow& row) {
    // The row of a payment or refund closes its journal entry: in the same commit while the book
    // is in use; with the book switched off there is nothing to book, and the entry closes too.
    if (!options::use_local_bill()) {
        JournalTrace::settle_without_book();
        return;
    }
    if (!JournalTrace::book_row(g_store, row)) {
        show_message("添加到本地账单失败");
        return;
    }
    shared_book_rows_added();
}

std::string query_bill_summary(const BillFilter& criteria) {
    return summarise_bills(criteria, {{}}).front().text();
}

std::vector<BillSummary> summarise_bills(const BillFilter& criteria,
                                         const std::vector<BillFilter>& narrower) {
    const std::shared_ptr<BillStore> store = g_store;
    if (!store) return std::vector<BillSummary>(narrower.size());
    Summing sums(narrower);
    if (!read_into(*store, criteria, sums)) return std::vector<BillSummary>(narrower.size());
    return sums.summaries();
}

struct KeptBillSummaries::Kept {
    std::weak_ptr<BillStore> store;
    BillFilter criteria;
    std::vector<BillFilter> narrower;
    BillStoreMark mark;  // how the book stood when its rows up to mark.last were read
    Summing sums;
};

std::vector<BillSummary> KeptBillSummaries::summarise(const BillFilter& criteria,
                                                      const std::vector<BillFilter>& narrower) {
    const std::shared_ptr<BillStore> store = g_store;
    if (!store) return std::vector<BillSummary>(narrower.size());
    const std::optional<BillStoreMark> now = store->mark();
    if (!now) return std::vector<BillSummary>(narrower.size());

    const std::shared_ptr<const Kept> before = kept_;
    const bool goes_on = before && before->store.lock() == store && before->criteria == criteria &&
                         before->narrower == narrower && only_appended_since(before->mark, *now);
    if (goes_on && before->mark.here == now->here) return before->sums.summaries();

    auto next =
        goes_on ? std::make_shared<Kept>(*before)
                : std::make_shared<Kept>(Kept{store, criteria, narrower, {}, Summing(narrower)});
    // Up to the last row now: a row appended while this call handles events is left to the next.
    BillNumbers numbers{std::nullopt, now->last};
    if (goes_on) numbers.after = before->mark.last;
    if (!now->last || read_into(*store, criteria, next->sums, numbers)) {
        next->mark = *now;
        kept_ = next;
        return next->sums.summaries();
    }
    return std::vector<BillSummary>(narrower.size());
}

bool make_sure_local_bill_exists() {
    const std::string path = local_bill_path();
    if (!bill_store_missing(path)) return true;
    show_message("本地账单不存在，系统将自动创建本地账单。");
    write_bill_store_template(path);
    if (bill_store_missing(path)) {
        show_message("本地账单创建失败，请检查是否有防火墙或杀软拦截。", "", 20);
        return false;
    }
    show_message("本地账单创建成功。");
    return true;
}

}  // namespace corvanta

#include "records/bill_book.h"

#include <cmath>
#include <memory>

#include "common/number_text.h"
#include "platform/services/files.h"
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
    if (!store && !file_exists(path)) {
        write_bill_store_template(path);
        store = BillStore::open(path);
    }
    g_store = std::move(store);
}

void close_local_bill() {
    g_store.reset();
}

void add_local_bill_row(const LocalBillRow& row) {
    if (!options::use_local_bill()) return;
    const std::shared_ptr<BillStore> store = g_store;
    if (!store || !store->insert(row)) show_message("添加到本地账单失败");
}

std::string query_bill_summary(const BillFilter& criteria) {
    return summarise_bills(criteria, {{}}).front().text();
}

std::vector<BillSummary> summarise_bills(const BillFilter& criteria,
                                         const std::vector<BillFilter>& narrower) {
    const std::vector<BillSummary> unread(narrower.size());
    const std::shared_ptr<BillStore> store = g_store;
    if (!store) return unread;

    // The cells read: 金额, 优惠, then each column a narrower filter looks at.
    std::vector<BillColumn> columns = {BillColumn::Amount, BillColumn::Discount};
    struct Check {
        std::size_t cell;
        std::string value;
    };
    std::vector<std::vector<Check>> checks(narrower.size());
    for (std::size_t i = 0; i < narrower.size(); ++i) {
        for (const BillCondition& condition : narrower[i]) {
            std::size_t cell = 0;
            while (cell < columns.size() && columns[cell] != condition.column) ++cell;
            if (cell == columns.size()) columns.push_back(condition.column);
            checks[i].push_back({cell, condition.value});
        }
    }

    std::vector<Tally> tallies(narrower.size());
    auto add_row = [&](const BillCells& cells) {
        const double amount = text_to_number(cells[0].value_or(""));
        const double discount = text_to_number(cells[1].value_or(""));
        for (std::size_t i = 0; i < checks.size(); ++i) {
            bool selected = true;
            for (const Check& check : checks[i])
                selected = selected && cells[check.cell] && *cells[check.cell] == check.value;
            if (!selected) continue;
            ++tallies[i].count;
            tallies[i].amount.add(amount);
            tallies[i].discount.add(discount);
        }
    };
    // Events are handled between slices of a few milliseconds, so the windows stay responsive
    // while a large book is read.
    if (!store->scan(criteria, columns, add_row, pump_events)) return unread;

    std::vector<BillSummary> summaries(narrower.size());
    for (std::size_t i = 0; i < narrower.size(); ++i) {
        summaries[i].count = tallies[i].count;
        if (tallies[i].count > 0) {
            summaries[i].amount_sum = tallies[i].amount.text();
            summaries[i].discount_sum = tallies[i].discount.text();
        }
    }
    return summaries;
}

bool make_sure_local_bill_exists() {
    const std::string path = local_bill_path();
    if (file_exists(path)) return true;
    show_message("本地账单不存在，系统将自动创建本地账单。");
    write_bill_store_template(path);
    if (!file_exists(path)) {
        show_message("本地账单创建失败，请检查是否有防火墙或杀软拦截。", "", 20);
        return false;
    }
    show_message("本地账单创建成功。");
    return true;
}

}  // namespace corvanta

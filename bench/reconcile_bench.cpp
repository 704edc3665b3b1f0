// The reconciliation of one day on a real bill book file, in the headless runtime.
//
//   reconcile_bench create FOLDER                         the empty book at FOLDER/ldb/xx.mdb
//   reconcile_bench run FOLDER STATEMENT ACCOUNT DAY N    N comparisons of WeChat Pay's statement
//                                                         in the file STATEMENT (as the provider
//                                                         sends it) with the book: the statement
//                                                         read, the day's rows read, the list
//                                                         made; prints each run's phases, their
//                                                         medians and the count of each kind of
//                                                         line; then, once, the whole
//                                                         reconciliation (the changes committed
//                                                         and the list's workbook written)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "forms/forms.h"
#include "names/cashier_window.h"
#include "payments/day_reconciliation.h"
#include "platform/services/bill_store.h"
#include "records/bill_book.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"
#include "timed_runtime.h"

namespace {

using corvanta::bench::Clock;
using corvanta::bench::ms_between;
using corvanta::bench::TimedRuntime;

// Sorts its own copy of the times and takes the middle one, or the mean of the two middle ones for
// an even count. For example, {3, 1, 2} gives 2, and {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double median_of(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times.size() % 2 ? times[times.size() / 2]
                            : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
}

// Counts the lines under their kind's caption. The std::map prints them in caption order, one line
// per kind present, and kinds with no lines print nothing.
void print_counts(const std::vector<corvanta::reconciliation::Difference>& lines) {
    std::map<std::string, int> count;
    for (const auto& d : lines) ++count[corvanta::reconciliation::kind_caption(d.kind)];
    for (const auto& [kind, n] : count) std::printf("kind %s: %d\n", kind.c_str(), n);
}

int run(const std::string& folder, const std::string& statement_path, const std::string& account,
        const std::string& day, int runs) {
    using namespace corvanta;
    // The statement file is read whole, as bytes, before any timing. Every run then parses the
    // same text, and the file read falls in no phase.
    std::ifstream in(statement_path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string statement = text.str();

    // The runtime is installed and the shared state made before the cashier window loads. The
    // shop's account also serves as its device info.
    TimedRuntime rt;
    rt.set_program_folder(folder);
    set_runtime(&rt);
    create_shared_state();
    SharedState& s = shared_state();
    s.shop.account = account;
    s.shop.device_info = account;
    s.shop.merchant_name = "测试商户";
    s.shop.business_date = "99991231";
    Window& cashier = rt.load_window(forms::cashier_window(), WindowLoad::Modeless, nullptr, {});
    cashier[names::cashier::kLocalBill].set_checked(true);
    open_local_bill();
    const std::shared_ptr<BillStore> store = local_bill_store();
    // Without a store the benchmark ends with 1 before any run is timed.
    if (!store) return 1;

    std::vector<double> parse, read, compare, total;
    std::vector<reconciliation::Difference> lines;
    // Each run takes four clock readings, giving three back-to-back phases: the statement parsed,
    // the day's WeChat book rows read, and the difference list made. The total runs from start to
    // end, so it equals the three phases' sum.
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const reconciliation::ProviderDay provider = read_statement(statement, account);
        const auto parsed = Clock::now();
        const auto rows = day_book_rows(*store, BillChannel::Wechat, day, provider);
        const auto were_read = Clock::now();
        // The row read is checked only after its phase's time is taken, and a failure ends the
        // benchmark with 1.
        if (!rows) return 1;
        const reconciliation::Context context{"微信", day, "测试商户", account, day};
        reconciliation::Outcome outcome = reconciliation::reconcile(*rows, provider, context);
        const auto end = Clock::now();
        parse.push_back(ms_between(start, parsed));
        read.push_back(ms_between(parsed, were_read));
        compare.push_back(ms_between(were_read, end));
        total.push_back(ms_between(start, end));
        // Only the last run's lines are kept, for the counts after the loop. Every run compares
        // the same inputs.
        lines = std::move(outcome.differences);
        std::printf("run %d: %.1f ms (statement %.1f, book %.1f, list %.1f); %zu rows of the day\n",
                    i + 1, total.back(), parse.back(), read.back(), compare.back(), rows->size());
    }
    std::printf("median difference list: %.1f ms\n", median_of(total));
    std::printf("median statement read: %.1f ms\n", median_of(parse));
    std::printf("median book read: %.1f ms\n", median_of(read));
    std::printf("median list made: %.1f ms\n", median_of(compare));
    print_counts(lines);

    // The whole reconciliation runs only once because it commits changes and writes the workbook.
    // Its timed span parses the statement again. A non-empty failure is printed after a comma and
    // turns the exit code to 1.
    const auto start = Clock::now();
    const DayReconciliation whole =
        reconcile_with(BillChannel::Wechat, day, read_statement(statement, account));
    std::printf("whole reconciliation (committed, workbook written): %.1f ms, %d changes%s\n",
                ms_between(start, Clock::now()), whole.changes(),
                whole.failure.empty() ? "" : (", " + whole.failure).c_str());
    // Teardown runs in the reverse order of set-up: the book is closed, the shared state released,
    // then the runtime unset.
    close_local_bill();
    release_shared_state();
    set_runtime(nullptr);
    return whole.failure.empty() ? 0 : 1;
}

}  // namespace

// create makes FOLDER/ldb and writes the empty bill store there, exiting 1 if that fails. run
// needs exactly five arguments after it, and an N below 1 is raised to 1, so each median has at
// least one time. Any other form prints the usage and exits 2.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "create") {
        std::filesystem::create_directories(args[1] + "/ldb");
        return corvanta::write_bill_store_template(args[1] + "/ldb/xx.mdb") ? 0 : 1;
    }
    if (args.size() == 6 && args[0] == "run")
        return run(args[1], args[2], args[3], args[4], std::max(1, std::stoi(args[5])));
    std::fprintf(stderr,
                 "usage: reconcile_bench create FOLDER\n"
                 "       reconcile_bench run FOLDER STATEMENT ACCOUNT DAY N\n");
    return 2;
}

// The statistics refresh of both channels on a real bill book file, in the headless runtime.
//
//   bill_stats_bench create FOLDER                 the empty book at FOLDER/ldb/xx.mdb
//   bill_stats_bench refresh FOLDER ACCOUNT DAY N  N refreshes of both grids; prints each run's
//                                                  time, the median, the longest stretch without
//                                                  handling events, and the twenty figures
//                                                  (with N > 1 also the time of twelve separate
//                                                  summaries, one read each)
//   bill_stats_bench pay FOLDER ACCOUNT DAY N      both grids shown as the cashier window's set-up
//                                                  shows them, then N payments booked, each
//                                                  followed by its page's grid as the payment's end
//                                                  refreshes it (channels taking turns); prints the
//                                                  set-up's refresh, the median booking, the median
//                                                  and longest time from a booked row to the
//                                                  updated labels, the same of the booking and the
//                                                  refresh together, what the thread did in the
//                                                  longest refresh and how many refreshes waited
//                                                  or were preempted, the median refresh with
//                                                  nothing new, and the twenty figures
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "forms/forms.h"
#include "names/cashier_window.h"
#include "payments/page_statistics.h"
#include "platform/services/bill_store.h"
#include "records/bill_book.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"
#include "timed_runtime.h"

namespace {

using corvanta::bench::Clock;
using corvanta::bench::ms_between;
using corvanta::bench::TimedRuntime;

int create(const std::string& folder) {
    std::filesystem::create_directories(folder + "/ldb");
    return corvanta::write_bill_store_template(folder + "/ldb/xx.mdb") ? 0 : 1;
}

double median_of(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times.size() % 2 ? times[times.size() / 2]
                            : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
}

// The cashier window over the book in FOLDER, the shop signed in, the book open.
corvanta::Window& open_cashier(TimedRuntime& rt, const std::string& folder,
                               const std::string& account, const std::string& day) {
    using namespace corvanta;
    rt.set_program_folder(folder);
    set_runtime(&rt);
    create_shared_state();
    shared_state().shop.account = account;
    shared_state().shop.business_date = day;
    Window& cashier = rt.load_window(forms::cashier_window(), WindowLoad::Modeless, nullptr,
                                     attach_statistics_buttons);
    cashier[names::cashier::kLocalBill].set_checked(true);
    open_local_bill();
    return cashier;
}

void print_grids(corvanta::Window& cashier) {
    for (const auto* page :
         {&corvanta::names::cashier::kWechatPage, &corvanta::names::cashier::kAlipayPage}) {
        std::printf("%s:", page == &corvanta::names::cashier::kWechatPage ? "wechat" : "alipay");
        for (const char* figure : page->figures) std::printf(" %s", cashier[figure].text().c_str());
        std::printf("\n");
    }
}

void close_cashier() {
    corvanta::close_local_bill();
    corvanta::release_shared_state();
    corvanta::set_runtime(nullptr);
}

int refresh(const std::string& folder, const std::string& account, const std::string& day,
            int runs) {
    using namespace corvanta;
    TimedRuntime rt;
    Window& cashier = open_cashier(rt, folder, account, day);

    std::vector<double> times;
    double longest_stretch = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        rt.restart();
        rt.longest_ms = 0;
        show_bill_statistics(BillChannel::Wechat);
        show_bill_statistics(BillChannel::Alipay);
        const auto end = Clock::now();
        times.push_back(ms_between(start, end));
        longest_stretch = std::max({longest_stretch, rt.longest_ms, ms_between(rt.last, end)});
        std::printf("run %d: %.1f ms\n", run + 1, times.back());
    }
    std::printf("median refresh of both grids: %.1f ms\n", median_of(times));
    std::printf("longest stretch without handling events: %.1f ms\n", longest_stretch);
    if (runs > 1) {
        // For comparison: the twelve figures as twelve summaries, one read of the book each.
        const auto start = Clock::now();
        for (const char* channel : {"微信", "支付宝"}) {
            const BillCondition api{BillColumn::Api, channel}, shop{BillColumn::Shop, account};
            const BillCondition paid{BillColumn::State, "成功"},
                refunded{BillColumn::State, "退款"};
            const BillCondition today{BillColumn::Date, day};
            for (const BillFilter& filter : {BillFilter{api, shop},
                                             {api, shop, paid},
                                             {api, shop, refunded},
                                             {api, shop, today},
                                             {api, shop, today, paid},
                                             {api, shop, today, refunded}})
                query_bill_summary(filter);
        }
        std::printf("the same as twelve separate summaries: %.1f ms\n",
                    ms_between(start, Clock::now()));
    }
    print_grids(cashier);
    close_cashier();
    return 0;
}

// What the calling thread did in a stretch of time, from the kernel's counts: its processor time,
// the times it waited (a lock, a sleep, a read from the disk), the times another task took the
// processor from it, and the page faults that read from the disk.
struct ThreadUsage {
    double cpu_ms = 0;
    long waits = 0, preempted = 0, disk_faults = 0;

    static ThreadUsage now() {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        ThreadUsage u;
        u.cpu_ms = (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec)) /
                   1e3;
        u.waits = usage.ru_nvcsw;
        u.preempted = usage.ru_nivcsw;
        u.disk_faults = usage.ru_majflt;
        return u;
    }
    ThreadUsage operator-(const ThreadUsage& before) const {
        return {cpu_ms - before.cpu_ms, waits - before.waits, preempted - before.preempted,
                disk_faults - before.disk_faults};
    }
};

int pay(const std::string& folder, const std::string& account, const std::string& day,
        int payments) {
    using namespace corvanta;
    TimedRuntime rt;
    Window& cashier = open_cashier(rt, folder, account, day);

    auto start = Clock::now();
    show_bill_statistics(BillChannel::Wechat);
    show_bill_statistics(BillChannel::Alipay);
    std::printf("set-up refresh of both grids: %.2f ms\n", ms_between(start, Clock::now()));

    // Rows as a payment books them; amounts with fen, a few refunds among them.
    std::vector<double> booking, to_labels, both;
    double longest_refresh = -1;
    ThreadUsage longest_usage;
    int waited = 0, preempted = 0;
    for (int i = 0; i < payments; ++i) {
        const bool wechat = i % 2 == 0;
        LocalBillRow row;
        row.kind = "商户刷卡";
        row.date = day;
        row.merchant = "测试商户";
        row.shop = account;
        row.transaction_no = "4200000000" + std::to_string(i);
        row.order_no = account + "-bench-" + std::to_string(i);
        row.amount = std::to_string(1 + i % 300) + "." + std::to_string(10 + i % 90);
        row.payer = "顾客(openid)";
        row.time = "2024-05-15 12:00:00";
        row.discount = i % 7 ? "0" : "0.5";
        row.state = i % 10 == 9 ? "退款" : "成功";
        row.remark = "支付成功";
        row.api = wechat ? "微信" : "支付宝";

        start = Clock::now();
        add_local_bill_row(row);
        const auto booked = Clock::now();
        const ThreadUsage before = ThreadUsage::now();
        show_bill_statistics(wechat ? BillChannel::Wechat : BillChannel::Alipay);
        const ThreadUsage used = ThreadUsage::now() - before;
        const auto shown = Clock::now();
        booking.push_back(ms_between(start, booked));
        to_labels.push_back(ms_between(booked, shown));
        waited += used.waits > 0 ? 1 : 0;
        preempted += used.preempted > 0 ? 1 : 0;
        if (to_labels.back() > longest_refresh) {
            longest_refresh = to_labels.back();
            longest_usage = used;
        }
        both.push_back(ms_between(start, shown));
    }
    std::vector<double> unchanged;
    for (int i = 0; i < std::max(1, payments); ++i) {
        start = Clock::now();
        show_bill_statistics(i % 2 ? BillChannel::Alipay : BillChannel::Wechat);
        unchanged.push_back(ms_between(start, Clock::now()));
    }
    if (payments > 0) {
        std::printf("median booking of a row: %.3f ms\n", median_of(booking));
        std::printf("median booked row to updated labels: %.3f ms\n", median_of(to_labels));
        std::printf("longest booked row to updated labels: %.3f ms\n", longest_refresh);
        std::printf(
            "the longest refresh spent: %.3f ms of processor time, waited %ld times, preempted "
            "%ld times, %ld page faults read from the disk\n",
            longest_usage.cpu_ms, longest_usage.waits, longest_usage.preempted,
            longest_usage.disk_faults);
        std::printf("refreshes that waited: %d, that were preempted: %d, of %d\n", waited,
                    preempted, payments);
        std::printf("median booking and refresh: %.3f ms\n", median_of(both));
        std::printf("longest booking and refresh: %.3f ms\n",
                    *std::max_element(both.begin(), both.end()));
    }
    std::printf("median refresh with nothing new: %.3f ms\n", median_of(unchanged));
    print_grids(cashier);
    close_cashier();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "create") return create(args[1]);
    if (args.size() == 5 && args[0] == "refresh")
        return refresh(args[1], args[2], args[3], std::max(1, std::atoi(args[4].c_str())));
    if (args.size() == 5 && args[0] == "pay")
        return pay(args[1], args[2], args[3], std::max(0, std::atoi(args[4].c_str())));
    std::fprintf(stderr,
                 "usage: bill_stats_bench create FOLDER\n"
                 "       bill_stats_bench refresh FOLDER ACCOUNT DAY RUNS\n"
                 "       bill_stats_bench pay FOLDER ACCOUNT DAY PAYMENTS\n");
    return 2;
}

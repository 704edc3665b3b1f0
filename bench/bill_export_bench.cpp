// The export of a channel's rows of the bill book, as btn_wx_导出全部 makes it, in the headless
// runtime.
//
//   bill_export_bench create FOLDER   the empty book at FOLDER/ldb/xx.mdb and FOLDER/logs/wx
//   bill_export_bench export FOLDER   one click of btn_wx_导出全部: prints the time from the click
//                                     to the message, the longest stretch without handling events,
//                                     the message, the workbook's size, the process's resident
//                                     memory just before the click (the idle program) and its peak
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "forms/forms.h"
#include "names/cashier_window.h"
#include "names/message_box_window.h"
#include "payments/workbook_exports.h"
#include "platform/services/bill_store.h"
#include "records/bill_book.h"
#include "shared/shared_state.h"
#include "timed_runtime.h"

namespace {

using corvanta::bench::Clock;
using corvanta::bench::ms_between;
using corvanta::bench::TimedRuntime;

// The process's resident memory now, in MB (VmRSS of /proc/self/status).
double resident_mb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    return 0;
}

int export_all(const std::string& folder) {
    using namespace corvanta;
    TimedRuntime rt;
    rt.set_program_folder(folder);
    set_runtime(&rt);
    create_shared_state();
    shared_state().shop.account = "shop3";
    shared_state().shop.business_date = "20240515";
    Window& cashier = rt.load_window(forms::cashier_window(), WindowLoad::Modeless, nullptr,
                                     attach_export_buttons);
    cashier[names::cashier::kLocalBill].set_checked(true);
    open_local_bill();

    std::string message;
    Clock::time_point shown;
    rt.arm(names::message_box::kWindow, [&](Window& box) {
        shown = Clock::now();
        // The wait for the person's answer is no work of the export.
        rt.longest_ms = std::max(rt.longest_ms, ms_between(rt.last, shown));
        message = shared_state().message_box.message_text;
        rt.click(box[names::message_box::kConfirmButton]);
    });
    const double idle = resident_mb();
    const auto start = Clock::now();
    rt.last = start;
    rt.click(cashier[names::cashier::kWechatPage.export_all]);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const std::string book = folder + "/logs/wx/all_logs.xls";
    std::error_code ignored;
    std::printf("export: %.1f ms\n", ms_between(start, shown));
    std::printf("longest without events: %.1f ms\n", rt.longest_ms);
    std::printf("idle resident: %.1f MB\n", idle);
    std::printf("peak resident: %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024);
    std::printf("workbook: %.1f MB\n",
                static_cast<double>(std::filesystem::file_size(book, ignored)) / 1048576);
    std::printf("message: %s\n", message.c_str());
    close_local_bill();
    release_shared_state();
    set_runtime(nullptr);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (argc == 3 && command == "create") {
        std::filesystem::create_directories(std::string(argv[2]) + "/ldb");
        std::filesystem::create_directories(std::string(argv[2]) + "/logs/wx");
        return corvanta::write_bill_store_template(std::string(argv[2]) + "/ldb/xx.mdb") ? 0 : 1;
    }
    if (argc == 3 && command == "export") return export_all(argv[2]);
    std::fprintf(stderr, "usage: %s create|export FOLDER\n", argv[0]);
    return 2;
}

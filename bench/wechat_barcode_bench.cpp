// The program's own cost of one WeChat barcode payment, in the headless runtime against the
// simulated merchant API and public platform on loopback, both answering at once, set beside the
// floor of the same work: the same three requests sent to the same peers by libcurl in this
// process, then one durable insert of the payment's row.
//
//   wechat_barcode_bench [RUNS]   RUNS payments of each kind (default 200); prints the paid
//                                 payment's median beside the floor's with their ratio, then, per
//                                 kind, the median and the 10th and 90th percentiles of the wall
//                                 time from the first scanned character to the page being ready
//
// The headless runtime's waits (poll interval, voice pacing, pause between receipt copies) take no
// real time, so the wall time is what the program itself spends: its HTTP exchanges over loopback
// (the peers answer at once), signing, reading replies, its payment journal and the bill row in a
// real SQLite book, the statistics refresh, the receipt and the voice (recorded, not played).
// Kinds, the first three taking turns:
//   paid     micropay paid at once: 2 exchanges with the merchant API, 1 nickname look-up
//   floor    the same three requests (the same request lines, header lines and bodies, the order
//            number of the micropay changed and the request signed again, so that the peer pays it
//            as a new order) through libcurl on one handle kept for the whole run, then the
//            payment's row inserted into a book of the same form on a write-ahead log with its
//            commit forced to disk (synchronous FULL), in a file beside the program's book
//   libcurl  the floor's exchanges alone
//   curl     the same three requests sent by one curl process, from its start to its end: mostly
//            the start of a process, kept as a footnote
//   polled   USERPAYING and ten order queries that never settle: 22 exchanges, the time-out message
//   paused   paid, after 0.4 s without a payment (RUNS / 20 of them): the book's rows have been
//            copied into its file meanwhile, and the payment's forced write starts the log over;
//            beside it its floor, after a pause as long
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/payment_anchors.h"
#include "bench/wechat_bench_counter.h"
#include "forms/forms.h"
#include "names/cashier_window.h"
#include "names/message_box_window.h"
#include "payments/wechat_page.h"
#include "platform/headless/headless_runtime.h"
#include "records/bill_book.h"
#include "sandbox/http_server.h"
#include "sandbox/public_platform.h"
#include "sandbox/wechat_pay.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace corvanta;

using bench::add_curl_request;
using bench::fail;
using bench::figures;
using bench::Figures;
using bench::header_lines;
using bench::kApiKey;
constexpr const char* kPaidCode = "134567890123456789";
constexpr const char* kPollCode = "134567890123450000";

// `text` with the element text of the first <name>...</name> replaced by `value`.
std::string with_element(std::string text, const std::string& name, const std::string& value) {
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    const std::size_t start = text.find(open);
    const std::size_t end = text.find(close, start);
    if (start == std::string::npos || end == std::string::npos) fail("no such element");
    text.replace(start + open.size(), end - start - open.size(), value);
    return text;
}

// The program's micropay body for another order number, signed again with the merchant's key.
std::string micropay_for_order(const std::string& body, const std::string& order) {
    sandbox::WeChatPayFieldList fields;
    if (!sandbox::parse_wechat_pay_xml(body, fields)) fail("the micropay body did not parse");
    for (auto& [name, value] : fields)
        if (name == "out_trade_no") value = order;
    return with_element(with_element(body, "out_trade_no", order), "sign",
                        sandbox::wechat_pay_signature(fields, kApiKey));
}

std::vector<sandbox::WeChatPayScript> scripts() {
    sandbox::WeChatPayScript paid;
    paid.auth_code_pattern = kPaidCode;
    sandbox::WeChatPayScript polled;
    polled.auth_code_pattern = kPollCode;
    polled.micropay = sandbox::MicropayOutcome::UserPaying;
    polled.pending_queries = -1;
    return {paid, polled};
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    bench::Counter counter(scripts());
    HeadlessRuntime& rt = counter.rt;
    Window& w = *counter.window;
    sandbox::HttpServer& server = counter.server;
    sandbox::WeChatPay& wechat_pay = counter.wechat_pay;
    const std::string& folder = counter.folder();

    auto one_payment = [&](const char* code, int serial) {
        rt.focus(w[names::cashier::kWechatPage.amount]);
        rt.type_text(w, "12.5");
        // Appended: GCC 12 mistakes "B" + a number's text for an overlapping copy here.
        w[names::cashier::kWechatPage.attach].set_text(
            std::string("B").append(std::to_string(serial)));
        rt.press_key(w, keys::kEnter);  // the charge is announced here, before the clock starts
        const std::string burst = code;
        rt.type_text(w, burst.substr(0, burst.size() - 1), 4);
        rt.advance(4);
        const auto start = Clock::now();
        rt.type_text(w, burst.substr(burst.size() - 1) + "\r", 4);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (w[names::cashier::kWechatPage.bill_list].rows().back()[6].empty() ||
            !w[names::cashier::kWechatPage.amount].has_focus()) {
            std::fprintf(stderr, "a payment did not end as expected\n");
            std::exit(1);
        }
        return ms;
    };

    // The anchors of one paid payment: the three requests it made, sent again by curl and by
    // libcurl.
    const std::string origin = server.base_url().substr(0, server.base_url().size() - 1);
    const std::string body_file = folder + "/micropay.xml";
    auto micropay_body = [&](const std::vector<sandbox::HttpRequest>& requests,
                             const std::string& order) {
        for (const sandbox::HttpRequest& request : requests)
            if (request.method == "POST") return micropay_for_order(request.body, order);
        fail("a paid payment without its micropay");
    };
    auto taken = [&](const std::string& by) {
        if (!wechat_pay.calls_for("pay/micropay").back().signature_valid)
            fail("the peer did not take the micropay of " + by);
    };
    auto curl_payment = [&](const std::vector<sandbox::HttpRequest>& requests, int serial) {
        std::ofstream(body_file, std::ios::binary | std::ios::trunc)
            << micropay_body(requests, "shop01-A" + std::to_string(serial));
        std::vector<std::string> args = {"curl"};
        for (const sandbox::HttpRequest& request : requests)
            add_curl_request(args, request, origin, body_file);
        const double ms = bench::timed_run(args);
        taken("curl");
        return ms;
    };
    bench::KeptCurl kept;
    bench::DurableBook floor_book(folder + "/ldb/floor.mdb");
    auto floor_payment = [&](const std::vector<sandbox::HttpRequest>& requests, int serial) {
        const std::string order = "shop01-L" + std::to_string(serial);
        const bench::FloorTimes times = bench::floor_payment(
            kept, floor_book, requests, origin, micropay_body(requests, order), order, "微信");
        taken("libcurl");
        return times;
    };

    int serial = 0;
    std::vector<double> paid, anchor, floor, exchanges, polled, paused, floor_paused;
    for (int i = 0; i < runs; ++i) {
        const std::size_t before = server.requests().size();
        paid.push_back(one_payment(kPaidCode, ++serial));
        const std::vector<sandbox::HttpRequest> all = server.requests();
        if (all.size() != before + 3) fail("a paid payment made other than three requests");
        const std::vector<sandbox::HttpRequest> made(all.end() - 3, all.end());
        const bench::FloorTimes times = floor_payment(made, serial);
        floor.push_back(times.floor_ms);
        exchanges.push_back(times.exchanges_ms);
        anchor.push_back(curl_payment(made, serial));
    }
    for (int i = 0; i < runs; ++i) {
        rt.arm(names::message_box::kWindow,
               [&rt](Window& box) { rt.click(box[names::message_box::kConfirmButton]); });
        polled.push_back(one_payment(kPollCode, ++serial));
    }
    // Paid after a pause in which the book's rows were copied into its file (the log starts over),
    // and its floor after a pause as long.
    const int paused_runs = std::max(1, runs / 20);
    for (int i = 0; i < paused_runs; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        paused.push_back(one_payment(kPaidCode, ++serial));
        const std::vector<sandbox::HttpRequest> all = server.requests();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        floor_paused.push_back(
            floor_payment(std::vector<sandbox::HttpRequest>(all.end() - 3, all.end()), serial)
                .floor_ms);
    }

    const auto& rows = w[names::cashier::kWechatPage.bill_list].rows();
    const bool all_paid = std::all_of(rows.begin(), rows.begin() + runs,
                                      [](const auto& r) { return r[6] == "成功"; });
    const bool all_unknown = std::all_of(rows.begin() + runs, rows.begin() + 2 * runs,
                                         [](const auto& r) { return r[6] == "未知"; });
    const bool all_paid_after_pauses = std::all_of(rows.begin() + 2 * runs, rows.end(),
                                                   [](const auto& r) { return r[6] == "成功"; });
    if (!all_paid || !all_unknown || !all_paid_after_pauses) {
        std::fprintf(stderr, "unexpected outcomes\n");
        return 1;
    }

    const Figures p = figures(paid), f = figures(floor), e = figures(exchanges),
                  a = figures(anchor), q = figures(polled), z = figures(paused),
                  fz = figures(floor_paused);
    std::printf("paid, own cost against the floor (medians, %d runs taking turns):\n", runs);
    std::printf("  paid %.2f ms   floor %.2f ms   ratio %.2fx\n", p.median, f.median,
                p.median / f.median);
    std::printf("kind     runs  median_ms  p10_ms  p90_ms\n");
    std::printf("paid    %5d  %9.2f  %6.2f  %6.2f\n", runs, p.median, p.p10, p.p90);
    std::printf("floor   %5d  %9.2f  %6.2f  %6.2f\n", runs, f.median, f.p10, f.p90);
    std::printf("libcurl %5d  %9.2f  %6.2f  %6.2f   (the floor's exchanges alone)\n", runs,
                e.median, e.p10, e.p90);
    std::printf("polled  %5d  %9.2f  %6.2f  %6.2f\n", runs, q.median, q.p10, q.p90);
    std::printf("paused  %5d  %9.2f  %6.2f  %6.2f   (paid after 0.4 s without a payment)\n",
                paused_runs, z.median, z.p10, z.p90);
    std::printf("floor   %5d  %9.2f  %6.2f  %6.2f   (its floor after a pause as long)\n",
                paused_runs, fz.median, fz.p10, fz.p90);
    std::printf("curl    %5d  %9.2f  %6.2f  %6.2f   (a curl process: mostly its start-up)\n", runs,
                a.median, a.p10, a.p90);
    return 0;
}

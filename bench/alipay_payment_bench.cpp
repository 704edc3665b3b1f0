// The program's own cost of an Alipay payment, in the headless runtime (whose waits take no real
// time) against the simulated maker's Alipay proxy on loopback answering at once, set beside the
// floor of the same work: the same barpay posted by libcurl in this process, then one durable
// insert of the payment's row.
//
//   alipay_payment_bench [RUNS]   RUNS payments of each kind (default 200); prints the barcode
//                                 payment's median beside the floor's with their ratio, then, per
//                                 kind, the median and the 10th and 90th percentiles of the wall
//                                 time
//
// What the program does in that time: its exchanges over loopback, reading the print_r replies,
// its payment journal and the bill row in a real SQLite book, the statistics refresh, the receipt
// and the voice (recorded, not played). Kinds, the first three taking turns:
//   barcode  a barcode payment paid at once (one barpay exchange), from the scanner's Enter in
//            zfb_code_sk to the page being ready again
//   floor    the body of the barpay before it (its order number changed, so that the proxy pays
//            it as a new order) posted to the same page with the same header lines by libcurl on
//            one handle kept for the whole run, then the payment's row inserted into a book of the
//            same form on a write-ahead log with its commit forced to disk (synchronous FULL), in a
//            file beside the program's book
//   libcurl  the floor's exchange alone
//   curl     the same post by one curl process, from its start to its end: mostly the start of a
//            process, kept as a footnote
//   qr       a QR payment paid at the tenth query (the QR order and ten queries: 11 exchanges; its
//            pauses virtual), drawing and writing zfb_qrcode.bmp, showing it on the page and on
//            the customer window and printing it, from Enter in zfb_allcash to the page being
//            ready again
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/figures_and_anchors.h"
#include "bench/payment_anchors.h"
#include "forms/forms.h"
#include "names/cashier_window.h"
#include "payments/alipay_page.h"
#include "platform/headless/headless_runtime.h"
#include "records/bill_book.h"
#include "sandbox/alipay_proxy.h"
#include "sandbox/http_server.h"
#include "shared/shared_state.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace corvanta;

using bench::fail;
using bench::figures;
using bench::Figures;

constexpr const char* kAppId = "2021004123456789";
constexpr const char* kPaidCode = "281234567890123456";
const auto& kPage = names::cashier::kAlipayPage;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<sandbox::AlipayScript> scripts() {
    sandbox::AlipayScript paid;
    paid.page = "barpay";
    paid.auth_code_pattern = kPaidCode;
    sandbox::AlipayScript tenth;
    tenth.page = "qrpay";
    tenth.unknown_queries = 9;
    return {paid, tenth};
}

/// A barpay body for another order: the value of its first field, out_trade_no, replaced.
std::string barpay_for_order(const std::string& body, const std::string& order) {
    const std::string field = "out_trade_no=";
    const std::size_t end = body.find('&');
    if (body.rfind(field, 0) != 0 || end == std::string::npos) fail("not a barpay body");
    return field + order + body.substr(end);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    char folder_template[] = "/tmp/corvanta-alipay-bench-XXXXXX";
    const std::string folder = mkdtemp(folder_template);
    std::filesystem::create_directories(folder + "/ldb");
    HeadlessRuntime rt;
    rt.set_program_folder(folder);
    set_runtime(&rt);
    create_shared_state();
    sandbox::HttpServer server;
    sandbox::AlipayProxyConfig config;
    config.appids = {kAppId};
    config.scripts = scripts();
    sandbox::AlipayProxy alipay(server, config);

    SharedState& s = shared_state();
    s.endpoints.base_url = server.base_url();
    s.shop.account = "shop01";
    AccountInfoReply account;
    account.alipay_appid = kAppId;
    account.merchant_name = "老王便利店";
    account.merchant_status = "0";
    take_account_info(account);
    s.shop.device_info = "shop01";
    s.shop.business_date = "20240515";
    s.settings.chosen_printer_name = "Receipts";
    rt.printing().set_destinations(std::vector<std::string>{"Receipts"});
    rt.set_screen(1920, 1080);

    Window& w = rt.load_window(forms::cashier_window(), WindowLoad::Modeless, nullptr,
                               [](Window& page) { attach_alipay_page(page); });
    for (const char* option : {names::cashier::kLocalBill, names::cashier::kPrintReceipts,
                               names::cashier::kAnnounceAmounts,
                               names::cashier::kQrCodeToPosDisplay, names::cashier::kPrintQrCode})
        w[option].set_checked(true);
    w[names::cashier::kCopies].set_text("1");
    w[names::cashier::kPages].set_value(1);
    open_local_bill();

    auto ready = [&](const char* kind) {
        if (w[kPage.bill_list].rows().back()[6] != "成功" || !w[kPage.amount].has_focus())
            fail(std::string("a ") + kind + " payment did not end as expected");
    };
    auto barcode_payment = [&](int serial) {
        rt.focus(w[kPage.amount]);
        rt.type_text(w, "12.5");
        w[kPage.attach].set_text(std::string("B").append(std::to_string(serial)));
        rt.press_key(w, keys::kEnter);  // the charge is announced here, before the clock starts
        const std::string burst = kPaidCode;
        rt.type_text(w, burst.substr(0, burst.size() - 1), 4);
        rt.advance(4);
        const auto start = Clock::now();
        rt.type_text(w, burst.substr(burst.size() - 1) + "\r", 4);
        const double ms = ms_since(start);
        ready("barcode");
        return ms;
    };
    auto qr_payment = [&](int serial) {
        rt.focus(w[kPage.amount]);
        rt.type_text(w, "12.5");
        w[kPage.attach].set_text(std::string("Q").append(std::to_string(serial)));
        const auto start = Clock::now();
        rt.press_key(w, keys::kEnter);
        const double ms = ms_since(start);
        ready("QR");
        return ms;
    };

    // The anchors: the barpay just made, posted again for a new order by libcurl (the floor) and
    // by curl.
    const std::string origin = server.base_url().substr(0, server.base_url().size() - 1);
    const std::string body_file = folder + "/barpay.form";
    auto curl_payment = [&](const sandbox::HttpRequest& made, int serial) {
        const std::string order = "shop01-A" + std::to_string(serial);
        std::ofstream(body_file, std::ios::binary | std::ios::trunc)
            << barpay_for_order(made.body, order);
        std::vector<std::string> args = {"curl"};
        bench::add_curl_request(args, made, origin, body_file);
        const double ms = bench::timed_run(args);
        if (alipay.trade_no_of(order).empty()) fail("the proxy did not take curl's barpay");
        return ms;
    };
    bench::KeptCurl kept;
    bench::DurableBook floor_book(folder + "/ldb/floor.mdb");
    auto floor_payment = [&](const sandbox::HttpRequest& made, int serial) {
        const std::string order = "shop01-L" + std::to_string(serial);
        const bench::FloorTimes times = bench::floor_payment(
            kept, floor_book, {made}, origin, barpay_for_order(made.body, order), order, "支付宝");
        if (alipay.trade_no_of(order).empty()) fail("the proxy did not take libcurl's barpay");
        return times;
    };

    std::vector<double> barcode, floor, exchanges, anchor, qr;
    for (int i = 1; i <= runs; ++i) {
        const std::size_t before = alipay.calls_for("f2fpay/barpay.php").size();
        barcode.push_back(barcode_payment(i));
        const std::vector<sandbox::AlipayProxyCall> made = alipay.calls_for("f2fpay/barpay.php");
        if (made.size() != before + 1) fail("a barcode payment made other than one barpay");
        const bench::FloorTimes times = floor_payment(made.back().request, i);
        floor.push_back(times.floor_ms);
        exchanges.push_back(times.exchanges_ms);
        anchor.push_back(curl_payment(made.back().request, i));
    }
    if (!rt.click(w[kPage.customer_scans])) fail("the customer-scans mode could not be chosen");
    for (int i = 1; i <= runs; ++i) {
        const std::size_t before = server.requests().size();
        qr.push_back(qr_payment(i));
        if (server.requests().size() != before + 11)
            fail("a QR payment made other than 11 requests");
    }

    close_local_bill();
    server.stop();
    release_shared_state();
    set_runtime(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);

    const Figures b = figures(barcode), f = figures(floor), e = figures(exchanges),
                  a = figures(anchor), q = figures(qr);
    std::printf("barcode, own cost against the floor (medians, %d runs taking turns):\n", runs);
    std::printf("  barcode %.2f ms   floor %.2f ms   ratio %.2fx\n", b.median, f.median,
                b.median / f.median);
    std::printf("kind     runs  median_ms  p10_ms  p90_ms\n");
    std::printf("barcode %5d  %9.2f  %6.2f  %6.2f\n", runs, b.median, b.p10, b.p90);
    std::printf("floor   %5d  %9.2f  %6.2f  %6.2f\n", runs, f.median, f.p10, f.p90);
    std::printf("libcurl %5d  %9.2f  %6.2f  %6.2f   (the floor's exchange alone)\n", runs, e.median,
                e.p10, e.p90);
    std::printf("qr      %5d  %9.2f  %6.2f  %6.2f\n", runs, q.median, q.p10, q.p90);
    std::printf("curl    %5d  %9.2f  %6.2f  %6.2f   (a curl process: mostly its start-up)\n", runs,
                a.median, a.p10, a.p90);
    return 0;
}

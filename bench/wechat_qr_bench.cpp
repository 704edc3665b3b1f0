// The program's own time from Enter in allcash to the QR code shown on 图片框1, in the headless
// runtime against the simulated merchant API answering at once on loopback; beside it, the
// qrencode program drawing the same code URL at 270 pixels in the same colours.
//
//   wechat_qr_bench [RUNS]   RUNS payments and as many qrencode runs, alternately (default 200);
//                            prints the median and the 10th and 90th percentiles of each, and the
//                            ratio of the medians
//
// Kinds:
//   shown     Enter in allcash (customer scans, 12.5 yuan) to the moment the page's QR picture box
//             is given the drawn file: the checks, the related order number, the announcement
//             (recorded, its pauses virtual), the nonce, the native order (2 exchanges: its GET and
//             POST), drawing the code and writing wx_qrcode.bmp, the page's boxes. The payment then
//             runs on (paid at its first query) and is not timed.
//   qrencode  the anchor: one qrencode process writing a PNG of the code URL this payment showed,
//             at as many whole pixels per module as fit in 270 (ECC level M, 4 modules of quiet
//             zone, the bar colour 00CC66 on white), from its start to its end
//   draw      the drawing alone: draw_qr_bitmap and replace_file of the same URL in this process
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/wechat_bench_counter.h"
#include "forms/forms.h"
#include "names/cashier_window.h"
#include "payments/wechat_page.h"
#include "platform/headless/headless_runtime.h"
#include "platform/services/files.h"
#include "platform/services/qr_picture.h"
#include "records/bill_book.h"
#include "sandbox/http_server.h"
#include "sandbox/public_platform.h"
#include "sandbox/wechat_pay.h"
#include "shared/shared_state.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace corvanta;

using bench::fail;
using bench::figures;
using bench::Figures;
constexpr int kQuietModules = 4;

/// Passes every change on to the runtime's own peer and notes when the QR picture box is given a
/// picture.
class Watcher : public WindowPeer {
  public:
    explicit Watcher(WindowPeer* inner) : inner_(inner) {}
    void control_changed(Control& control, Property what) override {
        if (what == Property::Pictures &&
            control.name() == names::cashier::kWechatPage.qr_picture &&
            !control.pictures().normal.empty() && !shown_)
            shown_ = Clock::now();
        if (inner_) inner_->control_changed(control, what);
    }
    void window_changed(Property what) override {
        if (inner_) inner_->window_changed(what);
    }
    void reset() { shown_.reset(); }
    WindowPeer* inner() const { return inner_; }
    std::optional<Clock::time_point> shown() const { return shown_; }

  private:
    WindowPeer* inner_;
    std::optional<Clock::time_point> shown_;
};

std::uint32_t le32(const std::string& b, std::size_t at) {
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
           static_cast<std::uint8_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}

/// Whether pixel x, y (from the top) of the program's 24-bit bitmap is a dark module.
bool dark(const std::string& bmp, int x, int y) {
    const int width = static_cast<int>(le32(bmp, 18)), height = static_cast<int>(le32(bmp, 22));
    const std::size_t row_bytes = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    const std::size_t at = le32(bmp, 10) + (height - 1 - y) * row_bytes + x * 3;
    return static_cast<std::uint8_t>(bmp[at]) != 0xFF;  // the back colour is white
}

/// The modules across a code the program drew: where its top-left finder mark starts and how
/// wide it is (7 modules) give the code's left edge and the pixels per module.
int modules_across(const std::string& bmp) {
    const int size = static_cast<int>(le32(bmp, 18));
    int left = 0;
    while (left < size && !dark(bmp, left, left)) ++left;
    int run = 0;
    while (left + run < size && dark(bmp, left + run, left)) ++run;
    if (left >= size || run < 7) fail("no finder mark in the drawn code");
    return (size - 2 * left) / (run / 7);
}

/// One qrencode process writing `url` as a PNG at 270 pixels in the program's colours; its wall
/// time from start to end.
double run_qrencode(const std::string& url, int modules, const std::string& out) {
    const int scale = 270 / (modules + 2 * kQuietModules);
    const std::vector<std::string> args = {"qrencode",
                                           "-l",
                                           "M",
                                           "-m",
                                           std::to_string(kQuietModules),
                                           "-s",
                                           std::to_string(scale),
                                           "--foreground=00CC66",
                                           "--background=FFFFFF",
                                           "-o",
                                           out,
                                           url};
    return bench::timed_run(args);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    sandbox::WeChatPayScript paid_at_once;
    paid_at_once.trade_type = "NATIVE";
    bench::Counter counter({paid_at_once});
    HeadlessRuntime& rt = counter.rt;
    Window& w = *counter.window;
    sandbox::WeChatPay& wechat_pay = counter.wechat_pay;
    const std::string& folder = counter.folder();
    rt.click(w[names::cashier::kWechatPage.customer_scans]);
    Watcher watcher(w.peer);
    w.peer = &watcher;

    auto one_payment = [&](int serial) {
        rt.focus(w[names::cashier::kWechatPage.amount]);
        rt.type_text(w, "12.5");
        (void)serial;
        watcher.reset();
        const auto start = Clock::now();
        rt.press_key(w, keys::kEnter);
        if (!watcher.shown() || w[names::cashier::kWechatPage.bill_list].rows().back()[6] != "成功")
            fail("a payment did not show its code and end paid");
        return std::chrono::duration<double, std::milli>(*watcher.shown() - start).count();
    };

    const std::string png = folder + "/qrencode.png";
    const std::string drawn = folder + "/drawn.bmp";
    std::vector<double> shown, anchor, draw;
    for (int serial = 1; serial <= runs; ++serial) {
        shown.push_back(one_payment(serial));
        const std::string url = wechat_pay.code_url_of(
            wechat_pay.calls_for("pay/unifiedorder").back().field("out_trade_no"));
        const auto bitmap = read_whole_file(folder + "/wx_qrcode.bmp");
        if (url.empty() || !bitmap) fail("no code of the payment");
        anchor.push_back(run_qrencode(url, modules_across(*bitmap), png));
        const auto start = Clock::now();
        if (!replace_file(drawn, draw_qr_bitmap(url))) fail("the drawn code was not written");
        draw.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }

    w.peer = watcher.inner();  // the runtime's own, which it releases with the window

    const Figures p = figures(shown), a = figures(anchor), d = figures(draw);
    std::printf("kind      runs  median_ms  p10_ms  p90_ms\n");
    std::printf("shown    %5d  %9.3f  %6.3f  %6.3f\n", runs, p.median, p.p10, p.p90);
    std::printf("qrencode %5d  %9.3f  %6.3f  %6.3f\n", runs, a.median, a.p10, a.p90);
    std::printf("draw     %5d  %9.3f  %6.3f  %6.3f\n", runs, d.median, d.p10, d.p90);
    std::printf("shown / qrencode: %.2fx   (medians)\n", p.median / a.median);
    return 0;
}

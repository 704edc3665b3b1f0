// Real jobs through a private CUPS scheduler that run_with_private_cupsd.sh starts for this test:
// two PDF queues writing to files, "receipt58" the default and "kitchen80". Receipts go to the
// chosen queue by name, a vanished choice goes to the default, the default is never changed, and
// the spooled documents hold the receipt's text and the QR picture.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "names/cashier_window.h"
#include "records/receipts.h"
#include "shell/settings_page.h"
#include "test_printing_fixture.h"

namespace corvanta::testing {
namespace {

/// What a shell command wrote on its standard output.
std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

int count_lines_with(const std::string& text, const std::string& part) {
    std::istringstream lines(text);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.find(part) != std::string::npos) ++count;
    return count;
}

/// A 21 x 21 bitmap, black in its top left 10 x 10 corner and white elsewhere; 24 bits a pixel
/// stored bottom row first, or 1 bit a pixel (palette: black, white) stored top row first.
std::string corner_bmp(int bits) {
    const int side = 21;
    const int stride = (side * bits + 31) / 32 * 4;
    const int palette = bits == 1 ? 8 : 0;
    const int pixels_at = 54 + palette;
    std::string b(pixels_at + stride * side, '\0');
    auto put32 = [&](int at, int v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, static_cast<int>(b.size()));
    put32(10, pixels_at);
    put32(14, 40);
    put32(18, side);
    put32(22, bits == 1 ? -side : side);
    b[26] = 1;
    b[28] = static_cast<char>(bits);
    if (bits == 1) put32(54 + 4, 0xFFFFFF);  // colour 0 black, colour 1 white
    for (int top_row = 0; top_row < side; ++top_row) {
        const int stored = bits == 1 ? top_row : side - 1 - top_row;
        for (int x = 0; x < side; ++x) {
            const bool black = top_row < 10 && x < 10;
            if (black) continue;
            if (bits == 24)
                b.replace(pixels_at + stored * stride + x * 3, 3, 3, '\xFF');
            else
                b[pixels_at + stored * stride + x / 8] |= static_cast<char>(0x80 >> (x % 8));
        }
    }
    return b;
}

/// The grey level (0 black .. 255 white) of one pixel of the first page at 600 dots an inch.
int grey_at(const std::string& pdf, int x, int y) {
    const std::string pgm = output_of("pdftoppm -r 600 -gray -x " + std::to_string(x) + " -y " +
                                      std::to_string(y) + " -W 1 -H 1 " + pdf);
    if (pgm.size() < 2 || pgm.compare(0, 2, "P5") != 0) return -1;
    return static_cast<unsigned char>(pgm.back());
}

class PrivateSchedulerTest : public PrintingTest {
  protected:
    void SetUp() override {
        const char* dir = std::getenv("CORVANTA_CUPS_TEST_DIR");
        if (!dir) GTEST_SKIP() << "run through run_with_private_cupsd.sh";
        dir_ = dir;
        PrintingTest::SetUp();
        set_print_service(&cups_print_service());
    }

    /// Waits (real time) until `count` jobs of `queue` are completed.
    void wait_for_completed_jobs(const std::string& queue, int count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int completed = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            completed = count_lines_with(output_of("lpstat -W completed -o " + queue), queue + "-");
            if (completed >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        ASSERT_EQ(completed, count) << output_of("tail -n 30 " + dir_ + "/log/error_log");
    }

    std::string spooled(const std::string& queue) { return dir_ + "/out/" + queue + ".prn"; }
    bool exists(const std::string& path) {
        struct stat s;
        return stat(path.c_str(), &s) == 0;
    }

    std::string dir_;
};

TEST_F(PrivateSchedulerTest, ReceiptsReachTheChosenQueueAndTheDefaultStays) {
    save_choice("0");
    w()[names::cashier::kPrintReceipts].set_checked(true);
    load_printer_choice(w());
    EXPECT_TRUE(rt->system_messages().empty());
    EXPECT_EQ(w()[names::cashier::kPrinterChoice].items(),
              (std::vector<std::string>{"kitchen80", "receipt58"}));
    ASSERT_EQ(settings().chosen_printer_name, "kitchen80");

    const std::vector<std::string> shop = {"好运超市", "收款凭证", "多买多送", "谢谢惠顾",
                                           "售后电话：0571-1234567"};
    for (int i = 0; i < 5; ++i) w()[kReceiptTextBoxes[i]].set_text(shop[i]);
    w()[names::cashier::kCopies].set_text("2");
    print_receipt(frame_receipt("商品名称：矿泉水\r\n消费金额：2元", ReceiptForm::Full));
    EXPECT_EQ(rt->steady_ms(), 2000);

    wait_for_completed_jobs("kitchen80", 2);
    const std::string text = output_of("pdftotext -enc UTF-8 " + spooled("kitchen80") + " -");
    for (const char* line :
         {"好运超市", "收款凭证", "商品名称：矿泉水", "消费金额：2元", "售后电话：0571-1234567",
          "==================================", "Kaf互联网收款利器（微信/支付宝等）",
          "软件24小时商务热线：400-123-4567"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " not in:\n" << text;
    // The lines keep their order, top to bottom.
    EXPECT_LT(text.find("好运超市"), text.find("商品名称：矿泉水"));
    EXPECT_LT(text.find("商品名称：矿泉水"), text.find("软件24小时商务热线"));
    EXPECT_EQ(count_lines_with(output_of("cat " + dir_ + "/log/page_log"), "互联网支付票据"), 2)
        << "each copy is a job of its own under the document name";
    EXPECT_FALSE(exists(spooled("receipt58"))) << "nothing may go to the default printer";

    // The chosen queue is removed behind the program's back: the QR picture goes to the default,
    // at 1,1 and 470 x 470 device pixels of it (600 dots an inch), the right way up.
    ASSERT_EQ(std::system("lpadmin -x kitchen80"), 0);
    w()[names::cashier::kPrintQrCode].set_checked(true);
    print_qr_picture(corner_bmp(24));
    wait_for_completed_jobs("receipt58", 1);
    const std::string qr = spooled("receipt58");
    EXPECT_LT(grey_at(qr, 100, 100), 64);   // inside the black corner
    EXPECT_GT(grey_at(qr, 400, 100), 192);  // right of it
    EXPECT_GT(grey_at(qr, 100, 400), 192);  // below it
    EXPECT_GT(grey_at(qr, 520, 520), 192);  // beyond the picture

    // A one-bit picture stored top row first reads the same way.
    PrintJob job{"", "互联网支付票据", {}, {{corner_bmp(1), 1, 1, 470, 470}}};
    ASSERT_TRUE(cups_print_service().print(job));
    wait_for_completed_jobs("receipt58", 2);
    EXPECT_LT(grey_at(qr, 100, 100), 64);
    EXPECT_GT(grey_at(qr, 400, 100), 192);
    EXPECT_GT(grey_at(qr, 100, 400), 192);

    EXPECT_EQ(cups_print_service().default_destination(), "receipt58");
    EXPECT_EQ(cups_print_service().destinations(), std::vector<std::string>{"receipt58"});
}

}  // namespace
}  // namespace corvanta::testing

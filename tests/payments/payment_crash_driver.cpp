// The second process of the payment crash test: Corvanta in the headless runtime over a program
// folder of its own, against the simulated peers running as a program of their own (their
// addresses in the CORVANTA_ environment variables). It starts the program, signs demo in (the
// journal's recovery runs once the cashier window is up), then makes payments and refunds of every
// kind in a loop that its seed chooses, until it is killed. Every message is confirmed and every
// refund question answered Yes, as a cashier who never hesitates would.
//
//   payment_crash_driver FOLDER SEED ROUND          pays until killed
//   payment_crash_driver FOLDER SEED ROUND recover  signs in, lets the recovery run, ends
//
// On standard output, each line once reached: "started" just before the sign-in, "paying" once
// the recovery is over and the first payment begins. Exit status 0 only after `recover`.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "names/cashier_window.h"
#include "names/login_window.h"
#include "names/message_box_window.h"
#include "platform/headless/headless_runtime.h"
#include "platform/services/ini_file.h"
#include "records/bill_book.h"
#include "shared/program_files.h"
#include "shared/shared_state.h"
#include "shell/login_window.h"
#include "shell/program.h"

namespace {

using namespace corvanta;
namespace page = names::cashier;

void say(const char* line) {
    const std::string text = std::string(line) + "\n";
    if (::write(STDOUT_FILENO, text.data(), text.size()) < 0) std::exit(5);
}

class Cashier {
  public:
    Cashier(HeadlessRuntime& rt, unsigned seed, int round)
        : rt_(rt), random_(seed * 7919u + static_cast<unsigned>(round)), round_(round) {}

    /// Keeps every message confirmed and every refund question answered Yes.
    void keep_answering() {
        while (rt_.armed_left(names::message_box::kWindow) < 50)
            rt_.arm(names::message_box::kWindow,
                    [this](Window& box) { rt_.click(box[names::message_box::kConfirmButton]); });
    }

    void sign_in() {
        Window& login = login_window();
        login[names::login::kAccount].set_text("demo");
        login[names::login::kPassword].set_text("demo123");
        keep_answering();
        say("started");
        rt_.click(login[names::login::kSignIn]);
        // The recovery is posted once the sign-in's exchange is over.
        rt_.advance(10);
        cashier_ = rt_.find_window(page::kWindow);
        if (!cashier_) throw std::runtime_error("the cashier window did not open");
    }

    /// One payment or refund, chosen by the seed.
    void act() {
        keep_answering();
        rt_.advance(50);  // one order number, one refund number: time moves between them
        switch (pick(0, 7)) {
            case 0:
                barcode(page::kWechatPage, 0, "13" + digits(16));
                break;
            case 1:
                barcode(page::kWechatPage, 0, "13" + digits(12) + "0000");
                break;
            case 2:
                qr(page::kWechatPage, 0);
                break;
            case 3:
                barcode(page::kAlipayPage, 1, "28" + digits(16));
                break;
            case 4:
                barcode(page::kAlipayPage, 1, "28" + digits(12) + "0000");
                break;
            case 5:
                qr(page::kAlipayPage, 1);
                break;
            case 6:
                refund(page::kWechatPage, 0, "微信", BillColumn::OrderNo);
                break;
            case 7:
                refund(page::kAlipayPage, 1, "支付宝", BillColumn::TransactionNo);
                break;
        }
    }

  private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    // Digits without a 0, so that a code the sandbox pays at once never ends in "0000".
    std::string digits(int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += static_cast<char>('0' + pick(1, 9));
        return out;
    }
    std::string amount() { return std::to_string(pick(1, 9)) + "." + std::to_string(pick(10, 99)); }

    Window& w() { return *cashier_; }

    /// The page shown, its mode chosen, the amount typed with a related order number of its own.
    void begin(const page::PaymentPage& p, int page_index, bool by_qr) {
        w()[page::kPages].set_value(page_index);
        rt_.click(w()[by_qr ? p.customer_scans : p.merchant_scans]);
        w()[p.attach].set_text("R" + std::to_string(round_) + "N" + std::to_string(++serial_));
        rt_.focus(w()[p.amount]);
        rt_.type_text(w(), amount());
    }

    void barcode(const page::PaymentPage& p, int page_index, const std::string& code) {
        begin(p, page_index, false);
        rt_.press_key(w(), keys::kEnter);
        rt_.type_text(w(), code + "\r", 4);
    }

    void qr(const page::PaymentPage& p, int page_index) {
        begin(p, page_index, true);
        rt_.press_key(w(), keys::kEnter);
    }

    /// A cent back of a payment the book holds as paid on that channel.
    void refund(const page::PaymentPage& p, int page_index, const char* api, BillColumn number) {
        std::vector<std::string> paid;
        if (const auto book = local_bill_store())
            book->scan({{BillColumn::Api, api}, {BillColumn::State, "成功"}}, {number},
                       [&](const BillCells& cells) {
                           std::string n(cells[0].value_or(""));
                           while (!n.empty() && (n.back() == '\n' || n.back() == ' ')) n.pop_back();
                           paid.push_back(n);
                       },
                       {});
        if (paid.empty()) return;
        w()[page::kPages].set_value(page_index);
        w()[p.order_query_box].set_text(
            paid[static_cast<std::size_t>(pick(0, static_cast<int>(paid.size()) - 1))]);
        w()[p.amount].set_text("0.01");
        rt_.arm_question("警告：", true);
        rt_.click(w()[p.refund]);
    }

    HeadlessRuntime& rt_;
    std::mt19937 random_;
    int round_;
    int serial_ = 0;
    Window* cashier_ = nullptr;
};

/// The program folder's first start: the program file with its version (the sandbox's), the
/// bill book switched on, typed payment codes allowed, nothing printed or spoken.
void prepare(const std::string& folder) {
    std::filesystem::create_directories(folder + "/ldb");
    const std::string program = folder + "/Corvanta";
    if (!std::filesystem::exists(program))
        std::ofstream(program, std::ios::binary) << std::string(
            "ELF....\x01"
            "CorvantaFileVersion:4.1.0.0\x02....");
    const std::string options = folder + "/config_p.ini";
    if (std::filesystem::exists(options)) return;
    for (const char* on : {"本地账单", "允许手工"}) ini_write(options, kOptionsSection, on, "1");
    for (const char* off : {"是否打印", "允许报数", "扫码打印", "推送副屏", "用快捷键"})
        ini_write(options, kOptionsSection, off, "0");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) return 2;
    const std::string folder = argv[1];
    const unsigned seed = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    const int round = std::atoi(argv[3]);
    const bool recover_only = argc == 5 && std::string(argv[4]) == "recover";
    try {
        prepare(folder);
        // Each run's clock starts a day and more after the last one's: order and refund numbers
        // made of the time never come twice.
        HeadlessRuntime rt(1'700'000'000'000 + static_cast<std::int64_t>(round) * 100'000'000);
        rt.set_program_folder(folder);
        rt.set_program_file(folder + "/Corvanta");
        set_runtime(&rt);
        start_corvanta();
        rt.advance(100);  // the start-up task: the server's information, the login window enabled

        Cashier cashier(rt, seed, round);
        cashier.sign_in();
        if (recover_only) {
            close_local_bill();
            return 0;
        }
        say("paying");
        for (;;) cashier.act();
    } catch (const ProgramEnded& end) {
        std::fprintf(stderr, "the program ended (exit code %d)\n", end.exit_code);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    return 1;
}

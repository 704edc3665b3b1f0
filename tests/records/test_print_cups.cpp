// The CUPS print service when no scheduler answers: nothing listed, nothing printed, a message in
// the window, and all of it within seconds.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "names/cashier_window.h"
#include "records/receipts.h"
#include "shell/settings_page.h"
#include "test_printing_fixture.h"

namespace corvanta::testing {
namespace {

using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

// Sets an environment variable for the life of the object; the destructor puts the earlier value
// back, or removes the variable if it had none before.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // The earlier value is copied into a string before setenv runs, because the pointer getenv
        // returns can be invalidated by setenv.
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    // Kept as the caller's pointer, not copied, so the name passed in must outlive the object;
    // string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

const PrintJob kJob{"receipt58", "互联网支付票据", {"支付状态：成功"}, {}};

class NoSchedulerTest : public PrintingTest {
  protected:
    // The base set-up runs first, then the print service is switched to the CUPS one, so the
    // window's printing in these tests goes through CUPS.
    void SetUp() override {
        PrintingTest::SetUp();
        set_print_service(&cups_print_service());
    }
};

TEST_F(NoSchedulerTest, NothingIsListedOrPrintedAndNothingWaits) {
    // Points CUPS_SERVER at a socket path in the program folder that this test never opens, so
    // every request has nothing to connect to.
    ScopedEnv server("CUPS_SERVER", program_folder() + "/nobody-listens.sock");
    // Listing, the default and a print together must end within 3 seconds, so a refused connection
    // may not lead to long retries.
    const auto start = Clock::now();
    PrintService& cups = cups_print_service();
    // nullopt, not an empty list, is what tells callers that the scheduler could not be asked at
    // all.
    EXPECT_EQ(cups.destinations(), std::nullopt);
    EXPECT_EQ(cups.default_destination(), "");
    EXPECT_FALSE(cups.print(kJob));
    EXPECT_LT(Clock::now() - start, seconds(3));
}

TEST_F(NoSchedulerTest, TheCashierWindowSaysSoAndGoesOn) {
    ScopedEnv server("CUPS_SERVER", program_folder() + "/nobody-listens.sock");
    save_choice("0");
    load_printer_choice(w());
    // Exactly one message is expected for the whole failed load, not one for each failed call.
    ASSERT_EQ(rt->system_messages().size(), 1u);
    EXPECT_EQ(rt->system_messages()[0].text, "枚举打印机失败");
    EXPECT_EQ(rt->system_messages()[0].title, "信息：");
    EXPECT_TRUE(w()[names::cashier::kPrinterChoice].items().empty());
    EXPECT_EQ(settings().chosen_printer_name, "");

    // A payment's receipt with no print system: the copies and pauses pass, nothing breaks.
    printing_on("2", "");
    print_receipt("支付状态：成功");
    // Even though each print fails, the copies' pauses still add up to 2000 ms on the runtime's
    // clock.
    EXPECT_EQ(rt->steady_ms(), 2000);
}

TEST_F(NoSchedulerTest, ASchedulerThatNeverAnswersIsGivenUpWithinSeconds) {
    // Takes connections (the kernel's backlog does) and never reads or answers them.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // The port is left at zero, so bind takes any free port; getsockname below reads back which
    // one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // With a backlog of 16 the kernel completes each connection without accept, so the client
    // connects and then waits for a reply that never comes; only its own timeouts can end the
    // call.
    ASSERT_EQ(listen(listener, 16), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ScopedEnv server("CUPS_SERVER", "127.0.0.1:" + std::to_string(ntohs(address.sin_port)));

    auto start = Clock::now();
    load_printer_choice(w());
    // The bound is 8 seconds because the list and the default are each asked for and each may wait
    // a few seconds.
    EXPECT_LT(Clock::now() - start, seconds(8)) << "listing and the default, a few seconds each";
    EXPECT_EQ(rt->system_messages().size(), 1u);
    EXPECT_TRUE(w()[names::cashier::kPrinterChoice].items().empty());

    start = Clock::now();
    EXPECT_FALSE(cups_print_service().print(kJob));
    EXPECT_LT(Clock::now() - start, seconds(10));
    // The listener stays open until both the listing and the print have been tried against it.
    close(listener);
}

}  // namespace
}  // namespace corvanta::testing

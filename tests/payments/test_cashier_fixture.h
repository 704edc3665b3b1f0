#pragma once
// CashierWindow with one payment page's handlers in the headless runtime, against simulated peers
// on one free port: a fresh program folder with a real bill book, the shop signed in, a receipt
// printer, and the options the payments read ticked. Requests are dated on the virtual clock, so a
// test can say when each one left. Each page's fixture starts its peers and binds its page.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/server_reply.h"
#include "platform/headless/headless_runtime.h"
#include "platform/services/bill_store.h"
#include "sandbox/http_server.h"
#include "support/time_zone.h"

namespace corvanta::testing {

inline constexpr const char* kAccount = "shop01";
inline constexpr const char* kMerchantName = "老王便利店";
inline constexpr const char* kRedpackSender = "老王便利店红包";
inline constexpr const char* kBusinessDate = "20240515";
inline constexpr const char* kPrinter = "收银小票机";

struct ShownMessage {
    std::string text, title;
    int extra_width, extra_height;
    std::int64_t at_ms;
};

/// A headless runtime that notes the virtual time whenever a wait ends, so that a request arriving
/// at the peer (real time) can be dated on the virtual clock: requests leave only between waits.
class DatingRuntime : public HeadlessRuntime {
  public:
    DatingRuntime();
    void wait_processing_events(std::int64_t ms) override;
    /// The virtual time at which a request that arrived at `real` left the program.
    std::int64_t virtual_time_at(std::chrono::steady_clock::time_point real) const;

  private:
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::int64_t>> marks_;
};

class CashierPageTest : public ::testing::Test {
  public:
    void SetUp() override;
    void TearDown() override;
    /// Starts over (for tables of whole payments).
    void fresh() {
        TearDown();
        SetUp();
    }

    Window& cashier() { return *cashier_; }
    Control& box(const char* name) { return (*cashier_)[name]; }

    /// Ticks or unticks an option check box of CashierWindow.
    void set_option(const char* name, bool on) { box(name).set_checked(on); }

    /// Types an amount into the page's amount box (focusing it first) and presses Enter there.
    void enter_amount(const std::string& amount);
    /// Puts `typed` into the emptied amount box as the cashier does, key by key (past the box's
    /// nine characters, as a program's text), then confirms it: Enter there, or a click of
    /// `collect_key` when one is given.
    void confirm_amount(const std::string& typed, const char* collect_key = nullptr);
    /// The scanner's burst into the focused scan box: the code 4 ms a character, then Enter.
    void scan(const std::string& code);
    /// Amount, Enter, then the scan: one whole barcode payment as the cashier makes it.
    void pay(const std::string& amount, const std::string& code);
    /// The same with the code the page's fixture pays at once.
    void pay(const std::string& amount) { pay(amount, paid_code()); }

    /// Answers the next `count` message boxes with their confirm button and records them.
    void answer_messages(int count = 1);

    /// Every row of the bill book, in 编号 order.
    std::vector<LocalBillRow> bill_rows() const;
    /// Row `row` of the bill list `list`.
    std::vector<std::string> list_row(const char* list, int row);

    /// The program folder's pieces played, as piece names ("微信收费", "1", "元整", ...).
    std::vector<std::string> pieces() const;

    std::string folder;
    std::unique_ptr<DatingRuntime> rt;
    std::unique_ptr<sandbox::HttpServer> server;
    std::vector<ShownMessage> messages;

  protected:
    /// Starts the page's peers on `server` and puts the shop's parameters for them into the
    /// account reply the shop signs in with.
    virtual void start_peers(AccountInfoReply& account) = 0;
    /// Stops what start_peers started (the server has stopped).
    virtual void stop_peers() = 0;
    /// Binds the handlers of the page under test.
    virtual void attach_page(Window& cashier) = 0;
    /// The page's amount box, which has the focus when a test begins.
    virtual const char* amount_box() const = 0;
    /// A payment code the page's peers pay at once.
    virtual const char* paid_code() const = 0;

  private:
    // The shop's machine keeps Beijing time, the providers' clock; a test of another zone sets its
    // own.
    ScopedTimeZone shop_zone_{"Asia/Shanghai"};
    Window* cashier_ = nullptr;
};

}  // namespace corvanta::testing

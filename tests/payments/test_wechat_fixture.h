#pragma once
// CashierWindow's WeChat page in the headless runtime, against the simulated WeChat Pay merchant
// API and public platform on one free port: a fresh program folder with a real bill book, the shop
// signed in with WeChat parameters, a receipt printer, and the options the payment reads ticked.
// Requests are dated on the virtual clock, so a test can say when each one left.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless_runtime.h"
#include "platform/services/bill_store.h"
#include "sandbox/http_server.h"
#include "sandbox/public_platform.h"
#include "sandbox/wechat_pay.h"

namespace corvanta::testing {

inline constexpr const char* kAccount = "shop01";
inline constexpr const char* kMerchantName = "老王便利店";
inline constexpr const char* kRedpackSender = "老王便利店红包";
inline constexpr const char* kBusinessDate = "20240515";
inline constexpr const char* kAppId = "wx8d1f0c3b5a7e9246";
inline constexpr const char* kMchId = "1490012345";
inline constexpr const char* kApiKey = "Q7m2Zp9Lx4Vt8Rk1Nc6Hw3Bj5Fd0Gs2Y";
inline constexpr const char* kSubMchId = "1600054321";
inline constexpr const char* kSubAppId = "wx52c7a9e1d3f08b64";
inline constexpr const char* kPrinter = "收银小票机";
inline constexpr const char* kLiOpenId = "oCvt5t0Zq8Yk2mR4nW7pL1sD9fGh";    // "小李"
inline constexpr const char* kAnnaOpenId = "oCvt5t3Hw1Bn6Xe8Qa2Ud4Mk7Jr0";  // quotes and an emoji
/// Payment codes the scripts of the fixture know (18 digits each).
inline constexpr const char* kPaidCode = "134567890123456789";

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

class WeChatPageTest : public ::testing::Test {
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

    /// The sandbox's scripts from now on (the merchant stays).
    void set_scripts(std::vector<sandbox::WeChatPayScript> scripts);
    /// A script for one payment code.
    static sandbox::WeChatPayScript script_for(const std::string& code);

    /// Ticks or unticks an option check box of CashierWindow.
    void set_option(const char* name, bool on) { box(name).set_checked(on); }

    /// Answers the next `count` message boxes with their confirm button and records them.
    void answer_messages(int count = 1);

    /// Types an amount into allcash (focusing it first) and presses Enter there.
    void enter_amount(const std::string& amount);
    /// The scanner's burst into the focused scan box: the code 4 ms a character, then Enter.
    void scan(const std::string& code);
    /// Amount, Enter, then the scan: one whole barcode payment as the cashier makes it.
    void pay(const std::string& amount, const std::string& code = kPaidCode);

    /// The POSTs of one kind ("pay/micropay"), in arrival order.
    std::vector<sandbox::WeChatPayCall> posts(const std::string& kind) const;
    /// The virtual time each POST of that kind left.
    std::vector<std::int64_t> post_times(const std::string& kind) const;

    /// Every row of the bill book, in 编号 order.
    std::vector<LocalBillRow> bill_rows() const;
    /// The WeChat list's row `row`.
    std::vector<std::string> list_row(int row);

    /// The program folder's pieces played, as piece names ("微信收费", "1", "元整", ...).
    std::vector<std::string> pieces() const;

    std::string folder;
    std::unique_ptr<DatingRuntime> rt;
    std::unique_ptr<sandbox::HttpServer> server;
    std::unique_ptr<sandbox::WeChatPay> wechat_pay;
    std::unique_ptr<sandbox::PublicPlatform> public_platform;
    std::vector<ShownMessage> messages;

  private:
    Window* cashier_ = nullptr;
};

}  // namespace corvanta::testing

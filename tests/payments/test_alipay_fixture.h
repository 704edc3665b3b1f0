#pragma once
// CashierWindow's Alipay page in the headless runtime (test_cashier_fixture.h), against the
// simulated maker's Alipay proxy: the shop signed in with its Alipay app, the page chosen, so
// that the voice speaks the Alipay phrases.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sandbox/alipay_proxy.h"
#include "test_cashier_fixture.h"

namespace corvanta::testing {

inline constexpr const char* kAlipayAppId = "2021004123456789";
inline constexpr const char* kAlipayAccount = "shop01@example.com";
/// A payment code the default script pays at once (18 digits).
inline constexpr const char* kAlipayCode = "281234567890123456";
/// The trade number of the default script's orders, and when they are paid.
inline constexpr const char* kTradeNo = "2024051522001412345678901234";
inline constexpr const char* kPaidAt = "2024-05-15 09:30:05";

using sandbox::AlipayOutcome;
using sandbox::AlipayReplyStyle;
using sandbox::AlipayScript;
using sandbox::AlipaySettle;
using sandbox::FaultKind;

/// The values of a paid order as the payments take them out of the proxy's replies: without the
/// line feed that ends their entries.
inline const std::string kBuyer = "159****5620";
inline const std::string kTrade = kTradeNo;
inline const std::string kTime = kPaidAt;

class AlipayPageTest : public CashierPageTest {
  public:
    void SetUp() override;

    /// The proxy's scripts from now on (the app stays); none: kAlipayCode paid at once.
    void set_scripts(std::vector<sandbox::AlipayScript> scripts);
    /// A script that pays `page`'s orders at once ("barpay") or at the first query ("qrpay"),
    /// as trade kTradeNo paid at kPaidAt.
    static sandbox::AlipayScript paying(const char* page = "barpay");

    /// The requests to one page of the proxy ("f2fpay/query.php"), in arrival order.
    std::vector<sandbox::AlipayProxyCall> calls(const std::string& page) const;
    /// The virtual time each of them left.
    std::vector<std::int64_t> call_times(const std::string& page) const;

    /// The Alipay list's row `row`.
    std::vector<std::string> list_row(int row);

    std::unique_ptr<sandbox::AlipayProxy> alipay;

  protected:
    void start_peers(AccountInfoReply& account) override;
    void stop_peers() override;
    void attach_page(Window& cashier) override;
    const char* amount_box() const override;
    const char* paid_code() const override;
};

}  // namespace corvanta::testing

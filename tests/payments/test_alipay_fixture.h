#pragma once
// CashierWindow's Alipay page in the headless runtime (test_cashier_fixture.h), against the maker's
// simulated Alipay proxy: the shop signed in with its Alipay app, the Alipay page chosen.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sandbox/alipay_proxy.h"
#include "test_cashier_fixture.h"

namespace corvanta::testing {

inline constexpr const char* kAlipayAppId = "2021004112685317";
inline constexpr const char* kAlipayAccount = "laowang@example.com";

class AlipayPageTest : public CashierPageTest {
  public:
    /// The requests to one page of the proxy ("f2fpay/query.php"), in arrival order.
    std::vector<sandbox::AlipayProxyCall> calls(const char* page) const;
    /// The virtual time each request to that page left.
    std::vector<std::int64_t> call_times(const char* page) const;

    /// The Alipay list's row `row`.
    std::vector<std::string> list_row(int row);

    std::unique_ptr<sandbox::AlipayProxy> proxy;

  protected:
    void start_peers(AccountInfoReply& account) override;
    void stop_peers() override;
    void attach_page(Window& cashier) override;
    const char* amount_box() const override;
};

}  // namespace corvanta::testing

#pragma once
// CashierWindow's WeChat page in the headless runtime (test_cashier_fixture.h), against the
// simulated WeChat Pay merchant API and public platform: the shop signed in with WeChat parameters.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sandbox/maker_server.h"
#include "sandbox/public_platform.h"
#include "sandbox/wechat_pay.h"
#include "test_cashier_fixture.h"

namespace corvanta::testing {

inline constexpr const char* kAppId = "wx8d1f0c3b5a7e9246";
inline constexpr const char* kMchId = "1490012345";
inline constexpr const char* kApiKey = "Q7m2Zp9Lx4Vt8Rk1Nc6Hw3Bj5Fd0Gs2Y";
inline constexpr const char* kSubMchId = "1600054321";
inline constexpr const char* kSubAppId = "wx52c7a9e1d3f08b64";
inline constexpr const char* kLiOpenId = "oCvt5t0Zq8Yk2mR4nW7pL1sD9fGh";    // "小李"
inline constexpr const char* kAnnaOpenId = "oCvt5t3Hw1Bn6Xe8Qa2Ud4Mk7Jr0";  // quotes and an emoji
/// Payment codes the scripts of the fixture know (18 digits each).
inline constexpr const char* kPaidCode = "134567890123456789";

class WeChatPageTest : public CashierPageTest {
  public:
    /// The sandbox's scripts from now on (the merchant stays).
    void set_scripts(std::vector<sandbox::WeChatPayScript> scripts);
    /// A script for one payment code.
    static sandbox::WeChatPayScript script_for(const std::string& code);
    /// An account `name` of the maker's server on the fixture's merchant (its refund proxy's).
    static void add_maker_account(sandbox::MakerServer& maker, const std::string& name);

    /// The POSTs of one kind ("pay/micropay"), in arrival order.
    std::vector<sandbox::WeChatPayCall> posts(const std::string& kind) const;
    /// The virtual time each POST of that kind left.
    std::vector<std::int64_t> post_times(const std::string& kind) const;

    /// From now on the server answers every request for `path` with `body` alone (as a peer in
    /// between might), and the merchant API never sees them.
    void answer_with(const std::string& path, std::string body);

    /// The WeChat list's row `row`.
    std::vector<std::string> list_row(int row);

    std::unique_ptr<sandbox::WeChatPay> wechat_pay;
    std::unique_ptr<sandbox::PublicPlatform> public_platform;

  protected:
    void start_peers(AccountInfoReply& account) override;
    void stop_peers() override;
    void attach_page(Window& cashier) override;
    const char* amount_box() const override;
    const char* paid_code() const override;
};

}  // namespace corvanta::testing

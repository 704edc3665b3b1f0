#pragma once
// Both payment pages of CashierWindow in the headless runtime: beside the WeChat page's peers
// (test_wechat_fixture.h), the maker's server with its WeChat refund proxy and its Alipay proxy,
// the shop signed in with the parameters of both channels.
#include <memory>

#include "payments/alipay_page.h"
#include "payments/wechat_page.h"
#include "sandbox/alipay_proxy.h"
#include "sandbox/maker_server.h"
#include "sandbox/wechat_refund_proxy.h"
#include "shared/shared_state.h"
#include "test_alipay_fixture.h"
#include "test_wechat_fixture.h"

namespace corvanta::testing {

class BothChannelsTest : public WeChatPageTest {
  public:
    std::unique_ptr<sandbox::MakerServer> maker;
    std::unique_ptr<sandbox::WeChatRefundProxy> refund_proxy;
    std::unique_ptr<sandbox::AlipayProxy> alipay;

  protected:
    void start_peers(AccountInfoReply& account) override {
        WeChatPageTest::start_peers(account);
        maker = std::make_unique<sandbox::MakerServer>(sandbox::MakerConfig{});
        add_maker_account(*maker, kAccount);
        refund_proxy = std::make_unique<sandbox::WeChatRefundProxy>(*maker, *wechat_pay);
        sandbox::AlipayProxyConfig alipay_config;
        alipay_config.appids = {kAlipayAppId};
        alipay = std::make_unique<sandbox::AlipayProxy>(maker->http(), alipay_config);
        shared_state().endpoints.base_url = maker->base_url();
        account.alipay_appid = kAlipayAppId;
        account.alipay_account = kAlipayAccount;
    }
    void stop_peers() override {
        maker->stop();
        refund_proxy.reset();
        alipay.reset();
        maker.reset();
        WeChatPageTest::stop_peers();
    }
    void attach_page(Window& cashier) override {
        attach_wechat_page(cashier);
        attach_alipay_page(cashier);
    }
};

}  // namespace corvanta::testing

/*
 * Stands up the WeChat peers for the cashier page tests. start_peers builds a sandbox WeChat Pay
 * merchant and a public platform on the shared test server, points the page at them through
 * environment variables, and fills the shop's account reply with the same merchant parameters.
 * Tests then steer the merchant API through set_scripts and read what it received through posts
 * and post_times. stop_peers drops both peers.
 */
#include "test_wechat_fixture.h"

#include <stdlib.h>

#include "names/cashier_window.h"
#include "payments/wechat_page.h"
#include "shared/shared_state.h"

namespace corvanta::testing {

void WeChatPageTest::start_peers(AccountInfoReply& account) {
    sandbox::WeChatPayConfig pay_config;
    sandbox::WeChatPayMerchant merchant;
    merchant.appid = kAppId;
    merchant.api_key = kApiKey;
    merchant.sub_merchants[kSubMchId] = kSubAppId;
    pay_config.merchants[kMchId] = merchant;
    wechat_pay = std::make_unique<sandbox::WeChatPay>(*server, pay_config, "/wechat-pay/");
    // This call must come after wechat_pay is created, because set_scripts reads its config; the
    // empty list installs one default script for kPaidCode.
    set_scripts({});
    sandbox::PublicPlatformConfig platform_config;
    platform_config.access_token = "81_If4Ft4Af1Ow9Pv7Sh2Vr7Hy7La7Rf0Xi-Lz_Ew";
    platform_config.followers = sandbox::default_followers();
    public_platform =
        std::make_unique<sandbox::PublicPlatform>(*server, platform_config, "/wechat-public/");

    // The base URLs come from the sandbox peers, so the page's requests reach this test server;
    // the last argument overwrites a value left by an earlier test.
    setenv("CORVANTA_WECHAT_PAY_API_BASE", wechat_pay->base_url().c_str(), 1);
    setenv("CORVANTA_WECHAT_PUBLIC_API_BASE", public_platform->base_url().c_str(), 1);
    setenv("CORVANTA_WECHAT_CLIENT_IP", "192.168.1.10", 1);

    account.wechat_appid = kAppId;
    account.wechat_mch_id = kMchId;
    account.wechat_api_key = kApiKey;
    // The page is handed the same token the platform was configured with.
    shared_state().payment.wechat_access_token = platform_config.access_token;
}

void WeChatPageTest::stop_peers() {
    wechat_pay.reset();
    public_platform.reset();
}

void WeChatPageTest::attach_page(Window& cashier) {
    attach_wechat_page(cashier);
}

const char* WeChatPageTest::paid_code() const {
    return kPaidCode;
}

const char* WeChatPageTest::amount_box() const {
    return names::cashier::kWechatPage.amount;
}

sandbox::WeChatPayScript WeChatPageTest::script_for(const std::string& code) {
    sandbox::WeChatPayScript script;
    script.auth_code_pattern = code;
    script.transaction_id = "4200001234202405151234567890";
    script.time_end = "20240515093005";
    return script;
}

void WeChatPageTest::add_maker_account(sandbox::MakerServer& maker, const std::string& name) {
    // Read-modify-write: the maker's other accounts stay, and an account already under the same
    // name is replaced.
    sandbox::MakerConfig config = maker.config();
    sandbox::MakerAccount account;
    account.info.wechat_appid = kAppId;
    account.info.wechat_mch_id = kMchId;
    account.info.wechat_api_key = kApiKey;
    account.info.sub_merchant_flag = "0";
    config.accounts[name] = account;
    maker.set_config(config);
}

void WeChatPageTest::set_scripts(std::vector<sandbox::WeChatPayScript> scripts) {
    sandbox::WeChatPayConfig config = wechat_pay->config();
    // An empty list falls back to the kPaidCode script, so the sandbox always keeps at least one
    // script.
    if (scripts.empty()) scripts.push_back(script_for(kPaidCode));
    config.scripts = std::move(scripts);
    wechat_pay->set_config(std::move(config));
}

std::vector<sandbox::WeChatPayCall> WeChatPageTest::posts(const std::string& kind) const {
    std::vector<sandbox::WeChatPayCall> out;
    for (const auto& call : wechat_pay->calls_for(kind))
        if (call.request.method == "POST") out.push_back(call);
    return out;
}

std::vector<std::int64_t> WeChatPageTest::post_times(const std::string& kind) const {
    std::vector<std::int64_t> out;
    // Arrival times are mapped onto the runtime's virtual clock, so they can be compared with the
    // steps passed to rt->advance.
    for (const auto& call : posts(kind)) out.push_back(rt->virtual_time_at(call.request.arrival));
    return out;
}

void WeChatPageTest::answer_with(const std::string& path, std::string body) {
    // The body is moved into the handler and copied into each reply, so every request gets the
    // same text.
    server->route(path, [body = std::move(body)](const sandbox::HttpRequest&) {
        sandbox::HttpResponse reply;
        reply.body = body;
        return reply;
    });
}

std::vector<std::string> WeChatPageTest::list_row(int row) {
    return CashierPageTest::list_row(names::cashier::kWechatPage.bill_list, row);
}

}  // namespace corvanta::testing

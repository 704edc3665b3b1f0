#include "test_alipay_fixture.h"

#include "names/cashier_window.h"
#include "payments/alipay_page.h"
#include "shared/shared_state.h"

namespace corvanta::testing {

void AlipayPageTest::start_peers(AccountInfoReply& account) {
    sandbox::AlipayProxyConfig config;
    config.appids = {kAlipayAppId};
    config.scripts = sandbox::default_alipay_scripts();
    proxy = std::make_unique<sandbox::AlipayProxy>(*server, config);
    shared_state().endpoints.base_url = server->base_url();
    account.alipay_appid = kAlipayAppId;
    account.alipay_account = kAlipayAccount;
}

void AlipayPageTest::stop_peers() {
    proxy.reset();
}

void AlipayPageTest::attach_page(Window& cashier) {
    attach_alipay_page(cashier);
    // The voice speaks the phrases of the page shown.
    cashier[names::cashier::kPages].set_value(1);
}

const char* AlipayPageTest::amount_box() const {
    return names::cashier::kAlipayPage.amount;
}

std::vector<sandbox::AlipayProxyCall> AlipayPageTest::calls(const char* page) const {
    return proxy->calls_for(page);
}

std::vector<std::int64_t> AlipayPageTest::call_times(const char* page) const {
    std::vector<std::int64_t> out;
    for (const auto& call : calls(page)) out.push_back(rt->virtual_time_at(call.request.arrival));
    return out;
}

std::vector<std::string> AlipayPageTest::list_row(int row) {
    return CashierPageTest::list_row(names::cashier::kAlipayPage.bill_list, row);
}

}  // namespace corvanta::testing

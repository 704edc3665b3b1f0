/*
 * Ties the cashier test fixture to the sandbox Alipay proxy on the fixture's server. start_peers
 * builds the proxy for kAlipayAppId, installs the default script, and points the shared base URL
 * and the account reply at it. stop_peers drops it. set_scripts swaps only the scripts in the
 * proxy's current config and keeps the app ids. calls and call_times read back what the proxy
 * recorded for one page.
 */
#include "test_alipay_fixture.h"

#include "names/cashier_window.h"
#include "payments/alipay_page.h"
#include "shared/shared_state.h"

namespace corvanta::testing {

void AlipayPageTest::SetUp() {
    CashierPageTest::SetUp();
    // Chooses page 1 of the pages box, and only after the base SetUp has run.
    box(names::cashier::kPages).set_value(1);
}

void AlipayPageTest::start_peers(AccountInfoReply& account) {
    sandbox::AlipayProxyConfig config;
    config.appids = {kAlipayAppId};
    // The proxy must exist before set_scripts runs, because set_scripts starts from
    // alipay->config().
    alipay = std::make_unique<sandbox::AlipayProxy>(*server, config);
    set_scripts({});
    shared_state().endpoints.base_url = server->base_url();
    account.alipay_appid = kAlipayAppId;
    account.alipay_account = kAlipayAccount;
}

void AlipayPageTest::stop_peers() {
    alipay.reset();
}

void AlipayPageTest::attach_page(Window& cashier) {
    attach_alipay_page(cashier);
}

const char* AlipayPageTest::paid_code() const {
    return kAlipayCode;
}

const char* AlipayPageTest::amount_box() const {
    return names::cashier::kAlipayPage.amount;
}

sandbox::AlipayScript AlipayPageTest::paying(const char* page) {
    sandbox::AlipayScript script;
    script.page = page;
    script.trade_no = kTradeNo;
    script.gmt_payment = kPaidAt;
    return script;
}

void AlipayPageTest::set_scripts(std::vector<sandbox::AlipayScript> scripts) {
    sandbox::AlipayProxyConfig config = alipay->config();
    // An empty list gets the default script: a "barpay" payment that only accepts kAlipayCode as
    // the auth code.
    if (scripts.empty()) {
        scripts.push_back(paying("barpay"));
        scripts.back().auth_code_pattern = kAlipayCode;
    }
    config.scripts = std::move(scripts);
    alipay->set_config(std::move(config));
}

std::vector<sandbox::AlipayProxyCall> AlipayPageTest::calls(const std::string& page) const {
    return alipay->calls_for(page);
}

std::vector<std::int64_t> AlipayPageTest::call_times(const std::string& page) const {
    std::vector<std::int64_t> out;
    // Each recorded arrival is turned into the runtime's virtual clock, so tests can compare the
    // times with rt->advance steps.
    for (const auto& call : calls(page)) out.push_back(rt->virtual_time_at(call.request.arrival));
    return out;
}

std::vector<std::string> AlipayPageTest::list_row(int row) {
    return CashierPageTest::list_row(names::cashier::kAlipayPage.bill_list, row);
}

}  // namespace corvanta::testing

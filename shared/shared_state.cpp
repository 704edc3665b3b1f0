#include "shared/shared_state.h"

#include <memory>
#include <stdexcept>

namespace corvanta {
namespace {
std::unique_ptr<SharedState> g_state;
}

SharedState& shared_state() {
    if (!g_state) throw std::logic_error("shared state used before the program entry created it");
    return *g_state;
}

void create_shared_state() {
    g_state = std::make_unique<SharedState>();
}

// The reply's fields go to the records the rest of the program reads them from: the WeChat and
// Alipay parameters to PaymentParameters, the merchant's names and status to ShopContext.
void take_account_info(const AccountInfoReply& reply) {
    SharedState& s = shared_state();
    s.payment.wechat_app_secret = reply.wechat_app_secret;
    s.payment.wechat_appid = reply.wechat_appid;
    s.payment.wechat_mch_id = reply.wechat_mch_id;
    s.payment.wechat_api_key = reply.wechat_api_key;
    s.payment.alipay_appid = reply.alipay_appid;
    s.payment.alipay_account = reply.alipay_account;
    s.shop.merchant_name = reply.merchant_name;
    s.shop.redpack_sender_name = reply.redpack_sender_name;
    s.shop.merchant_status = reply.merchant_status;
    s.payment.sub_merchant_flag = reply.sub_merchant_flag;
    s.payment.wechat_sub_appid = reply.wechat_sub_appid;
    s.payment.wechat_sub_mch_id = reply.wechat_sub_mch_id;
}

void release_shared_state() {
    g_state.reset();
}

}  // namespace corvanta

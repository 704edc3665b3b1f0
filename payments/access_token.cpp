#include "payments/access_token.h"

#include "common/encoding.h"
#include "common/text_cut.h"
#include "common/url_codec.h"
#include "names/cashier_window.h"
#include "platform/services/http.h"
#include "platform/services/settings.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"

namespace corvanta {
namespace {

std::string missing_parameters_message() {
    return "您还未配置收款参数，无法发起支付请求，请先联系软件商配置支付参数。\r\n\r\n"
           "如需先测试，可登录(账户:" +
           setting("demo_account_name") + " 密码:" + setting("demo_account_password") +
           "）测试支付效果。";
}

constexpr const char* kNoTokenMessage =
    "无法获取access_token,参数配置错误或网络、服务器无应答\r\n\r\n请检查支付参数与网络后重试";

// Values are percent-encoded so that a secret or token holding "&", "#" or "=" cannot change the
// request; the ordinary letters, digits, "-", "_" and "." the provider hands out go as they are.
std::string token_url(const PaymentParameters& parameters) {
    return setting("wechat_public_api_base") + "cgi-bin/token?grant_type=client_credential&appid=" +
           url_encode(parameters.wechat_appid) +
           "&secret=" + url_encode(parameters.wechat_app_secret);
}

std::string user_info_url(std::string_view access_token, std::string_view openid,
                          bool with_language) {
    std::string url = setting("wechat_public_api_base") +
                      "cgi-bin/user/info?access_token=" + url_encode(access_token) +
                      "&openid=" + url_encode(openid);
    if (with_language) url += "&lang=zh_CN";
    return url;
}

// The reply as text stops at its first zero byte, as a C string of it would.
std::string_view up_to_zero_byte(std::string_view bytes) {
    return bytes.substr(0, bytes.find('\0'));
}

}  // namespace

void access_token_timer() {
    fetch_access_token();
}

void attach_access_token_timer(Window& cashier) {
    cashier[names::cashier::kAccessTokenTimer].on_tick = [] { access_token_timer(); };
}

void fetch_access_token() {
    PaymentParameters& parameters = shared_state().payment;
    if (parameters.wechat_appid.empty()) {
        show_message(missing_parameters_message(), "", 150, 20);
        return;
    }
    parameters.wechat_access_token.clear();

    // The exchange waits without handling events, so a second tick cannot start a second request;
    // the token is stored before any message opens a nested loop.
    const HttpResult reply = http_get(token_url(parameters));
    const std::string token =
        text_between(up_to_zero_byte(reply.body), "{\"access_token\":\"", "\",\"expires_in");
    shared_state().payment.wechat_access_token = token;

    if (token.empty()) show_message(kNoTokenMessage, "", 50, 50);
}

std::string fetch_follower_info(std::string_view openid, bool with_language) {
    const HttpResult reply =
        http_get(user_info_url(shared_state().payment.wechat_access_token, openid, with_language));
    // The provider speaks UTF-8, which is also the program's own text.
    return sanitize_utf8(reply.body);
}

std::string lookup_follower_nickname(std::string_view openid, bool with_language) {
    const std::string info = fetch_follower_info(openid, with_language);
    return text_between(info, "\"nickname\":\"", "\",\"", true);
}

}  // namespace corvanta

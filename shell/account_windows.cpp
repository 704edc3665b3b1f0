#include "shell/account_windows.h"

#include <string>

#include "common/encoding.h"
#include "common/field_cipher.h"
#include "common/url_codec.h"
#include "forms/forms.h"
#include "names/parameter_window.h"
#include "names/user_info_window.h"
#include "platform/services/http.h"
#include "platform/ui/runtime.h"
#include "shared/exchange_guard.h"
#include "shared/permission.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"
#include "shell/program.h"

namespace corvanta {
namespace {

namespace info = names::user_info;
namespace param = names::parameter;
constexpr Colour kRed = 0x0000FF;

// The boxes of ParameterWindow and the records they show, in the upload's order.
struct ParameterField {
    const char* box;  // also the upload key
    std::string PaymentParameters::*field;
};
constexpr ParameterField kParameterFields[] = {
    {param::kWechatAppSecret, &PaymentParameters::wechat_app_secret},
    {param::kWechatAppid, &PaymentParameters::wechat_appid},
    {param::kWechatMchId, &PaymentParameters::wechat_mch_id},
    {param::kWechatApiKey, &PaymentParameters::wechat_api_key},
    {param::kWechatSubAppid, &PaymentParameters::wechat_sub_appid},
    {param::kWechatSubMchId, &PaymentParameters::wechat_sub_mch_id},
    {param::kAlipayAppid, &PaymentParameters::alipay_appid},
    {param::kAlipayAccount, &PaymentParameters::alipay_account},
};

void set_red(Control& label) {
    label.set_colours(kRed, label.back_colour());
}

void fill_user_info(Window& w) {
    const SharedState& s = shared_state();
    const ServerInfo& server = s.server_info;
    const std::string caption = server.product_title + " " + server.running_version;
    w.set_title(caption);
    w[info::kTitle].set_text(caption);

    w[info::kMerchantName].set_text(s.shop.merchant_name.empty()
                                        ? "用户名称：未配置支付支付参数"
                                        : "用户名称：" + s.shop.merchant_name);
    Control& status = w[info::kMerchantStatus];
    if (s.shop.merchant_status == "0") {
        status.set_text("用户状态：正常");
    } else if (s.shop.merchant_status == "1") {
        status.set_text("用户状态：封禁中");
        set_red(status);
    }

    w[info::kProgramName].set_text("软件名称：" + server.product_title);
    w[info::kRunningVersion].set_text("软件版本：" + server.running_version);
    w[info::kLatestVersion].set_text("最新版本：" + server.latest_version);
    set_red(w[info::kRunningVersion]);
    set_red(w[info::kLatestVersion]);

    // Any difference, an older or a newer version on the server, offers the update.
    Control& update = w[info::kUpdateButton];
    const bool due = server.running_version != server.latest_version;
    update.set_text(due ? "点击更新" : "无需更新");
    update.set_enabled(due);
}

void open_parameter_window(Window& user_info) {
    if (shared_state().cashier.permission_unlocked == 0 && !ask_permission(&user_info)) return;
    runtime().load_window(forms::parameter_window(), WindowLoad::Modal, &user_info,
                          attach_parameter_window);
}

// The values go percent-encoded as GBK: taken as they are, a "&", "=" or "+" in a parameter would
// change what the server stores. Ordinary values give the same bytes either way.
std::string upload_body(const Window& w) {
    const ShopContext& shop = shared_state().shop;
    std::string body = "e_user=" + gbk_query_value(shop.account) +
                       "&e_pass=" + gbk_query_value(shop.login_password);
    for (const ParameterField& f : kParameterFields)
        body += std::string("&") + f.box + "=" + gbk_query_value(w[f.box].text());
    return body;
}

void upload_parameters(Window& w) {
    // A second click while the upload is out is ignored.
    ExchangeGuard exchange;
    if (!exchange) return;
    const ServerEndpoints& server = shared_state().endpoints;
    HttpResult reply = web_request_direct(server.base_url + "change_info.php", upload_body(w));
    if (!reply.ok) {
        // Nothing came back: the server may not have the values, and ending now would lose what
        // was typed. The window stays open for another try.
        show_message("参数上传失败，请检查网络后重试");
        return;
    }
    show_message(gbk_to_utf8(decipher_server_field(reply.body, server.field_key, pump_events)) +
                 "请重新登录");
    // The next sign-in fetches what the server stored; nothing here changes PaymentParameters.
    end_program();
}

}  // namespace

void open_user_info_window(Window& cashier) {
    if (exchange_under_way()) return;
    runtime().load_window(forms::user_info_window(), WindowLoad::Modal, &cashier,
                          attach_user_info_window);
}

void attach_user_info_window(Window& w) {
    // The close button carries its pictures in the form.
    w.on_created = [&w] { fill_user_info(w); };
    w[info::kUpdateButton].on_click = [] { launch_updater(); };
    w[info::kParameterButton].on_click = [&w] { open_parameter_window(w); };
    w[info::kCloseButton].on_click = [&w] {
        shared_state().cashier.permission_unlocked = 0;
        w.close();
    };
    // Closed by the desktop (Alt+F4) the window locks the parameters again all the same.
    w.on_query_close = [] {
        shared_state().cashier.permission_unlocked = 0;
        return true;
    };
}

void attach_parameter_window(Window& w) {
    w.on_created = [&w] {
        const PaymentParameters& p = shared_state().payment;
        for (const ParameterField& f : kParameterFields) w[f.box].set_text(p.*f.field);
    };
    w[param::kSaveButton].on_click = [&w] { upload_parameters(w); };
    w[param::kCloseButton].on_click = [&w] { w.close(); };
}

}  // namespace corvanta

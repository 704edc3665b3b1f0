#include "shell/password_page.h"

#include <string>
#include <vector>

#include "common/encoding.h"
#include "common/text_cut.h"
#include "common/url_codec.h"
#include "names/login_window.h"
#include "platform/services/http.h"
#include "shared/exchange_guard.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"
#include "shell/captcha_picture.h"
#include "shell/login_window.h"
#include "shell/sign_in.h"

namespace corvanta {
namespace {

namespace n = names::login;

// What the server's alerts say, what the page then shows, and the boxes it empties.
struct ServerAnswer {
    const char* alert;
    bool shake;
    const char* message;
    const char* title;
    const char* status;
    std::vector<const char*> emptied;
};

const std::vector<ServerAnswer>& server_answers() {
    static const std::vector<ServerAnswer> answers = {
        {"请输入正确的密码!",
         true,
         "请输入正确的密码!",
         "",
         "请输入正确的密码...",
         {n::kOldPassword}},
        {"验证码错误!", true, "验证码错误!", "", "状态：验证码错误...", {n::kCaptcha}},
        {"两次输入密码不一致",
         true,
         "两次输入密码不一致!",
         "",
         "状态：两次输入密码不一致...",
         {n::kCaptcha, n::kNewPassword, n::kNewPasswordAgain}},
        {"用户不存在",
         true,
         "用户不存在!",
         "",
         "状态：用户不存在...",
         {n::kChangeAccount, n::kCaptcha, n::kNewPassword, n::kNewPasswordAgain}},
        {"修改失败!",
         true,
         "修改失败!",
         "",
         "状态：修改失败...",
         {n::kChangeAccount, n::kOldPassword, n::kNewPassword, n::kNewPasswordAgain, n::kCaptcha}},
        {"修改成功!", false, "修改成功!", "成功", "状态：密码修改成功...", {}},
    };
    return answers;
}

std::string alert_reply(const char* alert) {
    return std::string("<script>alert('") + alert + "');history.back();</script>";
}

void refuse(const char* message) {
    shake_login_window();
    show_message(message);
}

}  // namespace

void change_password() {
    // A click while the post, the shake or a message is under way is ignored.
    ExchangeGuard exchange;
    if (!exchange) return;

    Window& w = login_window();
    const std::string new_password = w[n::kNewPassword].text();
    const std::string again = w[n::kNewPasswordAgain].text();
    const std::string code = w[n::kCaptcha].text();
    // Lengths are counted in the bytes the server will see.
    if (gbk_byte_length(new_password) < 6 || gbk_byte_length(again) < 6)
        return refuse("密码长度必须大于6位数。");
    if (new_password != again) {
        refuse("2次密码输入不一致，请重新输入。");
        w[n::kNewPassword].set_text({});
        w[n::kNewPasswordAgain].set_text({});
        return;
    }
    if (gbk_byte_length(code) != 4) return refuse("请输入4位数验证码");

    // Values are percent-encoded GBK, so a password holding "&", "=", "+" or "%" arrives whole.
    const std::string body =
        "username=" + gbk_query_value(remove_spaces(w[n::kChangeAccount].text())) +
        "&password=" + gbk_query_value(remove_spaces(w[n::kOldPassword].text())) +
        "&newpw=" + gbk_query_value(remove_spaces(new_password)) +
        "&renewpw=" + gbk_query_value(remove_spaces(again)) + "&checkcode=" + gbk_query_value(code);
    const HttpResult reply =
        web_request(shared_state().endpoints.base_url + "changcepaw.php", body);

    for (const ServerAnswer& answer : server_answers()) {
        if (reply.body != alert_reply(answer.alert)) continue;
        if (answer.shake) shake_login_window();
        show_message(answer.message, answer.title);
        w[n::kStatus].set_text(answer.status);
        for (const char* box : answer.emptied) w[box].set_text({});
        // The tab buttons keep their look: only the page changes.
        if (!answer.shake) w[n::kPages].set_value(0);
        return;
    }
    // Anything else, the empty reply of an unreachable server included, shows nothing.
}

void attach_password_page(Window& w) {
    w[n::kChangePasswordTab].on_click = [&w] { select_login_tab(w, n::kChangePasswordTab, 3); };
    w[n::kChangePassword].on_click = [] { change_password(); };

    bind_focus_look(w, n::kChangeAccount, n::kChangeAccountCaption);
    bind_focus_look(w, n::kOldPassword, n::kOldPasswordCaption);
    bind_focus_look(w, n::kNewPassword, n::kNewPasswordCaption);
    bind_focus_look(w, n::kNewPasswordAgain, nullptr);
    bind_focus_look(w, n::kCaptcha, n::kCaptchaCaption);

    // Tab walks the first four boxes in the order of the form.
    const char* const order[] = {n::kChangeAccount, n::kOldPassword, n::kNewPassword,
                                 n::kNewPasswordAgain, n::kCaptcha};
    for (int i = 0; i < 4; ++i) {
        Control& next = w[order[i + 1]];
        w[order[i]].on_key_down = [&w, &next](const KeyEvent& e) {
            if (e.key_code != keys::kTab) return false;
            w.set_focus(&next);
            return true;
        };
    }

    // The code box shows a fresh picture when the focus arrives, then takes the focus look.
    Control& picture = w[n::kCaptchaPicture];
    Control& code = w[n::kCaptcha];
    auto look = code.on_got_focus;
    code.on_got_focus = [&picture, look] {
        picture.set_visible(true);
        fetch_captcha_picture(picture);
        if (look) look();
    };
    picture.on_mouse_down = [&picture](const MouseEvent& e) {
        if (e.button == 1) fetch_captcha_picture(picture);
    };
}

}  // namespace corvanta

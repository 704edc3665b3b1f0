/*
 * Signs the shop in and sets up the login window's behaviour. sign_in holds the exchange guard for
 * the whole flow. It strips spaces from the typed fields, sends the login request, and decodes the
 * reply, which ends the program when its envelope is malformed. On success it remembers the
 * sign-in as ticked, fetches the account information, needs at least 17 fields, stores them, then
 * hides the login window and opens the cashier window. The handlers attached here also keep the
 * two remember boxes consistent and restyle fields on focus and tabs on selection.
 */
#include "shell/sign_in.h"

#include <string>
#include <vector>

#include "common/encoding.h"
#include "common/field_cipher.h"
#include "common/server_reply.h"
#include "common/text_cut.h"
#include "common/url_codec.h"
#include "forms/forms.h"
#include "names/login_window.h"
#include "platform/services/http.h"
#include "platform/ui/runtime.h"
#include "shared/exchange_guard.h"
#include "shared/program_files.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"
#include "shell/cashier_window.h"
#include "shell/login_window.h"
#include "shell/remembered_sign_in.h"
#include "shell/server_protocol.h"

namespace corvanta {
namespace {

constexpr Colour kFocusBack = 0xAAB258, kFocusText = 0xFFFFFF;
constexpr Colour kRestBack = 0xE1E1E1, kRestText = 0x606060;
// These two buttons are restyled together each time select_login_tab switches pages.
constexpr const char* kTabButtons[] = {names::login::kSignInTab, names::login::kChangePasswordTab};

void set_status(const std::string& text) {
    login_window()[names::login::kStatus].set_text(text);
}

void remember_sign_in(Window& w) {
    RememberedSignIn remembered;
    // An unticked box leaves its value empty, and an empty value is stored as not remembered.
    if (w[names::login::kRememberAccount].checked())
        remembered.account = w[names::login::kAccount].text();
    if (w[names::login::kRememberPassword].checked())
        remembered.password = w[names::login::kPassword].text();
    // A folder we may not write leaves the sign-in going on.
    write_remembered_sign_in(program_path("Config.ini"),
                             key_number(shared_state().endpoints.field_key), remembered);
}
}  // namespace

void sign_in() {
    // A click or Enter that arrives while a sign-in waits for the server or a message is ignored.
    ExchangeGuard exchange;
    if (!exchange) return;

    Window& w = login_window();
    SharedState& s = shared_state();
    // The account exactly as typed is kept. The info query below sends this text, while the login
    // request sends the space-stripped copy.
    const std::string typed_account = w[names::login::kAccount].text();
    s.shop.account = remove_spaces(typed_account);
    s.shop.login_password = remove_spaces(w[names::login::kPassword].text());

    // Percent-encoded so that a "&" or "#" in an account or password cannot change the request.
    HttpResult login =
        http_get(s.endpoints.base_url + "login.php?u_user=" + gbk_query_value(s.shop.account) +
                 "&u_pass=" + gbk_query_value(s.shop.login_password));
    // Missing envelope markers end the program inside unwrap_server_reply, so the code below only
    // ever sees a decoded result.
    s.shop.login_result =
        decode_login_result(unwrap_server_reply(login.body), s.endpoints.field_key, pump_events);

    // Only this exact result counts as success; any other text is shown to the cashier as the
    // failure reason.
    if (s.shop.login_result != "登陆成功") {
        shake_login_window();
        show_message("友情提醒：抱歉，" + s.shop.login_result, "友情提醒", 100, 0);
        set_status("状态：登录失败...");
        return;
    }

    // The sign-in is remembered only after the login succeeds, and before the account query, so a
    // failed query still keeps it.
    remember_sign_in(w);

    HttpResult info =
        http_get(s.endpoints.base_url + "queryinfo.php?u_user=" + gbk_query_value(typed_account));
    // Unlike the login reply, a missing marker ends nothing: the empty payload fails the count.
    std::vector<std::string> fields =
        split_text(envelope_payload(info.body).value_or(std::string()), kFieldSeparator);
    // Reading the account information needs at least 17 fields. Fewer fields, including an empty
    // payload, fail the sign-in without ending the program.
    if (fields.size() < 17) {
        show_message("数据获取失败", "错误");
        set_status("状态：登录失败...");
        return;
    }
    take_account_info(decode_account_info(fields, s.endpoints.field_key, pump_events));

    show_message("友情提醒：恭喜您" + s.shop.login_result, "友情提醒");
    // The login window stays hidden for the rest of the run: nobody sees its notice line again,
    // so it stops moving rather than wake the program 50 times a second for nothing.
    w.set_visible(false);
    w[names::login::kNoticeTimer].set_enabled(false);
    open_cashier_window();
}

void shake_login_window() {
    shake_window(names::login::kWindow);
}

void bind_focus_look(Window& w, const char* box_name, const char* label_name) {
    Control& box = w[box_name];
    Control* label = label_name ? &w[label_name] : nullptr;
    // The lambda captures the box by reference, so the window's controls must outlive these focus
    // handlers. Without a caption, only the box's colours change.
    auto look = [&box, label](bool focused) {
        box.set_colours(focused ? kFocusText : kRestText, focused ? kFocusBack : kRestBack);
        if (!label) return;
        Pictures p = label->pictures();
        // Only the normal picture is swapped; the caption's other pictures are kept.
        p.normal = focused ? forms::pictures::kFieldLabelFocus : forms::pictures::kFieldLabel;
        label->set_pictures(p);
        label->set_colours(focused ? kFocusText : kRestText, label->back_colour());
    };
    box.on_got_focus = [look] { look(true); };
    box.on_lost_focus = [look] { look(false); };
}

void select_login_tab(Window& w, const char* button, int page) {
    // Clicking the tab that is already shown restyles nothing.
    if (w[names::login::kPages].value() == page) return;
    for (const char* name : kTabButtons) {
        Control& b = w[name];
        bool selected = std::string(name) == button;
        // A selected tab sits at top 40 with height 58, and the others at top 60 with height 38.
        // Both bottoms land at 98, so the tabs share a baseline.
        b.move(b.left(), selected ? 40 : 60, b.width(), selected ? 58 : 38);
        b.set_pictures(selected ? forms::pictures::kTabSelected : forms::pictures::kTab);
        b.set_colours(selected ? 0x9BA32B : 0xFFFFFF, b.back_colour());
    }
    w[names::login::kPages].set_value(page);
}

void attach_sign_in_page(Window& w) {
    w[names::login::kSignIn].on_click = [] { sign_in(); };
    w[names::login::kPassword].on_key_down = [](const KeyEvent& e) {
        // Enter signs in and is consumed; any other key is left to the box.
        if (e.key_code != keys::kEnter) return false;
        sign_in();
        return true;
    };
    w[names::login::kAccount].on_key_down = [&w](const KeyEvent& e) {
        // Tab moves focus to the password box and is consumed.
        if (e.key_code != keys::kTab) return false;
        w.set_focus(&w[names::login::kPassword]);
        return true;
    };

    // A remembered password always comes with a remembered account; editing a remembered value
    // forgets it.
    w[names::login::kAccount].on_change = [&w] {
        if (!w[names::login::kRememberAccount].checked()) return;
        w[names::login::kRememberAccount].set_checked(false);
        w[names::login::kRememberPassword].set_checked(false);
    };
    w[names::login::kPassword].on_change = [&w] {
        if (w[names::login::kRememberPassword].checked())
            w[names::login::kRememberPassword].set_checked(false);
    };
    w[names::login::kRememberAccount].on_click = [&w] {
        // Unticking the account box also unticks the password box, so a remembered password always
        // comes with a remembered account.
        if (!w[names::login::kRememberAccount].checked())
            w[names::login::kRememberPassword].set_checked(false);
    };
    w[names::login::kRememberPassword].on_click = [&w] {
        // Ticking the password box also ticks the account box, for the same rule.
        if (w[names::login::kRememberPassword].checked())
            w[names::login::kRememberAccount].set_checked(true);
    };

    bind_focus_look(w, names::login::kAccount, names::login::kAccountCaption);
    bind_focus_look(w, names::login::kPassword, names::login::kPasswordCaption);
    // Only the sign-in tab is bound here.
    w[names::login::kSignInTab].on_click = [&w] {
        select_login_tab(w, names::login::kSignInTab, 0);
    };
}

}  // namespace corvanta

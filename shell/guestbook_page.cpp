#include "shell/guestbook_page.h"

#include <optional>

#include "common/server_reply.h"
#include "common/url_codec.h"
#include "names/cashier_window.h"
#include "platform/services/http.h"
#include "shared/exchange_guard.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"
#include "shell/captcha_picture.h"

namespace corvanta {
namespace {

namespace n = names::cashier;

constexpr Colour kHintColour = 0x0000FF;  // red
constexpr Colour kTypingColour = 0x000000;
constexpr int kPostsPerRun = 5;

// The hint the message box rests with, as the form gives it.
const std::string& hint_text(const Window& w) {
    for (const ControlDef& def : w.definition().controls)
        if (def.name == n::kGuestbookMessage) return def.text;
    throw MissingControl(std::string(n::kGuestbookMessage) + " has no hint in the form");
}

void show_hint(Control& message) {
    message.set_text(hint_text(message.window()));
    message.set_align(Align::Centre);
    message.set_colours(kHintColour, message.back_colour());
}

// Both lists: emptied, then filled from the reply. A load is an exchange of its own: none starts
// while a payment polls. A reply without its markers (the maker's server out of reach, a page cut
// short) says so and leaves the list empty; the till stays open, and the next click loads again.
void load_entries(const std::string& address) {
    ExchangeGuard exchange;
    if (!exchange) return;
    Control& list = cashier_window()[n::kGuestbookList];
    list.clear_rows();
    const std::optional<std::string> payload = envelope_payload(http_get(address).body);
    if (!payload) {
        show_message("数据获取失败", "错误");
        return;
    }
    if (says_no_guestbook_entries(*payload)) {
        show_message("没有任何留言信息");
        return;
    }
    for (const GuestbookRecord& r : decode_guestbook_records(*payload))
        list.add_row({r.gid, r.message, r.reply, r.day, r.author});
}

}  // namespace

void load_guestbook() {
    const Window& w = cashier_window();
    load_entries(shared_state().endpoints.base_url +
                 "listguest.php?count=" + gbk_query_value(w[n::kMessageCount].text()));
}

void load_own_guestbook_entries() {
    const SharedState& s = shared_state();
    const Window& w = cashier_window();
    load_entries(s.endpoints.base_url +
                 "listguest_my.php?u_user=" + gbk_query_value(s.shop.account) +
                 "&count=" + gbk_query_value(w[n::kMessageCount].text()));
}

void post_guestbook_entry() {
    // Like the loads, a post is an exchange of its own; a second click meanwhile is ignored.
    ExchangeGuard exchange;
    if (!exchange) return;
    Window& w = cashier_window();
    SharedState& s = shared_state();
    Control& message = w[n::kGuestbookMessage];
    Control& code = w[n::kGuestbookCaptcha];
    if (message.text().empty() || message.text() == hint_text(w)) {
        show_message("请填写留言内容");
        return;
    }
    if (code.text().empty()) {
        show_message("请输入验证码");
        w.set_focus(&code);
        return;
    }
    if (s.cashier.guestbook_posts >= kPostsPerRun) {
        show_message("你今天已经成功留言5次了，你想和我搞基吗？", {}, 50);
        return;
    }

    // The message travels as percent-encoded UTF-8, the others as the maker's GBK values.
    const std::string body = "laiyuan=" + gbk_query_value(s.shop.account) +
                             "&neirong=" + percent_encode(message.text(), true, true) +
                             "&checkcode=" + gbk_query_value(code.text());
    const std::string reply = web_request(s.endpoints.base_url + "guestbook_up.php", body).body;
    if (reply == "请把信息填写完整！") {
        show_message(reply);
    } else if (reply == "验证码错误!" || reply == "留言失败!") {
        show_message(reply);
        code.set_text({});
    } else if (reply == "留言成功，请等待审核!") {
        show_message("留言成功，请等待审核，审核后将出现在留言列表中。", {}, 50);
        code.set_text({});
        show_hint(message);
        ++s.cashier.guestbook_posts;
    }
    // Anything else, the empty reply of an unreachable server included, shows nothing.
}

void attach_guestbook_page(Window& w) {
    w[n::kShowAllMessages].on_click = [] { load_guestbook(); };
    w[n::kShowMyMessages].on_click = [] { load_own_guestbook_entries(); };
    w[n::kSubmitMessage].on_click = [] { post_guestbook_entry(); };

    Control& message = w[n::kGuestbookMessage];
    message.on_got_focus = [&message] {
        if (message.text() != hint_text(message.window())) return;
        message.set_text({});
        message.set_colours(kTypingColour, message.back_colour());
        message.set_align(Align::Left);
    };
    message.on_lost_focus = [&message] {
        if (message.text().empty()) show_hint(message);
    };

    Control& picture = w[n::kGuestbookCaptchaPicture];
    picture.on_mouse_down = [&picture](const MouseEvent& e) {
        if (e.button == 1) fetch_captcha_picture(picture);
    };
    w[n::kGuestbookCaptcha].on_got_focus = [&picture] { fetch_captcha_picture(picture); };
}

}  // namespace corvanta

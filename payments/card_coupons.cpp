/*
 * Consumes a WeChat card coupon in three calls to the public platform: the scanned code is
 * queried, the coupon's card is described, and after the cashier's Yes the code is consumed. Each
 * call posts a JSON body to a URL built from the wechat_public_api_base setting and the access
 * token in shared state. Each reply is read by cutting text between fixed markers, not by a JSON
 * parser. choose_coupon_mode arms the scan box first. consume_card_coupon then runs the whole
 * exchange under an ExchangeGuard, so no other exchange starts meanwhile.
 */
#include "payments/card_coupons.h"

#include <string>
#include <string_view>

#include "common/date_time_text.h"
#include "common/json_text.h"
#include "common/number_text.h"
#include "common/text_cut.h"
#include "common/url_codec.h"
#include "names/cashier_window.h"
#include "payments/access_token.h"
#include "platform/services/http.h"
#include "platform/services/settings.h"
#include "platform/ui/runtime.h"
#include "records/receipts.h"
#include "shared/cashier_looks.h"
#include "shared/exchange_guard.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"

namespace corvanta {
namespace {

namespace page = names::cashier;

constexpr const char* kCrlf2 = "\r\n\r\n";

// The token goes percent-encoded: a token holding "&" or "#" would otherwise change the request.
std::string card_api_url(std::string_view path) {
    return setting("wechat_public_api_base") + std::string(path) +
           "?access_token=" + url_encode(shared_state().payment.wechat_access_token);
}

// The bodies keep the provider's sample layout; the values are JSON strings, so a code or card id
// holding a quote or a backslash stays one value.
std::string query_body(std::string_view code) {
    return "{\r\n   \"code\" : " + json_string(code) + ",\r\n   \"check_consume\" : true\r\n}";
}

std::string description_body(std::string_view card_id) {
    return "{\r\n    \"card_id\": " + json_string(card_id) + "\r\n}";
}

std::string consume_body(std::string_view code) {
    return "{\r\n   \"code\" : " + json_string(code) + "\r\n}";
}

// Only the body of the reply is used; its status is not looked at.
std::string post(std::string_view path, const std::string& body) {
    return web_request(card_api_url(path), body).body;
}

// A count of seconds from the reply, shown on the machine's clock like every time stamp; 64 bits,
// so that 2038 is a year like any other.
std::string seconds_text(std::string_view seconds) {
    return unix_time_to_text(text_to_integer(seconds));
}

/// What the query reply tells of the coupon, as the cashier sees it.
struct Coupon {
    std::string card_id;  // the value (JSON escapes decoded)
    std::string begin, end, openid, can_consume, status;
};

Coupon read_coupon(std::string_view reply) {
    Coupon c;
    // Values are cut between a key and the marker after it, so each depends on the field order of
    // the reply. end_time ends at "}" and user_card_status at "\"}".
    c.card_id = json_unescape(text_between(reply, "\"card_id\":\"", "\",\""));
    c.begin = seconds_text(text_between(reply, "\"begin_time\":", ","));
    c.end = seconds_text(text_between(reply, "\"end_time\":", "}"));
    c.openid = text_between(reply, "\"openid\":\"", "\",\"");
    // Anything other than exactly true is shown as not consumable.
    c.can_consume = text_between(reply, "\"can_consume\":", ",") == "true" ? "可以核销(ture)"
                                                                           : "不可核销(false)";
    c.status = text_between(reply, "\"user_card_status\":\"", "\"}");
    return c;
}

/// The card's description; each value keeps the quotes of its JSON text.
struct CardText {
    std::string brand_name, title, sub_title, notice, card_type;
};

CardText read_card(std::string_view reply) {
    return {text_between(reply, "\"brand_name\":", ","), text_between(reply, "\"title\":", ","),
            text_between(reply, "\"sub_title\":", ","), text_between(reply, "\"notice\":", ","),
            text_between(reply, "\"card_type\":", ",")};
}

bool confirmed(const Coupon& c, const std::string& nickname, const CardText& card) {
    const std::string question =
        "卡券ID：" + c.card_id + kCrlf2 + "起始时间：" + c.begin + kCrlf2 + "终止时间：" + c.end +
        kCrlf2 + "用户微信：" + nickname + "(" + c.openid + ")" + kCrlf2 + "可否核销：" +
        c.can_consume + kCrlf2 + "卡券状态：" + c.status + kCrlf2 + "卡券类型：" + card.card_type +
        kCrlf2 + "卡券标题：" + card.title + kCrlf2 + "卡券内容：" + card.sub_title + kCrlf2 +
        "商户名称：" + card.brand_name + kCrlf2 + "注意事项：" + card.notice;
    // The question lists every coupon and card field, separated by blank lines. Only an answer of
    // 1 from show_message counts as Yes.
    return show_message(question, "是否卡券核销？", 50, 250) == 1;
}

void report_consumed(const Coupon& c, const std::string& nickname) {
    const std::string when = unix_time_to_text(runtime().now_ms() / 1000);
    const std::string holder = nickname + "(" + c.openid + ")";
    const std::string body = "核销状态：核销成功：\r\n卡券ID：" + c.card_id + "\r\n核销时间：" +
                             when + "\r\n用户微信：" + holder;
    // The receipt is kept in shared state's last_receipt and printed from there.
    std::string& receipt = shared_state().cashier.last_receipt;
    receipt = frame_receipt(body, ReceiptForm::Short);
    print_receipt(receipt);
    show_message("核销状态：核销成功：" + std::string(kCrlf2) + "卡券ID：" + c.card_id + kCrlf2 +
                     "核销时间：" + when + kCrlf2 + "用户微信：" + holder,
                 "核销成功", 20, 90);
}

}  // namespace

void choose_coupon_mode() {
    Window& w = cashier_window();
    // Runs only while the coupon radio is checked, so a click that leaves it unchosen changes
    // nothing.
    if (!w[page::kWechatCouponMode].checked()) return;
    show_mode_indicator(w[page::kWechatPage.customer_scans_indicator], false);
    show_mode_indicator(w[page::kWechatPage.merchant_scans_indicator], false);
    show_mode_indicator(w[page::kWechatCouponModeIndicator], true);
    show_message("请在扫码区域扫描顾客卡包中的优惠券码", "卡券核销提醒：");
    Control& scan = w[page::kWechatPage.scan];
    scan.set_enabled(true);
    w.set_focus(&scan);
    show_wechat_scan_frame(w[page::kWechatPage.scan_frame], true);
}

void consume_card_coupon() {
    ExchangeGuard exchange;
    if (!exchange) return;
    Control& scan = cashier_window()[page::kWechatPage.scan];
    const std::string code = scan.text();
    // The box is emptied before any request, so a failed query or a refused consumption still
    // leaves it ready for the next scan.
    scan.set_text("");

    const std::string query = post("card/code/get", query_body(code));
    const std::string query_code = text_between(query, "errcode\":", ",");
    // Any errcode other than exactly "0", including none found, stops here before the nickname and
    // card lookups.
    if (query_code != "0") {
        show_message("API查询卡券错误" + std::string(kCrlf2) + "错误代码：" + query_code + kCrlf2 +
                         "错误信息：" + text_between(query, "errmsg\":\"", "hint"),
                     "", 0, 50);
        return;
    }
    const Coupon coupon = read_coupon(query);
    const std::string nickname = lookup_follower_nickname(coupon.openid, false);
    const CardText card = read_card(post("card/get", description_body(coupon.card_id)));
    // A No sends no consume request, so the coupon stays as the platform has it.
    if (!confirmed(coupon, nickname, card)) {
        show_message("你已经取消了卡券核销操作");
        return;
    }

    const std::string consume = post("card/code/consume", consume_body(code));
    const std::string consume_code = text_between(consume, "errcode\":", ",");
    if (consume_code == "0") {
        report_consumed(coupon, nickname);
        return;
    }
    const std::string message = text_between(consume, "errmsg\":\"", "\",");
    // An empty errcode means the consume reply held none to cut, so the whole reply is shown to
    // the cashier. A non-empty code is shown with its message.
    if (consume_code.empty())
        show_message("核销异常或网络错误" + std::string(kCrlf2) + message + kCrlf2 + consume, "", 0,
                     60);
    else
        show_message("卡券核销失败" + consume_code + kCrlf2 + message);
}

}  // namespace corvanta

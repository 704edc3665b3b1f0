/*
 * Queries a WeChat order by the number typed in the order box and turns the reply into messages.
 * show_wechat_order_query holds the exchange guard for the whole call. It refuses an empty box or
 * one still showing its placeholder, sends the query through query_wechat_order, then runs
 * separate substring tests on the raw reply, each showing its own message. paid_text builds the
 * detail text for a paid or refunded order. order_box_key_down sends F6 and F7 from the box to the
 * query and the refund.
 */
#include "payments/wechat_order_query.h"

#include <string>

#include "common/date_time_text.h"
#include "names/cashier_window.h"
#include "payments/access_token.h"
#include "payments/wechat_payment_steps.h"
#include "payments/wechat_refund.h"
#include "shared/exchange_guard.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"

namespace corvanta {
namespace {

constexpr const char* kHint = "提示：";

// A plain substring search with no XML parsing, so a marker anywhere in the reply counts,
// whichever element holds it.
bool holds(std::string_view reply, std::string_view text) {
    return reply.find(text) != std::string_view::npos;
}

/// The paid text of a reply; `refunded` adds the refund's opening and the state at the end.
std::string paid_text(std::string_view reply, bool refunded) {
    // Read once because the openid appears twice in the text: as the key of the nickname lookup
    // and as itself.
    const std::string openid = wechat_cdata(reply, "openid");
    std::string text = refunded ? "此笔交易已交易成功，但有退款记录。\r\n\r\n关联订单："
                                : "此笔交易已交易成功\r\n\r\n关联订单：";
    // The two fees are plain elements without a CDATA wrapper, so they are read with
    // ReplyForm::Tag and handed to fen_to_yuan.
    text += wechat_cdata(reply, "out_trade_no") + "\r\n交易金额：" +
            fen_to_yuan(wechat_reply_value(reply, "total_fee", ReplyForm::Tag)) +
            "元\r\n支付金额：" +
            fen_to_yuan(wechat_reply_value(reply, "cash_fee", ReplyForm::Tag)) +
            "元\r\n交易时间：" + provider_time_in_local_zone(wechat_cdata(reply, "time_end")) +
            "\r\n交易账户：" + lookup_follower_nickname(openid, false) + "\r\nOpen_id：" + openid +
            "\r\n微信交易号：" + wechat_cdata(reply, "transaction_id");
    if (refunded) text += "\r\n交易状态：" + wechat_cdata(reply, "trade_state_desc");
    return text;
}

}  // namespace

std::string query_wechat_order(std::string_view number) {
    return send_wechat_request("pay/orderquery", wechat_order_fields(number));
}

void show_wechat_order_query() {
    // A false guard means another exchange is under way; the query is skipped silently.
    ExchangeGuard exchange;
    if (!exchange) return;
    Window& w = cashier_window();
    Control& box = w[names::cashier::kWechatPage.order_query_box];
    const std::string number = box.text();
    // The placeholder counts as empty, and focus goes back to the box so the number can be typed
    // at once.
    if (number.empty() || number == kOrderBoxPlaceholder) {
        show_message("请输入需查询的关联订单号或者微信交易号", kHint);
        w.set_focus(&box);
        return;
    }
    const std::string reply = query_wechat_order(number);

    // Every test that matches shows its message, one after the other.
    const bool success = holds(reply, "<result_code><![CDATA[SUCCESS]]>");
    if (success && holds(reply, "<trade_state><![CDATA[SUCCESS]]></trade_state>"))
        show_message(paid_text(reply, false), "查询成功", 100, 100);
    if (success && holds(reply, "<trade_state><![CDATA[REFUND]]></trade_state>"))
        show_message(paid_text(reply, true), "查询成功(此订单发生过退款操作)", 100, 100);
    // The tests from here on do not need result_code SUCCESS, so an error reply is matched
    // whatever its result code.
    if (holds(reply, "ORDERNOTEXIST")) show_message("交易不存在，请检查关联订单号。", kHint, 100);
    if (holds(reply, "![CDATA[USERPAYING]]"))
        show_message("支付进行中，需要用户输入密码。", kHint, 100);
    if (holds(reply, "![CDATA[PAYERROR]]"))
        show_message(wechat_cdata(reply, "trade_state_desc"), kHint, 100);
    // Matches FAIL in any CDATA element, return_code or result_code alike, and shows both error
    // texts the reply carries.
    if (holds(reply, "![CDATA[FAIL]]"))
        show_message(
            "订单拉取失败\r\n\r\n如系统弹出微信证书提示，请按步骤安装好证书后重试。\r\n\r\n"
            "return_msg:" +
                wechat_cdata(reply, "return_msg") +
                "\r\n\r\nerr_code_des:" + wechat_cdata(reply, "err_code_des"),
            kHint, 100, 80);
}

// The two tests are independent, but one key code cannot equal both keys.
void order_box_key_down(int key_code) {
    if (key_code == keys::kF6) show_wechat_order_query();
    if (key_code == keys::kF7) refund_wechat_payment();
}

}  // namespace corvanta

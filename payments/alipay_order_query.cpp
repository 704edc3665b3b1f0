/*
 * Turns the order box's number into one order query through the proxy and shows, in messages, the
 * states the reply names, reading each field with alipay_reply_value. show_alipay_order_query
 * holds the exchange guard for its whole run, so a second click or key during the wait or the
 * messages does nothing. alipay_order_box_key_down only passes F6 to the query and F7 to the
 * refund.
 */
#include "payments/alipay_order_query.h"

#include <string>
#include <string_view>

#include "common/date_time_text.h"
#include "names/cashier_window.h"
#include "payments/alipay_payment_steps.h"
#include "payments/alipay_proxy.h"
#include "payments/alipay_refund.h"
#include "shared/exchange_guard.h"
#include "shared/shared_routines.h"

namespace corvanta {
namespace {

// Each value ends its line of the message.
std::string line(std::string_view reply, std::string_view key,
                 AlipayValueEnd end = AlipayValueEnd::OneSpace) {
    // Each field is returned with its own line break, so the labelled fields in the texts below
    // can be joined one after another.
    return alipay_reply_value(reply, key, end) + "\r\n";
}

// The trade number closes the text, so it is read without a line break.
std::string paid_text(std::string_view reply) {
    // send_pay_date is read up to two spaces rather than one, so a value that holds a single
    // space, as a date followed by a time does, stays whole before it is turned into local time.
    return "此笔交易已交易成功\r\n\r\n关联订单：" + line(reply, "out_trade_no") + "交易金额：" +
           line(reply, "total_amount") + "交易时间：" +
           provider_time_in_local_zone(line(reply, "send_pay_date", AlipayValueEnd::TwoSpaces)) +
           "交易账户：" + line(reply, "buyer_logon_id") + "交易者ID：" + line(reply, "open_id") +
           "支付宝交易号：" + alipay_reply_value(reply, "trade_no");
}

std::string waiting_text(std::string_view reply) {
    return "交易正在进行中，请耐心等待顾客付款\r\n\r\n关联订单：" + line(reply, "out_trade_no") +
           "待付金额：" + line(reply, "total_amount") + "交易账户：" +
           line(reply, "buyer_logon_id") + "交易者ID：" + line(reply, "open_id") +
           "支付宝交易号：" + alipay_reply_value(reply, "trade_no");
}

}  // namespace

void show_alipay_order_query() {
    ExchangeGuard exchange;
    if (!exchange) return;
    Window& w = cashier_window();
    Control& box = w[names::cashier::kAlipayPage.order_query_box];
    const std::string number = box.text();
    // The placeholder is what the box shows while it is empty, so it counts as no number at all.
    if (number.empty() || number == kOrderBoxPlaceholder) {
        show_message("请输入需查询的关联订单号", "提示：");
        w.set_focus(&box);
        return;
    }
    const std::string reply = query_alipay_order(number);

    // Every word the reply holds shows its message, one after the other. ACQ.TRADE_NOT_EXIST is
    // looked for by its first 18 characters.
    if (alipay_reply_says(reply, "ACQ.TRADE_NOT_EXIS"))
        show_message("此笔交易不存在，请检查关联订单号是否正确", "交易不存在", 100);
    if (alipay_reply_says(reply, "TRADE_SUCCESS"))
        show_message(paid_text(reply), "查询成功", 100, 100);
    if (alipay_reply_says(reply, "WAIT_BUYER_PAY"))
        show_message(waiting_text(reply), "等待付款", 100, 100);
}

void alipay_order_box_key_down(int key_code) {
    // Both tests run on every key, but a key code can match at most one of them.
    if (key_code == keys::kF6) show_alipay_order_query();
    if (key_code == keys::kF7) refund_alipay_payment();
}

}  // namespace corvanta

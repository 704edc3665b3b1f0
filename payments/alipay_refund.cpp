#include "payments/alipay_refund.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/number_text.h"
#include "names/cashier_window.h"
#include "payments/alipay_order_query.h"
#include "payments/alipay_payment_steps.h"
#include "payments/alipay_proxy.h"
#include "payments/page_statistics.h"
#include "platform/ui/runtime.h"
#include "records/receipts.h"
#include "records/voice.h"
#include "shared/exchange_guard.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"

namespace corvanta {
namespace {

namespace zfb = names::cashier;
using Unsettled = CashierRuntime::UnsettledRefund;

std::vector<Unsettled>& unsettled() {
    return shared_state().cashier.unsettled_alipay_refunds;
}

/// "5", "5.0" and "5.00" ask for the same refund.
std::string amount_key(const std::string& amount) {
    return number_text(text_to_number(amount));
}

std::vector<Unsettled>::iterator unsettled_refund(const std::string& trade_no,
                                                  const std::string& amount) {
    return std::find_if(unsettled().begin(), unsettled().end(), [&](const Unsettled& u) {
        return u.trade_no == trade_no && u.amount == amount_key(amount);
    });
}

/// The request number of this refund: that of an earlier one of the same trade and amount whose
/// outcome is unknown, else a new one.
std::string refund_request_number(const std::string& trade_no, const std::string& amount) {
    const auto earlier = unsettled_refund(trade_no, amount);
    return earlier != unsettled().end() ? earlier->out_request_no : "ZFBTK_" + current_time_ms();
}

/// Whether the provider said for sure what became of the refund: done, or refused. No reply, one
/// nobody can read, "under way" (10003), "service busy" (20000), and a done one the page's words
/// miss, leave it open.
bool outcome_known(std::string_view reply) {
    if (alipay_reply_says(reply, "[code] => 10000") || alipay_reply_says(reply, "[code] => 40004"))
        return true;
    const std::string code = alipay_reply_value(reply, "code");
    const std::string digits = code.substr(0, code.find_first_not_of("0123456789"));
    return !digits.empty() && digits != "10000" && digits != "10003" && digits != "20000";
}

/// Keeps the request number for a retry while the outcome is unknown; forgets it once the provider
/// has said done or refused.
void note_outcome(const std::string& trade_no, const std::string& amount,
                  const std::string& out_request_no, bool settled) {
    const auto earlier = unsettled_refund(trade_no, amount);
    if (earlier != unsettled().end()) unsettled().erase(earlier);
    if (!settled) unsettled().push_back({trade_no, amount_key(amount), out_request_no});
}

void settle_refund(std::string_view reply, const std::string& amount) {
    const std::string refund_time =
        alipay_reply_value(reply, "gmt_refund_pay", AlipayValueEnd::TwoSpaces);
    const std::string buyer = alipay_reply_value(reply, "buyer_logon_id");
    const std::string trade_no = alipay_reply_value(reply, "trade_no");
    const std::string out_trade_no = alipay_reply_value(reply, "out_trade_no");
    const std::string refunded = alipay_reply_value(reply, "send_back_fee");
    const std::string channel = alipay_reply_value(reply, "fund_channel");

    PaymentBooking row;
    row.kind = "顾客扫码";
    row.order_no = out_trade_no;
    row.state = "退款";
    row.remark = "退款成功，退款渠道：" + channel;
    row.transaction_no = trade_no;
    row.amount = refunded;
    row.payer = buyer;
    row.time = refund_time;
    book_alipay_row(row);

    const std::string body = "退款状态：退款成功：\r\n退款时间：" + refund_time + "\r\n退款账户：" +
                             buyer + "\r\n退款金额：" + refunded + "\r\n退款的关联订单号：\r\n" +
                             out_trade_no + "\r\n退款的支付宝交易号：\r\n" + trade_no;
    shared_state().cashier.last_receipt = frame_receipt(body, ReceiptForm::Full);
    print_receipt(shared_state().cashier.last_receipt);
    show_message(body, "提示", 200, 200);
    announce_amount(amount, "", refunded);
}

}  // namespace

void refund_alipay_payment() {
    ExchangeGuard exchange;
    if (!exchange) return;
    Window& w = cashier_window();
    Control& order_box = w[zfb::kAlipayPage.order_query_box];
    Control& amount_box = w[zfb::kAlipayPage.amount];
    const std::string trade_no = order_box.text();
    if (trade_no.empty() || trade_no == kOrderBoxPlaceholder) {
        show_message("请输入你需要退款的支付宝交易号");
        w.set_focus(&order_box);
        return;
    }
    const std::string amount = amount_box.text();
    if (amount.empty()) {
        show_message(
            "请输入你需要退款金额，退款金额不能大于交易金额，如不清楚具体交易金额，请先查询。", "",
            200);
        w.set_focus(&amount_box);
        return;
    }
    const std::string out_request_no = refund_request_number(trade_no, amount);
    if (!runtime().system_question(
            "您的此次操作将退款：" + amount +
                " 元到原支付宝支付的账户；\r\n\r\n退款过程不可逆，确认需要退款给顾客？",
            "警告：")) {
        show_bill_statistics(BillChannel::Alipay);
        return;
    }
    JournalTrace trace = trace_refund(BillChannel::Alipay, trade_no, amount, out_request_no);
    const std::string reply =
        post_alipay_proxy(kAlipayRefundPage, {{"trade_no", trade_no},
                                              {"refund_amount", amount},
                                              {"out_request_no", out_request_no},
                                              {"appid", shared_state().payment.alipay_appid}});

    const bool done = alipay_reply_says(reply, "[code] => 10000");
    const bool refused = alipay_reply_says(reply, "[code] => 40004");
    note_outcome(trade_no, amount, out_request_no, outcome_known(reply));
    if (!outcome_known(reply)) trace.keep_open();

    // Every line of the outcome table the reply meets shows its message, one after the other.
    if (reply.empty()) show_message("退款失败，网络异常", "错误");
    if (alipay_reply_says(reply, "[code] => 10003")) show_message("正在退款");
    if (alipay_reply_says(reply, "[code] => 20000")) show_message("业务出现未知错误或者系统异常");
    if (refused)
        show_message("退款失败\r\n" + alipay_reply_value(reply, "sub_code") +
                     alipay_reply_value(reply, "sub_msg"));
    if (done) {
        settle_refund(reply, amount);
        amount_box.set_text("");
        order_box.set_text(kOrderBoxPlaceholder);
    }
    show_bill_statistics(BillChannel::Alipay);
}

}  // namespace corvanta

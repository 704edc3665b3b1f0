/*
 * Turns one provider's reply to a single order query into an OrderAnswer, for WeChat Pay and for
 * the Alipay proxy. Each function sends the query, reads the reply's fields through the channel's
 * reply helpers and picks one of four outcomes: Paid, Open, NotPaid or NoAnswer. Only a Paid
 * answer fills `paid` and `remark`. Any reply that matches none of the known states becomes
 * NoAnswer, so an unreadable or missing reply never books an outcome.
 */
#include "payments/order_answers.h"

#include <optional>

#include "common/number_text.h"
#include "payments/alipay_payment_steps.h"
#include "payments/wechat_order_query.h"
#include "payments/wechat_payment_steps.h"

namespace corvanta {
namespace {

using Outcome = OrderAnswer::Outcome;

// Only the outcome and `said` are set; `remark` and `paid` keep their defaults, which is what
// every non-paid answer returns.
OrderAnswer answered(Outcome outcome, std::string said) {
    OrderAnswer a;
    a.outcome = outcome;
    a.said = std::move(said);
    return a;
}

}  // namespace

OrderAnswer ask_wechat_order(const std::string& order_no, bool barcode) {
    const std::string reply = query_wechat_order(order_no);
    const std::string result_code = wechat_cdata(reply, "result_code");
    const std::string state = wechat_cdata(reply, "trade_state");
    const std::string said = state + "/" + wechat_cdata(reply, "trade_state_desc");
    // A state counts only when result_code is SUCCESS. ORDERNOTEXIST is the exception: it is read
    // from trade_state or err_code whatever result_code says, so a refused query that names a
    // missing order still ends as NotPaid.
    const bool known = result_code == "SUCCESS";

    // REFUND is booked as paid because the order was paid before it was refunded. `said` is then
    // the bare state, so a caller can compare it with "REFUND".
    if (known && (state == "SUCCESS" || state == "REFUND")) {
        OrderAnswer a = answered(Outcome::Paid, state);
        a.remark = barcode ? "SUCCESS" : "支付成功";
        reconciliation::ProviderPayment& p = a.paid;
        p.order_no = order_no;
        p.transaction_no = wechat_cdata(reply, "transaction_id");
        p.payer = wechat_payer(reply, barcode).text();
        p.time = pay_time_text(wechat_cdata(reply, "time_end"));
        p.kind = barcode ? "商户刷卡" : "顾客扫码";
        p.discount_fen = text_to_integer(wechat_reply_value(reply, "coupon_fee", ReplyForm::Tag));
        // The total adds the coupon back onto the cash paid: cash_fee 900 and coupon_fee 100 give
        // total_fen 1000 and discount_fen 100.
        p.total_fen =
            text_to_integer(wechat_reply_value(reply, "cash_fee", ReplyForm::Tag)) + p.discount_fen;
        return a;
    }
    if (known && (state == "NOTPAY" || state == "USERPAYING")) return answered(Outcome::Open, said);
    if (known && (state == "CLOSED" || state == "REVOKED" || state == "PAYERROR"))
        return answered(Outcome::NotPaid, said);
    if (state == "ORDERNOTEXIST" || wechat_cdata(reply, "err_code") == "ORDERNOTEXIST")
        return answered(Outcome::NotPaid, "ORDERNOTEXIST/订单不存在");
    // No reply, the provider's own trouble, a refusal of the query itself: nothing is known.
    return answered(Outcome::NoAnswer, "");
}

OrderAnswer ask_alipay_order(const std::string& order_no, bool qr) {
    const std::string reply = query_alipay_order(order_no);
    const AlipayTrade t = alipay_trade_values(reply, "send_pay_date");
    // Only a reply carrying code 10000 lets a trade_status count.
    const bool known = alipay_reply_says(reply, "[code] => 10000");
    const bool closed = known && alipay_reply_says(reply, "[trade_status] => TRADE_CLOSED");
    // A trade refunded in full is closed too, with the time it was paid.
    const bool success = known && alipay_reply_says(reply, "[trade_status] => TRADE_SUCCESS");
    const bool finished = known && alipay_reply_says(reply, "[trade_status] => TRADE_FINISHED");
    // A closed trade with a paid time has been refunded in full after payment, so it is booked as
    // paid. The label prefers TRADE_SUCCESS, then TRADE_FINISHED, then TRADE_CLOSED.
    if (success || finished || (closed && !t.paid_time.empty())) {
        OrderAnswer a = answered(Outcome::Paid, success    ? "TRADE_SUCCESS"
                                                : finished ? "TRADE_FINISHED"
                                                           : "TRADE_CLOSED");
        a.remark = "支付成功";
        const std::optional<std::int64_t> paid = reconciliation::yuan_to_fen(t.buyer_pay_amount);
        const std::optional<std::int64_t> discount = reconciliation::yuan_to_fen(t.discount());
        reconciliation::ProviderPayment& p = a.paid;
        p.order_no = order_no;
        p.transaction_no = t.trade_no;
        p.payer = t.buyer_logon_id;
        p.time = t.paid_time;
        p.kind = qr ? "顾客扫码" : "商户刷卡";
        p.discount_fen = discount.value_or(0);
        // An amount yuan_to_fen cannot read counts as 0. For example, 900 paid and 100 discount
        // (in fen) give total_fen 1000, while the original texts are kept in amount_text and
        // discount_text.
        p.total_fen = paid.value_or(0) + p.discount_fen;
        p.amount_text = t.buyer_pay_amount;
        p.discount_text = t.discount();
        return a;
    }
    if (known && alipay_reply_says(reply, "[trade_status] => WAIT_BUYER_PAY"))
        return answered(Outcome::Open, "WAIT_BUYER_PAY");
    // By this point a closed trade has no paid time, so nothing was taken.
    if (closed) return answered(Outcome::NotPaid, "TRADE_CLOSED");
    // Code 40004 is checked whether or not code 10000 appeared. Only a QR order that the provider
    // does not know stays open; any other 40004 is NotPaid with the provider's sub_msg.
    if (alipay_reply_says(reply, "[code] => 40004")) {
        if (qr && alipay_reply_says(reply, "TRADE_NOT_EXIST"))
            return answered(Outcome::Open, "ACQ.TRADE_NOT_EXIST");
        return answered(Outcome::NotPaid, t.sub_msg);
    }
    return answered(Outcome::NoAnswer, "");
}

}  // namespace corvanta

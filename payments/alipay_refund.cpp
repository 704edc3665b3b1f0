#include "payments/alipay_refund.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time_text.h"
#include "common/number_text.h"
#include "names/cashier_window.h"
#include "payments/alipay_order_query.h"
#include "payments/alipay_payment_steps.h"
#include "payments/alipay_proxy.h"
#include "payments/amount_box.h"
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
using Outcome = AlipayRefundResult::Outcome;

/// How often an unknown refund is sent again, and the pause before each.
constexpr int kRefundResends = 3;
constexpr double kRefundResendIntervalMs = 3000;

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

/// An unknown refund of the trade of another amount than `amount`; end() when none.
std::vector<Unsettled>::iterator other_unsettled_refund(const std::string& trade_no,
                                                        const std::string& amount) {
    return std::find_if(unsettled().begin(), unsettled().end(), [&](const Unsettled& u) {
        return u.trade_no == trade_no && u.amount != amount_key(amount);
    });
}

/// The request number of this refund: that of an earlier one of the same trade and amount whose
/// outcome is unknown, else a new one.
std::string refund_request_number(const std::string& trade_no, const std::string& amount) {
    const auto earlier = unsettled_refund(trade_no, amount);
    return earlier != unsettled().end() ? earlier->out_request_no : "ZFBTK_" + current_time_ms();
}

/// Keeps the request number for a retry while the outcome is unknown; forgets it once the provider
/// has said done or refused.
void note_outcome(const std::string& trade_no, const std::string& amount,
                  const std::string& out_request_no, bool settled) {
    const auto earlier = unsettled_refund(trade_no, amount);
    if (earlier != unsettled().end()) unsettled().erase(earlier);
    if (!settled) unsettled().push_back({trade_no, amount_key(amount), out_request_no});
}

/// What a reply says for sure. No reply, one nobody can read, "under way" (10003), "service
/// busy" (20000), and a done one cut short before the refund's values leave it unknown.
AlipayRefundResult read_reply(std::string reply) {
    AlipayRefundResult r;
    if (alipay_reply_says(reply, "[code] => 10000")) {
        AlipayRefundDone& d = r.done;
        d.refund_time = alipay_reply_value(reply, "gmt_refund_pay", AlipayValueEnd::TwoSpaces);
        d.buyer_logon_id = alipay_reply_value(reply, "buyer_logon_id");
        d.trade_no = alipay_reply_value(reply, "trade_no");
        d.out_trade_no = alipay_reply_value(reply, "out_trade_no");
        d.refunded = alipay_reply_value(reply, "send_back_fee");
        d.fund_channel = alipay_reply_value(reply, "fund_channel");
        if (!d.trade_no.empty() && !d.refunded.empty()) r.outcome = Outcome::Done;
    } else if (alipay_reply_says(reply, "[code] => 40004")) {
        r.outcome = Outcome::Refused;
        r.sub_code = alipay_reply_value(reply, "sub_code");
        r.sub_msg = alipay_reply_value(reply, "sub_msg");
    } else {
        const std::string code = alipay_reply_value(reply, "code");
        const std::string digits = code.substr(0, code.find_first_not_of("0123456789"));
        if (!digits.empty() && digits != "10000" && digits != "10003" && digits != "20000")
            r.outcome = Outcome::Other;
    }
    r.reply = std::move(reply);
    return r;
}

std::string send_refund(const std::string& trade_no, const std::string& amount,
                        const std::string& out_request_no) {
    return post_alipay_proxy(kAlipayRefundPage, {{"trade_no", trade_no},
                                                 {"refund_amount", amount},
                                                 {"out_request_no", out_request_no},
                                                 {"appid", shared_state().payment.alipay_appid}});
}

void book_refund(const AlipayRefundDone& d) {
    PaymentBooking row;
    row.kind = "顾客扫码";
    row.order_no = d.out_trade_no;
    row.state = "退款";
    row.remark = "退款成功，退款渠道：" + d.fund_channel;
    row.transaction_no = d.trade_no;
    row.amount = d.refunded;
    row.payer = d.buyer_logon_id;
    row.time = d.refund_time;
    book_alipay_row(row);
}

/// Sends the request again while `first`, its reply, leaves the outcome unknown; books a refund
/// done and notes whether the outcome is known.
AlipayRefundResult settle_request(const std::string& trade_no, const std::string& amount,
                                  const std::string& out_request_no, std::string first) {
    AlipayRefundResult result = read_reply(std::move(first));
    for (int resend = 0; resend < kRefundResends && result.outcome == Outcome::Unknown; ++resend) {
        wait_before_next_query(kRefundResendIntervalMs);
        result = read_reply(send_refund(trade_no, amount, out_request_no));
    }
    if (result.outcome == Outcome::Done) book_refund(result.done);
    note_outcome(trade_no, amount, out_request_no, result.outcome != Outcome::Unknown);
    return result;
}

void tell_done(const AlipayRefundDone& d, const std::string& amount) {
    // The book keeps the provider's time (book_refund); the cashier sees the machine's clock.
    const std::string body =
        "退款状态：退款成功：\r\n退款时间：" + provider_time_in_local_zone(d.refund_time) +
        "\r\n退款账户：" + d.buyer_logon_id + "\r\n退款金额：" + d.refunded +
        "\r\n退款的关联订单号：\r\n" + d.out_trade_no + "\r\n退款的支付宝交易号：\r\n" + d.trade_no;
    shared_state().cashier.last_receipt = frame_receipt(body, ReceiptForm::Full);
    print_receipt(shared_state().cashier.last_receipt);
    show_message(body, "提示", 200, 200);
    announce_amount(amount, "", d.refunded);
}

/// What the cashier is told of a refund still unknown: never that it failed (the customer may have
/// been refunded), and how to find out without refunding twice.
void tell_unknown(const std::string& reply) {
    std::string why = "支付宝的答复无法识别";
    if (reply.empty())
        why = "没有收到支付宝的答复（网络异常）";
    else if (alipay_reply_says(reply, "[code] => 10003"))
        why = "支付宝正在处理这笔退款";
    else if (alipay_reply_says(reply, "[code] => 20000"))
        why = "支付宝系统异常";
    show_message(
        "退款结果未知：" + why +
            "，多次查询仍没有确定的结果。\r\n\r\n"
            "这笔退款可能已经办成，请勿用其他方式重复退款。\r\n\r\n"
            "请稍后在此交易号上按同一金额再次退款：系统会用同一退款请求号向支付宝查询结果，"
            "不会重复退款；也可以登录支付宝商家中心查看此交易的退款记录。",
        "退款结果未知", 200, 90);
}

}  // namespace

AlipayRefundResult resolve_alipay_refund(const std::string& trade_no, const std::string& amount,
                                         const std::string& out_request_no) {
    return settle_request(trade_no, amount, out_request_no,
                          send_refund(trade_no, amount, out_request_no));
}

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
    if (!amount_may_go_out(amount, BillChannel::Alipay, AmountUse::Refund)) return;
    // Sent again, an earlier unknown refund of another amount would be made now if it never
    // reached the provider: only the cashier may ask for it again, with its own amount.
    if (const auto other = other_unsettled_refund(trade_no, amount); other != unsettled().end()) {
        show_message("此交易还有一笔" + other->amount +
                         "元的退款结果未知，为免重复退款，暂不能退其他金额。\r\n\r\n"
                         "请在金额框输入" +
                         other->amount +
                         "再按退款：系统会用同一退款请求号向支付宝查询结果，不会重复退款；"
                         "也可以登录支付宝商家中心查看此交易的退款记录。",
                     "暂不能退款", 200, 60);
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
    const AlipayRefundResult result = settle_request(trade_no, amount, out_request_no,
                                                     send_refund(trade_no, amount, out_request_no));
    // Still unknown after the repeats: the journal keeps it for the next start to ask again.
    if (result.outcome == Outcome::Unknown) trace.keep_open();

    switch (result.outcome) {
        case Outcome::Done:
            tell_done(result.done, amount);
            amount_box.set_text("");
            order_box.set_text(kOrderBoxPlaceholder);
            break;
        case Outcome::Refused:
            show_message("退款失败\r\n" + result.sub_code + "\r\n" + result.sub_msg);
            break;
        case Outcome::Unknown:
            tell_unknown(result.reply);
            break;
        case Outcome::Other:  // none of the outcomes the page names: nothing is said
            break;
    }
    show_bill_statistics(BillChannel::Alipay);
}

}  // namespace corvanta

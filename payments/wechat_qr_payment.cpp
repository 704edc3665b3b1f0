#include "payments/wechat_qr_payment.h"

#include <string>
#include <string_view>

#include "names/cashier_window.h"
#include "payments/access_token.h"
#include "payments/customer_qr_window.h"
#include "payments/wechat_payment_steps.h"
#include "platform/services/settings.h"
#include "records/receipts.h"
#include "records/voice.h"
#include "shared/exchange_guard.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"

namespace corvanta {
namespace {

constexpr int kPollQueries = 10;
constexpr const char* kPictureFile = "wx_qrcode.bmp";

struct Payment : WeChatPaymentStart {
    std::string nonce;  // one for the order and every query of it
};

/// A bill row of this payment; an unpaid one keeps the placeholders.
PaymentBooking booking(const Payment& p, std::string state, std::string remark) {
    PaymentBooking b;
    b.kind = "顾客扫码";
    b.order_no = p.out_trade_no;
    b.state = std::move(state);
    b.remark = std::move(remark);
    return b;
}

void fail(const Payment& p, const std::string& cell, const std::string& remark) {
    write_wechat_cells(p.row, {{kStateColumn, "失败"}, {kRemarkColumn, cell}});
    book_wechat_row(booking(p, "失败", remark));
}

std::string send_native_order(const Payment& p) {
    const PaymentParameters& pay = shared_state().payment;
    return send_wechat_request("pay/unifiedorder",
                               {
                                   {"appid", pay.wechat_appid},
                                   {"attach", kWeChatAttach},
                                   {"body", p.goods},
                                   {"mch_id", pay.wechat_mch_id},
                                   {"nonce_str", p.nonce},
                                   {"notify_url", setting("wechat_notify_url")},
                                   {"out_trade_no", p.out_trade_no},
                                   {"product_id", p.out_trade_no},
                                   {"spbill_create_ip", setting("wechat_client_ip")},
                                   {"total_fee", p.total_fee},
                                   {"trade_type", "NATIVE"},
                               });
}

/// The order query of the whole poll: built once, sent as the same text every time.
std::string order_query_body(const Payment& p) {
    const PaymentParameters& pay = shared_state().payment;
    return signed_wechat_body({
        {"appid", pay.wechat_appid},
        {"mch_id", pay.wechat_mch_id},
        {"nonce_str", p.nonce},
        {"out_trade_no", p.out_trade_no},
    });
}

void settle_paid(const Payment& p, std::string_view reply) {
    const PaymentParameters& pay = shared_state().payment;
    const std::string transaction_id = wechat_cdata(reply, "transaction_id");
    const std::string cash = fen_to_yuan(wechat_reply_value(reply, "cash_fee", ReplyForm::Tag));
    const std::string coupon = fen_to_yuan(wechat_reply_value(reply, "coupon_fee", ReplyForm::Tag));
    const std::string pay_time = pay_time_text(wechat_cdata(reply, "time_end"));
    const std::string openid =
        wechat_cdata(reply, pay.sub_merchant_flag == "1" ? "sub_openid" : "openid");
    const std::string nickname = lookup_follower_nickname(openid, false);
    const std::string payer = nickname + "(" + openid + ")";

    write_wechat_cells(p.row, {{kShopColumn, p.account},
                               {kOrderColumn, p.out_trade_no},
                               {kAmountColumn, cash + "元"},
                               {kPayerColumn, "扫码:" + payer},
                               {kDiscountColumn, coupon + "元"},
                               {kPayTimeColumn, pay_time},
                               {kStateColumn, "成功"},
                               {kRemarkColumn, p.goods + "/" + transaction_id}});
    PaymentBooking paid = booking(p, "成功", "支付成功");
    paid.transaction_no = transaction_id;
    paid.amount = cash;
    paid.payer = payer;
    paid.time = pay_time;
    paid.discount = coupon;
    book_wechat_row(paid);

    const std::string body = "操 作 员：" + p.account + "\r\n" + "微信交易号：\r\n" +
                             transaction_id + "\r\n" + "用 户 名：" + nickname + "\r\n" +
                             "商品名称：" + p.goods + "\r\n" + "关联订单号：" + p.out_trade_no +
                             "\r\n" + "消费金额：" + cash + "元\r\n" + "优惠金额：" + coupon +
                             "元\r\n" + "支付时间：" + pay_time + "\r\n" +
                             "支付方式：微信扫码支付\r\n" + "支付状态：成功";
    shared_state().cashier.last_receipt = frame_receipt(body, ReceiptForm::Full);
    print_receipt(shared_state().cashier.last_receipt);
    announce_amount(p.amount, cash);
}

enum class Outcome { Paid, Failed, Open };

/// The poll's rules for one order query reply: paid, failed (booked), or still open.
Outcome judge(const Payment& p, std::string_view reply) {
    const std::string return_code = wechat_cdata(reply, "return_code");
    const std::string result_code = wechat_cdata(reply, "result_code");
    const std::string err_code = wechat_cdata(reply, "err_code");
    if (return_code == "FAIL") {
        const std::string message = wechat_cdata(reply, "return_msg");
        fail(p, message, "支付错误/" + message);
        return Outcome::Failed;
    }
    // The provider's own trouble says nothing of the order: it stays open, like no reply.
    if (result_code == "FAIL" && !wechat_outcome_pending(err_code)) {
        const std::string reason = wechat_cdata(reply, "err_code_des");
        fail(p, reason, "支付失败/" + reason);
        return Outcome::Failed;
    }
    if (result_code == "SUCCESS" && wechat_cdata(reply, "trade_state") == "SUCCESS") {
        settle_paid(p, reply);
        return Outcome::Paid;
    }
    return Outcome::Open;
}

/// Up to ten more queries 3000 ms apart (the first at once); books the time-out when the order is
/// still open after the tenth.
Outcome poll(const Payment& p, const std::string& query) {
    for (int n = 1; n <= kPollQueries; ++n) {
        const std::string reply = post_wechat_xml("pay/orderquery", query);
        write_wechat_cells(p.row, {{kStateColumn, "进行中"},
                                   {kRemarkColumn, wechat_cdata(reply, "trade_state_desc")}});
        const Outcome outcome = judge(p, reply);
        if (outcome != Outcome::Open) return outcome;
        if (n == kPollQueries) {
            write_wechat_cells(p.row,
                               {{kStateColumn, "超时"}, {kRemarkColumn, "请登录微信商户平台查询"}});
            // Nobody knows yet whether the customer paid: unknown, with the amount asked for.
            PaymentBooking unknown = booking(p, "未知", "支付超时，请登录微信商户平台查询");
            unknown.amount = asked_yuan(p.amount);
            book_wechat_row(unknown);
            show_message(kPollRanOutMessage, "", 100);
        }
        wait_before_next_query(kWeChatQueryIntervalMs);
    }
    return Outcome::Open;
}

/// From the native order to the outcome; false when the closing steps must not run (no reply to
/// the order: nothing was shown, the amount stays for another try).
bool run_payment(Payment& p, Outcome& outcome) {
    outcome = Outcome::Failed;
    const JournalTrace trace = trace_payment(BillChannel::Wechat, "顾客扫码", p);
    const std::string reply = send_native_order(p);
    if (reply.empty()) {
        show_message("IE内核版本太低，请至少更新到7.0以上");
        return false;
    }
    const std::string code_url = wechat_cdata(reply, "code_url");
    if (code_url.empty()) {
        const std::string message = wechat_cdata(reply, "return_msg");
        write_wechat_cells(p.row, {{kStateColumn, "异常"}, {kRemarkColumn, message}});
        book_wechat_row(booking(p, "失败", "支付失败" + message));
        return true;
    }
    write_wechat_cells(p.row, {{kOrderColumn, p.out_trade_no},
                               {kAmountColumn, p.amount + "元"},
                               {kStateColumn, "扫码中"},
                               {kRemarkColumn, ""}});
    show_payment_code(names::cashier::kWechatPage, kPictureFile, code_url);

    const std::string query = order_query_body(p);
    const std::string first = post_wechat_xml("pay/orderquery", query);
    if (wechat_cdata(first, "result_code") == "SUCCESS" &&
        wechat_cdata(first, "trade_state") == "PAYERROR") {
        const std::string reason = wechat_cdata(first, "trade_state_desc");
        write_wechat_cells(p.row, {{kStateColumn, "PAYERROR"}, {kRemarkColumn, reason}});
        book_wechat_row(booking(p, "失败", "支付错误/" + reason));
        return true;
    }
    // Whatever else the first query says (paid already, the customer still confirming, a refusal,
    // nothing, something unreadable) goes to the poll's rules, so that every order that showed a
    // code is booked: one left unbooked could be paid with nobody watching.
    outcome = judge(p, first);
    if (outcome == Outcome::Open) outcome = poll(p, query);
    return true;
}

/// Whatever the outcome: the customer window goes, an unpaid order's code leaves the page, the
/// amount box is ready for the next payment.
void close_payment(Outcome outcome) {
    close_customer_qr_window();
    if (outcome != Outcome::Paid) show_idle_picture(names::cashier::kWechatPage);
    ready_for_next_payment(names::cashier::kWechatPage, BillChannel::Wechat);
}

}  // namespace

void collect_wechat_by_qr() {
    ExchangeGuard exchange;
    if (!exchange) return;
    Payment p{start_wechat_payment_row(), {}};
    shared_state().cashier.wechat_qr_row = p.row;
    p.nonce = random_nonce(32);

    Outcome outcome;
    if (run_payment(p, outcome)) close_payment(outcome);
}

}  // namespace corvanta

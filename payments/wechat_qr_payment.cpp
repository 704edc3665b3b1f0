#include "payments/wechat_qr_payment.h"

#include <string>
#include <string_view>

#include "common/date_time_text.h"
#include "names/cashier_window.h"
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
    const std::string transaction_id = wechat_cdata(reply, "transaction_id");
    const std::string cash = fen_to_yuan(wechat_reply_value(reply, "cash_fee", ReplyForm::Tag));
    const std::string coupon = fen_to_yuan(wechat_reply_value(reply, "coupon_fee", ReplyForm::Tag));
    // The book keeps the provider's time, as its statements give it; the cashier and the
    // receipt see it on the machine's clock.
    const std::string time_end = wechat_cdata(reply, "time_end");
    const std::string pay_time = pay_time_text(provider_time_in_local_zone(time_end));
    const WeChatPayer payer_of = wechat_payer(reply, false);
    const std::string& nickname = payer_of.nickname;
    const std::string payer = payer_of.text();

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
    paid.time = pay_time_text(time_end);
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

enum class Outcome { Paid, Unpaid, Open };

/// What the row and the book say of an order that ends unpaid, and the message that tells the
/// cashier (none for a failure the row shows).
struct Ending {
    std::string state_cell, remark_cell;  // cells 6 and 7 of the row
    std::string state, remark;            // of the bill row
    std::string message;
};

Ending failure(std::string state_cell, std::string remark_cell, std::string remark) {
    return {std::move(state_cell), std::move(remark_cell), "失败", std::move(remark), ""};
}

/// The poll ran out: nobody knows yet whether the customer paid.
Ending timed_out() {
    return {"超时", "请登录微信商户平台查询", "未知", "支付超时，请登录微信商户平台查询",
            kPollRanOutMessage};
}

/// An order that failed but that the provider would not close, or said was paid without showing
/// it: the customer may have paid it, so it is unknown, never failed.
Ending still_open() {
    const char* remark = "订单未能关闭，请登录微信商户平台查询";
    return {"未知", remark, "未知", remark,
            "订单未能关闭，支付结果未知，请通过订单号单独查询此笔订单是否交易成功。"};
}

/// The poll's rules for one order query reply: paid (booked), unpaid (`ending` says how), or
/// still open. A reply that refuses the query for any reason but an unknown order says nothing
/// of the order, like no reply.
Outcome judge(const Payment& p, std::string_view reply, Ending& ending) {
    if (wechat_order_not_found(reply)) {
        const std::string reason = wechat_cdata(reply, "err_code_des");
        ending = failure("失败", reason, "支付失败/" + reason);
        return Outcome::Unpaid;
    }
    if (wechat_cdata(reply, "result_code") == "SUCCESS" &&
        wechat_cdata(reply, "trade_state") == "SUCCESS") {
        settle_paid(p, reply);
        return Outcome::Paid;
    }
    return Outcome::Open;
}

/// The code leaves the page and the customer window: an order nobody watches must not stay
/// payable on a screen.
void take_code_off_screens() {
    close_customer_qr_window();
    show_idle_picture(names::cashier::kWechatPage);
}

enum class Closed { Yes, PaidMeanwhile, Unknown };

/// Closes the order at the provider, so that its code can no longer be paid. The close carries the
/// fields of the order query, so the poll's query text serves it as it is.
Closed close_order(const std::string& query) {
    const std::string reply = post_wechat_xml("pay/closeorder", query);
    if (wechat_cdata(reply, "return_code") == "FAIL") return Closed::Unknown;
    if (wechat_cdata(reply, "result_code") == "SUCCESS") return Closed::Yes;
    const std::string err_code = wechat_cdata(reply, "err_code");
    if (err_code == "ORDERPAID") return Closed::PaidMeanwhile;
    // Closed before, or never made: either way nobody can pay it.
    if (err_code == "ORDERCLOSED" || err_code == "ORDERNOTEXIST") return Closed::Yes;
    return Closed::Unknown;
}

/// An order the provider says was paid after the poll stopped looking: queried until a reply
/// shows it paid (booked), at most a few times.
bool settle_late_payment(const Payment& p, const std::string& query) {
    constexpr int kQueries = 3;
    for (int n = 1; n <= kQueries; ++n) {
        Ending unused;
        if (judge(p, post_wechat_xml("pay/orderquery", query), unused) == Outcome::Paid)
            return true;
        if (n < kQueries) wait_before_next_query(kWeChatQueryIntervalMs);
    }
    return false;
}

/// The order ends unpaid: its code leaves both screens, the provider closes it, and only then is
/// it booked, as `ending` says when the close holds; as paid when the close finds it paid; as
/// unknown when the close had no answer (the customer may still pay it).
Outcome end_unpaid(const Payment& p, const std::string& query, Ending ending) {
    take_code_off_screens();
    switch (close_order(query)) {
        case Closed::Yes:
            break;
        case Closed::PaidMeanwhile:
            if (settle_late_payment(p, query)) return Outcome::Paid;
            [[fallthrough]];
        case Closed::Unknown:
            if (ending.state != "未知") ending = still_open();
            break;
    }
    write_wechat_cells(p.row,
                       {{kStateColumn, ending.state_cell}, {kRemarkColumn, ending.remark_cell}});
    PaymentBooking row = booking(p, ending.state, ending.remark);
    // An unknown outcome keeps the amount asked for: the customer may have paid it.
    if (ending.state == "未知") row.amount = asked_yuan(p.amount);
    book_wechat_row(row);
    if (!ending.message.empty()) show_message(ending.message, "", 100);
    return Outcome::Unpaid;
}

/// Up to ten more queries 3000 ms apart (the first at once); an order still open after the tenth
/// ends as timed out, with one more wait after its message.
Outcome poll(const Payment& p, const std::string& query) {
    for (int n = 1; n <= kPollQueries; ++n) {
        const std::string reply = post_wechat_xml("pay/orderquery", query);
        write_wechat_cells(p.row, {{kStateColumn, "进行中"},
                                   {kRemarkColumn, wechat_cdata(reply, "trade_state_desc")}});
        Ending ending;
        const Outcome outcome = judge(p, reply, ending);
        if (outcome == Outcome::Paid) return outcome;
        if (outcome == Outcome::Unpaid) return end_unpaid(p, query, ending);
        if (n == kPollQueries) {
            const Outcome last = end_unpaid(p, query, timed_out());
            if (last == Outcome::Paid) return last;
        }
        wait_before_next_query(kWeChatQueryIntervalMs);
    }
    return Outcome::Unpaid;
}

/// Whether a native order's reply refuses the order outright (none was made).
bool order_refused(std::string_view reply) {
    return wechat_cdata(reply, "return_code") == "FAIL" ||
           wechat_cdata(reply, "result_code") == "FAIL";
}

/// From the native order to the outcome; false when the closing steps must not run (no reply to
/// the order: nothing was shown, the amount stays for another try).
bool run_payment(Payment& p, Outcome& outcome) {
    outcome = Outcome::Unpaid;
    const JournalTrace trace = trace_payment(BillChannel::Wechat, "顾客扫码", p);
    const std::string reply = send_native_order(p);
    const std::string query = order_query_body(p);
    // A reply without a code that does not refuse the order may come from an order the provider
    // made. Nobody saw its code, so nobody can have paid it; it is closed all the same, so that
    // nobody ever can.
    if (reply.empty()) {
        close_order(query);
        show_message(kNoAnswerMessage);
        return false;
    }
    const std::string code_url = wechat_cdata(reply, "code_url");
    if (code_url.empty()) {
        if (!order_refused(reply)) close_order(query);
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

    const std::string first = post_wechat_xml("pay/orderquery", query);
    if (wechat_cdata(first, "result_code") == "SUCCESS" &&
        wechat_cdata(first, "trade_state") == "PAYERROR") {
        const std::string reason = wechat_cdata(first, "trade_state_desc");
        outcome = end_unpaid(p, query, failure("PAYERROR", reason, "支付错误/" + reason));
        return true;
    }
    // Whatever else the first query says (paid already, the customer still confirming, a refusal,
    // nothing, something unreadable) goes to the poll's rules, so that every order that showed a
    // code is booked: one left unbooked could be paid with nobody watching.
    Ending ending;
    outcome = judge(p, first, ending);
    if (outcome == Outcome::Unpaid) outcome = end_unpaid(p, query, ending);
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

#include "payments/alipay_qr_payment.h"

#include <string>

#include "names/cashier_window.h"
#include "payments/alipay_payment_steps.h"
#include "payments/alipay_proxy.h"
#include "payments/customer_qr_window.h"
#include "payments/payment_steps.h"
#include "records/receipts.h"
#include "records/voice.h"
#include "shared/exchange_guard.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"

namespace corvanta {
namespace {

constexpr const auto& kPage = names::cashier::kAlipayPage;
constexpr const char* kPictureFile = "zfb_qrcode.bmp";
constexpr int kMaxQueries = 10;
constexpr double kQueryIntervalMs = 1500;

constexpr const char* kKind = "顾客扫码";

std::string send_order(const PaymentStart& p) {
    return post_alipay_proxy(kAlipayQrPage, {
                                                {"out_trade_no", p.out_trade_no},
                                                {"subject", p.goods},
                                                {"total_amount", p.amount},
                                                {"appid", shared_state().payment.alipay_appid},
                                            });
}

void settle_paid(const PaymentStart& p, const AlipayTrade& t) {
    write_alipay_cells(p.row, {{kPayTimeColumn, t.shown_time()},
                               {kStateColumn, "成功"},
                               {kRemarkColumn, p.goods + "/" + t.trade_no}});
    book_alipay_row({kKind, p.out_trade_no, "成功", "支付成功：" + p.goods, t.trade_no,
                     t.buyer_pay_amount, t.buyer_logon_id, t.paid_time, t.discount()});

    const std::string body = "操 作 员：" + p.account + "\r\n支付宝交易号：\r\n" + t.trade_no +
                             "\r\n支付宝账户：" + t.buyer_logon_id + "\r\n商品名称：" + p.goods +
                             "\r\n关联订单号：" + p.out_trade_no + "\r\n消费金额：" +
                             t.buyer_pay_amount + "\r\n支付时间：" + t.shown_time() +
                             "\r\n支付方式：支付宝扫码支付\r\n支付状态：成功";
    shared_state().cashier.last_receipt = frame_receipt(body, ReceiptForm::Full);
    print_receipt(shared_state().cashier.last_receipt);
    announce_amount(p.amount, t.buyer_pay_amount);
}

/// Shows what one query found in the row; true when it found the order paid (booked).
bool read_query(const PaymentStart& p, const std::string& reply) {
    const AlipayTrade t = alipay_trade_values(reply, "send_pay_date");
    // The provider does not know the order until somebody scans its code.
    if (alipay_reply_says(reply, "[code] => 40004")) {
        write_unpaid_alipay_row(p, "-", t.discount(), "-", "扫码中", "扫码中");
    }
    if (alipay_reply_says(reply, "[code] => 10000")) {
        write_alipay_cells(p.row, {{kOrderColumn, p.out_trade_no},
                                   {kAmountColumn, p.amount + "元"},
                                   {kPayerColumn, t.buyer_logon_id},
                                   {kDiscountColumn, t.discount()}});
        if (alipay_reply_says(reply, "WAIT_BUYER_PAY")) {
            write_alipay_cells(p.row, {{kPayTimeColumn, "-"},
                                       {kStateColumn, "支付中"},
                                       {kRemarkColumn, p.goods + "/" + t.trade_no}});
        }
        if (alipay_reply_says(reply, "TRADE_SUCCESS")) {
            settle_paid(p, t);
            return true;
        }
    }
    // The provider's "service busy" says nothing of the order, which the customer may be paying
    // now: it is unknown, and the poll goes on.
    if (alipay_reply_says(reply, "[code] => 20000")) {
        write_unpaid_alipay_row(p, "-", t.discount(), "-", "未知", "业务出现未知错误或者系统异常");
    }
    return false;
}

/// Up to ten queries 1500 ms apart (the first at once). An order still open after the tenth loses
/// its code from both screens; the proxy cannot close it, so one last query after the poll's last
/// wait decides between paid and the time-out.
void poll_order(const PaymentStart& p) {
    for (int query = 1; query <= kMaxQueries; ++query) {
        if (read_query(p, query_alipay_order(p.out_trade_no))) return;
        if (query == kMaxQueries) {
            close_customer_qr_window();
            show_idle_picture(kPage);
        }
        wait_before_next_query(kQueryIntervalMs);
    }
    const std::string last = query_alipay_order(p.out_trade_no);
    if (read_query(p, last)) return;
    // Nobody knows yet whether the customer paid: unknown, with the amount asked for.
    const AlipayTrade t = alipay_trade_values(last, "send_pay_date");
    write_unpaid_alipay_row(p, "-", t.discount(), "超时", "未知", "超时");
    PaymentBooking unknown{kKind, p.out_trade_no, "未知",
                           "超时，请通过订单号单独查询此笔订单是否交易成功"};
    unknown.amount = asked_yuan(p.amount);
    book_alipay_row(unknown);
    show_message(kPollRanOutMessage, "", 100);
}

void run_payment(const PaymentStart& p) {
    const JournalTrace trace = trace_payment(BillChannel::Alipay, kKind, p);
    const std::string reply = send_order(p);
    const std::string code = alipay_reply_value(reply, "code", AlipayValueEnd::TwoSpaces);
    // The QR text alone: a line feed after it would be part of the address a phone opens.
    const std::string qr_code = alipay_reply_value(reply, "qr_code");
    if (qr_code.empty()) {
        // Nobody was shown a code, so nobody can pay: no bill row.
        write_alipay_cells(
            p.row, {{kStateColumn, "异常"}, {kRemarkColumn, reply.empty() ? "网络异常" : code}});
        return;
    }
    write_alipay_cells(p.row, {{kOrderColumn, p.out_trade_no},
                               {kAmountColumn, p.amount},
                               {kStateColumn, "扫码中"},
                               {kRemarkColumn, qr_code}});
    show_payment_code(kPage, kPictureFile, qr_code);
    poll_order(p);
}

}  // namespace

void collect_alipay_by_qr() {
    ExchangeGuard exchange;
    if (!exchange) return;
    const PaymentStart p = start_payment_row(kPage);
    shared_state().cashier.alipay_qr_row = p.row;

    run_payment(p);
    close_customer_qr_window();
    show_idle_picture(kPage);
    ready_for_next_payment(kPage, BillChannel::Alipay);
}

}  // namespace corvanta

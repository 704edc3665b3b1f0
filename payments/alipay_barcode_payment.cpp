#include "payments/alipay_barcode_payment.h"

#include <string>

#include "names/cashier_window.h"
#include "payments/alipay_payment_steps.h"
#include "payments/alipay_proxy.h"
#include "payments/payment_steps.h"
#include "records/receipts.h"
#include "records/voice.h"
#include "shared/exchange_guard.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"

namespace corvanta {
namespace {

constexpr const auto& kPage = names::cashier::kAlipayPage;
constexpr int kMaxQueries = 10;
constexpr double kQueryIntervalMs = 3000;

struct Payment : PaymentStart {
    std::string auth_code;
};

/// What the row and the bill book say of an order whose poll ends without an outcome.
struct OpenOutcome {
    std::string cell, remark;
};

/// The order exists and waits for the buyer, or was under way when the poll began.
const OpenOutcome kTimedOut{"超时", "超时，请进入支付宝商户平台后台查询"};

constexpr const char* kKind = "商户刷卡";

std::string send_payment(const Payment& p) {
    return post_alipay_proxy(kAlipayBarcodePage, {
                                                     {"out_trade_no", p.out_trade_no},
                                                     {"subject", p.goods},
                                                     {"total_amount", p.amount},
                                                     {"auth_code", p.auth_code},
                                                     {"appid", shared_state().payment.alipay_appid},
                                                 });
}

/// Paid, at once (the payment reply) or in the poll (a query reply): list row, bill row, receipt,
/// voice.
void settle_paid(const Payment& p, const AlipayTrade& t, bool at_once) {
    write_alipay_cells(p.row, {{kOrderColumn, p.out_trade_no},
                               {kAmountColumn, t.buyer_pay_amount + "元"},
                               {kPayerColumn, t.buyer_logon_id},
                               {kDiscountColumn, t.discount()},
                               {kPayTimeColumn, t.shown_time()},
                               {kStateColumn, "成功"},
                               {kRemarkColumn, p.goods + "/" + t.trade_no}});
    // Paid at once, the book keeps the member as the reply had it (nothing when it had none).
    book_alipay_row({kKind, p.out_trade_no, "成功", "支付成功：" + p.goods, t.trade_no,
                     t.buyer_pay_amount, t.buyer_logon_id, t.paid_time,
                     at_once ? t.discountable_amount : t.discount()});

    const std::string body = "操 作 员：" + p.account + "\r\n支付宝交易号：\r\n" + t.trade_no +
                             "\r\n支付宝账户：" + t.buyer_logon_id + "\r\n商品名称：" + p.goods +
                             "\r\n关联订单号：" + p.out_trade_no + "\r\n消费金额：" +
                             t.buyer_pay_amount + "元\r\n支付时间：" + t.shown_time() +
                             "\r\n支付方式：支付宝刷卡支付\r\n支付状态：成功";
    shared_state().cashier.last_receipt = frame_receipt(body, ReceiptForm::Full);
    print_receipt(shared_state().cashier.last_receipt);
    announce_amount(p.amount, t.buyer_pay_amount);
}

/// Queries the order until it settles, at most ten times 3000 ms apart (the first at once, one
/// more wait after the tenth). When it does not settle, the row and the book say `open`, or the
/// time-out once a query has shown the order waiting for the buyer.
void poll_order(const Payment& p, OpenOutcome open) {
    for (int query = 1; query <= kMaxQueries; ++query) {
        const std::string reply = query_alipay_order(p.out_trade_no);
        const AlipayTrade t = alipay_trade_values(reply, "send_pay_date");
        if (alipay_refused(reply)) {
            write_unpaid_alipay_row(p, "-", t.discount(), "-", "失败", "交易失败");
            book_alipay_row({kKind, p.out_trade_no, "失败", "交易失败：" + t.sub_msg});
            return;
        }
        if (alipay_reply_says(reply, "[trade_status] => TRADE_SUCCESS")) {
            settle_paid(p, t, false);
            return;
        }
        if (alipay_reply_says(reply, "[trade_status] => WAIT_BUYER_PAY")) {
            write_unpaid_alipay_row(p, t.buyer_logon_id, t.discount(), "-", "进行中",
                                    "顾客正在付款中");
            open = kTimedOut;
        }
        // Any other reply, none included, says nothing of the order and counts as one of the ten.

        if (query == kMaxQueries) {
            // Nobody knows yet whether the customer paid: unknown, with the amount asked for.
            write_unpaid_alipay_row(p, t.buyer_logon_id, t.discount(), "超时", "未知", open.cell);
            PaymentBooking unknown{kKind, p.out_trade_no, "未知", open.remark};
            unknown.amount = asked_yuan(p.amount);
            book_alipay_row(unknown);
            show_message(kPollRanOutMessage, "", 100);
        }
        wait_before_next_query(kQueryIntervalMs);
    }
}

/// How the payment goes on after a reply that did not pay it.
enum class Next { Failed, Unknown, Poll };

void run_payment(const Payment& p) {
    const JournalTrace trace = trace_payment(BillChannel::Alipay, kKind, p);
    const std::string reply = send_payment(p);
    const AlipayTrade t = alipay_trade_values(reply, "gmt_payment");
    if (alipay_reply_says(reply, "[code] => 10000")) {
        settle_paid(p, t, true);
        return;
    }
    write_alipay_cells(p.row, {{kOrderColumn, p.out_trade_no},
                               {kAmountColumn, p.amount + "元"},
                               {kPayerColumn, "-"},
                               {kDiscountColumn, t.discount()},
                               {kPayTimeColumn, "-"}});

    // One outcome per reply: of the tests below, the last one the reply meets decides, so that no
    // payment books two rows. A reply that meets none of them (a PHP error page, garbage, a page
    // cut short, a code nobody knows, the provider's own error) names no outcome: the provider may
    // have taken the money, so it is polled like no reply at all.
    Next next = Next::Unknown;
    OpenOutcome outcome{"网络异常或其他原因", "网络异常或其他原因：" + t.sub_msg};
    if (alipay_refused(reply)) {
        next = Next::Failed;
        outcome = {"(付款码错误)" + t.sub_msg, "付款码错误" + t.sub_msg};
    }
    if (alipay_reply_says(reply, "无效的AppID参数")) {
        next = Next::Failed;
        outcome = {"无效的AppID参数", "无效的AppID参数：" + t.sub_msg};
    }
    // The provider's "service busy" leaves the outcome unknown too: the customer may have paid,
    // so the order is polled like one under way.
    if (alipay_reply_says(reply, "[code] => 20000")) {
        next = Next::Unknown;
        outcome = {"业务出现未知错误或系统异常", "业务出现未知错误或系统异常：" + t.sub_msg};
    }
    if (alipay_reply_says(reply, "[code] => 10003")) {
        next = Next::Poll;
        outcome = kTimedOut;
    }

    switch (next) {
        case Next::Failed:
            write_alipay_cells(p.row, {{kStateColumn, "失败"}, {kRemarkColumn, outcome.cell}});
            book_alipay_row({kKind, p.out_trade_no, "失败", outcome.remark});
            break;
        case Next::Unknown:
            write_alipay_cells(p.row, {{kStateColumn, "未知"}, {kRemarkColumn, outcome.cell}});
            poll_order(p, outcome);
            break;
        case Next::Poll:
            poll_order(p, outcome);
            break;
    }
}

}  // namespace

void collect_alipay_by_barcode() {
    ExchangeGuard exchange;
    if (!exchange) return;
    Payment p{start_payment_row(kPage), {}};
    shared_state().cashier.alipay_scan_row = p.row;
    p.auth_code = cashier_window()[kPage.scan].text();

    run_payment(p);
    ready_for_next_payment(kPage, BillChannel::Alipay, ScanBox::Used);
}

}  // namespace corvanta

#include "payments/payment_recovery.h"

#include <string>
#include <string_view>
#include <vector>

#include "payments/alipay_payment_steps.h"
#include "payments/alipay_proxy.h"
#include "payments/alipay_refund.h"
#include "payments/order_answers.h"
#include "payments/page_statistics.h"
#include "payments/payment_steps.h"
#include "payments/wechat_payment_steps.h"
#include "payments/wechat_refund.h"
#include "records/payment_journal.h"
#include "shared/exchange_guard.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"

namespace corvanta {
namespace {

constexpr const char* kQrKind = "顾客扫码";
// What a recovered row that is not paid says of itself in the book.
constexpr const char* kAskedAfterCrash = "程序中断后查询：";

/// What asking about one entry found: the end of its line in the message, and whether the
/// outcome is still unknown (the entry then stays open for the next start).
struct Finding {
    std::string said;
    bool unknown = false;
};

const Finding kNoAnswer{"结果未知（支付平台未应答），请通过订单号查询", true};
const Finding kNotSettled{"尚未支付，已记为未知，请稍后通过订单号查询"};
const Finding kNotPaid{"未支付"};

BillChannel channel_of(const JournalEntry& e) {
    return e.channel == bill_api_name(BillChannel::Alipay) ? BillChannel::Alipay
                                                           : BillChannel::Wechat;
}

void book(const JournalEntry& e, PaymentBooking b) {
    b.order_no = b.order_no.empty() ? e.order_no : b.order_no;
    book_payment_row(channel_of(e), b, e.business_date);
}

/// An order the provider has not settled: booked as a poll that ran out books it, with the amount
/// asked for, since the customer may still pay it.
Finding book_not_settled(const JournalEntry& e, const std::string& said) {
    PaymentBooking unknown{e.kind, e.order_no, "未知", kAskedAfterCrash + said};
    unknown.amount = asked_yuan(e.amount);
    book(e, unknown);
    return kNotSettled;
}

Finding book_not_paid(const JournalEntry& e, const std::string& said) {
    book(e, {e.kind, e.order_no, "失败", kAskedAfterCrash + said});
    return kNotPaid;
}

// What the provider's answer to a query of the entry's order books.
// A paid order the provider names `refunded_state` has been refunded since; it says
// `refunded_said`.
Finding recover_payment(const JournalEntry& e, const OrderAnswer& a, const std::string& remark,
                        std::string_view refunded_state, const char* refunded_said) {
    switch (a.outcome) {
        case OrderAnswer::Outcome::Paid: {
            const reconciliation::ProviderPayment& p = a.paid;
            book(e, {e.kind, e.order_no, "成功", remark, p.transaction_no, p.booked_amount(),
                     p.payer, p.time, p.booked_discount()});
            return {a.said == refunded_state ? refunded_said : "已支付"};
        }
        case OrderAnswer::Outcome::Open:
            return book_not_settled(e, a.said);
        case OrderAnswer::Outcome::NotPaid:
            return book_not_paid(e, a.said);
        case OrderAnswer::Outcome::NoAnswer:
            break;
    }
    return kNoAnswer;
}

Finding recover_wechat_payment(const JournalEntry& e) {
    const bool qr = e.kind == kQrKind;
    return recover_payment(e, ask_wechat_order(e.order_no, !qr), qr ? "支付成功" : "SUCCESS",
                           "REFUND", "已支付（之后有退款）");
}

Finding recover_alipay_payment(const JournalEntry& e) {
    // A trade refunded in full is closed.
    return recover_payment(e, ask_alipay_order(e.order_no, e.kind == kQrKind),
                           "支付成功：" + e.goods, "TRADE_CLOSED", "已支付（之后已全额退款）");
}

/// The same refund asked again, with its own request number: the provider answers what became
/// of it and never refunds twice. A refund done is booked there, which closes the entry.
Finding recover_alipay_refund(const JournalEntry& e) {
    const AlipayRefundResult r = resolve_alipay_refund(e.order_no, e.amount, e.request_no);
    switch (r.outcome) {
        case AlipayRefundResult::Outcome::Done:
            return {"已退款"};
        case AlipayRefundResult::Outcome::Refused:
        case AlipayRefundResult::Outcome::Other:
            return {"未退款：" + r.sub_code + r.sub_msg};
        case AlipayRefundResult::Outcome::Unknown:
            break;
    }
    // A retry of this refund in this run sends the same request number.
    return {"结果未知（支付平台未应答），请稍后重新退款，不会重复退款", true};
}

/// The maker's proxy gives a WeChat refund no number of ours, so only WeChat Pay's own list of the
/// order's refunds tells whether it was made; each one the book lacks is booked there, and the
/// first row closes the entry.
Finding resolve_open_wechat_refund(const JournalEntry& e) {
    const WeChatRefundResolution r = resolve_wechat_refunds(e.order_no);
    if (!r.answered) return {"结果未知（微信支付未应答），请登录微信商户平台查询此笔退款", true};
    if (r.booked.empty()) return {"未退款（微信支付查无新的退款）"};
    std::string said;
    for (const WeChatRefundMade& made : r.booked)
        said += (said.empty() ? "" : "，") + std::string("已退款") + fen_to_yuan(made.refund_fee) +
                "元" +
                (made.status == "PROCESSING" ? "（退款处理中）"
                 : made.status == "CHANGE"   ? "（退款异常，请在微信商户平台处理）"
                                             : "");
    return {said};
}

Finding recover(const JournalEntry& e) {
    const bool refund = e.kind == kRefundEntry;
    if (channel_of(e) == BillChannel::Alipay)
        return refund ? recover_alipay_refund(e) : recover_alipay_payment(e);
    return refund ? resolve_open_wechat_refund(e) : recover_wechat_payment(e);
}

}  // namespace

void recover_open_payments() {
    ExchangeGuard exchange;
    if (!exchange) {
        after_exchange(recover_open_payments);
        return;
    }
    const std::string& shop = shared_state().shop.account;
    std::string lines;
    bool unknown = false;
    // Entries of another account stay for that account's next sign-in: only its parameters can
    // ask about them.
    for (OpenJournalEntry& left : open_journal_entries()) {
        if (left.entry.shop != shop) continue;
        JournalTrace trace(std::move(left));
        const JournalEntry& e = trace.entry();
        const Finding found = recover(e);
        if (found.unknown) trace.keep_open();
        unknown = unknown || found.unknown;
        lines += "\r\n" + e.channel + e.kind + " " + e.order_no + " " + asked_yuan(e.amount) +
                 "元：" + found.said;
    }
    if (lines.empty()) return;

    show_bill_statistics(BillChannel::Wechat);
    show_bill_statistics(BillChannel::Alipay);
    std::string text = "程序上次在交易进行中退出，已向支付平台查询以下交易：\r\n" + lines;
    if (unknown) text += "\r\n\r\n结果未知的交易将在下次启动时再次查询。";
    show_message(text, "未完成的交易", 200, 40);
}

}  // namespace corvanta

#include "payments/wechat_barcode_payment.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time_text.h"
#include "names/cashier_window.h"
#include "payments/wechat_pay_request.h"
#include "payments/wechat_payment_steps.h"
#include "platform/services/settings.h"
#include "platform/ui/runtime.h"
#include "records/receipts.h"
#include "records/voice.h"
#include "shared/exchange_guard.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"

namespace corvanta {
namespace {

constexpr int kMaxQueries = 10;
// The remark cell of a payment nothing was heard of: no answer, so the order is queried.
constexpr const char* kNoAnswerCell = "网络或服务器无应答。";

struct Payment : WeChatPaymentStart {
    std::string auth_code;
};

using Cells = ListCellText;

void write_cells(const Payment& p, std::initializer_list<Cells> cells) {
    write_wechat_cells(p.row, cells);
}

/// One bill row of this payment; failure rows carry the placeholders of an unpaid order.
struct Booking {
    std::string state, remark;
    std::string transaction_no = "-", amount = "0", payer = "-", time = "-", discount = "0";
};

void book(const Payment& p, const Booking& b) {
    book_wechat_row({"商户刷卡", p.out_trade_no, b.state, b.remark, b.transaction_no, b.amount,
                     b.payer, b.time, b.discount});
}

std::string send_micropay(const Payment& p) {
    const PaymentParameters& pay = shared_state().payment;
    const std::string nonce = random_nonce(32);
    return send_wechat_request("pay/micropay",
                               {
                                   {"appid", pay.wechat_appid},
                                   {"attach", kWeChatAttach},
                                   {"auth_code", p.auth_code},
                                   {"body", p.goods},
                                   {"device_info", shared_state().shop.device_info},
                                   {"mch_id", pay.wechat_mch_id},
                                   {"nonce_str", nonce},
                                   {"out_trade_no", p.out_trade_no},
                                   {"spbill_create_ip", setting("wechat_client_ip")},
                                   {"total_fee", p.total_fee},
                               });
}

std::string send_order_query(const Payment& p) {
    const PaymentParameters& pay = shared_state().payment;
    const std::string nonce = random_nonce(32);
    return send_wechat_request("pay/orderquery", {
                                                     {"appid", pay.wechat_appid},
                                                     {"mch_id", pay.wechat_mch_id},
                                                     {"nonce_str", nonce},
                                                     {"out_trade_no", p.out_trade_no},
                                                 });
}

std::string cdata(std::string_view reply, std::string_view name) {
    return wechat_cdata(reply, name);
}

/// A reply that names no outcome at all (cut short, not in the provider's form, a refusal without
/// its error code) says nothing about the order, like no reply.
bool names_no_outcome(std::string_view reply) {
    return cdata(reply, "result_code") != "SUCCESS" && cdata(reply, "return_code") != "FAIL" &&
           cdata(reply, "err_code").empty();
}

/// Whether the provider refused the payment outright with this error code: the code, the amount,
/// the order number or the account was refused and no money was taken (ORDERPAID and
/// OUT_TRADE_NO_USED name an earlier order that had this number, not this payment). Any other code
/// is one the program does not know, and says nothing of the money.
bool refuses_payment(std::string_view err_code) {
    static constexpr std::string_view kRefusals[] = {
        "PARAM_ERROR",
        "ORDERPAID",
        "NOAUTH",
        "AUTHCODEEXPIRE",
        "NOTENOUGH",
        "NOTSUPORTCARD",
        "ORDERCLOSED",
        "ORDERREVERSED",
        "AUTH_CODE_ERROR",
        "AUTH_CODE_INVALID",
        "XML_FORMAT_ERROR",
        "REQUIRE_POST_METHOD",
        "SIGNERROR",
        "LACK_PARAMS",
        "NOT_UTF8",
        "BUYER_MISMATCH",
        "APPID_NOT_EXIST",
        "MCHID_NOT_EXIST",
        "OUT_TRADE_NO_USED",
        "APPID_MCHID_NOT_MATCH",
        "INVALID_REQUEST",
        "TRADE_ERROR",
    };
    return std::find(std::begin(kRefusals), std::end(kRefusals), err_code) != std::end(kRefusals);
}

/// Paid, from the reply that says so: list row, bill row, receipt, voice.
void settle_paid(const Payment& p, std::string_view reply, const std::string& remark_cell,
                 const std::string& bill_remark) {
    const std::string transaction_id = cdata(reply, "transaction_id");
    const std::string cash = fen_to_yuan(wechat_reply_value(reply, "cash_fee", ReplyForm::Tag));
    const std::string coupon = fen_to_yuan(wechat_reply_value(reply, "coupon_fee", ReplyForm::Tag));
    // The book keeps the provider's time, as its statements give it; the cashier and the
    // receipt see it on the machine's clock.
    const std::string time_end = cdata(reply, "time_end");
    const std::string pay_time = pay_time_text(provider_time_in_local_zone(time_end));

    const WeChatPayer payer_of = wechat_payer(reply, true);
    const std::string& nickname = payer_of.nickname;
    const std::string payer = payer_of.text();

    write_cells(p, {{kOrderColumn, p.out_trade_no},
                    {kAmountColumn, cash + "元"},
                    {kPayerColumn, "刷卡:" + payer},
                    {kDiscountColumn, coupon + "元"},
                    {kPayTimeColumn, pay_time},
                    {kStateColumn, "成功"},
                    {kRemarkColumn, remark_cell}});
    Booking paid{"成功", bill_remark};
    paid.transaction_no = transaction_id;
    paid.amount = cash;
    paid.payer = payer;
    paid.time = pay_time_text(time_end);
    paid.discount = coupon;
    book(p, paid);

    const std::string body = "操 作 员：" + p.account + "\r\n" + "微信交易号：\r\n" +
                             transaction_id + "\r\n" + "用 户 名：" + nickname + "\r\n" +
                             "商品名称：" + p.goods + "\r\n" + "关联订单号：\r\n" + p.out_trade_no +
                             "\r\n" + "消费金额：" + cash + "元\r\n" + "优惠金额：" + coupon +
                             "元\r\n" + "支付时间：" + pay_time + "\r\n" +
                             "支付方式：微信刷卡支付\r\n" + "支付状态：成功";
    shared_state().cashier.last_receipt = frame_receipt(body, ReceiptForm::Full);
    print_receipt(shared_state().cashier.last_receipt);
    announce_amount(p.amount, cash);
}

/// The row of an order not paid (yet): its number, the amount cell, "-" for payer, discount and
/// pay time, the state and the remark.
void write_open_row(const Payment& p, const std::string& amount_cell, const char* state,
                    const std::string& remark) {
    write_cells(p, {{kOrderColumn, p.out_trade_no},
                    {kAmountColumn, amount_cell},
                    {kPayerColumn, "-"},
                    {kDiscountColumn, "-"},
                    {kPayTimeColumn, "-"},
                    {kStateColumn, state},
                    {kRemarkColumn, remark}});
}

/// A refusal the reply names: the row shows it and the book keeps it.
void refuse(const Payment& p, const std::string& amount_cell, const std::string& remark) {
    write_open_row(p, amount_cell, "失败", remark);
    book(p, {"失败", remark});
}

void fail(const Payment& p, const std::string& remark_cell, const std::string& bill_remark) {
    write_cells(p, {{kStateColumn, "失败"}, {kRemarkColumn, remark_cell}});
    book(p, {"失败", bill_remark});
}

/// Queries the order until it settles, at most ten times 3000 ms apart. `heard` says whether the
/// provider answered the payment request at all; when neither it nor any query did, the row says
/// the network failed rather than that the customer took too long.
void poll_order(const Payment& p, bool heard) {
    for (int query = 1; query <= kMaxQueries; ++query) {
        const std::string reply = send_order_query(p);
        const std::string result_code = cdata(reply, "result_code");
        const std::string trade_state = cdata(reply, "trade_state");
        const std::string state_text = trade_state + "/" + cdata(reply, "trade_state_desc");
        const std::string err_code = cdata(reply, "err_code");

        if (result_code == "SUCCESS") {
            heard = true;
            if (trade_state == "PAYERROR") {
                fail(p, state_text, "支付密码错误");
                return;
            }
            if (trade_state == "ORDERNOTEXIST") {
                fail(p, state_text, "订单不存在");
                return;
            }
            if (trade_state == "SUCCESS") {
                settle_paid(p, reply, trade_state + "/" + cdata(reply, "transaction_id"),
                            trade_state);
                return;
            }
            if (trade_state.empty()) {
                fail(p, "系统异常或网络错误，请联系管理员", "系统异常或网络错误");
                return;
            }
            if (trade_state == "USERPAYING") write_cells(p, {{kRemarkColumn, state_text}});
            // Any other state (NOTPAY, CLOSED, ...) may still change: the poll goes on.
        } else if (wechat_order_not_found(reply)) {
            const std::string error = err_code + "/" + cdata(reply, "err_code_des");
            write_cells(p, {{kStateColumn, "查询失败"}, {kRemarkColumn, error}});
            book(p, {"失败", "订单查询失败：" + error});
            return;
        }
        // A query without an answer (none, a refusal of the query itself, the provider's own
        // error) counts as one of the ten and the poll goes on.

        if (query == kMaxQueries) {
            Booking unknown{"未知", "支付超时，请查询该笔交易是否支付成功"};
            std::string remark_cell = "支付超时，请重新发起支付";
            if (!heard) {
                unknown.remark = "收款异常，网络异常或电脑配置太低。";
                remark_cell = kNoAnswerCell;
            }
            unknown.amount = asked_yuan(p.amount);
            write_cells(p, {{kStateColumn, "未知"}, {kRemarkColumn, remark_cell}});
            book(p, unknown);
            show_message(kPollRanOutMessage, "", 100);
        }
        wait_before_next_query(kWeChatQueryIntervalMs);
    }
}

/// Ready for the next payment, whatever the outcome.
void close_payment() {
    ready_for_next_payment(names::cashier::kWechatPage, BillChannel::Wechat, ScanBox::Used);
}

/// The order's outcome is not known yet: the row shows it waiting, and the poll books what the
/// queries find.
void poll_pending(const Payment& p, const std::string& remark_cell, bool heard) {
    write_open_row(p, p.amount + "元", "付款中", remark_cell);
    poll_order(p, heard);
}

void run_payment(const Payment& p) {
    const JournalTrace trace = trace_payment(BillChannel::Wechat, "商户刷卡", p);
    const std::string reply = send_micropay(p);

    if (reply.find("签名错误") != std::string::npos) {
        fail(p, "签名错误，请联系管理员，若你更改过支付参数，请更新参数",
             "签名错误，请联系管理员，若你更改过支付参数，请更新参数");
        return;
    }
    // No reply (none, a late one, or one that names no outcome) is not a refusal: the provider may
    // have taken the money, so the order is queried.
    if (reply.empty()) {
        poll_pending(p, kNoAnswerCell, false);
        return;
    }
    if (reply.find("total_fee参数格式错误") != std::string::npos) {
        fail(p, "金额格式错误或收款金额太大", "金额格式错误或收款金额太大");
        return;
    }

    const std::string result_code = cdata(reply, "result_code");
    const std::string return_code = cdata(reply, "return_code");
    const std::string err_code = cdata(reply, "err_code");
    const std::string error = err_code + "/" + cdata(reply, "err_code_des");

    if (result_code == "SUCCESS") {
        settle_paid(p, reply, p.goods + "/" + cdata(reply, "transaction_id"),
                    "微信商户刷卡收款成功");
        return;
    }
    // One outcome per reply: the first test that matches decides, so no payment books two rows.
    if (err_code == "FAIL") {
        refuse(p, "-", error);
    } else if (err_code == "AUTHCODEEXPIRE") {
        refuse(p, p.amount + "元", error);
    } else if (return_code == "FAIL") {
        const std::string returned = return_code + "/" + cdata(reply, "return_msg");
        refuse(p, p.amount + "元", returned);
    } else if (names_no_outcome(reply)) {
        poll_pending(p, kNoAnswerCell, false);
    } else if (refuses_payment(err_code)) {
        // The provider's other refusals are booked like the refusals above, so that the book sees
        // every attempt.
        write_cells(
            p, {{kOrderColumn, p.out_trade_no}, {kStateColumn, "失败"}, {kRemarkColumn, error}});
        book(p, {"失败", error});
    } else {
        // The customer still confirming, the provider's own trouble, or a code the program does
        // not know: the customer may have paid, so the order is queried.
        poll_pending(p, error, true);
    }
}

}  // namespace

void collect_wechat_by_barcode() {
    ExchangeGuard exchange;
    if (!exchange) return;
    Window& w = cashier_window();

    Payment p{start_wechat_payment_row(), {}};
    w[names::cashier::kWechatPage.bill_list].set_value(p.row);  // the list's selected item
    Control& scan = w[names::cashier::kWechatPage.scan];
    p.auth_code = scan.text();
    scan.set_text("");

    run_payment(p);
    close_payment();
}

}  // namespace corvanta

/*
 * Collects the steps every Alipay payment shares. Order queries go out through post_alipay_proxy.
 * Trade values are cut from the print_r reply by alipay_reply_value and alipay_discount. Rows of
 * the Alipay page's bill list are written through write_list_cells, and bill rows are booked under
 * BillChannel::Alipay.
 */
#include "payments/alipay_payment_steps.h"

#include "names/cashier_window.h"
#include "payments/alipay_proxy.h"
#include "shared/shared_state.h"

namespace corvanta {

AlipayTrade alipay_trade_values(std::string_view reply, const char* time_key) {
    AlipayTrade t;
    t.buyer_logon_id = alipay_reply_value(reply, "buyer_logon_id");
    t.trade_no = alipay_reply_value(reply, "trade_no");
    t.sub_msg = alipay_reply_value(reply, "sub_msg");
    // The paid time holds a space between its date and clock parts, so it ends at two spaces
    // rather than one.
    t.paid_time = alipay_reply_value(reply, time_key, AlipayValueEnd::TwoSpaces);
    t.buyer_pay_amount = alipay_reply_value(reply, "buyer_pay_amount");
    // The discount is read from the JSON text, not from a print_r entry, so it needs its own cut.
    t.discountable_amount = alipay_discount(reply);
    return t;
}

bool alipay_reply_says(std::string_view reply, std::string_view word) {
    return reply.find(word) != std::string_view::npos;
}

bool alipay_refused(std::string_view reply) {
    // A reply holding both "[code] => 40004" and "[sub_code] => ACQ.SYSTEM_ERROR" gives false
    // here, so the callers keep the trade open instead of treating it as refused.
    return alipay_reply_says(reply, "[code] => 40004") &&
           !alipay_reply_says(reply, "[sub_code] => ACQ.SYSTEM_ERROR");
}

std::string query_alipay_order(const std::string& out_trade_no) {
    return post_alipay_proxy(kAlipayQueryPage, {{"out_trade_no", out_trade_no},
                                                {"appid", shared_state().payment.alipay_appid}});
}

void write_alipay_cells(int row, std::initializer_list<ListCellText> cells) {
    write_list_cells(names::cashier::kAlipayPage, row, cells);
}

void write_unpaid_alipay_row(const PaymentStart& p, const std::string& payer,
                             const std::string& discount, const std::string& time,
                             const std::string& state, const std::string& remark) {
    // The amount cell gets "元" appended to the text as entered, so "5.00" shows as "5.00元".
    write_alipay_cells(p.row, {{kOrderColumn, p.out_trade_no},
                               {kAmountColumn, p.amount + "元"},
                               {kPayerColumn, payer},
                               {kDiscountColumn, discount},
                               {kPayTimeColumn, time},
                               {kStateColumn, state},
                               {kRemarkColumn, remark}});
}

void book_alipay_row(const PaymentBooking& booking) {
    book_payment_row(BillChannel::Alipay, booking);
}

}  // namespace corvanta

#pragma once
// What the Alipay payments do alike: the order query of their polls, the values they take out of
// a reply about the trade, their rows in the Alipay bill list and the bill book.
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/date_time_text.h"
#include "payments/payment_steps.h"

namespace corvanta {

/// The values of a reply about one trade that the payments show, book and print, without the white
/// space around them.
struct AlipayTrade {
    std::string buyer_logon_id, trade_no, sub_msg, paid_time, buyer_pay_amount;
    std::string discountable_amount;  // as the reply carries it; empty when it has none

    /// The discount the list and most bill rows show: "0" when the reply has none.
    std::string discount() const { return discountable_amount.empty() ? "0" : discountable_amount; }
    /// The time it was paid as the cashier sees it, on the machine's clock; the book keeps
    /// `paid_time` as the provider gave it.
    std::string shown_time() const { return provider_time_in_local_zone(paid_time); }
};

/// The trade's values of `reply`; `time_key` names the entry of the time it was paid
/// ("gmt_payment" in a payment reply, "send_pay_date" in a query reply), cut at two spaces.
AlipayTrade alipay_trade_values(std::string_view reply, const char* time_key);

/// Whether the reply holds `word` exactly (letter case counts).
bool alipay_reply_says(std::string_view reply, std::string_view word);

/// Whether the reply refuses the payment or the query ("[code] => 40004"), other than for the
/// provider's own error (sub_code ACQ.SYSTEM_ERROR), which says nothing of the trade and asks for a
/// query, like "[code] => 20000".
bool alipay_refused(std::string_view reply);

/// The order query of a poll ("f2fpay/query.php"): the reply, empty when none came.
std::string query_alipay_order(const std::string& out_trade_no);

/// Writes cells of one row of the Alipay bill list.
void write_alipay_cells(int row, std::initializer_list<ListCellText> cells);

/// Writes the whole row of an order that is not paid (or not yet): its number, the amount asked for
/// with "元", then the payer, discount, time, state and remark cells as given.
void write_unpaid_alipay_row(const PaymentStart& p, const std::string& payer,
                             const std::string& discount, const std::string& time,
                             const std::string& state, const std::string& remark);

/// Books a bill row of an Alipay payment (API 支付宝) while local_bill is ticked.
void book_alipay_row(const PaymentBooking& booking);

}  // namespace corvanta

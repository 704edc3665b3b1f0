#pragma once
// What the WeChat payments, the order query and the refund do alike: sign and send a request,
// read a reply's values, write a row of the WeChat bill list, book a row in the local bill book.
#include <initializer_list>
#include <string>
#include <string_view>

#include "payments/payment_steps.h"
#include "payments/wechat_pay_request.h"

namespace corvanta {

/// The attach field of every payment request.
inline constexpr const char* kWeChatAttach = "商品附加信息，备注";
/// The pause between two order queries of a payment's poll.
inline constexpr double kWeChatQueryIntervalMs = 3000;

/// What a WeChat payment takes from the page when it begins (start_payment_row), with the amount
/// in fen.
struct WeChatPaymentStart : PaymentStart {
    std::string total_fee;
};

/// Appends the payment's row to the WeChat bill list (the account, "-" in every other cell) and
/// takes the amount, the goods name and the order number from the page.
WeChatPaymentStart start_wechat_payment_row();

/// Writes cells of one row of the WeChat bill list.
void write_wechat_cells(int row, std::initializer_list<ListCellText> cells);

/// Books a bill row of a WeChat payment or refund (API 微信) while local_bill is ticked.
void book_wechat_row(const PaymentBooking& booking);

/// `fields` with the sub-merchant fields placed by the rule, signed: the request's XML body.
std::string signed_wechat_body(WeChatPayFields fields);

/// One exchange of that body with the merchant API: the reply text, empty when none came.
std::string send_wechat_request(std::string_view path, WeChatPayFields fields);

/// The fields of a query that names an order by `number` (a new nonce each time): out_trade_no
/// when it holds "-" (the shop's numbers are account + "-" + related number), else
/// transaction_id (WeChat's have no "-").
WeChatPayFields wechat_order_fields(std::string_view number);

/// The plain value of a text element of a reply (its CDATA content).
std::string wechat_cdata(std::string_view reply, std::string_view name);

/// The address of one page of the maker's WeChat proxy for the shop's account (refunds, red
/// envelopes): the account percent-encoded as GBK, so that "/", "?" or "#" in it stays in the path.
std::string wechat_proxy_url(std::string_view page);

/// A fen amount of a reply as yuan number text; an empty or non-numeric value gives 0.
std::string fen_to_yuan(std::string_view fen);

/// time_end (yyyyMMddHHmmss) with the unit after each part; the digits keep their zeros.
std::string pay_time_text(std::string_view time_end);

/// Who paid an order, as the payments name the payer: the follower's nickname and openid.
struct WeChatPayer {
    std::string openid, nickname;
    /// nickname + "(" + openid + ")", as the list and the bill book show the payer.
    std::string text() const { return nickname + "(" + openid + ")"; }
};

/// The payer of a paid order's reply: the openid (sub_openid in sub-merchant mode) and its
/// follower's nickname. A barcode payment in sub-merchant mode without a sub appid has no public
/// account to look the payer up in, and says so instead.
WeChatPayer wechat_payer(std::string_view reply, bool barcode);

/// Error codes with which the provider says it does not know the outcome yet: the order must be
/// queried, never taken as refused (the customer may have paid).
bool wechat_outcome_pending(std::string_view err_code);

/// Whether an order query's reply refuses it because the provider has no such order: the one
/// refusal of a query that says something of the order. Any other (return_code FAIL, the
/// provider's own error, an error code the program does not know) is a query without an answer.
bool wechat_order_not_found(std::string_view reply);

}  // namespace corvanta

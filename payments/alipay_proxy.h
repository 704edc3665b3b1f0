#pragma once
// The maker's Alipay proxy: every Alipay operation is a form POST to one of its pages, which calls
// the provider and answers with the provider's reply written out in PHP's print_r layout, one
// "[key] => value" entry a line. A value is cut out without the white space around it (the line
// feed that ends its entry, a carriage return, blanks), so that what is shown, booked, put in a QR
// code or sent again is the value alone.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvanta {

/// Form fields in the order they are sent.
using AlipayProxyFields = std::vector<std::pair<std::string, std::string>>;

/// The pages of the proxy, under the maker's server's "kafalipay/".
inline constexpr const char* kAlipayBarcodePage = "f2fpay/barpay.php";
inline constexpr const char* kAlipayQrPage = "f2fpay/qrpay.php";
inline constexpr const char* kAlipayQueryPage = "f2fpay/query.php";
inline constexpr const char* kAlipayRefundPage = "f2fpay/refund.php";

/// "name=value" joined by "&" in the given order, each value's UTF-8 bytes percent-encoded but for
/// letters, digits, "-", "_", "." and "~".
std::string alipay_form_body(const AlipayProxyFields& fields);

/// One exchange with a page of the proxy: the reply as text, decoded by the charset its
/// Content-Type names (UTF-8 when it names none); empty when nothing usable came back (no
/// connection, a time-out, an error status).
std::string post_alipay_proxy(std::string_view page, const AlipayProxyFields& fields);

/// Where a value of a reply ends: the indentation of the next entry. Values that hold a space
/// themselves (the times, the QR order's code) end at two.
enum class AlipayValueEnd { OneSpace, TwoSpaces };

/// The value of the first "[key] => " entry (the key compared without regard to ASCII case) up to
/// the end marker after it, without blanks, tabs and line ends at either end; empty when either
/// marker is missing.
std::string alipay_reply_value(std::string_view reply, std::string_view key,
                               AlipayValueEnd end = AlipayValueEnd::OneSpace);

/// The discount, the provider's JSON member "discountable_amount" of the reply's first line; empty
/// when the reply has none.
std::string alipay_discount(std::string_view reply);

}  // namespace corvanta

#pragma once
// The maker's Alipay proxy: four form POSTs on the maker's server under "/kafalipay/f2fpay/", each
// calling the provider's face-to-face payment API for the shop's Alipay app and answering the
// provider's reply as the maker's PHP pages print it.
//
// Requests (application/x-www-form-urlencoded, values percent-encoded UTF-8), fields in this order:
//   barpay.php  out_trade_no, subject, total_amount, auth_code, appid   (the barcode payment)
//   qrpay.php   out_trade_no, subject, total_amount, appid              (a QR order)
//   query.php   out_trade_no, appid                                     (the order query)
//   refund.php  trade_no, refund_amount, out_request_no, appid          (a refund)
// A body whose names are not exactly these in this order (a field missing, added, repeated or
// moved), or with a value that is not UTF-8, gets "400 Bad Request" and a line saying which; it
// changes nothing. The proxy itself checks nothing else: the provider's checks follow.
//
// Replies: 200, "text/html; charset=utf-8", the provider's JSON on one line
//   {"alipay_trade_pay_response":{"code":"10000","msg":"Success",...},"sign":"..."}
// (precreate, query and refund for the other pages), then "\n" and PHP's print_r of the response
// object: "stdClass Object", "(", one "    [key] => value" line per member, a list as "Array" with
// its "(" eight spaces in and its objects deeper, ")" (php_print_r below). Amounts have two
// decimals ("12.50"), times are "yyyy-MM-dd HH:mm:ss" (Beijing time, as the provider's clock),
// trade numbers 28 digits. Every entry a reply carries for the program is followed by another
// entry, so that its one- or two-space end can be found; the gateway's refusals (codes 40001 and
// 40002) carry code, msg, sub_code and sub_msg only, as the provider's do.
//
// The provider's checks, in order (each page):
//   appid one of AlipayProxyConfig::appids  else 40002 isv.invalid-app-id "无效的AppID参数"
//   every field but appid not empty         else 40001 isv.missing-parameter "缺少必选参数" + name
//   total_amount / refund_amount: digits with at most two decimals, at least 0.01
//                                           else 40002 isv.invalid-parameter name + "参数无效"
//   total_amount at most 100000000          else 40004 ACQ.TOTAL_FEE_EXCEED "订单金额超过限额"
// then per page:
//   barpay: an out_trade_no already used    40004 ACQ.TRADE_HAS_SUCCESS "交易已被支付" (paid),
//           ACQ.TRADE_HAS_CLOSE "交易已经关闭" (closed), ACQ.CONTEXT_INCONSISTENT "交易信息被篡改"
//           the first script taking (auth_code, total_amount, out_trade_no) decides; none:
//           40004 ACQ.PAYMENT_AUTH_CODE_INVALID (a code nobody would pay with).
//   qrpay:  an unpaid order asked again answers its qr_code again; a paid or closed one as barpay.
//           The first qrpay script taking (total_amount, out_trade_no) decides; none: an order
//           nobody ever scans.
//   query:  an order nobody made (or not known yet): 40004 ACQ.TRADE_NOT_EXIST "交易不存在";
//           otherwise as the order's script says (AlipayScript); a paid order answers
//           TRADE_SUCCESS, or TRADE_CLOSED once refunded in full.
//   refund: a repeated out_request_no of the same trade answers its first outcome (10000 with that
//           refund's fields, fund_change "N", or the same refusal) and never refunds twice; with
//           another refund_amount: 40004 ACQ.CONTEXT_INCONSISTENT. Then the first refund script
//           taking (trade_no, refund_amount); then: a trade nobody paid 40004 ACQ.TRADE_NOT_EXIST,
//           an unpaid or closed one ACQ.TRADE_STATUS_ERROR "交易状态不合法", more than the rest of
//           the paid amount ACQ.REFUND_AMT_NOT_EQUAL_TOTAL "退款金额超限"; else the refund is made
//           (10000, send_back_fee the amount, refund_fee the trade's refunds so far).
//
// Scripts (the first that takes a request decides):
//   barpay 10000, paid at once, with or without discountable_amount;
//          10003, then `unknown_queries` queries ACQ.TRADE_NOT_EXIST, `waiting_queries` queries
//          WAIT_BUYER_PAY, then settled: TRADE_SUCCESS, 40004 (the script's sub_code and sub_msg),
//          TRADE_CLOSED or 20000; -1 in a count: that answer for ever;
//          40004 with the script's sub_code and sub_msg; 20000; a code the program does not know;
//          an empty page (the order then follows the queries as after 10003).
//   qrpay  10000 with qr_code (or without it), then the queries as above: ACQ.TRADE_NOT_EXIST until
//          scanned, WAIT_BUYER_PAY once scanned, then settled; 40004, 20000, another code or an
//          empty page without an order.
//   refund by trade_no or refund_amount: 10003 or 20000 or a reply lost on its way back (an
//          empty page, 500, half a page, garbage, a PHP error, a reset, a late page; the refund
//          made unless `made` is false), 40004 with the script's sub_code and sub_msg (nothing
//          made). Repeats of the request number may be answered the same way for a while.
//   A reply style per script for every reply about its order: without the JSON line, keys in upper
//   case, cut short, a PHP error page, garbage, or one entry moved to the end; the payment page's
//   own reply may have a style of its own.
//   Orders of earlier days may be seeded (paid, waiting or closed).
//
// Faults: set them on the server with the page paths (barpay_path() ...): an empty body, a reset,
// a reply that comes late (the provider did its work), 500, garbage.
//
// Recording: calls() reads every request under "/kafalipay/" from the server's record, faulted and
// refused ones included, with its form fields as they arrived; refunds() lists the refunds made.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sandbox/http_server.h"
#include "sandbox/lost_reply.h"
#include "sandbox/maker_config.h"

namespace corvanta::sandbox {

/// One member of a provider's reply object: a string, or a list of objects.
struct AlipayMember {
    std::string key;
    std::string text;
    std::vector<std::vector<AlipayMember>> list;
    bool is_list = false;
};
using AlipayObject = std::vector<AlipayMember>;

/// PHP's print_r of an object decoded from JSON, ending in ")\n".
std::string php_print_r(const AlipayObject& object);

/// A proxy page: the provider's JSON on one line, {"<response_name>":{...},"sign":"..."}, a line
/// feed, then php_print_r of the response object.
std::string alipay_proxy_page(std::string_view response_name, const AlipayObject& response);

/// What a payment page answers first.
enum class AlipayOutcome {
    Success,      // 10000: barpay paid at once; qrpay the order and its qr_code
    InProcess,    // 10003 (barpay): the buyer has to confirm; the order follows the queries
    ServiceBusy,  // 20000 "系统繁忙"; the order (barpay) follows the queries
    Refused,      // 40004 with the script's sub_code and sub_msg; no order
    OtherCode,    // the script's other_code, a code the program does not know; no order
    EmptyPage,    // 200 with nothing in it; the order (barpay) follows the queries
};

/// How an order ends once its unknown and waiting queries are done.
enum class AlipaySettle {
    Paid,         // TRADE_SUCCESS
    Refused,      // 40004 with the script's sub_code and sub_msg
    Closed,       // 10000 with TRADE_CLOSED
    ServiceBusy,  // 20000
};

/// How every reply about one order is written.
enum class AlipayReplyStyle {
    Normal,
    PrintROnly,     // no JSON line (so no discountable_amount the program could find)
    UpperCaseKeys,  // every key in upper case, in the JSON and in print_r
    Truncated,      // the normal page cut to the first half of its bytes
    PhpError,       // a PHP fatal-error page in HTML instead of the reply
    Garbage,        // bytes that are no text at all instead of the reply
    SpacedValues,   // print_r with CR LF line ends and tabs and blanks after the values
};

/// How one payment goes. A script takes a payment when every key it sets matches.
struct AlipayScript {
    std::string page = "barpay";  // "barpay" or "qrpay"
    // --- which payments it takes -----------------------------------------------------------
    /// Pattern of the whole auth_code (barpay): "#" one ASCII digit, "?" any byte, "*" any run of
    /// bytes, any other byte itself. Empty: any code.
    std::string auth_code_pattern;
    std::string total_amount;  // as sent ("12.5"); empty: any amount
    std::string out_trade_no;  // empty: any order
    // --- the first reply -----------------------------------------------------------------
    AlipayOutcome outcome = AlipayOutcome::Success;
    bool omit_qr_code = false;                       // qrpay Success without a qr_code entry
    std::optional<std::string> discountable_amount;  // the member, in every reply with amounts
    std::string sub_code = "ACQ.PAYMENT_AUTH_CODE_INVALID";
    std::string sub_msg = "支付失败，获取顾客账户信息失败，请顾客刷新付款码后重新收款";
    std::string other_code = "40006";  // OtherCode: "Insufficient Permissions"
    // --- the queries -------------------------------------------------------------------------
    int unknown_queries = 0;                       // answering ACQ.TRADE_NOT_EXIST; -1: every query
    int waiting_queries = 0;                       // then WAIT_BUYER_PAY; -1: every later query
    AlipaySettle settles_as = AlipaySettle::Paid;  // then, repeated by every later query
    // --- what a paid order carries -----------------------------------------------------------
    std::string buyer_logon_id = "159****5620";
    std::string trade_no;     // empty: date + a serial, 28 digits
    std::string gmt_payment;  // empty: Beijing time when paid
    // --- how its replies are written -----------------------------------------------------
    AlipayReplyStyle reply_style = AlipayReplyStyle::Normal;
    /// How the payment page's own reply (barpay, qrpay) is written, when not as reply_style; the
    /// provider has done its work all the same (paid at once, or the order made).
    std::optional<AlipayReplyStyle> first_reply_style;
    std::string last_key;  // an entry of the response moved to the end ("" none)
};

enum class AlipayRefundOutcome {
    InProcess,    // 10003
    ServiceBusy,  // 20000
    Refused,      // 40004 with the script's sub_code and sub_msg; nothing refunded
    EmptyPage,    // 200 with nothing in it
    // The provider's reply (10000 when the refund was made, else 20000) lost on its way back:
    ErrorPage,  // 500
    CutShort,   // the first half of the page
    Garbage,    // bytes that are no HTTP reply
    PhpError,   // a PHP fatal-error page
    Reset,      // the connection reset
    Late,       // the page `delay_ms` later
};

/// A refund answered otherwise than the provider's checks would: by trade_no, by refund_amount (as
/// sent), or (both empty) every one. A repeat of its request number answers what it left, after
/// `repeats` more answers of the script's own.
struct AlipayRefundScript {
    std::string trade_no;
    std::string refund_amount;
    AlipayRefundOutcome outcome = AlipayRefundOutcome::ServiceBusy;
    /// Any outcome but Refused: the refund is made all the same when the provider's checks pass
    /// (a repeat of its out_request_no then answers 10000).
    bool made = true;
    /// How many repeats of a request number the script answers as it answered the first (-1:
    /// every one) before the provider answers them itself: with the refund made, 10000; with
    /// nothing made, its own checks (the refund made then when they pass). None: no repeat when
    /// the refund was made, every one when not. Refused keeps its refusal for every repeat.
    std::optional<int> repeats;
    int delay_ms = 3000;  // Late
    std::string sub_code = "ACQ.SELLER_BALANCE_NOT_ENOUGH";
    std::string sub_msg = "卖家余额不足";
};

/// An order of an earlier day.
struct AlipaySeededOrder {
    std::string appid, out_trade_no, trade_no;
    std::string total_amount = "12.50";
    std::string trade_status = "TRADE_SUCCESS";  // or WAIT_BUYER_PAY, TRADE_CLOSED
    std::string buyer_logon_id = "159****5620";
    std::string send_pay_date = "2024-05-14 18:30:12";
    std::optional<std::string> discountable_amount;
    AlipayReplyStyle reply_style = AlipayReplyStyle::Normal;  // of every reply about the order
};

struct AlipayProxyConfig {
    std::vector<std::string> appids;  // the shops' Alipay apps the provider knows
    std::vector<AlipayScript> scripts;
    std::vector<AlipayRefundScript> refund_scripts;
};

/// The run command's table:
///   barpay auth_code "28" + 12 digits + "0000": 10003, WAIT_BUYER_PAY at queries 1 and 2, paid at
///   3; barpay auth_code "28" + 16 digits: paid at once; any other code
///   ACQ.PAYMENT_AUTH_CODE_INVALID; qrpay any amount: ACQ.TRADE_NOT_EXIST at query 1,
///   WAIT_BUYER_PAY at 2, paid at query 3.
std::vector<AlipayScript> default_alipay_scripts();

/// The alipay_appid of every account of `maker` that has one, and default_alipay_scripts().
AlipayProxyConfig default_alipay_proxy_config(const MakerConfig& maker);

/// One request that reached "/kafalipay/".
struct AlipayProxyCall {
    HttpRequest request;  // method, headers, raw body, arrival (steady clock)
    std::string page;     // the path under "/kafalipay/": "f2fpay/barpay.php", ...
    std::vector<std::pair<std::string, std::string>> fields;  // decoded, in arrival order

    /// The value of a field ("" when absent).
    std::string field(std::string_view name) const;
};

/// A refund the provider made.
struct AlipayRefund {
    std::string appid, trade_no, out_request_no;
    std::string refund_amount;  // two decimals
    std::string gmt_refund_pay;
};

class AlipayProxy {
  public:
    /// Serves the four pages on `server` from now on. The routes keep their own copy of the
    /// state, so the server may outlive this object.
    AlipayProxy(HttpServer& server, AlipayProxyConfig config);
    AlipayProxy(const AlipayProxy&) = delete;
    AlipayProxy& operator=(const AlipayProxy&) = delete;

    /// The paths on the server ("/kafalipay/f2fpay/barpay.php"), for faults and the record.
    static std::string barpay_path() { return "/kafalipay/f2fpay/barpay.php"; }
    static std::string qrpay_path() { return "/kafalipay/f2fpay/qrpay.php"; }
    static std::string query_path() { return "/kafalipay/f2fpay/query.php"; }
    static std::string refund_path() { return "/kafalipay/f2fpay/refund.php"; }

    AlipayProxyConfig config() const;
    /// Replaces the configuration; orders made so far keep the script they were made with.
    void set_config(AlipayProxyConfig config);

    void seed_order(const AlipaySeededOrder& order);
    /// The trade number and the qr_code of an order ("" when there is none).
    std::string trade_no_of(std::string_view out_trade_no) const;
    std::string qr_code_of(std::string_view out_trade_no) const;

    /// Every request under "/kafalipay/" so far, in arrival order.
    std::vector<AlipayProxyCall> calls() const;
    /// Those of one page ("f2fpay/query.php").
    std::vector<AlipayProxyCall> calls_for(std::string_view page) const;
    /// Every refund made so far, in order.
    std::vector<AlipayRefund> refunds() const;
    /// From now on reports each order paid ("alipay-paid", out_trade_no, trade_no, what the buyer
    /// paid) and each refund made ("alipay-refund", trade_no, out_request_no, refund_amount).
    void report_takings(TakenReport report);

  private:
    struct State;
    HttpServer& server_;
    std::shared_ptr<State> state_;
};

}  // namespace corvanta::sandbox

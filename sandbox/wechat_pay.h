#pragma once
// The WeChat Pay merchant API as the program meets it: "pay/micropay" (the barcode payment),
// "pay/unifiedorder" (the QR payment's native order), "pay/orderquery" (the order query),
// "pay/refundquery" (the refunds of an order) and "pay/downloadbill" (the statement of a past
// day), served under a path prefix of an HttpServer so that it can share a port with the other
// peers; beside them "customer/pay", where a simulated customer pays a QR code, and the refunds
// that the maker's refund proxy asks for (refund()).
//
// On the wire, as the provider answers:
//   - A request is a POST whose body is UTF-8 XML: "<xml>", one element per field, "</xml>" (an XML
//     declaration, white space between elements and CDATA sections are accepted; entities
//     "&amp;" "&lt;" "&gt;" "&quot;" "&apos;" and "&#N;"/"&#xH;" are unescaped). A body that is not
//     such XML (a bare "&" or "<" or a "]]>" in a value, an unknown entity, a nested or repeated
//     element, a missing "</xml>", anything after it) is answered with return_code FAIL, return_msg
//     "XML格式错误". A bare ">" is good XML and is taken.
//   - Any other method (the program's preliminary GET) gets 200 with
//     <xml><return_code><![CDATA[FAIL]]></return_code><return_msg><![CDATA[请使用post方法]]></return_msg></xml>
//     and changes nothing.
//   - A reply is one line of UTF-8 XML (Content-Type "text/plain; charset=utf-8"):
//     "<xml>" + elements + "</xml>"; text values in CDATA sections
//     ("<return_code><![CDATA[SUCCESS]]>
//     </return_code>"), the whole numbers total_fee, cash_fee and coupon_fee bare ("<cash_fee>1
//     </cash_fee>"). Replies with return_code SUCCESS carry nonce_str and sign (signed as below
//     with the merchant's key); return_code FAIL replies carry return_code and return_msg only.
//
// Checks of every POST, in this order (the first that fails answers return_code FAIL + return_msg):
//   1. the XML parses                                   else "XML格式错误"
//   2. mch_id names a configured merchant and appid is that merchant's appid
//                                                       else "appid和mch_id不匹配"
//   3. sign is wechat_pay_signature(fields, merchant key) (exact, upper case)
//                                                       else "签名错误"
//   4. sub-merchant fields: a non-empty sub_mch_id must be one of the merchant's sub_merchants
//                                                       else "sub_mch_id与mch_id不匹配";
//      a non-empty sub_appid needs a sub_mch_id whose bound sub_appid it is
//                                                       else "sub_mch_id与sub_appid不匹配"
//      (an empty sub_appid element counts as not sent).
//   5. nonce_str present and not empty                  else "缺少参数nonce_str"
// then per kind:
//   pay/micropay:
//   6. total_fee: digits only, value 1 .. max_total_fee else "total_fee参数格式错误"
//      (empty, "12.5", "-5", "0" and "2147483648" with the default maximum all fail here)
//   7. body, out_trade_no, auth_code, spbill_create_ip present and not empty
//                                                       else "缺少参数" + the field's name
//   8. an out_trade_no this merchant (and sub-merchant) already used: return SUCCESS, result_code
//      FAIL, err_code OUT_TRADE_NO_USED, err_code_des "商户订单号重复"
//   9. the first script of WeChatPayConfig::scripts that takes (auth_code, total_fee) decides; when
//      none does: result_code FAIL, err_code AUTH_CODE_INVALID, err_code_des
//      "请扫描微信支付被扫条码/二维码".
//   pay/unifiedorder:
//   6. total_fee as micropay                            else "total_fee参数格式错误"
//   7. body, out_trade_no, spbill_create_ip, notify_url, trade_type present and not empty
//                                                       else "缺少参数" + the field's name
//   8. trade_type NATIVE needs product_id               else "缺少参数product_id"; any other
//      trade_type: result_code FAIL, err_code PARAM_ERROR, err_code_des "trade_type参数错误"
//   9. an out_trade_no already used: result_code FAIL, err_code OUT_TRADE_NO_USED
//  10. the first script with trade_type "NATIVE" that takes the total_fee decides (auth codes play
//      no part); when none does, the order waits as NOTPAY until the customer pays it. A made
//      order answers result_code SUCCESS, prepay_id, trade_type NATIVE and
//      code_url "weixin://wxpay/bizpayurl?pr=" + 7 random characters (or the script's).
//   pay/downloadbill:
//   6. bill_date eight digits, before today           else "invalid bill_date"
//   7. bill_type ALL, SUCCESS or REFUND                 else "invalid bill_type"
//   8. the day's reply of WeChatPayConfig::statements, else past_statement, else "No Bill Exist".
//   A statement is sent as it is (wechat_statement() writes one as the provider does).
//   pay/orderquery:
//   6. out_trade_no or transaction_id not empty          else
//   "缺少参数out_trade_no或transaction_id"
//   7. the order (out_trade_no first, else transaction_id) of this merchant and sub-merchant; an
//   order
//      no micropay created (also one whose micropay was refused): return SUCCESS, result_code FAIL,
//      err_code ORDERNOTEXIST, err_code_des "此交易订单号不存在".
//   8. the order's script decides (WeChatPayScript below).
//   pay/refundquery:
//   6. one of transaction_id, out_trade_no, out_refund_no, refund_id not empty, else
//      "缺少参数transaction_id、out_trade_no、out_refund_no或refund_id"
//   7. the order of this merchant and sub-merchant that the number names (an out_refund_no or
//      refund_id names the order of that refund), and its refunds (only that one when a refund's
//      number was asked); none: return SUCCESS, result_code FAIL, err_code REFUNDNOTEXIST,
//      err_code_des "退款订单查询失败".
//   8. result_code SUCCESS, transaction_id, out_trade_no, total_fee, cash_fee, refund_count, and
//      for each refund n from 0 in the order they were made: out_refund_no_n, refund_id_n,
//      refund_channel_n ("ORIGINAL"), refund_fee_n (bare), refund_status_n (SUCCESS,
//      PROCESSING, REFUNDCLOSE or CHANGE), refund_account_n, refund_recv_accout_n and, once it
//      succeeded, refund_success_time_n ("yyyy-MM-dd HH:mm:ss", Beijing time). The
//      first WeChatPayConfig::unanswered_refund_queries refundqueries get an empty page instead.
//
// What a paid reply holds (micropay with result_code SUCCESS, and orderquery with trade_state
// SUCCESS): return_code SUCCESS, return_msg "OK", appid, mch_id, [sub_appid], [sub_mch_id],
// device_info (micropay, as sent), nonce_str, sign, result_code SUCCESS, openid, is_subscribe "Y",
// [sub_openid, sub_is_subscribe "Y" — only when a non-empty sub_appid was sent], trade_type
// "MICROPAY", bank_type "CFT", fee_type "CNY", total_fee, [coupon_fee — only when the script's
// coupon_fee > 0], cash_fee_type "CNY", cash_fee (= total_fee - coupon_fee), transaction_id,
// out_trade_no, attach (as sent), time_end (14 digits); orderquery adds trade_state "SUCCESS" and
// trade_state_desc "支付成功". A micropay refusal: return SUCCESS, return_msg "OK", appid, mch_id,
// [sub ids], device_info, nonce_str, sign, result_code FAIL, err_code, err_code_des. USERPAYING is
// such a refusal with err_code_des "需要用户输入支付密码". An order query of an unpaid order:
// return SUCCESS, appid, mch_id, [sub ids], nonce_str, sign, result_code SUCCESS, out_trade_no,
// trade_state, trade_state_desc (an empty trade_state is written as an empty CDATA section, and so
// is its description).
//
// Usual trade_state_desc texts: SUCCESS "支付成功", USERPAYING "需要用户输入支付密码", NOTPAY
// "订单未支付", CLOSED "已关闭", PAYERROR "支付失败，请重新下单支付", REVOKED "已撤销", REFUND
// "转入退款", ORDERNOTEXIST "订单不存在"; any other state has an empty description unless the
// script gives one.
//
// customer/pay: GET with the query code_url=<percent-encoded code URL> pays the native order that
// has this code URL (200 "SUCCESS"; "ORDERPAID" when it was paid already; 404 "ORDERNOTEXIST" for
// an unknown code). Its queries answer SUCCESS from then on.
//
// A paid order that has been refunded answers trade_state REFUND ("转入退款") with the paid fields.
//
// pay/closeorder (fields appid, mch_id, nonce_str, out_trade_no, [sub_appid], [sub_mch_id], sign;
// checks 1-5 as every POST, then out_trade_no not empty else "缺少参数out_trade_no"): closes an
// unpaid order of this merchant and sub-merchant so that nobody can pay it any more. It answers
// return SUCCESS, appid, mch_id, [sub ids], nonce_str, sign, result_code SUCCESS, result_msg "OK";
// or result_code FAIL with err_code ORDERPAID "订单已支付" (a paid order, which stays paid),
// ORDERCLOSED "订单已关闭" (closed before) or ORDERNOTEXIST "订单不存在". A closed order answers
// its queries result_code SUCCESS, trade_state CLOSED ("已关闭"), its script no longer settles it,
// and customer/pay refuses its code (200 "ORDERCLOSED").
//
// Faults: set them on the server with the paths micropay_path(), orderquery_path(),
// refundquery_path() ... (for example http().set_fault(pay.micropay_path(), FaultKind::Delay,
// 3000)). They apply to the preliminary GET and to the POST alike, since both use the same path.
//
// Recording: calls() reads every request under the prefix from the server's record, faulted ones
// included, with its parsed fields and arrival time.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sandbox/http_server.h"
#include "sandbox/maker_config.h"

namespace corvanta::sandbox {

/// Fields of a request or reply: (name, value) in the order they stand, values unescaped UTF-8.
using WeChatPayFieldList = std::vector<std::pair<std::string, std::string>>;

/// One merchant account of the API.
struct WeChatPayMerchant {
    std::string appid;
    std::string api_key;  // the signing key; never on the wire
    /// Sub-merchants this (service-provider) merchant may act for: sub_mch_id -> the sub_appid
    /// bound to it ("" when none: then any non-empty sub_appid is refused for it).
    std::map<std::string, std::string> sub_merchants;
};

/// What micropay answers.
enum class MicropayOutcome {
    Paid,        // result_code SUCCESS with the paid fields; the order is paid
    UserPaying,  // result_code FAIL, err_code USERPAYING; the order then follows the script's
                 // queries
    ResultFail,  // result_code FAIL with the script's err_code / err_code_des; no order is made
    ReturnFail,  // return_code FAIL with the script's return_msg; no order is made
    Pending,  // result_code FAIL with the script's err_code (SYSTEMERROR, BANKERROR): the provider
              // does not know the outcome yet; the order is made and follows the script's queries
};

/// What the order queries of a USERPAYING order answer once it has settled.
enum class QueryOutcome {
    TradeState,  // result_code SUCCESS with the script's trade_state ("SUCCESS": the order is paid)
    ResultFail,  // result_code FAIL with the script's err_code / err_code_des
    ReturnFail,  // return_code FAIL with the script's return_msg
};

/// How the replies of an order are written (for the program's handling of odd replies).
enum class ReplyStyle {
    Normal,          // as described at the top of this file
    NoCData,         // text values XML-escaped between the tags, without CDATA sections
    UpperCaseTags,   // every tag name in upper case, "<XML>" and "<RETURN_CODE>" included
    Truncated,       // the Normal reply cut to the first half of its bytes (may split a character)
    WrongSignature,  // the Normal reply, its sign made with another key
    HtmlError,       // a gateway's HTML error page in place of the reply
    Garbage,         // bytes that are no text at all in place of the reply
};

/// What unifiedorder answers.
enum class NativeOrderOutcome {
    Ordered,     // result_code SUCCESS with the code URL; the order waits for the customer
    ResultFail,  // result_code FAIL with the script's err_code / err_code_des; no order is made
    ReturnFail,  // return_code FAIL with the script's return_msg; no order is made
};

/// How one payment goes. A script takes a payment when every condition it sets holds.
struct WeChatPayScript {
    /// The kind of payment it takes: "MICROPAY" (micropay, by auth code and amount) or "NATIVE"
    /// (unifiedorder, by amount only).
    std::string trade_type = "MICROPAY";
    // --- which payments it takes
    // ------------------------------------------------------------------
    /// Pattern of the whole auth_code: "#" one ASCII digit, "?" any one byte, "*" any run of bytes
    /// (also none), any other byte itself. Empty: any payment code.
    std::string auth_code_pattern;
    /// The amount in fen; -1: any amount.
    std::int64_t total_fee = -1;

    // --- the micropay reply ---------------------------------------------------------------------
    MicropayOutcome micropay = MicropayOutcome::Paid;

    // --- the unifiedorder reply (NATIVE) ------------------------------------------------------
    NativeOrderOutcome unifiedorder = NativeOrderOutcome::Ordered;
    /// The code URL to hand out instead of a made one ("" is written as an empty CDATA section).
    std::optional<std::string> code_url;
    bool omit_code_url = false;  // the reply carries no code_url element at all

    // --- the order queries after USERPAYING (or, for a native order, from its first query)
    // -----------------------------------------------------------
    /// How many of the first queries answer result_code FAIL, err_code SYSTEMERROR (the provider's
    /// own trouble) before the pending ones.
    int erring_queries = 0;
    /// How many queries still answer `pending_state` before the order settles; -1: every query
    /// (never settled). With 2, queries 1 and 2 answer USERPAYING and query 3 the settled answer.
    int pending_queries = 0;
    std::string pending_state = "USERPAYING";  // or "NOTPAY" (native orders) and the like
    QueryOutcome settles_as = QueryOutcome::TradeState;
    /// The settled trade_state: "SUCCESS" (paid), "PAYERROR", "CLOSED", "NOTPAY", "ORDERNOTEXIST",
    /// "" (written empty), ... Every later query repeats the settled answer.
    std::string trade_state = "SUCCESS";
    std::string trade_state_desc;  // empty: the usual text for trade_state (top of this file)

    // --- refusal texts ---------------------------------------------------------------------------
    /// err_code / err_code_des of MicropayOutcome::ResultFail, or of QueryOutcome::ResultFail.
    std::string err_code = "SYSTEMERROR", err_code_des = "系统错误";
    /// return_msg of MicropayOutcome::ReturnFail, or of QueryOutcome::ReturnFail.
    std::string return_msg = "系统繁忙,请稍后再试";

    // --- what a paid order carries
    // ------------------------------------------------------------------
    std::int64_t coupon_fee = 0;  // fen; cash_fee = total_fee - coupon_fee (at least 0)
    std::string openid = "oCvt5t0Zq8Yk2mR4nW7pL1sD9fGh";  // default_followers(): "小李"
    std::string sub_openid =
        "oCvt5t3Hw1Bn6Xe8Qa2Ud4Mk7Jr0";  // default_followers(): "Anna, \"面包\" 🍞"
    std::string transaction_id;          // empty: "4200001" + date + a 13-digit serial (28 digits)
    std::string time_end;                // empty: Beijing time when the order was paid

    ReplyStyle reply_style = ReplyStyle::Normal;  // for every reply about this order

    /// How the first reply about the payment (micropay's or unifiedorder's) is written, when not
    /// as reply_style: Truncated, HtmlError or Garbage. The provider has done its work all the same
    /// (the order is made, and paid when the script says so); only that reply is unreadable.
    std::optional<ReplyStyle> first_reply_style;

    /// The customer pays the order's code just before the merchant's close arrives: the close
    /// answers ORDERPAID and the queries find it paid (a payment that no query of the poll saw).
    bool paid_before_close = false;
};

/// An order put into the API by a test or the run command.
struct SeededOrder {
    std::string mch_id, sub_mch_id, appid;
    std::string out_trade_no, transaction_id;
    std::int64_t total_fee = 0;
    /// "SUCCESS": paid; any other state: unpaid, every query answers it.
    std::string trade_state = "SUCCESS";
    std::int64_t coupon_fee = 0;  // paid by a coupon: cash_fee = total_fee - coupon_fee
    std::string time_end = "20240514183012";
    std::string openid = "oCvt5t0Zq8Yk2mR4nW7pL1sD9fGh";
    ReplyStyle reply_style = ReplyStyle::Normal;  // of every reply about it
};

/// A refund as the proxy passes it on (fen amounts as the texts that came in).
struct RefundAsk {
    std::string mch_id, sub_mch_id;
    std::string transaction_id, out_trade_no;  // the order: out_trade_no first, else transaction_id
    std::string total_fee, refund_fee;
};

/// WeChat Pay's refund reply, field by field in the provider's order; result_code tells. Of an
/// order paid partly by a coupon it also gives settlement_total_fee (the cash paid) and refunds the
/// cash in proportion (cash_refund_fee) and the coupon with the rest (coupon_refund_fee).
struct RefundOutcome {
    bool found_merchant = false;
    WeChatPayFieldList fields;
};

struct WeChatPayConfig {
    std::map<std::string, WeChatPayMerchant> merchants;  // by mch_id
    /// Tried in order; the first that takes the payment decides it.
    std::vector<WeChatPayScript> scripts;
    /// The largest total_fee taken (fen); above it "total_fee参数格式错误" (the provider's field is
    /// a 32-bit integer).
    std::int64_t max_total_fee = 2147483647;

    /// pay/downloadbill: the reply body for each bill_date (a statement, or anything else a test
    /// wants sent: an error XML, an HTML page, half a statement).
    std::map<std::string, std::string> statements;
    /// The reply for a past day without an entry in `statements`; empty: "No Bill Exist".
    std::string past_statement;
    /// The day the provider counts as today (YYYYMMDD); empty: the sandbox's local date.
    std::string today;
    /// A past day without an entry in `statements` is answered with the statement of what this
    /// sandbox took that day (statement_of_takings()), in place of past_statement.
    bool statement_of_takings = false;

    /// The state a refund made from now on takes: "SUCCESS" (done at once), "PROCESSING" (the
    /// money is on its way), "CHANGE" (it could not reach the payer) or "REFUNDCLOSE".
    std::string refund_status = "SUCCESS";
    /// How many refundqueries from now on get an empty page (the provider out of reach).
    int unanswered_refund_queries = 0;
    /// Refunds are made, but answered result_code FAIL, err_code SYSTEMERROR (the provider's own
    /// trouble: it does not know yet what it did).
    bool refunds_answer_system_error = false;
};

/// A refund the provider made, as refundquery lists it.
struct WeChatPayRefund {
    std::string out_trade_no, transaction_id;
    std::string out_refund_no, refund_id;
    std::int64_t refund_fee = 0;
    std::string status;        // SUCCESS, PROCESSING, REFUNDCLOSE, CHANGE
    std::string success_time;  // "yyyy-MM-dd HH:mm:ss" once SUCCESS, else empty
};

/// The 24 titles of a statement's first line, "交易时间" to "费率".
const std::vector<std::string>& wechat_statement_titles();

/// A statement as the provider writes it, every line ending in CRLF: the titles joined by ",",
/// one line per transaction (each field a grave accent and its value, joined by ","; as many
/// fields as given), the totals' titles ("总交易单数,...") and a line of totals.
std::string wechat_statement(const std::vector<std::vector<std::string>>& transactions);

/// Three transactions of `mch_id` on `day` (YYYYMMDD): a paid one, one without device number,
/// and a refund; the order numbers are 28 digits.
std::vector<std::vector<std::string>> sample_statement_rows(const std::string& appid,
                                                            const std::string& mch_id,
                                                            const std::string& day);

/// The statement a reconciliation has something to find in, from the transactions of one day
/// (rows as sample_statement_rows() writes them): the first paid order's amount one fen higher,
/// and two transactions nobody booked, a paid order "recon-paid-" + day (8.88) and a refund
/// "recon-refund-" + day (0.01) of the first paid order (of that extra order when none).
std::vector<std::vector<std::string>> with_reconciliation_differences(
    std::vector<std::vector<std::string>> transactions, const std::string& appid,
    const std::string& mch_id, const std::string& day);

/// The script table of the run command (and every past day has the three sample transactions of
/// the merchant in its statement):
///   1. auth_code "13" + 12 digits + "0000" (18 digits): USERPAYING; queries 1 and 2 answer
///      USERPAYING, query 3 and later SUCCESS (paid).
///   2. auth_code "13" + 16 digits (18 digits): paid at once.
///   Any other code: result_code FAIL, err_code AUTH_CODE_INVALID.
///   3. NATIVE (QR payments), any amount: the order answers NOTPAY to two queries and is paid at
///      the third, unless the customer pays it sooner at customer/pay.
/// Payers are the default followers of the public-platform sandbox, so nickname look-ups find them.
std::vector<WeChatPayScript> default_wechat_pay_scripts();

/// A merchant for every account of `maker` that has a wechat_mch_id (appid, api key; its
/// wechat_sub_mch_id, when not empty, as a sub-merchant bound to its wechat_sub_appid, "0" read as
/// none) and default_wechat_pay_scripts().
WeChatPayConfig default_wechat_pay_config(const MakerConfig& maker);

/// One request that reached the API's prefix.
struct WeChatPayCall {
    HttpRequest request;        // method, headers, raw body, arrival (steady clock)
    std::string kind;           // the path under the prefix: "pay/micropay", "pay/orderquery", ...
    bool well_formed = false;   // a POST body that parsed as the request XML
    WeChatPayFieldList fields;  // parsed and unescaped, in arrival order, sign included
    /// sign matches the key of the merchant that mch_id names in the configuration now.
    bool signature_valid = false;

    /// The value of a field ("" when absent).
    std::string field(std::string_view name) const;
    bool has_field(std::string_view name) const;
};

class WeChatPay {
  public:
    /// Serves `config` under `prefix` of `server` ("/" or "/wechat-pay/") from now on. The routes
    /// keep their own copy of the state, so the server may outlive this object.
    WeChatPay(HttpServer& server, WeChatPayConfig config, std::string_view prefix = "/");
    WeChatPay(const WeChatPay&) = delete;
    WeChatPay& operator=(const WeChatPay&) = delete;

    /// What the program's wechat_pay_api_base should be: the server's base + prefix, ending in "/".
    std::string base_url() const;
    /// The paths on the server ("/wechat-pay/pay/micropay"), for faults and the server's record.
    std::string micropay_path() const { return prefix_ + "pay/micropay"; }
    std::string unifiedorder_path() const { return prefix_ + "pay/unifiedorder"; }
    std::string orderquery_path() const { return prefix_ + "pay/orderquery"; }
    std::string closeorder_path() const { return prefix_ + "pay/closeorder"; }
    std::string refundquery_path() const { return prefix_ + "pay/refundquery"; }
    std::string customer_pay_path() const { return prefix_ + "customer/pay"; }

    /// The code URL handed out for a native order ("" when there is none).
    std::string code_url_of(std::string_view out_trade_no) const;

    /// An order made without a payment (for queries and refunds of orders of earlier days).
    void seed_order(const SeededOrder& order);
    /// Refunds part of a paid order, as the WeChat Pay refund that the maker's proxy calls.
    RefundOutcome refund(const RefundAsk& ask);
    /// Every refund made so far, in order.
    std::vector<WeChatPayRefund> refunds() const;
    /// Moves a refund to another state (a refund that was processing succeeds, or closes).
    void set_refund_status(std::string_view refund_id, std::string status);

    /// From now on reports each order paid ("wechat-paid", out_trade_no, transaction_id, the cash
    /// in fen) and each refund made ("wechat-refund", out_trade_no, refund_id, refund_fee).
    void report_takings(TakenReport report);

    WeChatPayConfig config() const;
    /// Replaces the configuration; the next request is answered from it. Orders made so far keep
    /// the script they were made with.
    void set_config(WeChatPayConfig config);

    /// Every request under the prefix so far, in arrival order (faulted ones included).
    std::vector<WeChatPayCall> calls() const;
    /// Those of one kind ("pay/micropay").
    std::vector<WeChatPayCall> calls_for(std::string_view kind) const;

    HttpServer& http() { return server_; }

  private:
    struct State;
    HttpServer& server_;
    std::string prefix_;  // starts and ends with "/"
    std::shared_ptr<State> state_;
};

/// The API's signature: every field but "sign" and those with an empty value, in ascending byte
/// order of names, joined as name + "=" + value with "&", then "&key=" + api_key; the MD5 of those
/// UTF-8 bytes as 32 upper-case hexadecimal characters.
std::string wechat_pay_signature(const WeChatPayFieldList& fields, std::string_view api_key);

/// Parses a request body as described at the top of this file; false when it is not such XML.
bool parse_wechat_pay_xml(std::string_view body, WeChatPayFieldList& fields);

}  // namespace corvanta::sandbox

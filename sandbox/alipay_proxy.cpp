/*
 * Stands in for the PHP pages of an Alipay face-to-face payment proxy, so that the program can be
 * tested against barcode payment, QR precreate, query and refund without a real provider.
 * AlipayProxy registers one route per page on an HttpServer, and every route hands its request to
 * a shared State. State's answer() checks the form and the common arguments, then dispatches to
 * barpay, qrpay, query or refund. Those look up or create an Order or a RefundNumber under the
 * state's mutex and pick their reply from the AlipayScript that matched. rendered() then shapes
 * each reply object into the page text in the style the script asks for.
 */
#include "sandbox/alipay_proxy.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <mutex>

#include "common/encoding.h"
#include "common/json_text.h"
#include "sandbox/lost_reply.h"
#include "sandbox/peer_text.h"
#include "sandbox/php_form.h"

namespace corvanta::sandbox {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Every route is registered as this prefix plus a PageForm page, and answer() and calls() strip
// exactly this many characters to get the page back.
constexpr std::string_view kPrefix = "/kafalipay/";
// These three values are written verbatim into replies wherever a buyer id, an open_id or a fund
// channel is shown.
constexpr std::string_view kBuyerUserId = "2088102146225135";
constexpr std::string_view kOpenId = "20880071542736118805692340451357";
constexpr std::string_view kFundChannel = "ALIPAYACCOUNT";
// answer() refuses a total_amount or refund_amount above this many fen with ACQ.TOTAL_FEE_EXCEED,
// so 100000000.00 is accepted and 100000000.01 is not.
constexpr std::int64_t kMostFen = 10000000000;  // 100000000 yuan

// One page the proxy serves: the path under kPrefix, the JSON key its reply is wrapped in, and the
// form fields it requires, exactly in this order.
struct PageForm {
    std::string_view page;
    std::string_view response;
    std::vector<std::string_view> fields;
};

// appid is the last field of every form here; answer() relies on that when it reads the appid from
// fields.back().
const std::vector<PageForm>& page_forms() {
    static const std::vector<PageForm> forms = {
        {"f2fpay/barpay.php",
         "alipay_trade_pay_response",
         {"out_trade_no", "subject", "total_amount", "auth_code", "appid"}},
        {"f2fpay/qrpay.php",
         "alipay_trade_precreate_response",
         {"out_trade_no", "subject", "total_amount", "appid"}},
        {"f2fpay/query.php", "alipay_trade_query_response", {"out_trade_no", "appid"}},
        {"f2fpay/refund.php",
         "alipay_trade_refund_response",
         {"trade_no", "refund_amount", "out_request_no", "appid"}},
    };
    return forms;
}

// Returns the first field with this name, or an empty string, so a missing field and an empty one
// look alike to every caller.
std::string value_of(const Fields& fields, std::string_view name) {
    for (const auto& [key, value] : fields)
        if (key == name) return value;
    return {};
}

// An empty text counts as all digits, which is why fen_of checks for empty parts separately.
bool all_digits(std::string_view text) {
    return text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Fen of an amount in yuan with at most two decimals ("12", "12.5", "0.01"); -1 when the text is
// no such amount or too large to be one.
std::int64_t fen_of(std::string_view text) {
    // Worked through: "12.5" splits into whole "12" and cents "5", giving 12*100 + 5*10 = 1250.
    // "0.01" gives 1. "12." (a point with no digits after it) and ".5" (no whole part) both give
    // -1.
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view cents =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // With at most 15 whole digits the value times 100 stays below 10^17, so the sum cannot
    // overflow int64.
    if (whole.empty() || whole.size() > 15 || !all_digits(whole) || !all_digits(cents) ||
        cents.size() > 2 || (point != std::string_view::npos && cents.empty()))
        return -1;
    std::int64_t fen = 0;
    for (const char c : whole) fen = fen * 10 + (c - '0');
    fen *= 100;
    if (!cents.empty()) fen += (cents[0] - '0') * 10;
    if (cents.size() == 2) fen += cents[1] - '0';
    return fen;
}

// Always writes two decimals, so 1250 gives "12.50" and 5 gives "0.05"; every amount in a reply
// passes through here.
std::string yuan_text(std::int64_t fen) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64 ".%02" PRId64, fen / 100, fen % 100);
    return text;
}

// A plain string member; is_list stays at its default, so json_object and the print_r writers
// print its text.
AlipayMember text(std::string key, std::string value) {
    AlipayMember member;
    member.key = std::move(key);
    member.text = std::move(value);
    return member;
}

// A list of one object: {amount, fund_channel}, as fund_bill_list and refund_detail_item_list are.
AlipayMember fund_list(std::string key, std::int64_t fen) {
    // The single entry uses yuan_text(fen) and kFundChannel; paid_at_once, queried and refunded
    // use it with the buyer-paid or refunded fen.
    AlipayMember member;
    member.key = std::move(key);
    member.is_list = true;
    member.list.push_back(
        {text("amount", yuan_text(fen)), text("fund_channel", std::string(kFundChannel))});
    return member;
}

// Members keep their vector order, which is also the order the keys appear in; rendered() uses
// that when it moves last_key to the end. A list member becomes a JSON array of objects, built
// recursively.
std::string json_object(const AlipayObject& object) {
    std::string out = "{";
    for (const AlipayMember& member : object) {
        if (out.size() > 1) out += ',';
        out += json_string(member.key) + ":";
        if (!member.is_list) {
            out += json_string(member.text);
            continue;
        }
        out += '[';
        for (std::size_t i = 0; i < member.list.size(); ++i)
            out += (i ? "," : "") + json_object(member.list[i]);
        out += ']';
    }
    return out + "}";
}

// Declared ahead because print_spaced and print_object call it before its definition, and it calls
// print_object in turn.
void print_list(std::string& out, const std::vector<AlipayObject>& list, std::size_t indent);

// print_r as a proxy on another server may write it: CR LF line ends, and white space after every
// value, in turn none, a tab, and a blank and a tab before the line end.
std::string print_spaced(const AlipayObject& object) {
    // Unlike print_object, this writer does not indent list closings relative to the object, and
    // it ends each line with CR LF.
    std::string out = "stdClass Object\r\n(\r\n";
    for (std::size_t i = 0; i < object.size(); ++i) {
        const AlipayMember& member = object[i];
        out += "    [" + member.key + "] => ";
        if (member.is_list) {
            std::string list;
            print_list(list, member.list, 8);
            out += list + "\r\n";
        } else {
            // The suffix cycles by member index: with members 0, 1, 2, 3 they end with nothing, a
            // tab, a blank and a tab, then nothing again.
            constexpr const char* kAfter[] = {"\r\n", "\t\r\n", " \t\r\n"};
            out += member.text + kAfter[i % 3];
        }
    }
    return out + ")\r\n";
}

// As PHP's print_r writes an object whose "(" stands `indent` spaces in: its members four spaces
// deeper, a nested value four more.
void print_object(std::string& out, const AlipayObject& object, std::size_t indent) {
    // With indent 0 this writes "stdClass Object", then "(", then each member as four spaces,
    // "[key] => " and its value, and a closing ")"; a list value is nested eight spaces deeper
    // than the object.
    out += "stdClass Object\n";
    out.append(indent, ' ') += "(\n";
    for (const AlipayMember& member : object) {
        out.append(indent + 4, ' ') += "[" + member.key + "] => ";
        if (member.is_list)
            print_list(out, member.list, indent + 8);
        else
            out += member.text;
        out += '\n';
    }
    out.append(indent, ' ') += ")\n";
}

// Each element is written as "[i] => " followed by a nested object at indent + 8, followed by a
// blank line, as print_r separates array elements.
void print_list(std::string& out, const std::vector<AlipayObject>& list, std::size_t indent) {
    out += "Array\n";
    out.append(indent, ' ') += "(\n";
    for (std::size_t i = 0; i < list.size(); ++i) {
        out.append(indent + 4, ' ') += "[" + std::to_string(i) + "] => ";
        print_object(out, list[i], indent + 8);
        out += '\n';
    }
    out.append(indent, ' ') += ")\n";
}

// The byte is cast to unsigned char before toupper because a negative char value is undefined for
// it; UTF-8 bytes above 0x7F are handled this way as well.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Nested objects inside list members are upper-cased too, so fund_bill_list entries change along
// with the top level.
void upper_keys(AlipayObject& object) {
    for (AlipayMember& member : object) {
        member.key = upper(member.key);
        for (AlipayObject& inner : member.list) upper_keys(inner);
    }
}

// What PHP shows when the page dies before it can print the reply.
constexpr std::string_view kPhpError =
    "<br />\n<b>Fatal error</b>:  Uncaught Exception: curl error 28 in "
    "/www/kafalipay/f2fpay/aop/AopClient.php:310\nStack trace:\n#0 {main}\n  thrown in "
    "<b>/www/kafalipay/f2fpay/aop/AopClient.php</b> on line <b>310</b><br />\n";

// Bytes no page would hold: a compressed stream's head, stray control bytes and broken UTF-8.
constexpr char kGarbage[] = "\x1f\x8b\x08\x00\xc3\x9e\xff\xfe\x00\x9d\x01\x80\xbf\xc0";

// Turns a reply object into the HTTP page in the script's reply_style. Every style except
// PrintROnly, PhpError and Garbage keeps the JSON head, and only UpperCaseKeys changes the
// response name as well as the keys.
HttpResponse rendered(std::string_view response_name, AlipayObject response,
                      const AlipayScript& script) {
    if (!script.last_key.empty()) {
        const auto found =
            std::find_if(response.begin(), response.end(),
                         [&](const AlipayMember& m) { return m.key == script.last_key; });
        // Rotation keeps the order of the other members: with members a, b, c and last_key "a" the
        // reply becomes b, c, a. A last_key absent from the reply changes nothing.
        if (found != response.end()) std::rotate(found, found + 1, response.end());
    }
    std::string name(response_name);
    switch (script.reply_style) {
        case AlipayReplyStyle::PrintROnly:
            return utf8_page(php_print_r(response));
        case AlipayReplyStyle::PhpError:
            return utf8_page(std::string(kPhpError));
        case AlipayReplyStyle::Garbage:
            // sizeof − 1 leaves out the terminating NUL the literal adds, and passing the length
            // keeps any zero byte inside the table as part of the body.
            return utf8_page(std::string(kGarbage, sizeof kGarbage - 1));
        case AlipayReplyStyle::UpperCaseKeys:
            upper_keys(response);
            name = upper(name);
            break;
        case AlipayReplyStyle::SpacedValues:
            return utf8_page("{" + json_string(name) + ":" + json_object(response) + "}\r\n" +
                             print_spaced(response));
        case AlipayReplyStyle::Normal:
        case AlipayReplyStyle::Truncated:
            break;
    }
    std::string body = alipay_proxy_page(name, response);
    // Halving cuts the page at a byte count, so the JSON head, the print_r part, or a multi-byte
    // character may end mid-way.
    if (script.reply_style == AlipayReplyStyle::Truncated) body.resize(body.size() / 2);
    return utf8_page(std::move(body));
}

// The script as the payment page's own reply is written (first_reply_style).
AlipayScript first_reply_script(const AlipayScript& script) {
    // Used only for the replies of barpay and qrpay themselves; query and refund render with the
    // script as it stands, so first_reply_style affects only the first page of an order.
    AlipayScript first = script;
    if (script.first_reply_style) first.reply_style = *script.first_reply_style;
    return first;
}

// Every reply begins with its code member, and barpay's answer lambda reads reply.front()
// expecting exactly that.
AlipayObject refusal(std::string code, std::string msg, std::string sub_code, std::string sub_msg) {
    return {text("code", std::move(code)), text("msg", std::move(msg)),
            text("sub_code", std::move(sub_code)), text("sub_msg", std::move(sub_msg))};
}

// Code 40004 is what the payment pages, query and refund use for a provider refusal; the sub_code
// and sub_msg carry the reason.
AlipayObject business_failed(std::string sub_code, std::string sub_msg) {
    return refusal("40004", "Business Failed", std::move(sub_code), std::move(sub_msg));
}

// Used where the outcome is ServiceBusy, and by query for a Busy order.
AlipayObject service_busy() {
    return refusal("20000", "Service Currently Unavailable", "isp.unknow-error", "系统繁忙");
}

// Only the code comes from the script; the msg and sub fields are always this permissions refusal.
AlipayObject other_code(const AlipayScript& script) {
    return refusal(script.other_code, "Insufficient Permissions",
                   "isv.insufficient-isv-permissions", "ISV权限不足");
}

}  // namespace

// Writes at indent 0, the same form alipay_proxy_page appends after the JSON line.
std::string php_print_r(const AlipayObject& object) {
    std::string out;
    print_object(out, object, 0);
    return out;
}

std::string alipay_proxy_page(std::string_view response_name, const AlipayObject& response) {
    // The sign is random on every page, 342 characters followed by "==", so two renderings of one
    // reply never compare equal.
    const std::string sign = random_text(342) + "==";
    return "{" + json_string(response_name) + ":" + json_object(response) +
           ",\"sign\":" + json_string(sign) + "}\n" + php_print_r(response);
}

// Everything the routes share. Each public AlipayProxy method and answer() take the mutex before
// touching it, and the page handlers run with it held throughout.
struct AlipayProxy::State {
    // Open is an order not yet settled. Paid and Closed come from pay(), next_answer or seeding,
    // while Refused and Busy come only from a query settling as the script says.
    enum class Status { Open, Paid, Closed, Refused, Busy };
    // What next_answer makes of one query, given the script's counts of unknown and waiting
    // queries.
    enum class Answer { NotExist, Waiting, Settled };

    // One out_trade_no of one appid. It keeps its own copy of the script it was made under, so
    // set_config later does not change how an existing order answers.
    struct Order {
        std::string appid, out_trade_no, trade_no, qr_code;
        std::int64_t total_fen = 0;
        AlipayScript script;
        Status status = Status::Open;
        bool buyer_known = false;  // a barcode payment's buyer, or a QR order once scanned
        // Counts queries of this order; next_answer compares the count with the script's
        // unknown_queries and waiting_queries.
        int queries = 0;
        std::string paid_at;
        // The sum of all refunds made so far; refund() refuses a new one larger than total_fen
        // minus this, and query reports TRADE_CLOSED once it reaches total_fen.
        std::int64_t refunded_fen = 0;
    };

    // The first request of a refund number and what it left.
    struct RefundNumber {
        // The fen asked the first time; a later request with the same number and a different
        // amount is refused as ACQ.CONTEXT_INCONSISTENT.
        std::int64_t fen = 0;
        bool made = false;
        std::string gmt_refund_pay;
        AlipayObject refusal;  // when it was refused
    };

    // A std::mutex cannot be locked twice by one thread, so the report callback, which runs with
    // it held, must not call back into AlipayProxy methods that lock it.
    mutable std::mutex mutex;
    AlipayProxyConfig config;
    std::map<std::string, Order> orders;                 // by appid and out_trade_no
    std::map<std::string, RefundNumber> refund_numbers;  // by appid, trade_no and out_request_no
    // Created at 0 by refund() for every number it sees. A count above zero means a refund script
    // has answered that number, and it counts those answers.
    std::map<std::string, int> scripted_answers;         // by the same key: a script's answers
    std::vector<AlipayRefund> refunds;
    TakenReport report;
    // Counts trade numbers made in this run; seed_order draws on it too when the seed has no
    // trade_no.
    std::uint64_t serial = 0;

    // The parts are joined with newlines, so appid "a" with out_trade_no "b" becomes "a\nb\n";
    // with a third part it becomes "a\nb\nc".
    static std::string key_of(std::string_view a, std::string_view b, std::string_view c = {}) {
        return std::string(a) + '\n' + std::string(b) + '\n' + std::string(c);
    }

    // The serial is zero-padded to 13 digits, so serial 7 gives "0000000000007" after the date and
    // the fixed digits. A serial of 13 digits or more is used as it is.
    std::string new_trade_no() {
        std::string serial_text = std::to_string(++serial);
        serial_text.insert(0, 13 - std::min<std::size_t>(13, serial_text.size()), '0');
        return beijing_time_text("%Y%m%d") + "2200141" + serial_text;
    }

    // A linear search over every order, since orders are keyed by out_trade_no but refunds name
    // the trade_no.
    Order* order_by_trade_no(std::string_view appid, std::string_view trade_no) {
        for (auto& [key, order] : orders)
            if (order.appid == appid && order.trade_no == trade_no) return &order;
        return nullptr;
    }

    // A discountable_amount that fen_of cannot read counts as 0 rather than -1.
    static std::int64_t discount_fen(const Order& order) {
        if (!order.script.discountable_amount) return 0;
        return std::max<std::int64_t>(0, fen_of(*order.script.discountable_amount));
    }

    // Worked through: total 1000 fen with discountable "2.50" gives 1000 − 250 = 750, shown as
    // "7.50". A discount larger than the total gives 0, never a negative amount.
    static std::int64_t buyer_paid_fen(const Order& order) {
        return std::max<std::int64_t>(0, order.total_fen - discount_fen(order));
    }

    static void add_discount(AlipayObject& reply, const Order& order) {
        if (order.script.discountable_amount)
            reply.push_back(text("discountable_amount", *order.script.discountable_amount));
    }

    // The payment time is the script's gmt_payment when it sets one, otherwise Beijing time now;
    // the order then counts as paid with its buyer known.
    void pay(Order& order) const {
        order.status = Status::Paid;
        order.buyer_known = true;
        order.paid_at = order.script.gmt_payment.empty() ? beijing_time_text("%Y-%m-%d %H:%M:%S")
                                                         : order.script.gmt_payment;
        // The reported amount is what the buyer paid after the discount, not the order total.
        if (report)
            report({"alipay-paid", order.out_trade_no, order.trade_no,
                    yuan_text(buyer_paid_fen(order))});
    }

    // The entries after the sub_msg of a payment page's refusal.
    static void unpaid_amounts(AlipayObject& reply, std::string_view out_trade_no) {
        // These go after sub_msg, so a refusal from a payment page or a query carries zero amounts
        // and the out_trade_no it was asked for.
        reply.push_back(text("buyer_pay_amount", "0.00"));
        reply.push_back(text("invoice_amount", "0.00"));
        reply.push_back(text("out_trade_no", std::string(out_trade_no)));
        reply.push_back(text("point_amount", "0.00"));
        reply.push_back(text("receipt_amount", "0.00"));
    }

    // --- barpay ----------------------------------------------------------------------------

    static AlipayObject paid_at_once(const Order& order) {
        // Success code 10000 with every amount set to the buyer-paid fen, except total_amount,
        // which keeps the full order total.
        const std::int64_t paid = buyer_paid_fen(order);
        AlipayObject reply = {text("code", "10000"), text("msg", "Success"),
                              text("buyer_logon_id", order.script.buyer_logon_id),
                              text("buyer_pay_amount", yuan_text(paid))};
        add_discount(reply, order);
        reply.push_back(fund_list("fund_bill_list", paid));
        reply.push_back(text("gmt_payment", order.paid_at));
        reply.push_back(text("invoice_amount", yuan_text(paid)));
        reply.push_back(text("out_trade_no", order.out_trade_no));
        reply.push_back(text("point_amount", "0.00"));
        reply.push_back(text("receipt_amount", yuan_text(paid)));
        reply.push_back(text("total_amount", yuan_text(order.total_fen)));
        reply.push_back(text("trade_no", order.trade_no));
        reply.push_back(text("buyer_user_id", std::string(kBuyerUserId)));
        return reply;
    }

    // Code 10003 with zero amounts: the order stays Open, and later queries settle it the way the
    // script says.
    static AlipayObject in_process(const Order& order) {
        AlipayObject reply = {text("code", "10003"), text("msg", "order success pay inprocess"),
                              text("buyer_logon_id", order.script.buyer_logon_id),
                              text("buyer_pay_amount", "0.00")};
        add_discount(reply, order);
        reply.push_back(text("invoice_amount", "0.00"));
        reply.push_back(text("out_trade_no", order.out_trade_no));
        reply.push_back(text("point_amount", "0.00"));
        reply.push_back(text("receipt_amount", "0.00"));
        reply.push_back(text("total_amount", yuan_text(order.total_fen)));
        reply.push_back(text("trade_no", order.trade_no));
        reply.push_back(text("buyer_user_id", std::string(kBuyerUserId)));
        return reply;
    }

    // A payment asked again with the number of an order the provider has.
    static AlipayObject repeated_order(const Order& order) {
        // Asked again for an order that is neither Paid nor Closed, including Open, Refused and
        // Busy ones, the payment page answers that the trade was tampered with.
        if (order.status == Status::Paid)
            return business_failed("ACQ.TRADE_HAS_SUCCESS", "交易已被支付");
        if (order.status == Status::Closed)
            return business_failed("ACQ.TRADE_HAS_CLOSE", "交易已经关闭");
        return business_failed("ACQ.CONTEXT_INCONSISTENT", "交易信息被篡改");
    }

    // The first script in config order that names this page and matches each condition it sets. An
    // empty auth_code_pattern, total_amount or out_trade_no matches anything.
    const AlipayScript* script_for(std::string_view page, const Fields& fields) const {
        const std::string auth_code = value_of(fields, "auth_code");
        const std::string amount = value_of(fields, "total_amount");
        const std::string out_trade_no = value_of(fields, "out_trade_no");
        for (const AlipayScript& s : config.scripts) {
            if (s.page != page) continue;
            if (!s.auth_code_pattern.empty() &&
                !matches_code_pattern(s.auth_code_pattern, auth_code))
                continue;
            if (!s.total_amount.empty() && s.total_amount != amount) continue;
            if (!s.out_trade_no.empty() && s.out_trade_no != out_trade_no) continue;
            return &s;
        }
        return nullptr;
    }

    // total_amount was checked by answer() before this is called, so fen_of cannot return -1 here.
    Order new_order(const Fields& fields, const AlipayScript& script) {
        Order order;
        order.appid = value_of(fields, "appid");
        order.out_trade_no = value_of(fields, "out_trade_no");
        order.total_fen = fen_of(value_of(fields, "total_amount"));
        order.script = script;
        order.trade_no = script.trade_no.empty() ? new_trade_no() : script.trade_no;
        return order;
    }

    // A barcode that no script matches gets the fallback, which is refused with the fallback's own
    // empty sub_code and sub_msg.
    HttpResponse barpay(const Fields& fields) {
        AlipayScript fallback;
        fallback.outcome = AlipayOutcome::Refused;
        const AlipayScript* found = script_for("barpay", fields);
        const AlipayScript& script = found ? *found : fallback;
        const std::string out_trade_no = value_of(fields, "out_trade_no");
        const std::string key = key_of(value_of(fields, "appid"), out_trade_no);
        // Code 10000 (paid) and 10003 (in process) carry their own amounts; every other reply gets
        // the zero amounts after its sub_msg.
        auto answer = [&](AlipayObject reply) {
            if (reply.front().text != "10000" && reply.front().text != "10003")
                unpaid_amounts(reply, out_trade_no);
            return rendered("alipay_trade_pay_response", std::move(reply),
                            first_reply_script(script));
        };
        // The existing order is checked before the script, so a second payment with the same
        // number never uses the script's outcome, even when a different script would match now.
        if (const auto existing = orders.find(key); existing != orders.end())
            return answer(repeated_order(existing->second));

        // Refused and OtherCode leave no order behind, so the same out_trade_no can be paid again
        // later and is answered afresh.
        switch (script.outcome) {
            case AlipayOutcome::Refused:
                return answer(business_failed(script.sub_code, script.sub_msg));
            case AlipayOutcome::OtherCode:
                return answer(other_code(script));
            case AlipayOutcome::Success:
            case AlipayOutcome::InProcess:
            case AlipayOutcome::ServiceBusy:
            case AlipayOutcome::EmptyPage:
                break;
        }
        // From here an order exists even when the reply is busy or an empty page. A repeated
        // payment then hits repeated_order, and a query follows the script's unknown and waiting
        // counts.
        Order& order = orders.emplace(key, new_order(fields, script)).first->second;
        order.buyer_known = true;
        switch (script.outcome) {
            case AlipayOutcome::Success:
                pay(order);
                return answer(paid_at_once(order));
            case AlipayOutcome::InProcess:
                return answer(in_process(order));
            case AlipayOutcome::ServiceBusy:
                return answer(service_busy());
            default:
                // Reached only for EmptyPage, since Refused and OtherCode returned above.
                return utf8_page("");
        }
    }

    // --- qrpay -----------------------------------------------------------------------------

    static AlipayObject precreated(const Order& order) {
        // omit_qr_code leaves the member out while the order keeps its qr_code, so qr_code_of
        // still returns it.
        AlipayObject reply = {text("code", "10000"), text("msg", "Success")};
        if (!order.script.omit_qr_code) reply.push_back(text("qr_code", order.qr_code));
        reply.push_back(text("out_trade_no", order.out_trade_no));
        return reply;
    }

    // With no matching script, unknown_queries of -1 makes every query of the order answer that
    // the trade does not exist.
    HttpResponse qrpay(const Fields& fields) {
        AlipayScript fallback;
        fallback.page = "qrpay";
        fallback.unknown_queries = -1;  // nobody scans it
        const AlipayScript* found = script_for("qrpay", fields);
        const AlipayScript& script = found ? *found : fallback;
        const std::string out_trade_no = value_of(fields, "out_trade_no");
        const std::string key = key_of(value_of(fields, "appid"), out_trade_no);
        auto refused = [&](AlipayObject reply) {
            reply.push_back(text("out_trade_no", out_trade_no));
            return rendered("alipay_trade_precreate_response", std::move(reply),
                            first_reply_script(script));
        };
        // Precreating an open order again returns the same reply with the same qr_code, rendered
        // with the order's own script.
        if (const auto existing = orders.find(key); existing != orders.end()) {
            const Order& order = existing->second;
            if (order.status == Status::Paid || order.status == Status::Closed)
                return refused(repeated_order(order));
            return rendered("alipay_trade_precreate_response", precreated(order),
                            first_reply_script(order.script));
        }
        switch (script.outcome) {
            case AlipayOutcome::Success:
            case AlipayOutcome::InProcess:
                break;
            case AlipayOutcome::ServiceBusy:
                return refused(service_busy());
            case AlipayOutcome::Refused:
                return refused(business_failed(script.sub_code, script.sub_msg));
            case AlipayOutcome::OtherCode:
                return refused(other_code(script));
            case AlipayOutcome::EmptyPage:
                return utf8_page("");
        }
        Order order = new_order(fields, script);
        // 21 random characters, lower-cased, follow the fixed prefix of the code.
        std::string code = random_text(21);
        for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        order.qr_code = "https://qr.alipay.com/bax0" + code;
        const Order& made = orders.emplace(key, std::move(order)).first->second;
        return rendered("alipay_trade_precreate_response", precreated(made),
                        first_reply_script(script));
    }

    // --- query -----------------------------------------------------------------------------

    Answer next_answer(Order& order) const {
        // Worked through with the default QR script (one unknown, one waiting): query 1 gives
        // NotExist, query 2 gives Waiting and marks the buyer known, and query 3 settles the order
        // as settles_as says. Later queries find it no longer Open.
        if (order.status != Status::Open) return Answer::Settled;
        const AlipayScript& s = order.script;
        const int q = ++order.queries;
        // A negative unknown_queries keeps the order unknown on every query, and the order never
        // reaches waiting or settling.
        if (s.unknown_queries < 0 || q <= s.unknown_queries) return Answer::NotExist;
        // A negative waiting_queries keeps the order waiting on every query after the unknown
        // ones.
        if (s.waiting_queries < 0 || q <= s.unknown_queries + s.waiting_queries) {
            order.buyer_known = true;
            return Answer::Waiting;
        }
        switch (s.settles_as) {
            case AlipaySettle::Paid:
                pay(order);
                break;
            case AlipaySettle::Closed:
                order.status = Status::Closed;
                break;
            case AlipaySettle::Refused:
                order.status = Status::Refused;
                break;
            case AlipaySettle::ServiceBusy:
                order.status = Status::Busy;
                break;
        }
        return Answer::Settled;
    }

    // The ACQ.TRADE_NOT_EXIST refusal, with the zero amounts a query refusal carries.
    static AlipayObject not_exist(std::string_view out_trade_no) {
        AlipayObject reply = business_failed("ACQ.TRADE_NOT_EXIST", "交易不存在");
        unpaid_amounts(reply, out_trade_no);
        return reply;
    }

    // Amounts are zero unless the order is Paid. The buyer fields and open_id appear only once the
    // buyer is known, so a QR order still unknown shows none of them.
    static AlipayObject queried(const Order& order, std::string_view trade_status) {
        const bool paid = order.status == Status::Paid;
        const std::int64_t fen = paid ? buyer_paid_fen(order) : 0;
        AlipayObject reply = {text("code", "10000"), text("msg", "Success")};
        if (order.buyer_known) {
            reply.push_back(text("buyer_logon_id", order.script.buyer_logon_id));
            reply.push_back(text("buyer_pay_amount", yuan_text(fen)));
            reply.push_back(text("buyer_user_id", std::string(kBuyerUserId)));
        }
        add_discount(reply, order);
        if (paid) reply.push_back(fund_list("fund_bill_list", fen));
        reply.push_back(text("invoice_amount", yuan_text(fen)));
        if (order.buyer_known) reply.push_back(text("open_id", std::string(kOpenId)));
        reply.push_back(text("out_trade_no", order.out_trade_no));
        reply.push_back(text("point_amount", "0.00"));
        reply.push_back(text("receipt_amount", yuan_text(fen)));
        if (paid) reply.push_back(text("send_pay_date", order.paid_at));
        reply.push_back(text("total_amount", yuan_text(order.total_fen)));
        reply.push_back(text("trade_no", order.trade_no));
        reply.push_back(text("trade_status", std::string(trade_status)));
        return reply;
    }

    // Each query can move the order on through next_answer, so the same query asked twice may get
    // different answers.
    HttpResponse query(const Fields& fields) {
        const std::string out_trade_no = value_of(fields, "out_trade_no");
        const auto found = orders.find(key_of(value_of(fields, "appid"), out_trade_no));
        constexpr std::string_view kName = "alipay_trade_query_response";
        // An order nobody made or seeded is rendered with a default script, so it gets the plain
        // reply style.
        if (found == orders.end()) return rendered(kName, not_exist(out_trade_no), AlipayScript{});
        Order& order = found->second;
        const AlipayScript& script = order.script;
        switch (next_answer(order)) {
            case Answer::NotExist:
                return rendered(kName, not_exist(out_trade_no), script);
            case Answer::Waiting:
                return rendered(kName, queried(order, "WAIT_BUYER_PAY"), script);
            case Answer::Settled:
                break;
        }
        AlipayObject reply;
        switch (order.status) {
            case Status::Paid:
                // A fully refunded order reads TRADE_CLOSED; a partly refunded one still reads
                // TRADE_SUCCESS.
                reply = queried(order, order.refunded_fen >= order.total_fen ? "TRADE_CLOSED"
                                                                             : "TRADE_SUCCESS");
                break;
            case Status::Closed:
                reply = queried(order, "TRADE_CLOSED");
                break;
            case Status::Refused:
                reply = business_failed(script.sub_code, script.sub_msg);
                unpaid_amounts(reply, out_trade_no);
                break;
            case Status::Busy:
            case Status::Open:
                reply = service_busy();
                unpaid_amounts(reply, out_trade_no);
                break;
        }
        return rendered(kName, std::move(reply), script);
    }

    // --- refund ----------------------------------------------------------------------------

    static AlipayObject refunded(const Order& order, const RefundNumber& number, bool again) {
        // With again set, fund_change is "N": the same refund number asked a second time moves no
        // money. refund_fee is the order's whole refunded total, while send_back_fee and the
        // detail list show only this number's fen.
        return {text("code", "10000"),
                text("msg", "Success"),
                text("trade_no", order.trade_no),
                text("out_trade_no", order.out_trade_no),
                text("buyer_logon_id", order.script.buyer_logon_id),
                text("fund_change", again ? "N" : "Y"),
                text("refund_fee", yuan_text(order.refunded_fen)),
                text("send_back_fee", yuan_text(number.fen)),
                text("gmt_refund_pay", number.gmt_refund_pay),
                fund_list("refund_detail_item_list", number.fen),
                text("buyer_user_id", std::string(kBuyerUserId))};
    }

    // A refund refusal keeps zero refund_fee and send_back_fee after the business refusal.
    static AlipayObject refund_refused(std::string sub_code, std::string sub_msg) {
        AlipayObject reply = business_failed(std::move(sub_code), std::move(sub_msg));
        reply.push_back(text("refund_fee", "0.00"));
        reply.push_back(text("send_back_fee", "0.00"));
        return reply;
    }

    // The first refund script whose trade_no and refund_amount each match or are empty.
    const AlipayRefundScript* refund_script_for(std::string_view trade_no,
                                                std::string_view amount) const {
        for (const AlipayRefundScript& s : config.refund_scripts)
            if ((s.trade_no.empty() || s.trade_no == trade_no) &&
                (s.refund_amount.empty() || s.refund_amount == amount))
                return &s;
        return nullptr;
    }

    // What a refund script answers: `number` is the refund it made (null when none).
    static HttpResponse scripted_refund(const AlipayRefundScript& script, const Order* order,
                                        const RefundNumber* number, const std::string& trade_no,
                                        const AlipayScript& style) {
        // InProcess and ServiceBusy are rendered as ordinary replies. The lost-reply outcomes
        // build the reply the provider would have sent, then hand it to lost_reply to be damaged,
        // delayed or dropped.
        constexpr std::string_view kName = "alipay_trade_refund_response";
        AlipayObject reply;
        switch (script.outcome) {
            case AlipayRefundOutcome::InProcess:
                reply = {text("code", "10003"), text("msg", "refund in process"),
                         text("trade_no", trade_no), text("refund_fee", "0.00"),
                         text("send_back_fee", "0.00")};
                return rendered(kName, std::move(reply), style);
            case AlipayRefundOutcome::ServiceBusy:
                reply = service_busy();
                reply.push_back(text("refund_fee", "0.00"));
                reply.push_back(text("send_back_fee", "0.00"));
                return rendered(kName, std::move(reply), style);
            case AlipayRefundOutcome::EmptyPage:
            case AlipayRefundOutcome::Refused:
                return utf8_page("");
            default:
                break;
        }
        // Without a refund made (none recorded, or the provider's checks failed) the lost reply
        // wraps a busy refusal instead of a refund.
        if (order && number) {
            reply = refunded(*order, *number, false);
        } else {
            reply = service_busy();
            reply.push_back(text("refund_fee", "0.00"));
            reply.push_back(text("send_back_fee", "0.00"));
        }
        HttpResponse page = rendered(kName, std::move(reply), style);
        static const std::map<AlipayRefundOutcome, LostReply> kLost = {
            {AlipayRefundOutcome::ErrorPage, LostReply::ErrorPage},
            {AlipayRefundOutcome::CutShort, LostReply::CutShort},
            {AlipayRefundOutcome::Garbage, LostReply::Garbage},
            {AlipayRefundOutcome::PhpError, LostReply::PhpError},
            {AlipayRefundOutcome::Reset, LostReply::Reset},
            {AlipayRefundOutcome::Late, LostReply::Late},
        };
        // delay_ms comes from the script and is given to lost_reply with the chosen LostReply.
        return lost_reply(std::move(page), kLost.at(script.outcome), script.delay_ms);
    }

    // A refund number is appid, trade_no and out_request_no together. Its first request fixes its
    // fen and its result, and every repeat is answered from that, unless a refund script is still
    // answering it.
    HttpResponse refund(const Fields& fields) {
        constexpr std::string_view kName = "alipay_trade_refund_response";
        const std::string appid = value_of(fields, "appid");
        const std::string trade_no = value_of(fields, "trade_no");
        const std::string amount = value_of(fields, "refund_amount");
        const std::int64_t fen = fen_of(amount);
        // order may be null here; the problem checks below refuse that case before anything
        // dereferences it.
        Order* order = order_by_trade_no(appid, trade_no);
        const AlipayScript style = order ? order->script : AlipayScript{};
        const std::string number_key = key_of(appid, trade_no, value_of(fields, "out_request_no"));
        const AlipayRefundScript* script = refund_script_for(trade_no, amount);
        const auto first = refund_numbers.find(number_key);
        // made points at the stored number only when it actually refunded, not when it was only
        // refused.
        const RefundNumber* made =
            first != refund_numbers.end() && first->second.made ? &first->second : nullptr;

        // A repeat the script still answers as it answered the first request.
        int& answered = scripted_answers[number_key];
        // Worked through: a script without repeats that made the refund has repeats 0, so the
        // second request falls through to the stored result and gets fund_change "N". A script
        // that made no refund has repeats -1 and answers every repeat the same way.
        if (script && answered > 0 && script->outcome != AlipayRefundOutcome::Refused &&
            (!made || made->fen == fen)) {
            const int repeats = script->repeats.value_or(made ? 0 : -1);
            if (repeats < 0 || answered <= repeats) {
                ++answered;
                return scripted_refund(*script, order, made, trade_no, style);
            }
        }

        // A number already seen answers from what it left: a different amount is refused, a made
        // refund is confirmed again, and a refused one gets its stored refusal.
        if (first != refund_numbers.end()) {
            const RefundNumber& number = first->second;
            if (number.fen != fen)
                return rendered(kName, refund_refused("ACQ.CONTEXT_INCONSISTENT", "交易信息被篡改"),
                                style);
            if (number.made) return rendered(kName, refunded(*order, number, true), style);
            return rendered(kName, number.refusal, style);
        }

        // The refusal is stored under the number, so later requests with the same number and
        // amount get the same refusal.
        auto refuse = [&](std::string sub_code, std::string sub_msg) {
            RefundNumber& number = refund_numbers[number_key];
            number.fen = fen;
            number.refusal = refund_refused(std::move(sub_code), std::move(sub_msg));
            return rendered(kName, number.refusal, style);
        };
        // A Refused script refuses before the order is even looked at, and its refusal is stored
        // like the provider's own.
        if (script && script->outcome == AlipayRefundOutcome::Refused)
            return refuse(script->sub_code, script->sub_msg);

        // These are the provider's checks, applied in this order: no such trade, a trade not paid,
        // then an amount above what remains.
        std::string problem_code, problem_text;
        if (!order) {
            problem_code = "ACQ.TRADE_NOT_EXIST";
            problem_text = "交易不存在";
        } else if (order->status != Status::Paid) {
            problem_code = "ACQ.TRADE_STATUS_ERROR";
            problem_text = "交易状态不合法";
        } else if (fen > order->total_fen - order->refunded_fen) {
            problem_code = "ACQ.REFUND_AMT_NOT_EQUAL_TOTAL";
            problem_text = "退款金额超限";
        }
        // A script whose repeats are over lets the provider answer: its checks, then the refund.
        const bool scripted = script && answered == 0;
        // Once a script has answered this number before, or none matches, the provider's own
        // checks decide.
        if (!scripted && !problem_code.empty()) return refuse(problem_code, problem_text);

        RefundNumber* number = nullptr;
        // A scripted answer records a refund only when the script sets made; otherwise the number
        // stays unrecorded, and its next request goes through the script again.
        if (problem_code.empty() && (!scripted || script->made)) {
            number = &refund_numbers[number_key];
            number->fen = fen;
            number->made = true;
            number->gmt_refund_pay = beijing_time_text("%Y-%m-%d %H:%M:%S");
            // Recorded before the reply is shaped, so a lost or damaged scripted reply still
            // leaves the refund made and listed in refunds().
            order->refunded_fen += fen;
            refunds.push_back({appid, trade_no, value_of(fields, "out_request_no"), yuan_text(fen),
                               number->gmt_refund_pay});
            if (report)
                report({"alipay-refund", trade_no, refunds.back().out_request_no,
                        refunds.back().refund_amount});
            // With no script involved, the provider confirms the refund at once as a first
            // request.
            if (!scripted) return rendered(kName, refunded(*order, *number, false), style);
        }
        // Counts this scripted answer for the number; the repeat check above compares this count
        // with the script's repeats.
        ++answered;
        return scripted_refund(*script, order, number, trade_no, style);
    }

    // --- every page ------------------------------------------------------------------------

    static HttpResponse bad_request(std::string line) {
        // A 400 with one plain-text line, used only when the form itself is malformed.
        HttpResponse response;
        response.status = 400;
        response.content_type = "text/plain; charset=utf-8";
        response.body = std::move(line) + "\n";
        return response;
    }

    // Each request must send exactly the page's fields, in order and with no extras; any other set
    // gets the full expected list back. Values must then survive sanitize_utf8 unchanged.
    static std::string form_problem(const PageForm& form, const Fields& fields) {
        bool in_order = fields.size() == form.fields.size();
        for (std::size_t i = 0; in_order && i < fields.size(); ++i)
            in_order = fields[i].first == form.fields[i];
        if (!in_order) {
            std::string line = "expected the form fields";
            for (std::size_t i = 0; i < form.fields.size(); ++i)
                line += (i ? ", " : " ") + std::string(form.fields[i]);
            return line + " in this order";
        }
        for (const auto& [name, value] : fields)
            if (sanitize_utf8(value) != value) return "the value of " + name + " is not UTF-8";
        return {};
    }

    // Checks run in a fixed order: unknown page (404), form shape (400), appid (40002), empty
    // argument (40001), then amounts. Only after all of them does the page handler run.
    HttpResponse answer(const HttpRequest& request) {
        // Routes exist only under kPrefix, so the substr cannot run past the path.
        const std::string_view page_path = std::string_view(request.path).substr(kPrefix.size());
        const auto form = std::find_if(page_forms().begin(), page_forms().end(),
                                       [&](const PageForm& f) { return f.page == page_path; });
        if (form == page_forms().end()) {
            HttpResponse missing = utf8_page("Not Found");
            missing.status = 404;
            return missing;
        }
        // Parsing and the form check run before the lock; only the checks that read config, and
        // the handlers, run with it held.
        const Fields fields = php_form_pairs(request.body);
        if (std::string problem = form_problem(*form, fields); !problem.empty())
            return bad_request(std::move(problem));

        std::lock_guard lock(mutex);
        const AlipayScript plain;
        // form_problem has matched the fields to the form, and every form ends with appid, so this
        // is always the appid value.
        const std::string& appid = fields.back().second;
        if (std::find(config.appids.begin(), config.appids.end(), appid) == config.appids.end())
            return rendered(
                form->response,
                refusal("40002", "Invalid Arguments", "isv.invalid-app-id", "无效的AppID参数"),
                plain);
        // An empty appid is left to the appid check above; any other empty value names itself in
        // the missing-parameter message.
        for (const auto& [name, value] : fields)
            if (value.empty() && name != "appid")
                return rendered(form->response,
                                refusal("40001", "Missing Required Arguments",
                                        "isv.missing-parameter", "缺少必选参数" + name),
                                plain);
        // Only the forms that carry one of these fields are checked; query carries neither.
        for (const char* name : {"total_amount", "refund_amount"}) {
            const auto field = std::find_if(fields.begin(), fields.end(),
                                            [&](const auto& f) { return f.first == name; });
            if (field == fields.end()) continue;
            const std::int64_t fen = fen_of(field->second);
            // fen_of's -1 for unreadable text and a zero amount are both invalid here, so handlers
            // always see a positive amount.
            if (fen < 1)
                return rendered(form->response,
                                refusal("40002", "Invalid Arguments", "isv.invalid-parameter",
                                        std::string(name) + "参数无效"),
                                plain);
            if (fen > kMostFen)
                return rendered(form->response,
                                business_failed("ACQ.TOTAL_FEE_EXCEED", "订单金额超过限额"), plain);
        }
        // The form matched one of the four pages, so any page not named here is the refund page.
        if (form->page == "f2fpay/barpay.php") return barpay(fields);
        if (form->page == "f2fpay/qrpay.php") return qrpay(fields);
        if (form->page == "f2fpay/query.php") return query(fields);
        return refund(fields);
    }
};

// script_for takes the first match in this order, so when a barcode could match both patterns, the
// confirm script listed first decides.
std::vector<AlipayScript> default_alipay_scripts() {
    // A barcode matching this pattern gets in process, then two waiting queries before the order
    // settles as settles_as says.
    AlipayScript confirm;
    confirm.auth_code_pattern = "28############0000";
    confirm.outcome = AlipayOutcome::InProcess;
    confirm.waiting_queries = 2;

    // Every other setting keeps the AlipayScript defaults.
    AlipayScript paid;
    paid.auth_code_pattern = "28################";

    // A QR order is unknown on its first query and waiting on its second.
    AlipayScript shown;
    shown.page = "qrpay";
    shown.unknown_queries = 1;
    shown.waiting_queries = 1;
    return {confirm, paid, shown};
}

// Accepts the Alipay appid of each of the maker's accounts that has one; requests from any other
// appid get the invalid-AppID refusal.
AlipayProxyConfig default_alipay_proxy_config(const MakerConfig& maker) {
    AlipayProxyConfig config;
    for (const auto& [name, account] : maker.accounts)
        if (!account.info.alipay_appid.empty()) config.appids.push_back(account.info.alipay_appid);
    config.scripts = default_alipay_scripts();
    return config;
}

std::string AlipayProxyCall::field(std::string_view name) const {
    return value_of(fields, name);
}

// Each route keeps its own reference to the state, so the handlers never reach a State that has
// been destroyed.
AlipayProxy::AlipayProxy(HttpServer& server, AlipayProxyConfig config)
    : server_(server), state_(std::make_shared<State>()) {
    state_->config = std::move(config);
    std::shared_ptr<State> state = state_;
    for (const PageForm& form : page_forms())
        server_.route(std::string(kPrefix) + std::string(form.page),
                      [state](const HttpRequest& request) { return state->answer(request); });
}

// Returns a copy taken under the lock, so editing it has no effect until set_config is called.
AlipayProxyConfig AlipayProxy::config() const {
    std::lock_guard lock(state_->mutex);
    return state_->config;
}

// Later requests match against the new scripts and appids; orders already made keep the scripts
// they were made with.
void AlipayProxy::set_config(AlipayProxyConfig config) {
    std::lock_guard lock(state_->mutex);
    state_->config = std::move(config);
}

// A seeded order replaces any order under the same appid and out_trade_no. Its buyer is known from
// the start, so queries show the buyer fields.
void AlipayProxy::seed_order(const AlipaySeededOrder& seeded) {
    std::lock_guard lock(state_->mutex);
    State::Order order;
    order.appid = seeded.appid;
    order.out_trade_no = seeded.out_trade_no;
    order.trade_no = seeded.trade_no.empty() ? state_->new_trade_no() : seeded.trade_no;
    order.total_fen = fen_of(seeded.total_amount);
    order.script.buyer_logon_id = seeded.buyer_logon_id;
    order.script.discountable_amount = seeded.discountable_amount;
    order.script.reply_style = seeded.reply_style;
    // A seeded order still Open waits on every query once any unknown_queries have passed, since a
    // negative waiting_queries never runs out.
    order.script.waiting_queries = -1;
    order.buyer_known = true;
    if (seeded.trade_status == "TRADE_SUCCESS") {
        order.status = State::Status::Paid;
        order.paid_at = seeded.send_pay_date;
    } else if (seeded.trade_status == "TRADE_CLOSED") {
        order.status = State::Status::Closed;
    }
    // Any trade_status other than TRADE_SUCCESS and TRADE_CLOSED leaves the order Open.
    state_->orders[State::key_of(order.appid, order.out_trade_no)] = std::move(order);
}

// Searches across every appid and returns the first order with this out_trade_no, or an empty
// string when none has it.
std::string AlipayProxy::trade_no_of(std::string_view out_trade_no) const {
    std::lock_guard lock(state_->mutex);
    for (const auto& [key, order] : state_->orders)
        if (order.out_trade_no == out_trade_no) return order.trade_no;
    return {};
}

// Empty for barcode orders, seeded orders and orders no one has made, since only qrpay sets a
// qr_code.
std::string AlipayProxy::qr_code_of(std::string_view out_trade_no) const {
    std::lock_guard lock(state_->mutex);
    for (const auto& [key, order] : state_->orders)
        if (order.out_trade_no == out_trade_no) return order.qr_code;
    return {};
}

// Reads the server's record of requests rather than the state, so it takes no lock and also lists
// requests that were refused, including 404s under the prefix.
std::vector<AlipayProxyCall> AlipayProxy::calls() const {
    std::vector<AlipayProxyCall> calls;
    for (HttpRequest& request : server_.requests()) {
        if (request.path.compare(0, kPrefix.size(), kPrefix) != 0) continue;
        AlipayProxyCall call;
        call.page = request.path.substr(kPrefix.size());
        call.fields = php_form_pairs(request.body);
        call.request = std::move(request);
        calls.push_back(std::move(call));
    }
    return calls;
}

// Page names here are the paths after kPrefix, such as "f2fpay/refund.php".
std::vector<AlipayProxyCall> AlipayProxy::calls_for(std::string_view page) const {
    std::vector<AlipayProxyCall> found;
    for (AlipayProxyCall& call : calls())
        if (call.page == page) found.push_back(std::move(call));
    return found;
}

// Lists every refund the provider or a script made, in the order they were made; refusals are not
// listed.
std::vector<AlipayRefund> AlipayProxy::refunds() const {
    std::lock_guard lock(state_->mutex);
    return state_->refunds;
}

// The callback is called from pay() and refund() while the state's mutex is held, for each payment
// that settles and each refund made.
void AlipayProxy::report_takings(TakenReport report) {
    std::lock_guard lock(state_->mutex);
    state_->report = std::move(report);
}

}  // namespace corvanta::sandbox

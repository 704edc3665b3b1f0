/*
 * Simulates the WeChat Pay merchant XML API on the sandbox HTTP server: barcode payment, native QR
 * orders, order and refund queries, closing orders, and statement downloads. Every route except
 * the customer's payment funnels into State::answer. It parses the XML body, checks merchant,
 * sub-merchant and MD5 signature against the configuration, and dispatches to a handler while
 * holding State's mutex. Handlers keep orders in one map keyed by merchant, sub-merchant and
 * out_trade_no. A WeChatPayScript chosen by trade type, auth code and amount decides each order's
 * outcome and how its replies are distorted. Replies are built as ordered Reply fields, signed,
 * rendered to XML and optionally restyled.
 */
#include "sandbox/wechat_pay.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "common/encoding.h"
#include "common/url_codec.h"
#include "sandbox/peer_text.h"

namespace corvanta::sandbox {
namespace {

// The return_msg texts of request-level FAIL replies sent by answer() and the handlers.
constexpr std::string_view kPostOnly = "请使用post方法";
constexpr std::string_view kBadXml = "XML格式错误";
constexpr std::string_view kMerchantMismatch = "appid和mch_id不匹配";
constexpr std::string_view kSignatureError = "签名错误";
constexpr std::string_view kSubMerchantMismatch = "sub_mch_id与mch_id不匹配";
constexpr std::string_view kSubAppIdMismatch = "sub_mch_id与sub_appid不匹配";
constexpr std::string_view kTotalFeeFormat = "total_fee参数格式错误";

// Makes the route prefix start and end with '/': "api" and "/api" both become "/api/", and an
// empty prefix becomes "/". Routes are registered as prefix + "pay/...", so the trailing slash is
// needed.
std::string normalized_prefix(std::string_view prefix) {
    std::string result(prefix);
    if (result.empty() || result.front() != '/') result.insert(result.begin(), '/');
    if (result.back() != '/') result += '/';
    return result;
}

// Returns the first field with that name, or an empty string when there is none. An empty value
// and a missing field look the same here, which is why has() exists.
std::string value_of(const WeChatPayFieldList& fields, std::string_view name) {
    for (const auto& [key, value] : fields)
        if (key == name) return value;
    return {};
}

bool has(const WeChatPayFieldList& fields, std::string_view name) {
    return std::any_of(fields.begin(), fields.end(),
                       [&](const auto& field) { return field.first == name; });
}

// --- request XML ---------------------------------------------------------------------------------

// One entity at the start of `text` (which begins with "&"); its length in `used`.
bool unescape_entity(std::string_view text, std::string& out, std::size_t& used) {
    // Accepts the five named XML entities and decimal or hex character references. The ';' must
    // come within 12 characters, so a stray '&' cannot swallow the rest of the value, and the name
    // must be at least one character long. `used` is set before later checks can fail, so callers
    // only read it on success.
    const std::size_t end = text.find(';');
    if (end == std::string_view::npos || end < 2 || end > 12) return false;
    const std::string_view name = text.substr(1, end - 1);
    used = end + 1;
    if (name == "amp")
        out += '&';
    else if (name == "lt")
        out += '<';
    else if (name == "gt")
        out += '>';
    else if (name == "quot")
        out += '"';
    else if (name == "apos")
        out += '\'';
    else if (name[0] == '#') {
        const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        const std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty()) return false;
        std::uint32_t code = 0;
        for (const char c : digits) {
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return false;
            // The range check inside the loop also keeps the sum from overflowing. code is at most
            // 0x10FFFF before each step, so code*16+15 fits in 32 bits. "&#x4E2D;" gives 0x4E2D,
            // while "&#x110000;" is rejected.
            code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            if (code > 0x10FFFF) return false;
        }
        // Rejects NUL and UTF-16 surrogate halves, which XML does not allow as characters, instead
        // of writing invalid UTF-8.
        if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) return false;
        append_utf8(out, code);
    } else {
        return false;
    }
    return true;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void skip_space(std::string_view text, std::size_t& at) {
    while (at < text.size() && is_space(text[at])) ++at;
}

// Tag names accept only letters, digits and '_' as std::isalnum classifies them, so attributes or
// namespace prefixes make the parse fail.
bool is_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Returns the rest of `text` from `at`. When `at` equals the size, the view is empty.
std::string_view starts(std::string_view text, std::size_t at) {
    return text.substr(at);
}

}  // namespace

// Parses the flat <xml> bodies the API uses. It takes an optional "<?xml ...?>" declaration and
// one <xml> root, then child elements holding text, entities or CDATA but no nested markup; only
// whitespace may follow </xml>. Field order is kept, and a repeated name fails the parse. `fields`
// is cleared first; on failure it keeps whatever was parsed before the error, so callers must
// check the result.
bool parse_wechat_pay_xml(std::string_view body, WeChatPayFieldList& fields) {
    fields.clear();
    std::size_t at = 0;
    skip_space(body, at);
    // The declaration is skipped up to the first "?>" without looking at what it says.
    if (starts(body, at).substr(0, 5) == "<?xml") {
        const std::size_t end = body.find("?>", at);
        if (end == std::string_view::npos) return false;
        at = end + 2;
        skip_space(body, at);
    }
    if (starts(body, at).substr(0, 5) != "<xml>") return false;
    at += 5;
    for (;;) {
        skip_space(body, at);
        if (starts(body, at).substr(0, 6) == "</xml>") {
            at += 6;
            skip_space(body, at);
            // Any text other than whitespace after </xml> fails the whole parse.
            return at == body.size();
        }
        if (at >= body.size() || body[at] != '<') return false;
        std::size_t name_end = at + 1;
        while (name_end < body.size() && is_name_char(body[name_end])) ++name_end;
        // A name must be non-empty and followed directly by '>'. "<total_fee>" passes, while "<a
        // b='1'>" and "<a/>" fail.
        if (name_end == at + 1 || name_end >= body.size() || body[name_end] != '>') return false;
        const std::string name(body.substr(at + 1, name_end - at - 1));
        // A duplicate name fails the parse, so value_of on a parsed request never has to choose
        // between two values.
        if (has(fields, name)) return false;
        const std::string closing = "</" + name + ">";
        at = name_end + 1;

        std::string value;
        for (;;) {
            if (at >= body.size()) return false;
            const std::string_view rest = starts(body, at);
            // CDATA sections, entities and plain characters can alternate within one value and are
            // concatenated: "<a>x<![CDATA[&]]>&amp;</a>" gives "x&&".
            if (rest.substr(0, 9) == "<![CDATA[") {
                const std::size_t end = rest.find("]]>", 9);
                if (end == std::string_view::npos) return false;
                value.append(rest.substr(9, end - 9));
                at += end + 3;
            } else if (rest.substr(0, closing.size()) == closing) {
                at += closing.size();
                break;
            } else if (rest[0] == '<' || rest.substr(0, 3) == "]]>") {
                return false;  // markup inside a value: not XML
            } else if (rest[0] == '&') {
                std::size_t used = 0;
                if (!unescape_entity(rest, value, used)) return false;
                at += used;
            } else {
                value += rest[0];
                ++at;
            }
        }
        fields.emplace_back(name, std::move(value));
    }
}

// Builds the MD5 sign from every field except "sign" that has a non-empty value. The fields are
// sorted by name and joined as name=value with '&', then "&key=" and the API key are appended, and
// the digest is written as uppercase hex. Fields b=2, a=1, c="" give "a=1&b=2&key=K". Values are
// used as parsed, with entities already decoded. A failed digest returns an empty string.
std::string wechat_pay_signature(const WeChatPayFieldList& fields, std::string_view api_key) {
    std::vector<std::pair<std::string, std::string>> sorted;
    // The provider's rule: the sign itself and every parameter with an empty value take no part.
    for (const auto& field : fields)
        if (field.first != "sign" && !field.second.empty()) sorted.push_back(field);
    // stable_sort keeps fields with equal names in their given order, so the text is
    // deterministic.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text;
    for (const auto& [name, value] : sorted) {
        if (!text.empty()) text += '&';
        text += name + "=" + value;
    }
    text += "&key=";
    text += api_key;

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0F];
    }
    return hex;
}

namespace {

// --- replies
// ---------------------------------------------------------------------------------------

struct ReplyField {
    std::string name, value;
    bool number = false;  // written bare (total_fee, cash_fee, coupon_fee)
};

// An ordered list of reply fields; the order they are added is the order they are rendered in.
class Reply {
  public:
    void text(std::string name, std::string value) {
        fields_.push_back({std::move(name), std::move(value), false});
    }
    void number(std::string name, std::int64_t value) {
        fields_.push_back({std::move(name), std::to_string(value), true});
    }
    /// Signs the reply: sign goes right after nonce_str.
    void sign(std::string_view key) {
        // The signature covers only the fields added so far, so sign() must come after every other
        // field. It is placed right after nonce_str, or at the end when there is none.
        WeChatPayFieldList plain;
        for (const ReplyField& field : fields_) plain.emplace_back(field.name, field.value);
        const std::string signature = wechat_pay_signature(plain, key);
        auto nonce = std::find_if(fields_.begin(), fields_.end(),
                                  [](const ReplyField& f) { return f.name == "nonce_str"; });
        fields_.insert(nonce == fields_.end() ? fields_.end() : nonce + 1,
                       ReplyField{"sign", signature, false});
    }
    const std::vector<ReplyField>& fields() const { return fields_; }

  private:
    std::vector<ReplyField> fields_;
};

// Escapes only &, < and >, which is enough for element text; used for ReplyStyle::NoCData.
std::string escaped_text(std::string_view value) {
    std::string out;
    for (const char c : value) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A value inside CDATA; a "]]>" in it is split over two sections, as XML writers do.
std::string cdata(std::string_view value) {
    // Each "]]>" is cut after its "]]", which closes one section, and its '>' opens the next.
    // "a]]>b" becomes "<![CDATA[a]]]]><![CDATA[>b]]>", which parse_wechat_pay_xml reads back as
    // "a]]>b".
    std::string out = "<![CDATA[";
    std::size_t at = 0;
    for (std::size_t end; (end = value.find("]]>", at)) != std::string_view::npos; at = end + 2)
        out.append(value.substr(at, end + 2 - at)).append("]]><![CDATA[");
    out.append(value.substr(at));
    return out + "]]>";
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// What a reply written as ReplyStyle::HtmlError or Garbage holds instead.
constexpr std::string_view kHtmlErrorPage =
    "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n<center><h1>502 Bad "
    "Gateway</h1></center>\r\n</body>\r\n</html>\r\n";
// These bytes replace the reply for ReplyStyle::Garbage. The length comes from the array size
// because the bytes contain a zero byte that strlen would stop at.
constexpr char kGarbageBytes[] = "\x1f\x8b\x08\x00\xc3\x9e\xff\xfe<xm\x00\x9dl>\x01\x80\xbf\xc0";
constexpr std::string_view kGarbageReply(kGarbageBytes, sizeof kGarbageBytes - 1);

// A rendered reply's body as `style` writes it, for the styles that need no more than the Normal
// text: cut short, or replaced by an error page or garbage.
std::string restyled(std::string body, ReplyStyle style) {
    // Truncated keeps the first half of the rendered bytes, which can split a tag or a multi-byte
    // character. Styles other than these three pass the body through unchanged.
    if (style == ReplyStyle::Truncated) body.resize(body.size() / 2);
    if (style == ReplyStyle::HtmlError) return std::string(kHtmlErrorPage);
    if (style == ReplyStyle::Garbage) return std::string(kGarbageReply);
    return body;
}

// Renders the fields in order inside <xml>, or <XML> for UpperCaseTags. Numbers are written bare,
// text as CDATA, or escaped under NoCData. The signature was computed over the lower-case names,
// so UpperCaseTags renders names that differ from the ones that were signed. Styles that replace
// or cut the whole body are applied afterwards by restyled.
std::string render(const Reply& reply, ReplyStyle style) {
    const bool upper_tags = style == ReplyStyle::UpperCaseTags;
    std::string out = upper_tags ? "<XML>" : "<xml>";
    for (const ReplyField& field : reply.fields()) {
        const std::string tag = upper_tags ? upper(field.name) : field.name;
        std::string value;
        if (field.number)
            value = field.value;
        else if (style == ReplyStyle::NoCData)
            value = escaped_text(field.value);
        else
            value = cdata(field.value);
        out += "<" + tag + ">" + value + "</" + tag + ">";
    }
    out += upper_tags ? "</XML>" : "</xml>";
    return restyled(std::move(out), style);
}

// Every reply, success or failure, goes out as text/plain UTF-8; no status is set here.
HttpResponse xml_response(std::string body) {
    HttpResponse response;
    response.content_type = "text/plain; charset=utf-8";
    response.body = std::move(body);
    return response;
}

// A request-level failure with only return_code FAIL and return_msg, and no sign. The style lets a
// script distort even this reply.
HttpResponse return_fail(std::string_view message, ReplyStyle style = ReplyStyle::Normal) {
    Reply reply;
    reply.text("return_code", "FAIL");
    reply.text("return_msg", std::string(message));
    return xml_response(render(reply, style));
}

// The standard trade_state_desc text for each state; an unknown state gets an empty description.
std::string usual_state_desc(std::string_view state) {
    static const std::map<std::string, std::string, std::less<>> texts = {
        {"SUCCESS", "支付成功"}, {"USERPAYING", "需要用户输入支付密码"},   {"NOTPAY", "订单未支付"},
        {"CLOSED", "已关闭"},    {"PAYERROR", "支付失败，请重新下单支付"}, {"REVOKED", "已撤销"},
        {"REFUND", "转入退款"},  {"ORDERNOTEXIST", "订单不存在"},
    };
    const auto found = texts.find(state);
    return found == texts.end() ? std::string() : found->second;
}

// A script takes a call when its auth-code pattern matches and its total_fee equals the amount. An
// empty pattern or a negative total_fee accepts anything.
bool takes(const WeChatPayScript& script, std::string_view auth_code, std::int64_t total_fee) {
    if (!script.auth_code_pattern.empty() &&
        !matches_code_pattern(script.auth_code_pattern, auth_code))
        return false;
    return script.total_fee < 0 || script.total_fee == total_fee;
}

// A whole positive number no larger than `maximum`, or -1.
std::int64_t total_fee_value(std::string_view text, std::int64_t maximum) {
    // Only digits are accepted, with no sign or spaces, and the running value is checked against
    // `maximum` after each digit. "00012" gives 12, while "0" and anything above `maximum` give
    // -1.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return -1;
    std::int64_t value = 0;
    for (const char c : text) {
        value = value * 10 + (c - '0');
        if (value > maximum) return -1;
    }
    return value > 0 ? value : -1;
}

}  // namespace

// --- the API
// -----------------------------------------------------------------------------------------

struct WeChatPay::State {
    // Holds everything later replies about an order need: the identifiers echoed by head(), the
    // amounts, and the script copied at creation, so later configuration changes leave it alone.
    // It also holds the query count and the payment and refund state.
    struct Order {
        std::string appid, mch_id, sub_mch_id, sub_appid;  // sub_appid: only when sent non-empty
        std::string out_trade_no, attach;
        std::string trade_type = "MICROPAY";
        std::string code_url;  // native orders
        std::int64_t total_fee = 0;
        WeChatPayScript script;
        // Counts the orderquery calls made while the order was unpaid; it drives the script's
        // erring and pending phases.
        int queries = 0;
        bool paid = false;
        std::string transaction_id, time_end;
        // The sum of all refund_fee values. refund() checks it against total_fee so refunds never
        // exceed the payment.
        std::int64_t refunded_fee = 0;
        std::vector<WeChatPayRefund> refunds;  // in the order they were made
        bool closed = false;                   // by pay/closeorder: nobody can pay it any more
    };

    // Guards config, orders, report and serial. The handlers rely on answer() holding it.
    // customer_pay, refund and the public WeChatPay methods lock it themselves.
    mutable std::mutex mutex;
    WeChatPayConfig config;
    // std::map iterates in key order, not creation order, which decides which order a scan finds
    // first.
    std::map<std::string, Order> orders;  // by mch_id, sub_mch_id and out_trade_no
    TakenReport report;
    // A single counter shared by transaction ids and refund numbers, so each new number is larger
    // than every earlier one.
    std::uint64_t serial = 0;

    // Joins the three parts with '\n' between them. An empty sub_mch_id still leaves its
    // separator, so an order with a sub-merchant and one without get different keys.
    static std::string order_key(std::string_view mch_id, std::string_view sub_mch_id,
                                 std::string_view out_trade_no) {
        return std::string(mch_id) + '\n' + std::string(sub_mch_id) + '\n' +
               std::string(out_trade_no);
    }

    // The common head of a reply with return_code SUCCESS.
    static void head(Reply& reply, const Order& order) {
        // The fields every SUCCESS reply starts with; sub_appid and sub_mch_id appear only when
        // set.
        reply.text("return_code", "SUCCESS");
        reply.text("return_msg", "OK");
        reply.text("appid", order.appid);
        reply.text("mch_id", order.mch_id);
        if (!order.sub_appid.empty()) reply.text("sub_appid", order.sub_appid);
        if (!order.sub_mch_id.empty()) reply.text("sub_mch_id", order.sub_mch_id);
    }

    // Marks the order paid. time_end comes from the script, or else from the current Beijing time
    // as YYYYMMDDhhmmss. Without a scripted id, transaction_id is "4200001" plus time_end's eight
    // date digits plus the serial zero-padded to 13 digits; serial 5 gives a 28-character id
    // ending in "0000000000005". The report receives the cash amount: total_fee less coupon_fee,
    // never below 0.
    void pay(Order& order) {
        order.paid = true;
        order.time_end = order.script.time_end.empty() ? beijing_time_text("%Y%m%d%H%M%S")
                                                       : order.script.time_end;
        if (!order.script.transaction_id.empty()) {
            order.transaction_id = order.script.transaction_id;
        } else {
            std::string serial_text = std::to_string(++serial);
            serial_text.insert(0, 13 - std::min<std::size_t>(13, serial_text.size()), '0');
            order.transaction_id = "4200001" + order.time_end.substr(0, 8) + serial_text;
        }
        if (report)
            report({"wechat-paid", order.out_trade_no, order.transaction_id,
                    std::to_string(
                        std::max<std::int64_t>(0, order.total_fee - order.script.coupon_fee))});
    }

    // The payment fields shared by the micropay and orderquery replies. sub_openid appears only
    // for orders with a sub_appid, and coupon_fee only when positive. cash_fee is total_fee minus
    // coupon_fee, floored at 0: 1000 with a 300 coupon gives 700.
    static void paid_fields(Reply& reply, const Order& order) {
        const WeChatPayScript& script = order.script;
        reply.text("openid", script.openid);
        reply.text("is_subscribe", "Y");
        if (!order.sub_appid.empty()) {
            reply.text("sub_openid", script.sub_openid);
            reply.text("sub_is_subscribe", "Y");
        }
        reply.text("trade_type", order.trade_type);
        reply.text("bank_type", "CFT");
        reply.text("fee_type", "CNY");
        reply.number("total_fee", order.total_fee);
        if (script.coupon_fee > 0) reply.number("coupon_fee", script.coupon_fee);
        reply.text("cash_fee_type", "CNY");
        reply.number("cash_fee", std::max<std::int64_t>(0, order.total_fee - script.coupon_fee));
        reply.text("transaction_id", order.transaction_id);
        reply.text("out_trade_no", order.out_trade_no);
        reply.text("attach", order.attach);
        reply.text("time_end", order.time_end);
    }

    // Signs with the API key of the order's mch_id; config.merchants.at throws std::out_of_range
    // for a merchant that is not configured. Requests that reach this point through answer() have
    // already passed that check. WrongSignature appends text to the key, so the sign is well
    // formed but does not verify.
    std::string signed_reply(Reply& reply, const Order& order) const {
        const std::string& key = config.merchants.at(order.mch_id).api_key;
        reply.sign(order.script.reply_style == ReplyStyle::WrongSignature ? key + "-not-the-key"
                                                                          : key);
        return render(reply, order.script.reply_style);
    }

    // Copies the identifiers straight from the request. The script stays default until the caller
    // picks one.
    static Order new_order(const WeChatPayFieldList& fields, std::int64_t total_fee) {
        Order order;
        order.appid = value_of(fields, "appid");
        order.mch_id = value_of(fields, "mch_id");
        order.sub_mch_id = value_of(fields, "sub_mch_id");
        order.sub_appid = value_of(fields, "sub_appid");
        order.out_trade_no = value_of(fields, "out_trade_no");
        order.attach = value_of(fields, "attach");
        order.total_fee = total_fee;
        return order;
    }

    // A reply with return_code SUCCESS and result_code FAIL about `order`.
    HttpResponse refused(const Order& order, std::string_view err_code,
                         std::string_view err_code_des,
                         const std::string* device_info = nullptr) const {
        // A business failure: head, optional device_info, nonce, result_code FAIL and the error
        // pair, signed with the order's merchant key and styled by the order's script.
        Reply reply;
        head(reply, order);
        if (device_info) reply.text("device_info", *device_info);
        reply.text("nonce_str", random_text(16));
        reply.text("result_code", "FAIL");
        reply.text("err_code", std::string(err_code));
        reply.text("err_code_des", std::string(err_code_des));
        return xml_response(signed_reply(reply, order));
    }

    // Validates total_fee and the required fields, then picks the first MICROPAY script that takes
    // the auth code and amount. The duplicate check runs before the no-script check, so a reused
    // out_trade_no is reported even for an unknown code. ReturnFail and ResultFail store nothing,
    // so the same out_trade_no can be tried again. UserPaying and Pending store the unpaid order
    // for orderquery to settle, and Paid pays at once.
    HttpResponse micropay(const WeChatPayFieldList& fields, const std::string& device_info) {
        const std::int64_t total_fee =
            total_fee_value(value_of(fields, "total_fee"), config.max_total_fee);
        if (total_fee < 0) return return_fail(kTotalFeeFormat);
        for (const char* name : {"body", "out_trade_no", "auth_code", "spbill_create_ip"})
            if (value_of(fields, name).empty()) return return_fail(std::string("缺少参数") + name);

        Order order = new_order(fields, total_fee);
        const std::string key = order_key(order.mch_id, order.sub_mch_id, order.out_trade_no);

        const std::string auth_code = value_of(fields, "auth_code");
        const auto script = std::find_if(
            config.scripts.begin(), config.scripts.end(), [&](const WeChatPayScript& s) {
                return s.trade_type == "MICROPAY" && takes(s, auth_code, total_fee);
            });
        // The script is copied, so later set_config calls leave this order's behaviour unchanged.
        if (script != config.scripts.end()) order.script = *script;

        auto refusal = [&](std::string_view err_code, std::string_view err_code_des) {
            return refused(order, err_code, err_code_des, &device_info);
        };
        if (orders.count(key)) return refusal("OUT_TRADE_NO_USED", "商户订单号重复");
        if (script == config.scripts.end())
            return refusal("AUTH_CODE_INVALID", "请扫描微信支付被扫条码/二维码");

        switch (order.script.micropay) {
            case MicropayOutcome::ReturnFail:
                return return_fail(order.script.return_msg, order.script.reply_style);
            case MicropayOutcome::ResultFail:
                return refusal(order.script.err_code, order.script.err_code_des);
            case MicropayOutcome::UserPaying:
            case MicropayOutcome::Pending: {
                HttpResponse response =
                    order.script.micropay == MicropayOutcome::UserPaying
                        ? refusal("USERPAYING", "需要用户输入支付密码")
                        : refusal(order.script.err_code, order.script.err_code_des);
                // The order is stored only after the refusal has been rendered, because it is
                // moved into the map.
                orders.emplace(key, std::move(order));
                return response;
            }
            case MicropayOutcome::Paid:
                break;
        }
        pay(order);
        Reply reply;
        head(reply, order);
        reply.text("device_info", device_info);
        reply.text("nonce_str", random_text(16));
        reply.text("result_code", "SUCCESS");
        paid_fields(reply, order);
        // The body is rendered before the order is moved into the map.
        const std::string body = signed_reply(reply, order);
        orders.emplace(key, std::move(order));
        return xml_response(body);
    }

    // Only NATIVE orders are supported. Another trade_type is refused with PARAM_ERROR only after
    // the order is built, because refused() needs it for the reply head. Without a matching NATIVE
    // script, the order answers NOTPAY to every query, since pending_queries -1 never runs out.
    HttpResponse unifiedorder(const WeChatPayFieldList& fields) {
        const std::int64_t total_fee =
            total_fee_value(value_of(fields, "total_fee"), config.max_total_fee);
        if (total_fee < 0) return return_fail(kTotalFeeFormat);
        for (const char* name :
             {"body", "out_trade_no", "spbill_create_ip", "notify_url", "trade_type"})
            if (value_of(fields, name).empty()) return return_fail(std::string("缺少参数") + name);
        const std::string trade_type = value_of(fields, "trade_type");
        if (trade_type == "NATIVE" && value_of(fields, "product_id").empty())
            return return_fail("缺少参数product_id");

        Order order = new_order(fields, total_fee);
        order.trade_type = "NATIVE";
        const std::string key = order_key(order.mch_id, order.sub_mch_id, order.out_trade_no);
        const auto script = std::find_if(
            config.scripts.begin(), config.scripts.end(), [&](const WeChatPayScript& s) {
                return s.trade_type == "NATIVE" && takes(s, "", total_fee);
            });
        if (script != config.scripts.end()) {
            order.script = *script;
        } else {
            order.script.pending_state = "NOTPAY";
            order.script.pending_queries = -1;
        }

        auto refusal = [&](std::string_view err_code, std::string_view err_code_des) {
            return refused(order, err_code, err_code_des);
        };
        if (trade_type != "NATIVE") return refusal("PARAM_ERROR", "trade_type参数错误");
        if (orders.count(key)) return refusal("OUT_TRADE_NO_USED", "商户订单号重复");
        switch (order.script.unifiedorder) {
            case NativeOrderOutcome::ReturnFail:
                return return_fail(order.script.return_msg, order.script.reply_style);
            case NativeOrderOutcome::ResultFail:
                return refusal(order.script.err_code, order.script.err_code_des);
            case NativeOrderOutcome::Ordered:
                break;
        }
        order.code_url = order.script.code_url ? *order.script.code_url
                                               : "weixin://wxpay/bizpayurl?pr=" + random_text(7);
        Reply reply;
        head(reply, order);
        reply.text("nonce_str", random_text(16));
        reply.text("result_code", "SUCCESS");
        reply.text("prepay_id", "wx" + random_text(30));
        reply.text("trade_type", "NATIVE");
        if (!order.script.omit_code_url) reply.text("code_url", order.code_url);
        const std::string body = signed_reply(reply, order);
        orders.emplace(key, std::move(order));
        return xml_response(body);
    }

    // Stands in for the customer scanning the code. The code_url query parameter is URL-decoded
    // and matched exactly against NATIVE orders. It answers SUCCESS after paying, ORDERPAID or
    // ORDERCLOSED for orders already settled, and a 404 with ORDERNOTEXIST when nothing matches.
    // Its route calls it directly, so it takes the mutex itself.
    HttpResponse customer_pay(const HttpRequest& request) {
        const std::string code_url = url_decode(request.query_value("code_url"), true);
        std::lock_guard lock(mutex);
        for (auto& [key, order] : orders) {
            if (order.trade_type != "NATIVE" || order.code_url.empty() ||
                order.code_url != code_url)
                continue;
            HttpResponse response;
            response.content_type = "text/plain; charset=utf-8";
            if (order.closed) {
                response.body = "ORDERCLOSED";
            } else if (order.paid) {
                response.body = "ORDERPAID";
            } else {
                pay(order);
                response.body = "SUCCESS";
            }
            return response;
        }
        HttpResponse unknown;
        unknown.status = 404;
        unknown.content_type = "text/plain; charset=utf-8";
        unknown.body = "ORDERNOTEXIST";
        return unknown;
    }

    // When out_trade_no is given, it alone decides through the map key, and transaction_id is
    // ignored. Otherwise only paid orders are scanned, since unpaid ones have no transaction_id;
    // an empty transaction_id therefore finds nothing.
    Order* find_order(std::string_view mch_id, std::string_view sub_mch_id,
                      std::string_view out_trade_no, std::string_view transaction_id) {
        if (!out_trade_no.empty()) {
            const auto found = orders.find(order_key(mch_id, sub_mch_id, out_trade_no));
            return found == orders.end() ? nullptr : &found->second;
        }
        for (auto& [key, candidate] : orders)
            if (candidate.paid && candidate.transaction_id == transaction_id &&
                candidate.mch_id == mch_id && candidate.sub_mch_id == sub_mch_id)
                return &candidate;
        return nullptr;
    }

    // Called directly rather than through answer(), so it locks the mutex itself and returns
    // fields for the caller to send. An unknown mch_id returns found_merchant false and no fields.
    // The checks run in order: the order exists, it is paid, total_fee matches exactly, refund_fee
    // is valid, and the cumulative refund stays within total_fee.
    RefundOutcome refund(const RefundAsk& ask) {
        std::lock_guard lock(mutex);
        RefundOutcome outcome;
        const auto merchant = config.merchants.find(ask.mch_id);
        if (merchant == config.merchants.end()) return outcome;
        outcome.found_merchant = true;
        WeChatPayFieldList& f = outcome.fields;
        Order* order = find_order(ask.mch_id, ask.sub_mch_id, ask.out_trade_no, ask.transaction_id);
        auto fail = [&](std::string_view err_code, std::string_view err_code_des) {
            f = {{"result_code", "FAIL"},
                 {"return_code", "SUCCESS"},
                 {"return_msg", "OK"},
                 {"appid", merchant->second.appid},
                 {"mch_id", ask.mch_id},
                 {"nonce_str", random_text(16)},
                 {"err_code", std::string(err_code)},
                 {"err_code_des", std::string(err_code_des)}};
            // Index 6 is right after nonce_str in the list above. wechat_pay_signature skips any
            // "sign" field, so computing the signature before inserting it gives the same result.
            f.insert(f.begin() + 6, {"sign", wechat_pay_signature(f, merchant->second.api_key)});
            return outcome;
        };
        if (!order) return fail("ORDERNOTEXIST", "订单不存在");
        if (!order->paid) return fail("TRADE_STATE_ERROR", "订单状态错误");
        // An unparsable total_fee becomes -1 and is then compared with the stored amount like any
        // other value.
        const std::int64_t total_fee = total_fee_value(ask.total_fee, config.max_total_fee);
        const std::int64_t refund_fee = total_fee_value(ask.refund_fee, config.max_total_fee);
        if (total_fee != order->total_fee) return fail("INVALID_REQUEST", "订单金额不一致");
        if (refund_fee < 0) return fail("PARAM_ERROR", "退款金额格式错误");
        // A cumulative check: a 1000 order already refunded 600 accepts at most 400 more.
        if (refund_fee > order->total_fee - order->refunded_fee)
            return fail("ERROR", "累计退款金额大于支付金额");

        // The refund is recorded before the configured SYSTEMERROR answer. A client told the call
        // failed has still been refunded, and a retry counts against the same total.
        order->refunded_fee += refund_fee;
        std::string number = std::to_string(++serial);
        // The serial is padded to 12 digits. Serial 3 gives "000000000003", so out_refund_no ends
        // in "0003", and refund_id is "50000", time_end's eight date digits, "000000000003" and
        // "7".
        number.insert(0, 12 - std::min<std::size_t>(12, number.size()), '0');
        WeChatPayRefund made;
        made.out_trade_no = order->out_trade_no;
        made.transaction_id = order->transaction_id;
        made.out_refund_no = order->mch_id + order->time_end + number.substr(8);
        made.refund_id = "50000" + order->time_end.substr(0, 8) + number + "7";
        made.refund_fee = refund_fee;
        // New refunds take the configured status. Only SUCCESS gets a success_time, which
        // statements use to date the refund.
        made.status = config.refund_status;
        if (made.status == "SUCCESS") made.success_time = beijing_time_text("%Y-%m-%d %H:%M:%S");
        order->refunds.push_back(made);
        if (config.refunds_answer_system_error) return fail("SYSTEMERROR", "系统超时");
        const std::int64_t cash_fee =
            std::max<std::int64_t>(0, order->total_fee - order->script.coupon_fee);
        // The cash part of the refund is proportional and rounded down by integer division. With
        // total 1000, coupon 200 and cash 800, a 500 refund gives cash_refund_fee 400 and
        // coupon_refund_fee 100.
        const std::int64_t cash_refund_fee = refund_fee * cash_fee / order->total_fee;
        f = {{"result_code", "SUCCESS"},
             {"return_code", "SUCCESS"},
             {"return_msg", "OK"},
             {"appid", order->appid},
             {"mch_id", order->mch_id},
             {"nonce_str", random_text(16)},
             {"transaction_id", order->transaction_id},
             {"out_trade_no", order->out_trade_no},
             {"out_refund_no", made.out_refund_no},
             {"refund_id", made.refund_id},
             {"refund_channel", "ORIGINAL"},
             {"refund_fee", std::to_string(refund_fee)},
             {"coupon_refund_fee", std::to_string(refund_fee - cash_refund_fee)},
             {"total_fee", std::to_string(order->total_fee)},
             {"cash_fee", std::to_string(cash_fee)},
             {"cash_refund_fee", std::to_string(cash_refund_fee)}};
        // With a coupon in play, settlement_total_fee goes before the last two entries, cash_fee
        // and cash_refund_fee.
        if (cash_fee != order->total_fee)
            f.emplace(f.end() - 2, "settlement_total_fee", std::to_string(cash_fee));
        if (report)
            report({"wechat-refund", order->out_trade_no, value_of(f, "refund_id"),
                    std::to_string(refund_fee)});
        f.insert(f.begin() + 6, {"sign", wechat_pay_signature(f, merchant->second.api_key)});
        return outcome;
    }

    // The order a refund's number names, and the index of that refund in it.
    Order* order_of_refund(std::string_view mch_id, std::string_view sub_mch_id,
                           std::string_view out_refund_no, std::string_view refund_id,
                           std::size_t& index) {
        // When out_refund_no is given, it is the only number matched; otherwise refund_id is. The
        // first match in map order wins. `index` is left at the match and means nothing when
        // nullptr is returned.
        for (auto& [key, order] : orders) {
            if (order.mch_id != mch_id || order.sub_mch_id != sub_mch_id) continue;
            for (index = 0; index < order.refunds.size(); ++index) {
                const WeChatPayRefund& r = order.refunds[index];
                if ((!out_refund_no.empty() && r.out_refund_no == out_refund_no) ||
                    (out_refund_no.empty() && r.refund_id == refund_id))
                    return &order;
            }
        }
        return nullptr;
    }

    // Accepts either the order's numbers or a refund's numbers. By order, every refund of it is
    // listed; by refund number, only that one. No order, or an order without refunds, gets
    // REFUNDNOTEXIST, headed with the found order or with the request's own identifiers.
    HttpResponse refundquery(const WeChatPayFieldList& fields) {
        const std::string mch_id = value_of(fields, "mch_id");
        const std::string sub_mch_id = value_of(fields, "sub_mch_id");
        const std::string out_trade_no = value_of(fields, "out_trade_no");
        const std::string transaction_id = value_of(fields, "transaction_id");
        const std::string out_refund_no = value_of(fields, "out_refund_no");
        const std::string refund_id = value_of(fields, "refund_id");
        if (out_trade_no.empty() && transaction_id.empty() && out_refund_no.empty() &&
            refund_id.empty())
            return return_fail("缺少参数transaction_id、out_trade_no、out_refund_no或refund_id");

        std::vector<WeChatPayRefund> listed;
        Order* order = nullptr;
        if (!out_trade_no.empty() || !transaction_id.empty()) {
            order = find_order(mch_id, sub_mch_id, out_trade_no, transaction_id);
            if (order) listed = order->refunds;
        } else {
            std::size_t index = 0;
            order = order_of_refund(mch_id, sub_mch_id, out_refund_no, refund_id, index);
            if (order) listed = {order->refunds[index]};
        }
        if (!order || listed.empty()) {
            Order unknown;
            unknown.appid = value_of(fields, "appid");
            unknown.mch_id = mch_id;
            unknown.sub_mch_id = sub_mch_id;
            unknown.sub_appid = value_of(fields, "sub_appid");
            return refused(order ? *order : unknown, "REFUNDNOTEXIST", "退款订单查询失败");
        }

        Reply reply;
        head(reply, *order);
        reply.text("nonce_str", random_text(16));
        reply.text("result_code", "SUCCESS");
        reply.text("transaction_id", order->transaction_id);
        reply.text("out_trade_no", order->out_trade_no);
        reply.number("total_fee", order->total_fee);
        reply.number("cash_fee",
                     std::max<std::int64_t>(0, order->total_fee - order->script.coupon_fee));
        reply.number("refund_count", static_cast<std::int64_t>(listed.size()));
        for (std::size_t n = 0; n < listed.size(); ++n) {
            const WeChatPayRefund& r = listed[n];
            // Indexed fields count from 0, so the second refund's number goes in out_refund_no_1.
            const std::string i = std::to_string(n);
            reply.text("out_refund_no_" + i, r.out_refund_no);
            reply.text("refund_id_" + i, r.refund_id);
            reply.text("refund_channel_" + i, "ORIGINAL");
            reply.number("refund_fee_" + i, r.refund_fee);
            reply.text("refund_status_" + i, r.status);
            reply.text("refund_account_" + i, "REFUND_SOURCE_UNSETTLED_FUNDS");
            reply.text("refund_recv_accout_" + i, "支付用户的零钱");
            if (!r.success_time.empty()) reply.text("refund_success_time_" + i, r.success_time);
        }
        return xml_response(signed_reply(reply, *order));
    }

    // Looks the order up and reports its state. An unpaid order moves through its script by one
    // step per query. The first erring_queries queries answer SYSTEMERROR, and the next
    // pending_queries queries (all of them, when negative) report pending_state; later ones settle
    // as the script says. With erring_queries 1 and pending_queries 2, query 1 gets SYSTEMERROR,
    // queries 2 and 3 the pending state, and query 4 settles.
    HttpResponse orderquery(const WeChatPayFieldList& fields) {
        const std::string mch_id = value_of(fields, "mch_id");
        const std::string sub_mch_id = value_of(fields, "sub_mch_id");
        const std::string out_trade_no = value_of(fields, "out_trade_no");
        const std::string transaction_id = value_of(fields, "transaction_id");
        if (out_trade_no.empty() && transaction_id.empty())
            return return_fail("缺少参数out_trade_no或transaction_id");

        Order* order = find_order(mch_id, sub_mch_id, out_trade_no, transaction_id);

        Reply reply;
        // The ORDERNOTEXIST reply echoes the request's identifiers and is signed with the
        // request's merchant key, which answer() has already matched.
        if (!order) {
            Order unknown;
            unknown.appid = value_of(fields, "appid");
            unknown.mch_id = mch_id;
            unknown.sub_mch_id = sub_mch_id;
            unknown.sub_appid = value_of(fields, "sub_appid");
            head(reply, unknown);
            reply.text("nonce_str", random_text(16));
            reply.text("result_code", "FAIL");
            reply.text("err_code", "ORDERNOTEXIST");
            reply.text("err_code_des", "此交易订单号不存在");
            return xml_response(signed_reply(reply, unknown));
        }

        // A closed order answers CLOSED before any script logic, and its queries are not counted.
        if (order->closed) return closed_state(*order);
        const WeChatPayScript& script = order->script;
        auto refusal = [&](std::string_view err_code, std::string_view err_code_des) {
            return refused(*order, err_code, err_code_des);
        };
        std::string state, state_desc;
        if (!order->paid) {
            ++order->queries;
            const int pending = order->queries - script.erring_queries;
            // pending counts the queries after the erring ones; zero or less means the order is
            // still in the erring phase.
            if (pending <= 0) return refusal("SYSTEMERROR", "系统超时");
            if (script.pending_queries < 0 || pending <= script.pending_queries) {
                state = script.pending_state;
                state_desc = usual_state_desc(state);
            } else if (script.settles_as == QueryOutcome::ReturnFail) {
                return return_fail(script.return_msg, script.reply_style);
            } else if (script.settles_as == QueryOutcome::ResultFail) {
                return refusal(script.err_code, script.err_code_des);
            } else if (script.trade_state == "SUCCESS") {
                pay(*order);
            } else {
                state = script.trade_state;
                state_desc = script.trade_state_desc.empty() ? usual_state_desc(state)
                                                             : script.trade_state_desc;
            }
        }

        head(reply, *order);
        reply.text("nonce_str", random_text(16));
        reply.text("result_code", "SUCCESS");
        // Any refund turns the reported trade_state into REFUND, while the payment fields stay.
        if (order->paid && order->refunded_fee > 0) {
            paid_fields(reply, *order);
            reply.text("trade_state", "REFUND");
            reply.text("trade_state_desc", usual_state_desc("REFUND"));
        } else if (order->paid) {
            paid_fields(reply, *order);
            reply.text("trade_state", "SUCCESS");
            // A scripted trade_state_desc applies only when the script's trade_state is SUCCESS;
            // otherwise the standard text is used.
            reply.text("trade_state_desc",
                       script.trade_state == "SUCCESS" && !script.trade_state_desc.empty()
                           ? script.trade_state_desc
                           : usual_state_desc("SUCCESS"));
        } else {
            reply.text("out_trade_no", order->out_trade_no);
            reply.text("trade_state", state);
            reply.text("trade_state_desc", state_desc);
        }
        return xml_response(signed_reply(reply, *order));
    }

    // The first reply about a payment as the script taking it writes it (first_reply_style).
    HttpResponse first_reply(HttpResponse response, const WeChatPayFieldList& fields,
                             std::string_view trade_type) const {
        // Finds the first script of this trade type that takes the call again, with the same
        // matching micropay and unifiedorder use, and applies its first_reply_style to the
        // finished body. Only that first script is consulted, even when it has no style. Queries
        // never pass through here, so only the reply to the payment call itself is changed.
        const std::int64_t total_fee =
            total_fee_value(value_of(fields, "total_fee"), config.max_total_fee);
        const std::string auth_code = value_of(fields, "auth_code");
        for (const WeChatPayScript& s : config.scripts) {
            if (s.trade_type != trade_type ||
                !takes(s, trade_type == "MICROPAY" ? auth_code : "", total_fee))
                continue;
            if (s.first_reply_style)
                response.body = restyled(std::move(response.body), *s.first_reply_style);
            break;
        }
        return response;
    }

    // --- closing an order ---------------------------------------------------------------------

    // What the queries of a closed order answer.
    HttpResponse closed_state(const Order& order) const {
        // A SUCCESS reply with trade_state CLOSED, used by orderquery for every order closeorder
        // has closed.
        Reply reply;
        head(reply, order);
        reply.text("nonce_str", random_text(16));
        reply.text("result_code", "SUCCESS");
        reply.text("out_trade_no", order.out_trade_no);
        reply.text("trade_state", "CLOSED");
        reply.text("trade_state_desc", usual_state_desc("CLOSED"));
        return xml_response(signed_reply(reply, order));
    }

    // paid_before_close has the customer pay just before the close arrives, so the close is
    // refused with ORDERPAID. A paid order is never closed, a second close answers ORDERCLOSED,
    // and an unknown order is refused with identifiers taken from the request.
    HttpResponse closeorder(const WeChatPayFieldList& fields) {
        const std::string out_trade_no = value_of(fields, "out_trade_no");
        if (out_trade_no.empty()) return return_fail("缺少参数out_trade_no");
        Order* order = find_order(value_of(fields, "mch_id"), value_of(fields, "sub_mch_id"),
                                  out_trade_no, "");
        if (!order) {
            Order unknown = new_order(fields, 0);
            return refused(unknown, "ORDERNOTEXIST", "订单不存在");
        }
        if (!order->paid && !order->closed && order->script.paid_before_close) pay(*order);
        if (order->paid) return refused(*order, "ORDERPAID", "订单已支付");
        if (order->closed) return refused(*order, "ORDERCLOSED", "订单已关闭");
        order->closed = true;
        Reply reply;
        head(reply, *order);
        reply.text("nonce_str", random_text(16));
        reply.text("result_code", "SUCCESS");
        reply.text("result_msg", "OK");
        return xml_response(signed_reply(reply, *order));
    }

    // A statement line of `order` as the provider writes it: its payment, or (refund given) that
    // refund.
    static std::vector<std::string> statement_line(const Order& order, const std::string& day,
                                                   const WeChatPayRefund* refund) {
        // Starts from the first sample row, so columns this sandbox does not track keep their
        // sample values, then overwrites the order's own columns. time_end "YYYYMMDDhhmmss"
        // becomes "YYYY-MM-DD hh:mm:ss", and amounts in fen are written as yuan, 1250 becoming
        // "12.50". A refund line keeps the payment's amounts and adds the refund's id, number, fee
        // and status, dated by its success_time.
        std::vector<std::string> line = sample_statement_rows(order.appid, order.mch_id, day)[0];
        auto yuan = [](std::int64_t fen) {
            char text[32];
            std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(fen / 100),
                          static_cast<long long>(fen % 100));
            return std::string(text);
        };
        const std::string& t = order.time_end;
        line[0] = t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2) + " " +
                  t.substr(8, 2) + ":" + t.substr(10, 2) + ":" + t.substr(12, 2);
        line[3] = order.sub_mch_id.empty() ? "0" : order.sub_mch_id;
        line[4] = "";
        line[5] = order.transaction_id;
        line[6] = order.out_trade_no;
        line[7] = order.script.openid;
        line[8] = order.trade_type;
        line[12] = yuan(order.total_fee);
        line[13] = yuan(order.script.coupon_fee);
        line[20] = "";
        if (refund) {
            if (refund->success_time.size() >= 19) line[0] = refund->success_time.substr(0, 19);
            line[9] = "REFUND";
            line[14] = refund->refund_id;
            line[15] = refund->out_refund_no;
            line[16] = yuan(refund->refund_fee);
            line[18] = "ORIGINAL";
            line[19] = refund->status;
        }
        return line;
    }

    // What this sandbox took on `day`: each order paid that day and each refund made that day.
    // An order still open (neither paid nor closed) is paid now, at the day's end: the customer
    // paid after the cashier stopped waiting.
    std::string statement_of_takings(const std::string& day) {
        // Setting script.time_end first makes pay() stamp the order at the last second of `day`.
        // The statement's appid and mch_id come from the first order in key order, or else from
        // the first configured merchant. Refunds with an empty success_time never fall on any day.
        std::vector<std::vector<std::string>> lines;
        std::string appid, mch_id;
        for (auto& [key, order] : orders) {
            if (!order.paid && !order.closed) {
                order.script.time_end = day + "235959";
                pay(order);
            }
            if (appid.empty()) {
                appid = order.appid;
                mch_id = order.mch_id;
            }
            if (order.paid && order.time_end.compare(0, 8, day) == 0)
                lines.push_back(statement_line(order, day, nullptr));
            for (const WeChatPayRefund& r : order.refunds) {
                // success_time "YYYY-MM-DD hh:mm:ss" is cut to its date and stripped of '-' to
                // compare with the YYYYMMDD day.
                std::string made_on = r.success_time.substr(0, 10);
                made_on.erase(std::remove(made_on.begin(), made_on.end(), '-'), made_on.end());
                if (made_on == day) lines.push_back(statement_line(order, day, &r));
            }
        }
        if (appid.empty() && !config.merchants.empty()) {
            mch_id = config.merchants.begin()->first;
            appid = config.merchants.begin()->second.appid;
        }
        // The reconciliation rows are always added, so this statement never agrees exactly with
        // the sandbox's records.
        return wechat_statement(
            with_reconciliation_differences(std::move(lines), appid, mch_id, day));
    }

    // bill_date must be eight digits and strictly before today; for digit strings of equal length,
    // string comparison is chronological. config.today overrides the clock. bill_type is validated
    // but does not change the body. The source is picked in order: a statement configured for that
    // day, the statement of takings, the past statement, and finally FAIL "No Bill Exist".
    HttpResponse downloadbill(const WeChatPayFieldList& fields) {
        const std::string day = value_of(fields, "bill_date");
        const std::string today = config.today.empty() ? beijing_time_text("%Y%m%d") : config.today;
        if (day.size() != 8 || day.find_first_not_of("0123456789") != std::string::npos ||
            day >= today)
            return return_fail("invalid bill_date");
        const std::string type = value_of(fields, "bill_type");
        if (type != "ALL" && type != "SUCCESS" && type != "REFUND")
            return return_fail("invalid bill_type");
        const auto found = config.statements.find(day);
        if (found != config.statements.end()) return xml_response(found->second);
        if (config.statement_of_takings) return xml_response(statement_of_takings(day));
        if (!config.past_statement.empty()) return xml_response(config.past_statement);
        return return_fail("No Bill Exist");
    }

    // The common entry for every route except customer_pay. Checks run in this order, each
    // answering return_code FAIL: POST only, well-formed XML, known mch_id with matching appid,
    // sign present and correct, sub_mch_id known to the merchant, sub_appid matching it, and
    // nonce_str present. The handler then runs with the mutex held.
    HttpResponse answer(const HttpRequest& request, std::string_view kind) {
        if (request.method != "POST") return return_fail(kPostOnly);
        if (kind == "pay/refundquery") {
            std::lock_guard lock(mutex);
            // Configured refund queries are swallowed before parsing: each gets an empty body and
            // uses up one. This lock is released before the lock below is taken.
            if (config.unanswered_refund_queries > 0) {
                --config.unanswered_refund_queries;
                return xml_response("");
            }
        }
        WeChatPayFieldList fields;
        if (!parse_wechat_pay_xml(request.body, fields)) return return_fail(kBadXml);

        std::lock_guard lock(mutex);
        const auto merchant = config.merchants.find(value_of(fields, "mch_id"));
        if (merchant == config.merchants.end() ||
            merchant->second.appid != value_of(fields, "appid"))
            return return_fail(kMerchantMismatch);
        // The sign is recomputed over the request's own fields with the merchant's key, so any
        // altered value or wrong key gets the signature error.
        if (!has(fields, "sign") ||
            value_of(fields, "sign") != wechat_pay_signature(fields, merchant->second.api_key))
            return return_fail(kSignatureError);
        const std::string sub_mch_id = value_of(fields, "sub_mch_id");
        const std::string sub_appid = value_of(fields, "sub_appid");
        const auto& subs = merchant->second.sub_merchants;
        const auto sub = subs.find(sub_mch_id);
        if (!sub_mch_id.empty() && sub == subs.end()) return return_fail(kSubMerchantMismatch);
        // A sub_appid needs a sub_mch_id whose configured appid equals it. Testing
        // sub_mch_id.empty() first means `sub` is only dereferenced after the previous line has
        // found it.
        if (!sub_appid.empty() && (sub_mch_id.empty() || sub->second != sub_appid))
            return return_fail(kSubAppIdMismatch);
        if (value_of(fields, "nonce_str").empty()) return return_fail("缺少参数nonce_str");

        if (kind == "pay/micropay")
            return first_reply(micropay(fields, value_of(fields, "device_info")), fields,
                               "MICROPAY");
        if (kind == "pay/unifiedorder") return first_reply(unifiedorder(fields), fields, "NATIVE");
        if (kind == "pay/downloadbill") return downloadbill(fields);
        if (kind == "pay/closeorder") return closeorder(fields);
        if (kind == "pay/refundquery") return refundquery(fields);
        // Every other kind, including pay/orderquery, is answered as an order query.
        return orderquery(fields);
    }
};

// micropay takes the first script that matches, so the narrower confirm pattern must stay before
// paid; otherwise auth codes matching both patterns would be paid at once. confirm answers
// USERPAYING and settles after two pending queries. The NATIVE script keeps orders NOTPAY for two
// queries.
std::vector<WeChatPayScript> default_wechat_pay_scripts() {
    WeChatPayScript confirm;
    confirm.auth_code_pattern = "13############0000";
    confirm.micropay = MicropayOutcome::UserPaying;
    confirm.pending_queries = 2;

    WeChatPayScript paid;
    paid.auth_code_pattern = "13################";
    paid.micropay = MicropayOutcome::Paid;

    WeChatPayScript shown;
    shown.trade_type = "NATIVE";
    shown.pending_state = "NOTPAY";
    shown.pending_queries = 2;
    return {confirm, paid, shown};
}

// The 24 column titles of a statement. The cell indices used by statement_line and the sample rows
// refer to these columns.
const std::vector<std::string>& wechat_statement_titles() {
    static const std::vector<std::string> titles = {
        "交易时间",     "公众账号ID", "商户号",           "子商户号",     "设备号",
        "微信订单号",   "商户订单号", "用户标识",         "交易类型",     "交易状态",
        "付款银行",     "货币种类",   "总金额",           "企业红包金额", "微信退款单号",
        "商户退款单号", "退款金额",   "企业红包退款金额", "退款类型",     "退款状态",
        "商品名称",     "商户数据包", "手续费",           "费率"};
    return titles;
}

// Writes the title line, then one line per transaction with every cell prefixed by '`', then a
// totals title line and a totals line, all ending in CRLF. The trade count includes refund rows,
// and the total sums column 12 of every row as yuan: rows of 12.50, 3.00 and 0.00 give "15.50".
// Refund and fee totals are fixed at zero.
std::string wechat_statement(const std::vector<std::vector<std::string>>& transactions) {
    auto line = [](const std::vector<std::string>& fields, std::string_view mark) {
        std::string text;
        for (std::size_t i = 0; i < fields.size(); ++i)
            text += (i ? "," : "") + std::string(mark) + fields[i];
        return text + "\r\n";
    };
    std::int64_t fen = 0;
    for (const auto& t : transactions)
        if (t.size() > 12) fen += std::llround(std::strtod(t[12].c_str(), nullptr) * 100);
    char total[32];
    std::snprintf(total, sizeof total, "%lld.%02lld", static_cast<long long>(fen / 100),
                  static_cast<long long>(fen % 100));
    std::string text = line(wechat_statement_titles(), "");
    for (const auto& t : transactions) text += line(t, "`");
    text +=
        line({"总交易单数", "总交易额", "总退款金额", "总企业红包退款金额", "手续费总金额"}, "");
    text += line({std::to_string(transactions.size()), total, "0.00", "0.00", "0.00000"}, "`");
    return text;
}

std::vector<std::vector<std::string>> sample_statement_rows(const std::string& appid,
                                                            const std::string& mch_id,
                                                            const std::string& day) {
    // `day` must be YYYYMMDD; the QR and refund rows are copies of the paid row with the listed
    // cells replaced.
    const std::string when = day.substr(0, 4) + "-" + day.substr(4, 2) + "-" + day.substr(6, 2);
    const std::string paid_id = "4200001234" + day + "0000000001";
    // A barcode payment; the QR payment and the refund differ from it in a few fields.
    std::vector<std::string> paid = {when + " 09:15:02",
                                     appid,
                                     mch_id,
                                     "0",
                                     "demo",
                                     paid_id,
                                     "1234567890123456789012345678",
                                     "oCvt5t0Zq8Yk2mR4nW7pL1sD9fGh",
                                     "MICROPAY",
                                     "SUCCESS",
                                     "CFT",
                                     "CNY",
                                     "12.50",
                                     "0.00",
                                     "0",
                                     "0",
                                     "0",
                                     "0",
                                     "",
                                     "",
                                     "面包",
                                     "",
                                     "0.08000",
                                     "0.60%"};
    std::vector<std::string> qr = paid;
    for (const auto& [cell, value] :
         std::vector<std::pair<int, std::string>>{{0, when + " 11:40:19"},
                                                  {4, ""},
                                                  {5, "4200001234" + day + "0000000002"},
                                                  {6, "WXSK_1715740819000"},
                                                  {7, "oCvt5t3Hw1Bn6Xe8Qa2Ud4Mk7Jr0"},
                                                  {8, "NATIVE"},
                                                  {12, "3.00"},
                                                  {20, "牛奶"},
                                                  {22, "0.02000"}})
        qr[cell] = value;
    std::vector<std::string> refund = paid;
    for (const auto& [cell, value] :
         std::vector<std::pair<int, std::string>>{{0, when + " 16:05:44"},
                                                  {9, "REFUND"},
                                                  {12, "0.00"},
                                                  {14, "5000000001" + day + "0000000001"},
                                                  {15, "REF1"},
                                                  {16, "2.00"},
                                                  {18, "ORIGINAL"},
                                                  {19, "SUCCESS"},
                                                  {22, "-0.01000"}})
        refund[cell] = value;
    return {paid, qr, refund};
}

std::vector<std::vector<std::string>> with_reconciliation_differences(
    std::vector<std::vector<std::string>> transactions, const std::string& appid,
    const std::string& mch_id, const std::string& day) {
    // Adds three differences for a reconciliation to find. The first SUCCESS row's amount is
    // raised by one fen (12.50 becomes 12.51), and an extra payment of 8.88 is appended. A 0.01
    // refund row is also appended, copied from the first paid row, or from the extra payment when
    // there is none.
    const std::vector<std::vector<std::string>> sample = sample_statement_rows(appid, mch_id, day);
    std::vector<std::string>* first_paid = nullptr;
    for (auto& t : transactions)
        if (t.size() > 12 && t[9] == "SUCCESS" && !first_paid) first_paid = &t;
    std::vector<std::string> extra = sample[0];
    extra[4] = "";
    extra[5] = "4200009999" + day + "0000000001";
    extra[6] = "recon-paid-" + day;
    extra[12] = "8.88";
    if (first_paid) {
        const long long fen =
            std::llround(std::strtod((*first_paid)[12].c_str(), nullptr) * 100) + 1;
        char text[32];
        std::snprintf(text, sizeof text, "%lld.%02lld", fen / 100, fen % 100);
        (*first_paid)[12] = text;
    }
    // The refund row is copied before either push_back, since appending may reallocate and leave
    // first_paid dangling.
    std::vector<std::string> refund = first_paid ? *first_paid : extra;
    refund[0] = day.substr(0, 4) + "-" + day.substr(4, 2) + "-" + day.substr(6, 2) + " 18:00:00";
    refund[9] = "REFUND";
    refund[14] = "5000009999" + day + "0000000001";
    refund[15] = "recon-refund-" + day;
    refund[16] = "0.01";
    refund[18] = "ORIGINAL";
    refund[19] = "SUCCESS";
    transactions.push_back(extra);
    transactions.push_back(refund);
    return transactions;
}

// Creates one merchant per account that has a WeChat mch_id; when accounts share an mch_id, the
// later one's appid and key win. A sub_appid of "0" is stored as empty, so answer() then rejects
// any non-empty sub_appid for that sub-merchant. The past statement uses the smallest mch_id in
// map order and is dated once, here.
WeChatPayConfig default_wechat_pay_config(const MakerConfig& maker) {
    WeChatPayConfig config;
    for (const auto& [name, account] : maker.accounts) {
        const AccountInfoReply& info = account.info;
        if (info.wechat_mch_id.empty()) continue;
        WeChatPayMerchant& merchant = config.merchants[info.wechat_mch_id];
        merchant.appid = info.wechat_appid;
        merchant.api_key = info.wechat_api_key;
        if (!info.wechat_sub_mch_id.empty())
            merchant.sub_merchants[info.wechat_sub_mch_id] =
                info.wechat_sub_appid == "0" ? "" : info.wechat_sub_appid;
    }
    config.scripts = default_wechat_pay_scripts();
    // Every past day: the first merchant's three sample transactions, dated the day before today.
    if (!config.merchants.empty()) {
        const auto& [mch_id, merchant] = *config.merchants.begin();
        // 86400 seconds before now, converted with the machine's local time zone.
        const std::time_t yesterday = std::time(nullptr) - 86400;
        std::tm parts{};
        localtime_r(&yesterday, &parts);
        char day[16];
        std::strftime(day, sizeof day, "%Y%m%d", &parts);
        config.past_statement =
            wechat_statement(sample_statement_rows(merchant.appid, mch_id, day));
    }
    return config;
}

std::string WeChatPayCall::field(std::string_view name) const {
    return value_of(fields, name);
}

bool WeChatPayCall::has_field(std::string_view name) const {
    return has(fields, name);
}

// The route lambdas capture the shared State by value, so it lives as long as the server keeps the
// routes. Each `kind` points to a string literal, which lasts for the whole program.
WeChatPay::WeChatPay(HttpServer& server, WeChatPayConfig config, std::string_view prefix)
    : server_(server), prefix_(normalized_prefix(prefix)), state_(std::make_shared<State>()) {
    state_->config = std::move(config);
    std::shared_ptr<State> state = state_;
    for (const char* kind : {"pay/micropay", "pay/unifiedorder", "pay/orderquery",
                             "pay/refundquery", "pay/downloadbill"})
        server_.route(prefix_ + kind, [state, kind](const HttpRequest& request) {
            return state->answer(request, kind);
        });
    server_.route(closeorder_path(), [state](const HttpRequest& request) {
        return state->answer(request, "pay/closeorder");
    });
    server_.route(customer_pay_path(),
                  [state](const HttpRequest& request) { return state->customer_pay(request); });
}

// Inserts an order directly, replacing any order with the same key. pending_queries -1 makes an
// unpaid seeded order report its trade_state on every query. "SUCCESS" pays it at once, using the
// seeded transaction_id and time_end when given, and fires the report callback.
void WeChatPay::seed_order(const SeededOrder& seeded) {
    std::lock_guard lock(state_->mutex);
    State::Order order;
    order.appid = seeded.appid;
    order.mch_id = seeded.mch_id;
    order.sub_mch_id = seeded.sub_mch_id;
    order.out_trade_no = seeded.out_trade_no;
    order.total_fee = seeded.total_fee;
    order.script.openid = seeded.openid;
    order.script.transaction_id = seeded.transaction_id;
    order.script.time_end = seeded.time_end;
    order.script.coupon_fee = seeded.coupon_fee;
    order.script.reply_style = seeded.reply_style;
    order.script.pending_queries = -1;
    order.script.pending_state = seeded.trade_state;
    if (seeded.trade_state == "SUCCESS") state_->pay(order);
    state_->orders[State::order_key(order.mch_id, order.sub_mch_id, order.out_trade_no)] =
        std::move(order);
}

// Returns the code_url of the first order with that out_trade_no, in key order across all
// merchants; it is empty when there is none or the order is not NATIVE.
std::string WeChatPay::code_url_of(std::string_view out_trade_no) const {
    std::lock_guard lock(state_->mutex);
    for (const auto& [key, order] : state_->orders)
        if (order.out_trade_no == out_trade_no) return order.code_url;
    return {};
}

RefundOutcome WeChatPay::refund(const RefundAsk& ask) {
    return state_->refund(ask);
}

std::vector<WeChatPayRefund> WeChatPay::refunds() const {
    std::lock_guard lock(state_->mutex);
    std::vector<WeChatPayRefund> all;
    for (const auto& [key, order] : state_->orders)
        all.insert(all.end(), order.refunds.begin(), order.refunds.end());
    // By the serial in their numbers: the order in which they were made.
    std::sort(all.begin(), all.end(), [](const WeChatPayRefund& a, const WeChatPayRefund& b) {
        // substr(13) skips "50000" and the eight date digits, leaving the serial and the trailing
        // 7, so this ordering is creation order across days and merchants.
        return a.refund_id.substr(13) < b.refund_id.substr(13);
    });
    return all;
}

// Changes every refund with that id. SUCCESS stamps success_time with the current Beijing time;
// any other status clears it, which drops the refund from statements of takings.
void WeChatPay::set_refund_status(std::string_view refund_id, std::string status) {
    std::lock_guard lock(state_->mutex);
    for (auto& [key, order] : state_->orders)
        for (WeChatPayRefund& r : order.refunds)
            if (r.refund_id == refund_id) {
                r.success_time =
                    status == "SUCCESS" ? beijing_time_text("%Y-%m-%d %H:%M:%S") : std::string();
                r.status = std::move(status);
            }
}

void WeChatPay::report_takings(TakenReport report) {
    std::lock_guard lock(state_->mutex);
    // pay() and refund() call this callback with the mutex held, so it must not call back into
    // this WeChatPay.
    state_->report = std::move(report);
}

std::string WeChatPay::base_url() const {
    // Drops the prefix's leading slash before appending it to the server's base URL.
    return server_.base_url() + prefix_.substr(1);
}

WeChatPayConfig WeChatPay::config() const {
    std::lock_guard lock(state_->mutex);
    return state_->config;
}

void WeChatPay::set_config(WeChatPayConfig config) {
    std::lock_guard lock(state_->mutex);
    state_->config = std::move(config);
}

// Rebuilds each call from the server's recorded requests whose path starts with the prefix; the
// rest of the path becomes the kind. Only POST bodies are parsed, and signature_valid uses the
// current configuration, not the one in force when the request arrived. The configuration is
// copied first, so the mutex is not held while the requests are walked.
std::vector<WeChatPayCall> WeChatPay::calls() const {
    const WeChatPayConfig config = this->config();
    std::vector<WeChatPayCall> calls;
    for (HttpRequest& request : server_.requests()) {
        if (request.path.compare(0, prefix_.size(), prefix_) != 0) continue;
        WeChatPayCall call;
        call.kind = request.path.substr(prefix_.size());
        if (request.method == "POST")
            call.well_formed = parse_wechat_pay_xml(request.body, call.fields);
        if (call.well_formed) {
            const auto merchant = config.merchants.find(call.field("mch_id"));
            call.signature_valid =
                merchant != config.merchants.end() && call.has_field("sign") &&
                call.field("sign") == wechat_pay_signature(call.fields, merchant->second.api_key);
        }
        call.request = std::move(request);
        calls.push_back(std::move(call));
    }
    return calls;
}

// `kind` is the path after the prefix, such as "pay/micropay".
std::vector<WeChatPayCall> WeChatPay::calls_for(std::string_view kind) const {
    std::vector<WeChatPayCall> found;
    for (WeChatPayCall& call : calls())
        if (call.kind == kind) found.push_back(std::move(call));
    return found;
}

}  // namespace corvanta::sandbox

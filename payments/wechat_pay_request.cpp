#include "payments/wechat_pay_request.h"

#include <algorithm>
#include <map>
#include <random>

#include "common/encoding.h"
#include "common/text_cut.h"
#include "platform/services/http.h"
#include "platform/services/md5.h"
#include "platform/services/settings.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"

namespace corvanta {
namespace {

constexpr const char* kCDataOpen = "<![CDATA[";
constexpr const char* kCDataClose = "]]>";

// Element text goes through a real XML parser at the provider: "&" and "<" would end the value or
// break the body, and quotes are escaped too so that the text is safe in any position.
std::string xml_escaped(std::string_view value) {
    std::string out;
    out.reserve(value.size());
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
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Puts a field at its place in the ascending order of names.
void insert_in_order(WeChatPayFields& fields, std::string name, std::string value) {
    const auto place = std::find_if(fields.begin(), fields.end(),
                                    [&](const auto& field) { return field.first > name; });
    fields.emplace(place, std::move(name), std::move(value));
}

}  // namespace

std::string random_nonce(int length) {
    // Seeded once per thread: a random device opened and a generator seeded for each request
    // cost more than the rest of the request's making.
    thread_local std::mt19937 generator(std::random_device{}());
    std::uniform_int_distribution<int> kind(1, 3);
    std::uniform_int_distribution<int> digit('0', '9');
    std::uniform_int_distribution<int> upper('A', 'Z');
    std::uniform_int_distribution<int> lower('a', 'z');
    std::string nonce;
    for (int i = 0; i < length; ++i) {
        // The class first, then the character within it, so each digit is likelier than each
        // letter.
        switch (kind(generator)) {
            case 1:
                nonce += static_cast<char>(digit(generator));
                break;
            case 2:
                nonce += static_cast<char>(upper(generator));
                break;
            default:
                nonce += static_cast<char>(lower(generator));
                break;
        }
        pump_events();
    }
    return nonce;
}

std::string sign_wechat_request(const WeChatPayFields& fields, std::string_view api_key) {
    std::string text;
    for (const auto& [name, value] : fields) {
        // The provider leaves a parameter with an empty value out of the signature; signed as
        // "name=", a request would only ever be answered 签名错误.
        if (value.empty()) continue;
        if (!text.empty()) text += '&';
        text += name + "=" + value;
    }
    text += "&key=";
    text += api_key;
    // Texts are UTF-8 in memory, so these are already the bytes the provider hashes.
    std::string sign = md5_hex(text);
    std::transform(sign.begin(), sign.end(), sign.begin(), [](char c) {
        return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return sign;
}

std::string wechat_request_body(const WeChatPayFields& fields, std::string_view sign,
                                bool indented) {
    const std::string indent = indented ? "   " : "";
    std::string body = "<xml>\r\n";
    auto line = [&](std::string_view name, std::string_view value) {
        body += indent + "<" + std::string(name) + ">" + xml_escaped(value) + "</" +
                std::string(name) + ">\r\n";
    };
    // An empty element is left out, as it is of the signature: the request says what it says.
    for (const auto& [name, value] : fields)
        if (!value.empty()) line(name, value);
    line("sign", sign);
    body += "</xml>";
    return body;
}

void add_sub_merchant_fields(WeChatPayFields& fields) {
    const PaymentParameters& parameters = shared_state().payment;
    if (parameters.sub_merchant_flag != "1") return;
    if (parameters.wechat_sub_appid != "0")
        insert_in_order(fields, "sub_appid", parameters.wechat_sub_appid);
    insert_in_order(fields, "sub_mch_id", parameters.wechat_sub_mch_id);
}

std::string post_wechat_xml(std::string_view path, std::string_view body) {
    const std::string url = setting("wechat_pay_api_base") + std::string(path);
    // Every exchange opens with a GET of the same address; its answer is not read.
    const HttpResult reply = http_get_then_post(
        url, body, {{"Accept", "*/*"}, {"Content-Type", "text/xml; charset=utf-8"}});
    return sanitize_utf8(reply.body);
}

std::string wechat_reply_value(std::string_view reply, std::string_view name, ReplyForm form) {
    const std::string tag(name);
    if (form == ReplyForm::CData)
        return trimmed(text_between(reply, "<" + tag + ">" + kCDataOpen,
                                    std::string(kCDataClose) + "</" + tag + ">"));
    return trimmed(text_between(reply, "<" + tag + ">", "</" + tag + ">"));
}

}  // namespace corvanta

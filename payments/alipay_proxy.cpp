/*
 * Sends every Alipay request as a URL-encoded form POST to a page under the shared base_url plus
 * "kafalipay/". The reply is decoded to UTF-8 by the charset its Content-Type names, and single
 * values are cut out of it by their print_r key or JSON member name.
 */
#include "payments/alipay_proxy.h"

#include <cctype>

#include "common/encoding.h"
#include "common/text_cut.h"
#include "common/url_codec.h"
#include "platform/services/http.h"
#include "shared/shared_state.h"

namespace corvanta {
namespace {

std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    // Each char goes through unsigned char, so bytes above 127 never reach tolower as negative
    // values.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

/// The charset a Content-Type names, in lower case; empty when it names none.
std::string charset_of(std::string_view content_type) {
    const std::string lower = lower_ascii(content_type);
    const std::size_t at = lower.find("charset=");
    if (at == std::string::npos) return {};
    // Eight is the length of "charset=". For example, 'text/html; Charset="GBK"' lowers to
    // '"gbk"', and the quote check below turns that into gbk.
    std::string charset = lower.substr(at + 8);
    const std::size_t end = charset.find_first_of("; \t");
    if (end != std::string::npos) charset.erase(end);
    if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
        charset = charset.substr(1, charset.size() - 2);
    return charset;
}

bool gbk_family(std::string_view charset) {
    return charset == "gbk" || charset == "gb2312" || charset == "gb18030" || charset == "cp936";
}

}  // namespace

std::string alipay_form_body(const AlipayProxyFields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        // Only values are encoded; names are appended as given.
        body += name + "=" + url_encode(value);
    }
    return body;
}

std::string post_alipay_proxy(std::string_view page, const AlipayProxyFields& fields) {
    const std::string url = shared_state().endpoints.base_url + "kafalipay/" + std::string(page);
    const HttpResult reply = http_post(
        url, alipay_form_body(fields),
        {{"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8"},
         {"Content-Type", "application/x-www-form-urlencoded"}});
    // A failed exchange yields an empty string, which the callers read as no reply at all.
    if (!reply.ok) return {};
    if (gbk_family(charset_of(reply.content_type))) return gbk_to_utf8(reply.body);
    // Any charset outside the GBK family, or none at all, is handled as UTF-8.
    return sanitize_utf8(reply.body);
}

std::string alipay_reply_value(std::string_view reply, std::string_view key, AlipayValueEnd end) {
    // A print_r entry: "[key] => value".
    return trimmed(text_between(reply, '[' + std::string(key) + "] => ",
                                end == AlipayValueEnd::TwoSpaces ? "  " : " "));
}

std::string alipay_discount(std::string_view reply) {
    // The value is the text between the member's opening quote and the next '","'. For example,
    // '"discountable_amount":"1.50","' yields 1.50.
    return trimmed(text_between(reply, "\"discountable_amount\":\"", "\",\""));
}

}  // namespace corvanta

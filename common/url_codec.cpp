/*
 * Percent-decodes and percent-encodes byte strings. url_decode_bytes restores the escaped bytes,
 * and url_decode converts them to UTF-8 by the chosen encoding. encode_bytes escapes every byte
 * that its keep predicate rejects; url_encode, gbk_query_value and percent_encode differ only in
 * that predicate and in whether the text is first turned into GBK.
 */
#include "common/url_codec.h"

#include "common/encoding.h"

namespace corvanta {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string url_decode_bytes(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both hex digits must be present and be hex, in either case. "%4G", or a "%" in the last
        // two bytes, is copied as it stands, and the following bytes are read normally.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                bytes.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        bytes.push_back(text[i]);
    }
    return bytes;
}

std::string url_decode(std::string_view text, bool from_utf8) {
    const std::string bytes = url_decode_bytes(text);
    return from_utf8 ? sanitize_utf8(bytes) : gbk_to_utf8(bytes);
}

namespace {

bool is_letter_or_digit(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

template <typename Keep>
std::string encode_bytes(std::string_view bytes, Keep keep) {
    // The byte is read as unsigned, so c >> 4 and c & 0x0F both index 0 to 15; byte 0xE4 becomes
    // "%E4".
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (keep(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

}  // namespace

std::string url_encode(std::string_view bytes) {
    return encode_bytes(bytes, [](unsigned char c) {
        return is_letter_or_digit(c) || c == '-' || c == '_' || c == '.' || c == '~';
    });
}

std::string gbk_query_value(std::string_view text) {
    return url_encode(utf8_to_gbk(text));
}

std::string percent_encode(std::string_view text, bool keep_unreserved, bool as_utf8) {
    const std::string bytes = as_utf8 ? std::string(text) : utf8_to_gbk(text);
    // Without keep_unreserved every byte, letters included, is escaped. With it, "_" and "~" are
    // still escaped, unlike in url_encode.
    return encode_bytes(bytes, [keep_unreserved](unsigned char c) {
        return keep_unreserved && (is_letter_or_digit(c) || c == '-' || c == '.');
    });
}

}  // namespace corvanta

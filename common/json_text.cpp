#include "common/json_text.h"

#include <cstdio>
#include <optional>

#include "common/encoding.h"

namespace corvanta {
namespace {

// Reads exactly four hex digits, in either case, starting at `at`. It gives nothing when fewer
// than four bytes remain or when any of them is not hex; "00e9" gives 0xE9.
std::optional<char32_t> hex_unit(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) return std::nullopt;
    char32_t unit = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        unit <<= 4;
        if (c >= '0' && c <= '9')
            unit |= static_cast<char32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            unit |= static_cast<char32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            unit |= static_cast<char32_t>(c - 'A' + 10);
        else
            return std::nullopt;
    }
    return unit;
}

}  // namespace

std::string json_string(std::string_view utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string json_unescape(std::string_view inside) {
    std::string out;
    std::size_t i = 0;
    while (i < inside.size()) {
        const char c = inside[i];
        // A backslash as the last byte has nothing to escape, so it is copied as a plain
        // character.
        if (c != '\\' || i + 1 >= inside.size()) {
            out += c;
            ++i;
            continue;
        }
        const char e = inside[i + 1];
        const char* simple = nullptr;
        switch (e) {
            case '"':
                simple = "\"";
                break;
            case '\\':
                simple = "\\";
                break;
            case '/':
                simple = "/";
                break;
            case 'b':
                simple = "\b";
                break;
            case 'f':
                simple = "\f";
                break;
            case 'n':
                simple = "\n";
                break;
            case 'r':
                simple = "\r";
                break;
            case 't':
                simple = "\t";
                break;
            default:
                break;
        }
        if (simple) {
            out += simple;
            i += 2;
            continue;
        }
        const std::optional<char32_t> unit = e == 'u' ? hex_unit(inside, i + 2) : std::nullopt;
        if (!unit) {
            out += c;  // not JSON: kept as written
            ++i;
            continue;
        }
        i += 6;
        char32_t code_point = *unit;
        if (code_point >= 0xD800 && code_point <= 0xDBFF && i + 1 < inside.size() &&
            inside[i] == '\\' && inside[i + 1] == 'u') {
            const std::optional<char32_t> low = hex_unit(inside, i + 2);
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*low - 0xDC00);
                i += 6;
            }
        }
        // A lone surrogate is no character.
        if (code_point >= 0xD800 && code_point <= 0xDFFF) code_point = 0xFFFD;
        append_utf8(out, code_point);
    }
    return out;
}

}  // namespace corvanta

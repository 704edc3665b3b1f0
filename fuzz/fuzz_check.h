#pragma once
// What the fuzz targets share: the check that stops a run on the input that broke a property, and
// the plain oracles the text routines are compared with. The oracles are written apart from the
// routines they judge, on the standard library alone.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#define FUZZ_CHECK(condition)                                                                     \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)

namespace corvanta::fuzz {

inline std::string_view as_text(const unsigned char* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

/// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
inline bool is_valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t length = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b < 0x80)
            length = 1;
        else if (b >= 0xC2 && b <= 0xDF)
            length = 2;
        else if (b == 0xE0)
            length = 3, lo = 0xA0;
        else if (b == 0xED)
            length = 3, hi = 0x9F;
        else if (b >= 0xE1 && b <= 0xEF)
            length = 3;
        else if (b == 0xF0)
            length = 4, lo = 0x90;
        else if (b == 0xF4)
            length = 4, hi = 0x8F;
        else if (b >= 0xF1 && b <= 0xF3)
            length = 4;
        else
            return false;
        if (s.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

inline bool is_ascii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

/// ASCII letters folded to lower case, every other byte as it is.
inline std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

/// Where `needle` first stands in `text` at or after `from`, ASCII case folded unless
/// `case_sensitive`; an empty needle is never found.
inline std::size_t find_folded(std::string_view text, std::string_view needle, std::size_t from,
                               bool case_sensitive) {
    if (needle.empty() || from > text.size()) return std::string_view::npos;
    if (case_sensitive) return text.find(needle, from);
    return ascii_lower(text).find(ascii_lower(needle), from);
}

/// The text between the first `open` and the first `close` after it; empty when either is missing.
inline std::string between(std::string_view text, std::string_view open, std::string_view close,
                           bool case_sensitive) {
    const std::size_t at = find_folded(text, open, 0, case_sensitive);
    if (at == std::string_view::npos) return {};
    const std::size_t from = at + open.size();
    const std::size_t end = find_folded(text, close, from, case_sensitive);
    if (end == std::string_view::npos) return {};
    return std::string(text.substr(from, end - from));
}

}  // namespace corvanta::fuzz

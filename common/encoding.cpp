/*
 * Converts text between UTF-8, UTF-16 and GBK, and measures and cuts UTF-8 text by the length of
 * its GBK form. next_code_point is the one UTF-8 reader behind every function here, so ill-formed
 * input turns into U+FFFD the same way everywhere. GBK goes through iconv's CP936 tables in a
 * short-lived Iconv wrapper; the way into GBK converts one character at a time in gbk_chars, so
 * each character's GBK bytes can be counted and cuts fall on character borders.
 */
#include "common/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace corvanta {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Reads one character at `pos` and moves past it. An ill-formed sequence yields U+FFFD and is
// skipped by its longest valid-looking start (at least one byte), the usual practice of decoders,
// so that one broken character never swallows the ASCII that follows it.
char32_t next_code_point(std::string_view s, std::size_t& pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int trailing = 0;
    char32_t cp = 0;
    // lo and hi bound only the first trailing byte, ruling out overlong forms, surrogates and code
    // points above U+10FFFF; later trailing bytes take the plain 80..BF range.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        trailing = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        trailing = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;  // overlong
        if (b0 == 0xED) hi = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        trailing = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;  // overlong
        if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        // Bytes 80..C1 and F5..FF start no sequence and are consumed one at a time.
        ++pos;
        return kReplacement;
    }
    std::size_t i = pos + 1;
    for (int k = 0; k < trailing; ++k, ++i) {
        if (i >= s.size()) {
            pos = i;
            return kReplacement;
        }
        const auto b = static_cast<unsigned char>(s[i]);
        // A failing byte is not consumed: E2 82 41 gives one U+FFFD for E2 82, then "A" on the
        // next call. E0 80 80 gives three U+FFFD, since 80 is below E0's lower bound and each 80
        // then fails as a lead.
        if (b < lo || b > hi) {
            pos = i;
            return kReplacement;
        }
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
    pos = i;
    return cp;
}

// One iconv descriptor for the length of one call, so that threads never share one.
class Iconv {
  public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (usable()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts from `in` onward, appending to `out`, until the input ends or a byte sequence cannot
    // be converted; returns the number of input bytes consumed.
    std::size_t convert(std::string_view in, std::string& out) {
        char* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        char buffer[512];
        while (left > 0) {
            char* dst = buffer;
            std::size_t room = sizeof buffer;
            // iconv moves src, left, dst and room itself; E2BIG only means the 512-byte buffer
            // filled, so its output is kept and the loop goes on.
            const std::size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
                // Any other failure stops at the byte iconv could not take; the reset clears the
                // descriptor's shift state before the caller resumes past that byte.
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
                break;
            }
        }
        return in.size() - left;
    }

  private:
    iconv_t cd_;
};

struct GbkChar {
    std::string_view utf8;  // the character as it was given (or U+FFFD when it was ill-formed)
    std::string gbk;        // its GBK bytes, "?" when GBK has no such character
};

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// The characters of a UTF-8 text, each with its GBK form.
std::vector<GbkChar> gbk_chars(std::string_view utf8) {
    // Each utf8 view points into the caller's text or the static replacement, so the vector must
    // not outlive that text.
    std::vector<GbkChar> chars;
    Iconv to_gbk("CP936", "UTF-8");
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::size_t start = pos;
        const char32_t cp = next_code_point(utf8, pos);
        GbkChar c;
        if (cp < 0x80) {
            c.utf8 = utf8.substr(start, 1);
            c.gbk.assign(1, static_cast<char>(cp));
        } else if (cp == kReplacement) {
            c.utf8 = kReplacementUtf8;
            c.gbk = "?";
        } else {
            c.utf8 = utf8.substr(start, pos - start);
            // A character iconv converts only partly, or to nothing, counts as missing from GBK
            // and becomes "?", as does every non-ASCII character when the descriptor could not be
            // opened.
            if (!to_gbk.usable() || to_gbk.convert(c.utf8, c.gbk) != c.utf8.size() ||
                c.gbk.empty()) {
                c.gbk = "?";
            }
        }
        chars.push_back(std::move(c));
    }
    return chars;
}

std::u16string utf8_to_utf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t cp = next_code_point(utf8, pos);
        // U+1F600 less 0x10000 is 0xF600, whose top ten bits 0x3D and low ten bits 0x200 give the
        // pair D83D DE00.
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const char16_t u = wide[i];
        // A high surrogate combines only with a low one right after it; otherwise it becomes
        // U+FFFD below and the following unit is read on its own.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (wide[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            append_utf8(out, kReplacement);  // a lone half of a pair
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

}  // namespace

std::string gbk_to_utf8(std::string_view gbk) {
    std::string out;
    out.reserve(gbk.size() * 3 / 2);
    Iconv to_utf8("UTF-8", "CP936");
    std::size_t pos = 0;
    while (pos < gbk.size()) {
        if (to_utf8.usable()) {
            // convert stops at the first byte CP936 cannot start or finish, and that byte alone
            // takes the U+FFFD path below. Without a descriptor ASCII is copied and every other
            // byte replaced.
            pos += to_utf8.convert(gbk.substr(pos), out);
            if (pos == gbk.size()) break;
        } else if (static_cast<unsigned char>(gbk[pos]) < 0x80) {
            out.push_back(gbk[pos++]);
            continue;
        }
        // A byte that starts no GBK character; the scan goes on with the next byte, which may
        // well be a character of its own.
        out.append(kReplacementUtf8);
        ++pos;
    }
    return out;
}

std::string utf8_to_gbk(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (const GbkChar& c : gbk_chars(utf8)) out += c.gbk;
    return out;
}

std::string sanitize_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t start = pos;
        const char32_t cp = next_code_point(bytes, pos);
        if (cp == kReplacement) {
            out.append(kReplacementUtf8);
        } else {
            out.append(bytes.substr(start, pos - start));
        }
    }
    return out;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::vector<std::string_view> utf8_characters(std::string_view text) {
    std::vector<std::string_view> characters;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        next_code_point(text, pos);
        characters.push_back(text.substr(start, pos - start));
    }
    return characters;
}

std::u16string multibyte_to_wide(std::string_view text, CodePage code_page) {
    if (code_page == CodePage::Gbk) return utf8_to_utf16(gbk_to_utf8(text));
    return utf8_to_utf16(text);
}

std::string wide_to_multibyte(std::u16string_view wide, CodePage code_page) {
    std::string utf8 = utf16_to_utf8(wide);
    if (code_page == CodePage::Gbk) return utf8_to_gbk(utf8);
    return utf8;
}

std::size_t gbk_byte_length(std::string_view utf8) {
    std::size_t length = 0;
    for (const GbkChar& c : gbk_chars(utf8)) length += c.gbk.size();
    return length;
}

std::string gbk_byte_prefix(std::string_view utf8, std::size_t max_bytes) {
    std::string out;
    std::size_t used = 0;
    // The first character that does not fit ends the prefix, even when a later, shorter one would
    // fit: for "a中b" and max_bytes 2, "a" takes 1, 中 would make 3, so the result is "a".
    for (const GbkChar& c : gbk_chars(utf8)) {
        if (used + c.gbk.size() > max_bytes) break;
        used += c.gbk.size();
        out += c.utf8;
    }
    return out;
}

std::string gbk_byte_suffix(std::string_view utf8, std::size_t max_bytes) {
    const std::vector<GbkChar> chars = gbk_chars(utf8);
    std::size_t first = chars.size();
    std::size_t used = 0;
    // Counted from the end the same way: "a中b" with max_bytes 2 keeps "b". Every character has at
    // least one GBK byte, so max_bytes 0 gives an empty string.
    while (first > 0 && used + chars[first - 1].gbk.size() <= max_bytes) {
        --first;
        used += chars[first].gbk.size();
    }
    std::string out;
    for (std::size_t i = first; i < chars.size(); ++i) out += chars[i].utf8;
    return out;
}

}  // namespace corvanta

#include "common/base64.h"

#include <algorithm>
#include <array>

#include "common/text_cut.h"

namespace corvanta {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int alphabet_index(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

// The server's fields were written for a decoder with particular habits, kept here byte for byte:
// spaces (ASCII, and full-width as GBK writes it: the text is the server's bytes, never converted)
// and CR LF pairs are dropped first, a lone CR or LF is not;
// positions past the end of the text read as 0; any character outside the alphabet ("=" too)
// ends its group, taking its own byte value while the later positions keep the values of the
// group before; every group yields three bytes; and only the last group's stop trims the output
// (5 - k bytes for a stop at its k-th position), so "=" and "==" work as usual.
std::string base64_decode(std::string_view text, const std::function<void()>& after_group) {
    const std::string clean = [&] {
        const std::string spaceless = remove_gbk_spaces(text);
        std::string out;
        out.reserve(spaceless.size());
        for (std::size_t i = 0; i < spaceless.size(); ++i) {
            if (spaceless[i] == '\r' && i + 1 < spaceless.size() && spaceless[i + 1] == '\n') {
                ++i;
                continue;
            }
            out.push_back(spaceless[i]);
        }
        return out;
    }();

    std::string bytes;
    const std::size_t groups = (clean.size() + 3) / 4;
    bytes.reserve(groups * 3);
    std::array<unsigned, 4> v{};
    int stopped_at = 0;
    for (std::size_t g = 0; g < groups; ++g) {
        stopped_at = 0;
        for (int i = 0; i < 4; ++i) {
            const std::size_t pos = g * 4 + static_cast<std::size_t>(i);
            if (pos >= clean.size()) {
                v[i] = 0;
                continue;
            }
            const auto c = static_cast<unsigned char>(clean[pos]);
            const int index = alphabet_index(c);
            if (index < 0) {
                v[i] = c;
                stopped_at = i + 1;
                break;
            }
            v[i] = static_cast<unsigned>(index);
        }
        bytes.push_back(static_cast<char>(((v[0] << 2) | (v[1] >> 4)) & 0xFF));
        bytes.push_back(static_cast<char>(((v[1] << 4) | (v[2] >> 2)) & 0xFF));
        bytes.push_back(static_cast<char>(((v[2] << 6) | v[3]) & 0xFF));
        if (after_group) after_group();
    }
    if (stopped_at > 0) {
        // A text that stops at its very first character would trim more than there is.
        const std::size_t trim = std::min<std::size_t>(5 - stopped_at, bytes.size());
        bytes.resize(bytes.size() - trim);
    }
    return bytes;
}

std::string base64_encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        unsigned chunk = static_cast<unsigned char>(bytes[i]) << 16;
        if (n > 1) chunk |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (n > 2) chunk |= static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(kAlphabet[(chunk >> 18) & 0x3F]);
        out.push_back(kAlphabet[(chunk >> 12) & 0x3F]);
        out.push_back(n > 1 ? kAlphabet[(chunk >> 6) & 0x3F] : '=');
        out.push_back(n > 2 ? kAlphabet[chunk & 0x3F] : '=');
    }
    return out;
}

}  // namespace corvanta

/*
 * Reverses the maker's field cipher and shifts password bytes by a key number.
 * decipher_server_field decodes with the server's own Base64 decoder, then strips the XOR mask
 * from the body.
 */
#include "common/field_cipher.h"

#include <climits>

#include "common/base64.h"
#include "common/number_text.h"

namespace corvanta {

namespace {
constexpr std::size_t kPrefixBytes = 10;
constexpr std::size_t kBodyStart = 11;  // the byte after the prefix is filler
}  // namespace

std::string decipher_server_field(std::string_view field, std::string_view key,
                                  const std::function<void()>& after_group) {
    const std::string d = base64_decode(field, after_group);
    // Twelve decoded bytes are the fewest that leave one body byte after the prefix and the
    // filler.
    if (d.size() <= kBodyStart) return {};
    unsigned char mask = 0;
    for (char k : key) mask ^= static_cast<unsigned char>(k);
    for (std::size_t i = 0; i < kPrefixBytes; ++i) mask ^= static_cast<unsigned char>(d[i]);
    std::string plain;
    plain.reserve(d.size() - kBodyStart);
    for (std::size_t i = kBodyStart; i < d.size(); ++i) {
        const auto c = static_cast<char>(static_cast<unsigned char>(d[i]) ^ mask);
        if (c == '\0') break;
        plain.push_back(c);
    }
    return plain;
}

int key_number(std::string_view field_key) {
    const std::int64_t n = text_to_integer(field_key);
    // Clamped into int, so an oversized key reads as INT_MAX rather than wrapping.
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int>(n);
}

std::string scramble_password(std::string_view text, int key_number, int mode) {
    // Only the low eight bits of the key matter for a byte-wise sum modulo 256.
    const auto shift = static_cast<unsigned char>(static_cast<unsigned>(key_number) & 0xFF);
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        // Key 300 gives shift 44: mode 1 turns "A" (65) into "m" (109), other modes into 21;
        // subtracting from a byte equal to the shift gives 0, ending the result.
        const auto c = static_cast<unsigned char>(mode == 1 ? b + shift : b - shift);
        if (c == 0) break;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

}  // namespace corvanta

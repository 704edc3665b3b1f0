#pragma once
// A field encoder written independently of the program's decoder, the way the maker's server
// builds its fields: 10 prefix bytes, one filler byte, the body XORed with the mask, then
// standard Base64.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvanta::test {

using Prefix = std::array<std::uint8_t, 10>;

inline std::string standard_base64(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char ch : bytes) {
        bits = (bits << 8) | static_cast<std::uint8_t>(ch);
        count += 8;
        while (count >= 6) {
            count -= 6;
            out.push_back(kAlphabet[(bits >> count) & 0x3F]);
        }
    }
    if (count > 0) out.push_back(kAlphabet[(bits << (6 - count)) & 0x3F]);
    while (out.size() % 4 != 0) out.push_back('=');
    return out;
}

inline std::string encipher_field(std::string_view plain, std::string_view key,
                                  const Prefix& prefix = {3, 141, 59, 26, 53, 58, 97, 93, 238, 46},
                                  std::uint8_t filler = 0x5A) {
    std::uint8_t mask = 0;
    for (char k : key) mask ^= static_cast<std::uint8_t>(k);
    for (std::uint8_t p : prefix) mask ^= p;
    std::string bytes(prefix.begin(), prefix.end());
    bytes.push_back(static_cast<char>(filler));
    for (char c : plain) bytes.push_back(static_cast<char>(static_cast<std::uint8_t>(c) ^ mask));
    return standard_base64(bytes);
}

// Inserts CR LF every `width` characters, as mail-style encoders wrap their lines.
inline std::string wrap_lines(std::string_view text, std::size_t width = 76) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += width) {
        if (i > 0) out += "\r\n";
        out += text.substr(i, width);
    }
    return out;
}

}  // namespace corvanta::test

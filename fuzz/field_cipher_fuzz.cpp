// The field cipher and the remembered-account scramble: any field deciphers without a fault, and
// what the maker's server enciphers (the sandbox's encoder) deciphers to the plain bytes up to the
// first zero byte; the scramble's two modes undo each other up to the byte that ends the text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "common/base64.h"
#include "common/field_cipher.h"
#include "fuzz_check.h"
#include "sandbox/field_encipher.h"

using namespace corvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string key = in.ConsumeRandomLengthString(16);
    const std::string prefix = in.ConsumeBytesAsString(10);
    const char ignored = in.ConsumeIntegral<char>();
    const int number = in.ConsumeIntegral<int>();
    const std::string text = in.ConsumeRemainingBytesAsString();

    // The text as a ciphered field: the body after the 11 bytes of prefix and filler, never a zero
    // byte.
    const std::string plain = decipher_server_field(text, key);
    FUZZ_CHECK(plain.find('\0') == std::string::npos);
    const std::size_t decoded = base64_decode(text).size();
    FUZZ_CHECK(plain.empty() || plain.size() + 11 <= decoded);

    // The text as plain bytes.
    const std::string field = sandbox::encipher_server_field(text, key, prefix, ignored);
    FUZZ_CHECK(decipher_server_field(field, key) == text.substr(0, text.find('\0')));

    (void)key_number(key);

    const std::string scrambled = scramble_password(text, number, 1);
    const std::string back = scramble_password(scrambled, number, 0);
    // Scrambling stops where a byte sums to 0; unscrambling where a byte was 0.
    const auto shift = static_cast<unsigned char>(static_cast<unsigned>(number) & 0xFF);
    std::size_t end = 0;
    while (end < text.size()) {
        const auto b = static_cast<unsigned char>(text[end]);
        if (b == 0 || static_cast<unsigned char>(b + shift) == 0) break;
        ++end;
    }
    FUZZ_CHECK(back == text.substr(0, end));
    return 0;
}

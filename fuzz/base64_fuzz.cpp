// The maker's server Base64: any text decodes; the encoder is standard Base64; decoding an encoding
// gives the bytes back, also when the text comes wrapped and spaced.
#include <cstdint>
#include <string>

#include "common/base64.h"
#include "common/cipher_fixture.h"
#include "fuzz_check.h"

using namespace corvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::as_text(data, size);

    // Every group of four characters yields three bytes; only the last group's stop trims, and by
    // at most four.
    std::size_t groups = 0;
    const std::string decoded = base64_decode(input, [&] { ++groups; });
    FUZZ_CHECK(decoded.size() <= groups * 3 && decoded.size() + 4 >= groups * 3);

    const std::string encoded = base64_encode(input);
    FUZZ_CHECK(encoded == test::standard_base64(input));
    FUZZ_CHECK(base64_decode(encoded) == input);

    // Lines broken by CR LF, ASCII spaces and GBK full-width spaces (A1 A1: the server's text is
    // GBK) between them: all dropped.
    std::string wrapped = test::wrap_lines(encoded, 1 + size % 76);
    std::string spaced;
    for (std::size_t i = 0; i < wrapped.size(); ++i) {
        if (i % 5 == 0) spaced += (i % 2 == 0) ? " " : "\xA1\xA1";
        spaced += wrapped[i];
    }
    FUZZ_CHECK(base64_decode(spaced) == input);
    return 0;
}

// Percent-decoding, both ways it reads the bytes: the result is always valid UTF-8; decoding never
// makes a text longer when its bytes are the encoding's own (valid UTF-8 for UTF-8, ASCII for GBK)
// and leaves such a text without "%" as it is ("+" stays "+"); decoding an encoding gives back the
// bytes, converted as the decoder converts them.
#include <cstdint>
#include <string>

#include "common/encoding.h"
#include "common/url_codec.h"
#include "fuzz_check.h"

using namespace corvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const bool has_percent = text.find('%') != std::string_view::npos;

    const std::string from_utf8 = url_decode(text, true);
    FUZZ_CHECK(fuzz::is_valid_utf8(from_utf8));
    if (fuzz::is_valid_utf8(text)) {
        FUZZ_CHECK(from_utf8.size() <= text.size());
        if (!has_percent) FUZZ_CHECK(from_utf8 == text);
    }

    const std::string from_gbk = url_decode(text, false);
    FUZZ_CHECK(fuzz::is_valid_utf8(from_gbk));
    if (fuzz::is_ascii(text)) {
        FUZZ_CHECK(from_gbk.size() <= text.size());
        if (!has_percent) FUZZ_CHECK(from_gbk == text);
    }

    const std::string encoded = url_encode(text);
    FUZZ_CHECK(url_decode(encoded, true) == sanitize_utf8(text));
    FUZZ_CHECK(url_decode(encoded, false) == gbk_to_utf8(text));
    return 0;
}

// The GBK and UTF-16 conversions on any bytes: whatever comes in, UTF-8 that comes out is valid;
// text GBK can hold survives the trip to GBK and back, and GBK bytes that decode cleanly survive
// the trip to UTF-8 and back; the character split keeps every byte; the byte-counting cuts stay
// within their count and cut whole characters. The input is the byte count of the cuts, then the
// text.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/encoding.h"
#include "fuzz_check.h"

using namespace corvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const auto max_bytes = in.ConsumeIntegralInRange<std::size_t>(0, 64);
    const std::string text = in.ConsumeRemainingBytesAsString();
    const bool valid = fuzz::is_valid_utf8(text);
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

    const std::string sanitized = sanitize_utf8(text);
    FUZZ_CHECK(fuzz::is_valid_utf8(sanitized));
    FUZZ_CHECK(valid == (sanitized == text));

    // The characters give the text back byte for byte, split where the sanitizer cuts.
    std::string joined, sanitized_by_character;
    for (std::string_view character : utf8_characters(text)) {
        joined += character;
        sanitized_by_character += sanitize_utf8(character);
    }
    FUZZ_CHECK(joined == text && sanitized_by_character == sanitized);

    // The text as GBK bytes.
    const std::string from_gbk = gbk_to_utf8(text);
    FUZZ_CHECK(fuzz::is_valid_utf8(from_gbk));
    if (from_gbk.find(kReplacement) == std::string::npos) FUZZ_CHECK(utf8_to_gbk(from_gbk) == text);

    // The text as UTF-8.
    const std::string gbk = utf8_to_gbk(text);
    FUZZ_CHECK(gbk.size() == gbk_byte_length(text));
    if (valid &&
        std::count(gbk.begin(), gbk.end(), '?') == std::count(text.begin(), text.end(), '?')) {
        FUZZ_CHECK(gbk_to_utf8(gbk) == text);
    }

    // A cut that is not the whole text stops short of the count by less than a two-byte character.
    const std::string prefix = gbk_byte_prefix(text, max_bytes);
    const std::string prefix_gbk = utf8_to_gbk(prefix);
    FUZZ_CHECK(fuzz::is_valid_utf8(prefix));
    FUZZ_CHECK(gbk.starts_with(prefix_gbk) && prefix_gbk.size() <= max_bytes);
    FUZZ_CHECK(prefix_gbk.size() == gbk.size() || prefix_gbk.size() + 2 > max_bytes);
    if (valid) FUZZ_CHECK(text.starts_with(prefix));

    const std::string suffix = gbk_byte_suffix(text, max_bytes);
    const std::string suffix_gbk = utf8_to_gbk(suffix);
    FUZZ_CHECK(fuzz::is_valid_utf8(suffix));
    FUZZ_CHECK(gbk.ends_with(suffix_gbk) && suffix_gbk.size() <= max_bytes);
    FUZZ_CHECK(suffix_gbk.size() == gbk.size() || suffix_gbk.size() + 2 > max_bytes);
    if (valid) FUZZ_CHECK(text.ends_with(suffix));

    // UTF-16: the trip there and back is sanitizing, and any code units make valid UTF-8.
    FUZZ_CHECK(wide_to_multibyte(multibyte_to_wide(text), CodePage::Utf8) == sanitized);
    FUZZ_CHECK(wide_to_multibyte(multibyte_to_wide(text, CodePage::Gbk), CodePage::Utf8) ==
               from_gbk);
    std::u16string units(text.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(text[2 * i]) |
                                         static_cast<unsigned char>(text[2 * i + 1]) << 8);
    }
    FUZZ_CHECK(fuzz::is_valid_utf8(wide_to_multibyte(units, CodePage::Utf8)));
    return 0;
}

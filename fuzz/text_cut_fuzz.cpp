// The text cuts, each compared with a plain search of the standard library: every cut is the part
// of the text the search names, split fields join back to the text, and cuts of valid UTF-8 at
// valid UTF-8 markers are valid UTF-8.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "common/text_cut.h"
#include "fuzz_check.h"

using namespace corvanta;

namespace {

// Gives the start of the last match of needle, found by lowering both strings when case_sensitive
// is false. An empty needle gives npos, unlike std::string_view::rfind, which would give
// text.size(). So for an empty start, the check at 169 expects text_after_last to return an empty
// string.
std::size_t rfind_folded(std::string_view text, std::string_view needle, bool case_sensitive) {
    if (needle.empty()) return std::string_view::npos;
    if (case_sensitive) return text.rfind(needle);
    return fuzz::ascii_lower(text).rfind(fuzz::ascii_lower(needle));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string start = in.ConsumeRandomLengthString(32);
    const std::string end = in.ConsumeRandomLengthString(32);
    const bool case_sensitive = in.ConsumeBool();
    const long start_pos = in.ConsumeIntegral<long>();
    const auto from = in.ConsumeIntegral<std::size_t>();
    const std::string text = in.ConsumeRemainingBytesAsString();
    constexpr auto npos = std::string_view::npos;

    FUZZ_CHECK(find_text(text, start, from, case_sensitive) ==
               fuzz::find_folded(text, start, from, case_sensitive));
    FUZZ_CHECK(find_text(text, start, from % (text.size() + 1), case_sensitive) ==
               fuzz::find_folded(text, start, from % (text.size() + 1), case_sensitive));

    const std::string between = text_between(text, start, end, case_sensitive);
    FUZZ_CHECK(between == fuzz::between(text, start, end, case_sensitive));

    const std::size_t before_at = fuzz::find_folded(
        text, start, start_pos < 1 ? 0 : static_cast<std::size_t>(start_pos - 1), !case_sensitive);
    FUZZ_CHECK(text_before_first(text, start, start_pos, case_sensitive) ==
               (before_at == npos ? std::string() : text.substr(0, before_at)));

    const std::size_t last = rfind_folded(text, start, !case_sensitive);
    FUZZ_CHECK(text_after_last(text, start, case_sensitive) ==
               (last == npos ? std::string() : text.substr(last + start.size())));

    // Counts matches that do not overlap, because each search resumes past the whole match: "aaa"
    // holds "aa" once.
    long count = 0;
    for (std::size_t at = fuzz::find_folded(text, start, 0, case_sensitive); at != npos;
         at = fuzz::find_folded(text, start, at + start.size(), case_sensitive)) {
        ++count;
    }
    FUZZ_CHECK(count_occurrences(text, start, case_sensitive) == count);

    // Split is compared with an exact-case count whatever the flag says. With the separator ",",
    // the text "a,b,,c" gives four fields for three separators, and joining them back with ","
    // restores the text.
    const std::vector<std::string> fields = split_text(text, start);
    std::string joined;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) joined += start;
        joined += fields[i];
        FUZZ_CHECK(start.empty() || fields[i].find(start) == std::string::npos);
    }
    FUZZ_CHECK(joined == text);
    FUZZ_CHECK(start.empty()
                   ? fields.size() == 1
                   : static_cast<long>(fields.size()) == count_occurrences(text, start, true) + 1);

    const std::string spaceless = remove_spaces(text);
    FUZZ_CHECK(spaceless.find(' ') == std::string::npos);

    // The UTF-8 guarantees are checked only when all three inputs are valid.
    if (fuzz::is_valid_utf8(text) && fuzz::is_valid_utf8(start) && fuzz::is_valid_utf8(end)) {
        FUZZ_CHECK(fuzz::is_valid_utf8(between));
        FUZZ_CHECK(fuzz::is_valid_utf8(text_after_last(text, start, case_sensitive)));
        FUZZ_CHECK(fuzz::is_valid_utf8(spaceless));
        FUZZ_CHECK(spaceless.find("\xE3\x80\x80") == std::string::npos);
    }
    return 0;
}

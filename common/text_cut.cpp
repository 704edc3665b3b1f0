/*
 * Searches, cuts, splits and trims strings byte by byte. find_text is the search that the cutting
 * functions build on. It and find_last compare through same_at, which folds only ASCII letters
 * when case is ignored, while split_text and remove_all use plain case-sensitive
 * string_view::find. Results are new strings, except for trimmed_view, which points into its
 * argument.
 */
#include "common/text_cut.h"

namespace corvanta {

namespace {

// Only A to Z are folded; every other byte, including UTF-8 lead and continuation bytes, compares
// as it is.
char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The caller must make sure the needle fits at pos, because the case-insensitive loop reads
// text[pos + i] without a bounds test.
bool same_at(std::string_view text, std::size_t pos, std::string_view needle, bool case_sensitive) {
    if (case_sensitive) return text.compare(pos, needle.size(), needle) == 0;
    for (std::size_t i = 0; i < needle.size(); ++i) {
        if (fold(text[pos + i]) != fold(needle[i])) return false;
    }
    return true;
}

std::size_t find_last(std::string_view text, std::string_view needle, bool case_sensitive) {
    if (needle.empty() || needle.size() > text.size()) return std::string_view::npos;
    // Starts at the last position where the needle fits and counts down to 0, so the first match
    // found is the rightmost. The post-decrement ends the loop after position 0 instead of
    // wrapping around.
    for (std::size_t pos = text.size() - needle.size() + 1; pos-- > 0;) {
        if (same_at(text, pos, needle, case_sensitive)) return pos;
    }
    return std::string_view::npos;
}

// Removes every occurrence of `what`, left to right, without looking again at what the removal
// brings together (as a plain replace-all does).
std::string remove_all(std::string_view text, std::string_view what) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Each search resumes after the removed piece, so removing "ab" from "aabb" gives "ab":
        // the pair that the removal brings together is not searched again.
        const std::size_t hit = text.find(what, pos);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(pos, hit - pos));
        pos = hit + what.size();
    }
    if (pos < text.size()) out.append(text.substr(pos));
    return out;
}

}  // namespace

std::size_t find_text(std::string_view text, std::string_view needle, std::size_t from,
                      bool case_sensitive) {
    // The size test runs only once from is known to lie within the text, so text.size() - from
    // cannot wrap. It also keeps the loop below in bounds.
    if (needle.empty() || from > text.size() || needle.size() > text.size() - from) {
        return std::string_view::npos;
    }
    if (case_sensitive) return text.find(needle, from);
    for (std::size_t pos = from; pos + needle.size() <= text.size(); ++pos) {
        if (same_at(text, pos, needle, false)) return pos;
    }
    return std::string_view::npos;
}

std::string text_between(std::string_view text, std::string_view start, std::string_view end,
                         bool case_sensitive) {
    const std::size_t open = find_text(text, start, 0, case_sensitive);
    if (open == std::string_view::npos) return {};
    const std::size_t from = open + start.size();
    const std::size_t close = find_text(text, end, from, case_sensitive);
    if (close == std::string_view::npos) return {};
    return std::string(text.substr(from, close - from));
}

std::string text_before_first(std::string_view text, std::string_view delimiter, long start_pos,
                              bool case_insensitive) {
    // Only the search starts at start_pos; the returned text still begins at byte 0, so "a,b,c"
    // with "," from position 3 gives "a,b". The flag is inverted because find_text takes case
    // sensitivity rather than insensitivity.
    const std::size_t from = start_pos < 1 ? 0 : static_cast<std::size_t>(start_pos - 1);
    const std::size_t hit = find_text(text, delimiter, from, !case_insensitive);
    if (hit == std::string_view::npos) return {};
    return std::string(text.substr(0, hit));
}

std::string text_after_last(std::string_view text, std::string_view delimiter,
                            bool case_insensitive) {
    const std::size_t hit = find_last(text, delimiter, !case_insensitive);
    if (hit == std::string_view::npos) return {};
    return std::string(text.substr(hit + delimiter.size()));
}

long count_occurrences(std::string_view subject, std::string_view literal, bool case_sensitive) {
    long count = 0;
    std::size_t pos = 0;
    // Each count skips past the whole match, so "aaa" holds "aa" once. find_text never finds an
    // empty literal, which keeps this loop from spinning.
    while ((pos = find_text(subject, literal, pos, case_sensitive)) != std::string_view::npos) {
        ++count;
        pos += literal.size();
    }
    return count;
}

std::vector<std::string> split_text(std::string_view text, std::string_view separator) {
    std::vector<std::string> fields;
    if (separator.empty()) {
        fields.emplace_back(text);
        return fields;
    }
    std::size_t pos = 0;
    for (;;) {
        // The split is case-sensitive and byte-exact: "a||b" split at "|" gives "a", "", "b". The
        // last field is always added after the loop.
        const std::size_t hit = text.find(separator, pos);
        if (hit == std::string_view::npos) break;
        fields.emplace_back(text.substr(pos, hit - pos));
        pos = hit + separator.size();
    }
    fields.emplace_back(text.substr(pos));
    return fields;
}

std::string_view trimmed_view(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlanks);
    // A text of blanks only, or an empty text, gives an empty view.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string trimmed(std::string_view text) {
    return std::string(trimmed_view(text));
}

std::string remove_spaces(std::string_view text) {
    // Two passes, ASCII spaces first, like two successive replace-all calls: a full-width space
    // whose bytes an ASCII space had split goes too.
    return remove_all(remove_all(text, " "), "\xE3\x80\x80");
}

std::string remove_gbk_spaces(std::string_view gbk) {
    // The same two passes in the same order, ASCII spaces first.
    return remove_all(remove_all(gbk, " "), "\xA1\xA1");
}

}  // namespace corvanta

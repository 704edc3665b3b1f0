#pragma once
// The program's text cuts. All work on UTF-8, where no ASCII byte is ever part of another
// character, so an ASCII marker can never match inside a two-byte character.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

/// Byte index of the first `needle` at or after `from`, or std::string_view::npos. ASCII letters
/// compare without regard to case unless `case_sensitive`; an empty needle is never found.
std::size_t find_text(std::string_view text, std::string_view needle, std::size_t from = 0,
                      bool case_sensitive = false);

/// Text between the first `start` and the first `end` after it; empty when either is missing.
/// ASCII letters compare without regard to case unless `case_sensitive`.
std::string text_between(std::string_view text, std::string_view start, std::string_view end,
                         bool case_sensitive = false);

/// Text left of the first `delimiter` at or after the 1-based byte position `start_pos`
/// (below 1 counts as 1); empty when there is none (an empty delimiter is never found).
std::string text_before_first(std::string_view text, std::string_view delimiter, long start_pos = 1,
                              bool case_insensitive = false);

/// Text right of the last `delimiter`; empty when there is none (an empty delimiter is never
/// found).
std::string text_after_last(std::string_view text, std::string_view delimiter,
                            bool case_insensitive = false);

/// Non-overlapping occurrences of the literal `literal` in `subject`, counted from the left; ASCII
/// letters compare without regard to case unless `case_sensitive`. An empty literal counts 0.
long count_occurrences(std::string_view subject, std::string_view literal, bool case_sensitive);

/// `text` split at every `separator` (an empty text gives one empty field; an empty separator
/// gives the whole text as one field).
std::vector<std::string> split_text(std::string_view text, std::string_view separator);

/// `text` without the blanks, tabs and line ends at either end.
std::string trimmed(std::string_view text);

/// The same, as a view into `text`.
std::string_view trimmed_view(std::string_view text);

/// `text` without ASCII spaces and full-width spaces (U+3000).
std::string remove_spaces(std::string_view text);

/// The same for bytes still in GBK, where the full-width space is A1 A1.
std::string remove_gbk_spaces(std::string_view gbk);

}  // namespace corvanta

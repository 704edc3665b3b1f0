#pragma once
// Code-page conversions at the boundaries. Inside the program every text is UTF-8; GBK (code page
// 936) is what the maker's server, the INI files and the scramble speak. Conversions never fail: a
// character GBK cannot hold becomes "?", an invalid byte becomes U+FFFD (or "?" once in GBK).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

enum class CodePage { Gbk = 936, Utf8 = 65001 };

/// GBK bytes (as a peer or file sends them) to UTF-8 text.
std::string gbk_to_utf8(std::string_view gbk);

/// UTF-8 text to GBK bytes; characters outside GBK (emoji...) become "?".
std::string utf8_to_gbk(std::string_view utf8);

/// Bytes that should be UTF-8 (a server reply body) made into valid UTF-8: invalid bytes become
/// U+FFFD.
std::string sanitize_utf8(std::string_view bytes);

/// The characters of a UTF-8 text, each as its bytes in `text`. An ill-formed sequence is one
/// character of the bytes that sanitize_utf8 turns into one U+FFFD, so no byte is lost or shared.
std::vector<std::string_view> utf8_characters(std::string_view text);

/// Appends one code point to UTF-8 text.
void append_utf8(std::string& out, char32_t code_point);

/// Text in a code page to UTF-16 code units (what the platform calls "wide").
std::u16string multibyte_to_wide(std::string_view text, CodePage code_page = CodePage::Utf8);

/// UTF-16 code units to text in a code page.
std::string wide_to_multibyte(std::u16string_view wide, CodePage code_page = CodePage::Gbk);

/// Number of bytes of the GBK form of a UTF-8 text (masks and length checks count these).
std::size_t gbk_byte_length(std::string_view utf8);

/// The UTF-8 text whose GBK form is the first `max_bytes` bytes of the GBK form of `utf8`
/// (a two-byte character that would be split is left out).
std::string gbk_byte_prefix(std::string_view utf8, std::size_t max_bytes);

/// The UTF-8 text whose GBK form is the last `max_bytes` bytes of the GBK form of `utf8`
/// (a two-byte character that would be split is left out).
std::string gbk_byte_suffix(std::string_view utf8, std::size_t max_bytes);

}  // namespace corvanta

#pragma once
#include <string>
#include <string_view>

namespace corvanta {

/// Decodes "%" + two hex digits; "+" stays "+". A "%" not followed by two hex digits is kept as it
/// is. With `from_utf8` the decoded bytes are UTF-8 (invalid bytes become U+FFFD); without, they
/// are GBK and are converted to UTF-8.
std::string url_decode(std::string_view text, bool from_utf8);

/// The bytes the "%" + two hex digits escapes stand for, unconverted; everything else as it is.
std::string url_decode_bytes(std::string_view text);

/// Percent-encodes every byte but letters, digits and "-", "_", ".", "~".
std::string url_encode(std::string_view bytes);

/// A query or form value for the maker's server, which reads GBK: the GBK bytes of `text`,
/// percent-encoded, so that "&", "=", "+", "%" or "#" in it cannot change the request. Ordinary
/// values (letters, digits, "-", "_", ".") travel as they are.
std::string gbk_query_value(std::string_view text);

/// Every byte becomes "%" and two upper-case hex digits, except, with `keep_unreserved`, letters,
/// digits, "-" and ".". The bytes are those of `text` itself with `as_utf8`, else its GBK form.
std::string percent_encode(std::string_view text, bool keep_unreserved, bool as_utf8);

}  // namespace corvanta

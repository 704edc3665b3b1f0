#pragma once
#include <string>
#include <string_view>

namespace corvanta {

/// Decodes "%" + two hex digits; "+" stays "+". A "%" not followed by two hex digits is kept as it
/// is. With `from_utf8` the decoded bytes are UTF-8 (invalid bytes become U+FFFD); without, they
/// are GBK and are converted to UTF-8.
std::string url_decode(std::string_view text, bool from_utf8);

/// Percent-encodes every byte but letters, digits and "-", "_", ".", "~".
std::string url_encode(std::string_view bytes);

/// A UTF-8 text as the maker's server reads query and form values: its GBK form, percent-encoded
/// (ordinary values travel byte for byte as typed).
std::string gbk_url_encode(std::string_view utf8);

}  // namespace corvanta

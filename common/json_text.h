#pragma once
// JSON string values as the public platform's bodies and replies carry them. The program reads its
// replies with the marker cuts, so a value cut out of a reply is still JSON text (escapes kept);
// these turn such a text into the value and a value back into JSON.
#include <string>
#include <string_view>

namespace corvanta {

/// The JSON text of one string value, quotes included: `"` and `\` escaped, control characters as
/// \u00XX, everything else (non-ASCII UTF-8) as it is.
std::string json_string(std::string_view utf8);

/// The value of the inside of a JSON string (what lies between its quotes): escapes decoded,
/// \uXXXX pairs joined into one character. An escape that is not JSON stays as it was written.
std::string json_unescape(std::string_view inside);

}  // namespace corvanta

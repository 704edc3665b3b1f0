#pragma once
// Form bodies and query strings as the maker's PHP pages read them.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvanta::sandbox {

/// The pairs of "a=1&b=2" in the order they stand, each decoded as PHP decodes it ("+" is a space,
/// then percent-decoding; a pair without "=" has an empty value), repeated names kept; pairs with
/// an empty name are dropped, as PHP drops them.
std::vector<std::pair<std::string, std::string>> php_form_pairs(std::string_view text);

/// "a=1&b=2" as PHP's $_POST or $_GET: "&" separates, the first "=" ends the name, "+" is a space,
/// then percent-decoding. Names and values are the decoded bytes; a name given twice keeps its last
/// value; a pair without a name is dropped.
std::map<std::string, std::string> php_form(std::string_view text);

/// The same with every name and value read as GBK text (how the maker's pages read them), as UTF-8.
std::map<std::string, std::string> php_form_gbk(std::string_view text);

}  // namespace corvanta::sandbox

#pragma once
// Small texts the simulated peers make alike: payment-code patterns of their scripts, random
// identifiers and the providers' clock (Beijing time).
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvanta::sandbox {

/// Whether `text` is wholly matched by `pattern`: "#" one ASCII digit, "?" any one byte, "*" any
/// run of bytes (also none), any other byte itself.
bool matches_code_pattern(std::string_view pattern, std::string_view text);

/// `length` random letters and digits.
std::string random_text(std::size_t length);

/// The providers' clock now, Beijing time, in a strftime layout ("%Y%m%d%H%M%S"): the times their
/// replies carry.
std::string beijing_time_text(const char* layout);

/// The page the maker's WeChat proxy pages (refund, red envelopes) answer with: the provider's
/// reply, its fields in their order.
std::string proxy_result_page(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace corvanta::sandbox

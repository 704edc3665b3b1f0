#pragma once
// Small texts the simulated peers make alike: payment-code patterns of their scripts, random
// identifiers and the local time of the machine they run on.
#include <cstddef>
#include <string>
#include <string_view>

namespace corvanta::sandbox {

/// Whether `text` is wholly matched by `pattern`: "#" one ASCII digit, "?" any one byte, "*" any
/// run of bytes (also none), any other byte itself.
bool matches_code_pattern(std::string_view pattern, std::string_view text);

/// `length` random letters and digits.
std::string random_text(std::size_t length);

/// The machine's local time in a strftime layout ("%Y%m%d%H%M%S").
std::string local_time_text(const char* layout);

}  // namespace corvanta::sandbox

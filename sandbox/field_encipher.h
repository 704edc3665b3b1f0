#pragma once
// The maker's server side of the field cipher: what the program deciphers with
// decipher_server_field.
#include <string>
#include <string_view>

namespace corvanta::sandbox {

/// Enciphers `plain` (bytes as they should come out: GBK or UTF-8) with the six-digit `key` under a
/// fresh random 10-byte prefix and a random ignored byte, as the real server varies them per field.
std::string encipher_server_field(std::string_view plain, std::string_view key);

/// The same with a chosen prefix (its first 10 bytes; missing bytes count as 0) and ignored byte.
std::string encipher_server_field(std::string_view plain, std::string_view key,
                                  std::string_view prefix, char ignored);

}  // namespace corvanta::sandbox

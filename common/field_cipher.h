#pragma once
// The maker's server field cipher: Base64 of 10 prefix bytes, one ignored byte, then the body XORed
// with the key digits and the prefix bytes.
#include <functional>
#include <string>
#include <string_view>

namespace corvanta {

/// Plain bytes (GBK unless the caller knows better) of a ciphered field, up to the first zero byte.
/// Fewer than 12 decoded bytes give an empty text. A wrong key gives wrong text, never an error.
std::string decipher_server_field(std::string_view field, std::string_view key,
                                  const std::function<void()>& after_group = {});

/// The key number of a field key: the number its six digits spell.
int key_number(std::string_view field_key);

/// Adds (mode 1) or subtracts (any other mode) the key number from each byte, keeping the low
/// eight bits; the result ends at the first zero byte.
std::string scramble_password(std::string_view text, int key_number, int mode);

}  // namespace corvanta

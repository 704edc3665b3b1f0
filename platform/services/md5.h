#pragma once
// MD5 digests (the WeChat Pay signature is one).
#include <string>
#include <string_view>

namespace corvanta {

/// The MD5 digest of `bytes` as 32 lower-case hexadecimal characters.
std::string md5_hex(std::string_view bytes);

}  // namespace corvanta

#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace corvanta {

/// The maker's server decoder, with its exact behaviour on malformed input (see base64.cpp).
/// `text` is the server's bytes as received (GBK), not converted to UTF-8.
/// `after_group`, when given, runs after every group of four characters (the UI keeps handling
/// events during long inputs).
std::string base64_decode(std::string_view text, const std::function<void()>& after_group = {});

/// Standard Base64 with "=" padding.
std::string base64_encode(std::string_view bytes);

}  // namespace corvanta

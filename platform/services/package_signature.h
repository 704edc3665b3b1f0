#pragma once
// The detached signature of an update package: Ed25519 over the package's bytes, checked with the
// public key the build was given.
#include <optional>
#include <string>
#include <string_view>

namespace corvanta {

/// The 32 raw bytes of an Ed25519 public key written as 64 hexadecimal digits or as Base64 (white
/// space around it ignored); nothing when the text is neither.
std::optional<std::string> ed25519_public_key(std::string_view text);

/// Whether `signature` (its 64 raw bytes, or their Base64 text) is the signature of `data` under
/// `public_key` (32 raw bytes).
bool ed25519_verify(std::string_view public_key, std::string_view data, std::string_view signature);

/// Where a package's signature lies: beside it, its address + ".sig" (before a query or fragment).
std::string signature_address(std::string_view package_address);

}  // namespace corvanta

#pragma once
// Per-user protection of small secrets (the remembered password): AES-256-GCM with a key kept in a
// 0600 file under the user's config folder. Another user, or another machine, cannot unprotect.
#include <optional>
#include <string>
#include <string_view>

namespace corvanta {

/// The protected form of `plain` (nonce + cipher text + tag); empty when protection failed.
std::string protect_for_user(std::string_view plain);

/// The plain bytes, or nothing when `protected_bytes` was not protected by this user's key.
std::optional<std::string> unprotect_for_user(std::string_view protected_bytes);

}  // namespace corvanta

#pragma once
// The remembered sign-in in "Config.ini", section "The user": the account scrambled, the password
// protected for the current user (values in the older scrambled form are still read).
#include <string>

namespace corvanta {

struct RememberedSignIn {
    std::string account;   // empty: not remembered
    std::string password;  // empty: not remembered
};

/// Reads both keys; anything unreadable reads as not remembered.
RememberedSignIn read_remembered_sign_in(const std::string& ini_path, int key_number);

/// Writes both keys (an empty text stores an empty value). False when the file could not be
/// written.
bool write_remembered_sign_in(const std::string& ini_path, int key_number,
                              const RememberedSignIn& remembered);

}  // namespace corvanta

#include "shell/remembered_sign_in.h"

#include "common/base64.h"
#include "common/encoding.h"
#include "common/field_cipher.h"
#include "platform/services/data_protection.h"
#include "platform/services/ini_file.h"

namespace corvanta {
namespace {

constexpr const char* kSection = "The user";
// Scrambled bytes may hold line breaks or bytes that are no GBK text; stored as Base64 behind this
// mark.
constexpr std::string_view kScrambledMark = "s64:";
// The password protected for this user, as Base64 behind this mark.
constexpr std::string_view kProtectedMark = "dp1:";

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string scrambled_value(const std::string& utf8, int key) {
    return std::string(kScrambledMark) +
           base64_encode(scramble_password(utf8_to_gbk(utf8), key, 1));
}

// A scrambled value, as the bytes of the file: ours (marked Base64), or the bare bytes an older
// version wrote, which are no GBK text and would not survive its decoding.
std::string unscramble_value(const std::string& value, int key) {
    std::string scrambled =
        starts_with(value, kScrambledMark)
            ? base64_decode(std::string_view(value).substr(kScrambledMark.size()))
            : value;
    return gbk_to_utf8(scramble_password(scrambled, key, 0));
}

}  // namespace

RememberedSignIn read_remembered_sign_in(const std::string& ini_path, int key_number) {
    RememberedSignIn r;
    std::string account = ini_read_bytes(ini_path, kSection, "username");
    if (!account.empty()) r.account = unscramble_value(account, key_number);

    std::string password = ini_read_bytes(ini_path, kSection, "password");
    if (starts_with(password, kProtectedMark)) {
        auto plain = unprotect_for_user(
            base64_decode(std::string_view(password).substr(kProtectedMark.size())));
        if (plain) r.password = sanitize_utf8(*plain);
    } else if (!password.empty()) {
        r.password = unscramble_value(password, key_number);
    }
    return r;
}

bool write_remembered_sign_in(const std::string& ini_path, int key_number,
                              const RememberedSignIn& remembered) {
    std::string account = remembered.account.empty()
                              ? std::string()
                              : scrambled_value(remembered.account, key_number);
    std::string password;
    if (!remembered.password.empty()) {
        std::string sealed = protect_for_user(remembered.password);
        if (!sealed.empty()) password = std::string(kProtectedMark) + base64_encode(sealed);
    }
    bool ok = ini_write(ini_path, kSection, "username", account);
    return ini_write(ini_path, kSection, "password", password) && ok;
}

}  // namespace corvanta

/*
 * Reads Ed25519 public keys and signatures from hex or Base64 text, checks a signature over data
 * with OpenSSL's one-pass EVP digest-verify calls, and builds a package's signature address.
 * ed25519_public_key turns configured text into the 32 raw bytes that ed25519_verify requires.
 * Base64 input is accepted only when re-encoding its decoded bytes gives back the same text.
 */
#include "platform/services/package_signature.h"

#include <openssl/evp.h>

#include <cctype>
#include <memory>

#include "common/base64.h"

namespace corvanta {
namespace {

// Sizes in raw bytes: a key in hex is 64 characters and in Base64 is 44, while a signature in
// Base64 is 88.
constexpr std::size_t kKeyBytes = 32, kSignatureBytes = 64;

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Odd-length text such as "abc" is rejected before any pair is read, so text[i + 1] is always
// within range.
std::optional<std::string> from_hex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hex_digit(text[i]), low = hex_digit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

// Only the one spelling of the bytes: the maker's lenient decoder would take nearly any text.
std::optional<std::string> from_base64(std::string_view text) {
    std::string bytes = base64_decode(text);
    if (text.empty() || base64_encode(bytes) != text) return std::nullopt;
    return bytes;
}

}  // namespace

std::optional<std::string> ed25519_public_key(std::string_view text) {
    text = trimmed(text);
    // Only a 64-character text is read as hex, since a 32-byte key in Base64 is 44 characters; any
    // other length is tried as Base64.
    auto key = text.size() == 2 * kKeyBytes ? from_hex(text) : from_base64(text);
    if (!key || key->size() != kKeyBytes) return std::nullopt;
    return key;
}

bool ed25519_verify(std::string_view public_key, std::string_view data,
                    std::string_view signature) {
    std::string raw(signature);
    // A signature of exactly 64 characters is taken as raw bytes and never decoded, because its
    // Base64 form is 88 characters long.
    if (raw.size() != kSignatureBytes) {
        auto decoded = from_base64(trimmed(signature));
        if (!decoded) return false;
        raw = std::move(*decoded);
    }
    // The key is neither trimmed nor decoded here: it must already be the 32 raw bytes that
    // ed25519_public_key returns.
    if (public_key.size() != kKeyBytes || raw.size() != kSignatureBytes) return false;
    // Both OpenSSL objects are freed by their unique_ptr deleters on every return path below.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(public_key.data()),
                                    public_key.size()),
        EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    if (!key || !context) return false;
    // Ed25519 signs the message itself, in one pass: no digest is named.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(raw.data()),
                            raw.size(), reinterpret_cast<const unsigned char*>(data.data()),
                            data.size()) == 1;
}

// For example, "pkg.zip?v=2" gives "pkg.zip.sig?v=2", and "pkg.zip" with no query or fragment
// gives "pkg.zip.sig".
std::string signature_address(std::string_view package_address) {
    const std::size_t end = package_address.find_first_of("?#");
    std::string address(package_address.substr(0, end));
    address += ".sig";
    if (end != std::string_view::npos) address += package_address.substr(end);
    return address;
}

}  // namespace corvanta

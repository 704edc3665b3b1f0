/*
 * Produces hex digests through OpenSSL's EVP interface. md5_hex hashes a whole buffer in one call,
 * while Sha256 keeps an EVP context behind a pointer so that bytes can be added in pieces and the
 * digest read at the end.
 */
#include "platform/services/md5.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace corvanta {
namespace {

// Lowercase hex, high half of each byte first: byte 0x3F gives "3f", so a 32-byte SHA-256 digest
// gives 64 characters.
std::string hex_of(const unsigned char* digest, unsigned int length) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0F];
    }
    return hex;
}

}  // namespace

std::string md5_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Fails only when the library has no MD5 at all (a broken installation), never for some input.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 is not available");
    return hex_of(digest, length);
}

struct Sha256::State {
    // The context is freed with State, so each Sha256 owns its own. A failed allocation leaves it
    // null, which the constructor turns into an exception.
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    if (!state_->context || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

Sha256::~Sha256() = default;

void Sha256::add(std::string_view bytes) {
    EVP_DigestUpdate(state_->context, bytes.data(), bytes.size());
}

std::string Sha256::hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(state_->context, digest, &length);
    return hex_of(digest, length);
}

}  // namespace corvanta

/*
 * Encrypts small secrets with AES-256-GCM under a 32-byte key that is read from, or created in, a
 * private folder under the user's config folder. protect_for_user creates the key when it is
 * missing, while unprotect_for_user only reads it, so unprotecting before anything was protected
 * fails rather than making a key. The output is a 12-byte random nonce, then cipher text as long
 * as the input, then a 16-byte tag. Altered bytes or another key fail the tag check.
 */
#include "platform/services/data_protection.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/services/files.h"

namespace corvanta {
namespace {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::string_view kKeyFileName = "protection.key";

// Wipes the key from memory when it goes out of use.
struct Key {
    std::array<unsigned char, kKeySize> bytes{};
    ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::string config_folder() {
    // Only an absolute XDG_CONFIG_HOME is used. Otherwise the folder falls back to
    // ~/.config/corvanta, or to empty when no home folder is found, which makes both operations
    // fail.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return join_path(config, "corvanta");
    std::string home = home_folder();
    return home.empty() ? std::string() : join_path(home, ".config/corvanta");
}

enum class KeyFile { Read, Missing, Unusable };

// O_NOFOLLOW makes a symbolic link at the name fail with an error other than ENOENT, so it counts
// as Unusable. The file must also be regular, owned by this effective user and exactly 32 bytes
// long.
KeyFile read_key_file(const std::string& path, Key& key) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? KeyFile::Missing : KeyFile::Unusable;
    struct stat st {};
    bool good = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                st.st_size == static_cast<off_t>(kKeySize) &&
                ::read(fd, key.bytes.data(), kKeySize) == static_cast<ssize_t>(kKeySize);
    ::close(fd);
    return good ? KeyFile::Read : KeyFile::Unusable;
}

// A new key is written completely to a private temporary file and then linked under its name; link
// never replaces an existing name, so of two processes that start at once exactly one key wins and
// nobody ever reads a half-written one.
bool create_key_file(const std::string& folder, const std::string& path, Key& key) {
    if (RAND_bytes(key.bytes.data(), static_cast<int>(kKeySize)) != 1) return false;
    std::string temporary = join_path(folder, "." + std::string(kKeyFileName) + ".XXXXXX");
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // O_CREAT | O_EXCL, mode 0600
    if (fd < 0) return false;
    bool written = ::fchmod(fd, 0600) == 0 &&
                   ::write(fd, key.bytes.data(), kKeySize) == static_cast<ssize_t>(kKeySize) &&
                   ::fsync(fd) == 0;
    // Closed in every case; a failed close also counts as not written.
    written = (::close(fd) == 0) && written;
    bool linked = written && ::link(temporary.c_str(), path.c_str()) == 0;
    // Saved before unlink, which may overwrite errno.
    int link_error = errno;
    ::unlink(temporary.c_str());
    if (linked) return true;
    // Another process linked its key first: that key is read and used instead of the one just
    // generated.
    return written && link_error == EEXIST && read_key_file(path, key) == KeyFile::Read;
}

bool load_key(bool create, Key& key) {
    std::string folder = config_folder();
    if (folder.empty()) return false;
    std::string path = join_path(folder, kKeyFileName);
    if (!create) return read_key_file(path, key) == KeyFile::Read;
    // Only the folder's immediate parent is made here (for example ~/.config for
    // ~/.config/corvanta), with mode 0700 when it is missing.
    std::string parent = folder.substr(0, folder.rfind('/'));
    if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (!make_private_folder(folder)) return false;
    switch (read_key_file(path, key)) {
        case KeyFile::Read:
            return true;
        case KeyFile::Missing:
            return create_key_file(folder, path, key);
        case KeyFile::Unusable:
            return false;  // never replaced: it may be the key of stored secrets
    }
    return false;
}

}  // namespace

std::string protect_for_user(std::string_view plain) {
    // OpenSSL takes lengths as int, so the whole output (the plain text plus 28 bytes) must fit in
    // one.
    if (plain.size() > static_cast<std::size_t>(INT_MAX) - kNonceSize - kTagSize) return {};
    Key key;
    if (!load_key(true, key)) return {};
    std::string out(kNonceSize + plain.size() + kTagSize, '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    auto* cipher_text = nonce + kNonceSize;
    // A fresh random nonce on every call, since GCM must never use the same nonce twice with one
    // key.
    if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) return {};

    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0, final_length = 0;
    // GCM cipher text is exactly as long as the plain text, so the tag lands at cipher_text +
    // plain.size(), the last 16 bytes of out.
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), cipher_text, &length,
                          reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), cipher_text + length, &final_length) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                            cipher_text + plain.size()) != 1)
        return {};
    return out;
}

std::optional<std::string> unprotect_for_user(std::string_view protected_bytes) {
    // The shortest valid input is 28 bytes, the protected form of an empty secret.
    if (protected_bytes.size() < kNonceSize + kTagSize ||
        protected_bytes.size() > static_cast<std::size_t>(INT_MAX))
        return std::nullopt;
    Key key;
    if (!load_key(false, key)) return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(protected_bytes.data());
    const auto* cipher_text = nonce + kNonceSize;
    const std::size_t cipher_size = protected_bytes.size() - kNonceSize - kTagSize;
    // Copied out because the tag setter takes a writable pointer.
    std::string tag(protected_bytes.substr(kNonceSize + cipher_size));
    std::string plain(cipher_size, '\0');

    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0, final_length = 0;
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &length,
                          cipher_text, static_cast<int>(cipher_size)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                            tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + length,
                            &final_length) != 1) {
        // A wrong key or altered bytes fail at the final step's tag check. The partly decrypted
        // bytes are wiped before returning.
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

}  // namespace corvanta

#pragma once
// Digests: MD5 (the WeChat Pay signature is one) and SHA-256 (an update's record names each new
// file by it).
#include <memory>
#include <string>
#include <string_view>

namespace corvanta {

/// The MD5 digest of `bytes` as 32 lower-case hexadecimal characters.
std::string md5_hex(std::string_view bytes);

/// A SHA-256 digest of bytes given piece by piece.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(std::string_view bytes);
    /// The digest of everything added, as 64 lower-case hexadecimal characters; ends the digest.
    std::string hex();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace corvanta

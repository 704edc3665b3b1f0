/*
 * Each field is enciphered as base64 of a 10-byte prefix, one ignored byte, then every plain byte
 * XORed with a single mask byte. The mask is the XOR of all key bytes and all 10 prefix bytes.
 */
#include "sandbox/field_encipher.h"

#include <random>

#include "common/base64.h"

namespace corvanta::sandbox {

std::string encipher_server_field(std::string_view plain, std::string_view key,
                                  std::string_view prefix, char ignored) {
    std::string bytes(10, '\0');
    for (std::size_t i = 0; i < bytes.size() && i < prefix.size(); ++i) bytes[i] = prefix[i];
    unsigned char mask = 0;
    for (char c : key) mask ^= static_cast<unsigned char>(c);
    // The mask depends on the prefix as well as the key, so the same text under another prefix
    // gives other bytes.
    for (char c : bytes) mask ^= static_cast<unsigned char>(c);
    bytes += ignored;
    for (char c : plain) bytes += static_cast<char>(static_cast<unsigned char>(c) ^ mask);
    return base64_encode(bytes);
}

std::string encipher_server_field(std::string_view plain, std::string_view key) {
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> byte(0, 255);
    std::string prefix(10, '\0');
    for (char& c : prefix) c = static_cast<char>(byte(generator));
    return encipher_server_field(plain, key, prefix, static_cast<char>(byte(generator)));
}

}  // namespace corvanta::sandbox

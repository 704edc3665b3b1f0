/*
 * Builds update packages as stored (uncompressed) zip archives, signs them with fixed Ed25519
 * seeds through OpenSSL, and serves the download page, the package and its signature from the
 * sandbox HTTP server. make_zip writes each entry's local header and data at once while collecting
 * its central record, then appends the central directory and the end record; folder_entries feeds
 * it from a directory. serve_update_package registers three routes. The package route shares its
 * bytes through a shared_ptr with a raw writer that sends the HTTP head and body itself, which is
 * how a mode can resume from a Range, cut the body short, reset the connection, trickle or stall.
 */
#include "sandbox/update_package.h"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "common/base64.h"
#include "common/server_reply.h"

namespace corvanta::sandbox {
namespace {

// Writes the low 16 bits of v little-endian, as every zip field is stored: 0x0201 becomes the
// bytes 0x01 then 0x02. Any higher bits are dropped.
void put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}
// A 32-bit field as two little-endian halves, low half first, so 0x04034b50 goes out as 50 4b 03
// 04.
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

std::string path_of(const std::string& url) {
    auto scheme = url.find("://");
    auto slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (slash == std::string::npos) return "/";
    std::string path = url.substr(slash);
    return path.substr(0, path.find('?'));
}

// Produces the status line and the headers shared by every package reply, but not the blank line
// that ends the head, so the caller can still add Content-Range. Only 206 gets its own reason
// phrase and everything else is written with "OK"; that holds because the only statuses passed
// here are 200 and 206. A negative length leaves Content-Length out.
std::string head(int status, const std::string& type, std::int64_t length) {
    std::string out = "HTTP/1.1 " + std::to_string(status) +
                      (status == 206 ? " Partial Content" : " OK") + "\r\nContent-Type: " + type +
                      "\r\n";
    if (length >= 0) out += "Content-Length: " + std::to_string(length) + "\r\n";
    return out + "Connection: close\r\n";
}

// The first byte a "Range: bytes=N-" asks for; 0 without one.
std::size_t range_start(const HttpRequest& request) {
    // Only the text after '=' is read, and std::stoull stops at the '-': "bytes=100-" gives 100
    // and any range end is ignored. A missing header, no '=', or text stoull cannot parse all fall
    // back to 0, the whole body.
    const std::string range = request.header("Range");
    const auto eq = range.find('=');
    if (eq == std::string::npos) return 0;
    try {
        return static_cast<std::size_t>(std::stoull(range.substr(eq + 1)));
    } catch (const std::exception&) {
        return 0;
    }
}

// The private halves of the sandbox's keys (Ed25519 seeds). Test keys: no package of a shop is
// ever signed with them.
constexpr unsigned char kTestSeed[32] = {
    0x1f, 0x6e, 0x02, 0x9a, 0x44, 0xc7, 0x3b, 0x85, 0xd0, 0x17, 0x6a, 0xe9, 0x52, 0x0c, 0xb8, 0x31,
    0x7d, 0xa4, 0x96, 0x2e, 0xf3, 0x58, 0x0b, 0xc1, 0x64, 0x8f, 0x27, 0xda, 0x3e, 0x75, 0x19, 0xa0};
// A second seed, distinct from kTestSeed, so signatures made with it do not match the public key
// test_package_public_key returns.
constexpr unsigned char kOtherSeed[32] = {
    0xa3, 0x11, 0x5c, 0xe8, 0x07, 0x9d, 0x42, 0xbf, 0x6c, 0x20, 0xf5, 0x8a, 0x33, 0xd6, 0x4e, 0x91,
    0x0a, 0x7b, 0xc4, 0x25, 0xe2, 0x68, 0x3f, 0x96, 0xdb, 0x50, 0x1c, 0xa7, 0x84, 0x39, 0xf0, 0x6d};

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Turns a 32-byte seed into an Ed25519 private key owned by the unique_ptr, which frees it with
// EVP_PKEY_free. A null key from OpenSSL becomes an exception instead of a null handle.
Key key_of(const unsigned char (&seed)[32]) {
    Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, sizeof seed),
            EVP_PKEY_free);
    if (!key) throw std::runtime_error("Ed25519 is not available");
    return key;
}

// One-shot Ed25519 signing. Ed25519 takes no separate digest, so EVP_DigestSignInit gets null for
// it, and EVP_DigestSign signs the whole message in one call. The buffer is sized for a 64-byte
// signature and trimmed to the length OpenSSL reports. Any failure throws rather than returning a
// partial signature.
std::string sign_with(const unsigned char (&seed)[32], std::string_view data) {
    const Key key = key_of(seed);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1)
        throw std::runtime_error("the package could not be signed");
    signature.resize(length);
    return signature;
}

}  // namespace

// Derives the public half from kTestSeed and returns its raw 32 bytes Base64-encoded, trimmed to
// the length OpenSSL reports.
std::string test_package_public_key() {
    const Key key = key_of(kTestSeed);
    std::string raw(32, '\0');
    std::size_t length = raw.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()),
                                    &length) != 1)
        throw std::runtime_error("Ed25519 is not available");
    raw.resize(length);
    return base64_encode(raw);
}

std::string sign_with_test_key(std::string_view package) {
    return sign_with(kTestSeed, package);
}

std::string sign_with_other_key(std::string_view package) {
    return sign_with(kOtherSeed, package);
}

// Maps a command-line name to the bytes served at the ".sig" path. "none" gives an empty string,
// which makes that route answer 404. "truncated" keeps only the first 32 of the 64 signature
// bytes. "other-key" is well formed but made with kOtherSeed.
std::string package_signature_named(const std::string& name, std::string_view package) {
    if (name == "none") return {};
    if (name == "test-key") return sign_with_test_key(package);
    if (name == "other-key") return sign_with_other_key(package);
    if (name == "truncated") return sign_with_test_key(package).substr(0, 32);
    throw std::invalid_argument("unknown package signature: " + name);
}

// Each entry is written as local header, name and raw data, while its central-directory record is
// built in `central`. After the loop the central directory is appended and the end record points
// at it. Data is stored, so compressed and uncompressed sizes are both the data's size. Sizes and
// offsets are written as 32-bit values and counts as 16-bit ones, with no ZIP64 records.
std::string make_zip(const std::vector<PackageEntry>& entries) {
    std::string out, central;
    for (const PackageEntry& e : entries) {
        std::uint32_t crc = static_cast<std::uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        // Inverting all bits keeps a well-formed CRC field but makes it differ from the data's
        // real CRC.
        if (e.wrong_crc) crc ^= 0xffffffffu;
        // Bit 0 marks the entry as encrypted and bit 11 marks the name as UTF-8. Both go into the
        // local header and the central record alike.
        const unsigned flags = (e.encrypted ? 0x1 : 0) | (e.utf8_name ? 0x800 : 0);
        // The local header's offset, taken before anything of this entry is written, is what the
        // central record points back to.
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        // Writes the fields the local header and the central record share, in the same order, so
        // the two always agree on flags, CRC, sizes and name length. The extra-field length is 0
        // in both.
        auto common = [&](std::string& to) {
            put16(to, 20), put16(to, flags), put16(to, 0);  // version needed, flags, stored
            put16(to, 0), put16(to, 0x21);                  // time, date (1980-01-01)
            put32(to, crc), put32(to, static_cast<std::uint32_t>(e.data.size()));
            put32(to, static_cast<std::uint32_t>(e.data.size()));
            put16(to, static_cast<unsigned>(e.name.size())), put16(to, 0);
        };
        put32(out, 0x04034b50);
        common(out);
        out += e.name;
        out += e.data;
        put32(central, 0x02014b50);
        // The high byte of "version made by" names the host. It is 3 (Unix) when a mode is given,
        // so readers take the external attributes as a Unix mode; 0 means DOS.
        put16(central, e.unix_mode ? (3u << 8) | 20 : 20);  // made by Unix or by DOS
        common(central);
        put16(central, 0), put16(central, 0), put16(central, 0);  // comment, disk, internal
        // The Unix mode goes in the upper 16 bits of the external attributes: 0100644 becomes
        // 0x81A40000.
        put32(central, static_cast<std::uint32_t>(e.unix_mode) << 16);
        put32(central, offset);
        central += e.name;
    }
    // Offset of the central directory: the byte right after the last entry's data.
    const std::uint32_t central_at = static_cast<std::uint32_t>(out.size());
    out += central;
    // End-of-central-directory record: two zero disk numbers, then the entry count for this disk
    // and in total, the central directory's size and offset, and an empty comment.
    put32(out, 0x06054b50);
    put16(out, 0), put16(out, 0);
    put16(out, static_cast<unsigned>(entries.size())),
        put16(out, static_cast<unsigned>(entries.size()));
    put32(out, static_cast<std::uint32_t>(central.size())), put32(out, central_at);
    put16(out, 0);
    return out;
}

// Walks `folder` recursively and keeps only regular files, each read whole in binary. Names are
// relative to `folder` in generic form, so separators are always '/'. The mode keeps only the
// permission bits from stat and forces the regular-file type: 0755 gives 0100755, and setuid or
// sticky bits are dropped.
std::vector<PackageEntry> folder_entries(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<PackageEntry> entries;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (!item.is_regular_file()) continue;
        std::ifstream in(item.path(), std::ios::binary);
        // An unreadable file throws here. A folder the iterator cannot walk throws
        // std::filesystem::filesystem_error from the iterator itself.
        if (!in) throw std::runtime_error("cannot read " + item.path().string());
        struct stat st {};
        ::stat(item.path().c_str(), &st);
        entries.push_back({fs::relative(item.path(), folder).generic_string(),
                           std::string(std::istreambuf_iterator<char>(in), {}),
                           0100000u | (st.st_mode & 0777u)});
    }
    // Sorting by name in byte order makes the archive independent of the order the directory
    // iterator yields.
    std::sort(entries.begin(), entries.end(),
              [](const PackageEntry& a, const PackageEntry& b) { return a.name < b.name; });
    return entries;
}

// Linear search of a fixed table; names must match exactly, case included.
PackageMode package_mode_named(const std::string& name) {
    static const std::pair<const char*, PackageMode> kNames[] = {
        {"ok", PackageMode::Ok},
        {"404", PackageMode::NotFound},
        {"html", PackageMode::HtmlPage},
        {"truncated", PackageMode::Truncated},
        {"no-length", PackageMode::NoLength},
        {"reset", PackageMode::ResetMidway},
        {"slow", PackageMode::Slow},
        {"stalled", PackageMode::Stalled},
    };
    for (const auto& [n, mode] : kNames)
        if (name == n) return mode;
    throw std::invalid_argument("unknown package mode: " + name);
}

// Registers three routes on `server`. Each lambda captures what it needs by value or through a
// shared_ptr, so the routes stay valid after this function returns. The download page sits at
// `download_url`'s own path and is fixed HTML. The package and its signature hang off the path of
// update_package_address(download_url).
void serve_update_package(HttpServer& server, const std::string& download_url, std::string package,
                          PackageMode mode, std::string signature) {
    server.route(path_of(download_url), [](const HttpRequest&) {
        HttpResponse page;
        page.body = "<html><body>Corvanta download</body></html>";
        return page;
    });
    server.route(path_of(update_package_address(download_url)) + ".sig",
                 [signature = std::move(signature)](const HttpRequest&) {
                     HttpResponse response;
                     response.content_type = "application/octet-stream";
                     response.body = signature;
                     if (signature.empty()) {
                         response.status = 404;
                         response.body = "<html><body>404 Not Found</body></html>";
                     }
                     return response;
                 });
    // Shared so that the route and every raw writer it creates use the same bytes without copying
    // the package per request.
    auto bytes = std::make_shared<const std::string>(std::move(package));
    server.route(path_of(update_package_address(download_url)), [bytes,
                                                                 mode](const HttpRequest& request) {
        HttpResponse response;
        response.content_type = "application/zip";
        const std::string& all = *bytes;
        // NotFound and HtmlPage answer through the ordinary response. Every other mode goes
        // through the raw writer below.
        switch (mode) {
            case PackageMode::NotFound:
                response.status = 404;
                response.body = "<html><body>404 Not Found</body></html>";
                return response;
            case PackageMode::HtmlPage:
                response.content_type = "text/html";
                response.body = "<html><body>The download has moved.</body></html>";
                return response;
            default:
                break;
        }
        // Clamped to the package size so substr cannot throw: a Range past the end yields a 206
        // with an empty body.
        const std::size_t from = std::min(range_start(request), all.size());
        // The raw writer sends the head itself. It returns as soon as a send fails, so a client
        // that went away stops the transfer.
        response.raw = [bytes, mode, from](RawReply& wire) {
            const std::string& all = *bytes;
            const std::string rest = all.substr(from);
            // Any resume from a non-zero offset is a 206. A 1000-byte package asked from 400 gets
            // "Content-Range: bytes 400-999/1000" and Content-Length 600.
            const int status = from > 0 ? 206 : 200;
            std::string top = head(status, "application/zip",
                                   mode == PackageMode::NoLength ? -1 : std::int64_t(rest.size()));
            if (status == 206)
                top += "Content-Range: bytes " + std::to_string(from) + "-" +
                       std::to_string(all.size() - 1) + "/" + std::to_string(all.size()) + "\r\n";
            if (!wire.send(top + "\r\n")) return;
            switch (mode) {
                // Content-Length has already promised the whole rest, so the client sees the
                // connection end after half of it.
                case PackageMode::Truncated:
                    wire.send(std::string_view(rest).substr(0, rest.size() / 2));
                    return;
                case PackageMode::ResetMidway:
                    // Only a try that starts at 0 breaks, after half the body, a pause and a
                    // reset. A retry that sends a Range gets the rest, so a client that resumes
                    // succeeds and one that restarts from 0 fails every time.
                    if (from == 0) {  // the first try breaks; a resumed one gets the rest
                        wire.send(std::string_view(rest).substr(0, rest.size() / 2));
                        wire.pause(50);
                        wire.reset = true;
                        return;
                    }
                    wire.send(rest);
                    return;
                case PackageMode::Slow: {
                    // Sends about forty pieces with a pause after each. 1000 bytes go out as 40
                    // pieces of 25, and a body under 40 bytes goes one byte at a time. The loop
                    // stops as soon as a send or a pause fails.
                    const std::size_t piece = std::max<std::size_t>(rest.size() / 40, 1);
                    for (std::size_t at = 0; at < rest.size(); at += piece)
                        if (!wire.send(std::string_view(rest).substr(at, piece)) || !wire.pause(50))
                            return;
                    return;
                }
                case PackageMode::Stalled:
                    // Sends at most 16 bytes of the body, then waits in one long pause with
                    // nothing sent, so the client's own read timeout is what ends it.
                    wire.send(
                        std::string_view(rest).substr(0, std::min<std::size_t>(rest.size(), 16)));
                    wire.pause(600000);
                    return;
                default:
                    // Ok and NoLength send the whole rest in one call; they differ only in whether
                    // the head carries Content-Length.
                    wire.send(rest);
                    return;
            }
        };
        return response;
    });
}

}  // namespace corvanta::sandbox

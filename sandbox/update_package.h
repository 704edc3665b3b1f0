#pragma once
// The maker's update package: a zip archive made of a folder or of entries given one by one
// (hostile ones too), and the maker's server serving it at the address the updater makes of the
// download address, in a mode chosen by the test.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sandbox/http_server.h"

namespace corvanta::sandbox {

/// One entry of a package as it goes into the archive. Names are raw bytes.
struct PackageEntry {
    std::string name;
    std::string data;
    unsigned unix_mode = 0100644;  // 0: made on Windows, no Unix mode
    bool utf8_name = false;        // the UTF-8 flag of the name
    bool encrypted = false;        // the flag only: the data stays plain
    bool wrong_crc = false;        // the stored CRC does not match the data
};

/// A zip archive (stored entries) of `entries`, in that order.
std::string make_zip(const std::vector<PackageEntry>& entries);

/// The files under `folder` (relative names, their modes), sorted by name. Throws
/// std::runtime_error when the folder cannot be read.
std::vector<PackageEntry> folder_entries(const std::string& folder);

enum class PackageMode {
    Ok,           // 200 with Content-Length; a Range is answered with 206
    NotFound,     // 404
    HtmlPage,     // 200 with an HTML page instead of the package
    Truncated,    // Content-Length of the whole, then half the body and the end
    NoLength,     // no Content-Length; the end of the connection ends the body
    ResetMidway,  // half the body, then a reset; a try with Range gets the rest (206)
    Slow,         // the body in small pieces with pauses, to watch the progress
    Stalled,      // the headers and a few bytes, then nothing
};

/// Serves the page at `download_url`'s path and `package` at the path of the address the
/// updater makes of it, in `mode`, and `signature` beside it (the package's path + ".sig"; none
/// when empty: 404). Requests are recorded by `server` as any other.
void serve_update_package(HttpServer& server, const std::string& download_url, std::string package,
                          PackageMode mode, std::string signature = {});

/// The sandbox's own key pair for update packages, a test key that signs nothing real: its public
/// key as Base64 (what a build takes as CORVANTA_UPDATE_PUBLIC_KEY), and the detached signature
/// (64 bytes) of `package` made with it.
std::string test_package_public_key();
std::string sign_with_test_key(std::string_view package);

/// The signature of `package` made with another key: a package someone else signed.
std::string sign_with_other_key(std::string_view package);

/// What the sandbox serves beside its package, named as on the command line ("none", "test-key",
/// "other-key", "truncated"); throws std::invalid_argument otherwise.
std::string package_signature_named(const std::string& name, std::string_view package);

/// The mode named as on the command line ("ok", "404", "html", "truncated", "no-length", "reset",
/// "slow", "stalled"); throws std::invalid_argument otherwise.
PackageMode package_mode_named(const std::string& name);

}  // namespace corvanta::sandbox

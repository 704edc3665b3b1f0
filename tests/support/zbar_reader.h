#pragma once
// Test support: what zbarimg (zbar-tools) reads in a picture file, an independent reader of the
// QR codes the program draws.
#include <stdio.h>

#include <array>
#include <memory>
#include <string>

namespace corvanta::testing {

/// The text of the first code zbarimg finds in the picture file at `path`; empty when it finds
/// none (the path is the test's own, without quotes in it).
inline std::string zbar_decoded(const std::string& path) {
    const std::string command = "zbarimg --quiet --raw '" + path + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return {};
    std::string out;
    std::array<char, 4096> buffer{};
    while (const std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe.get()))
        out.append(buffer.data(), n);
    const std::size_t line_end = out.find('\n');
    if (line_end != std::string::npos) out.resize(line_end);
    return out;
}

}  // namespace corvanta::testing

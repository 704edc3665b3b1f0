#pragma once
// Test support: what zbarimg (zbar-tools) reads in a picture file, an independent reader of the
// QR codes the program draws.
#include <stdio.h>

#include <array>
#include <memory>
#include <string>

namespace corvanta::testing {

/// Everything zbarimg writes for the codes it finds in the picture file at `path`, each code's text
/// followed by a line feed; empty when it finds none (the path is the test's own, without quotes
/// in it).
inline std::string zbar_output(const std::string& path) {
    const std::string command = "zbarimg --quiet --raw '" + path + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return {};
    std::string out;
    std::array<char, 4096> buffer{};
    while (const std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe.get()))
        out.append(buffer.data(), n);
    return out;
}

/// The text of the first code zbarimg finds in the picture file at `path`, up to its first line
/// break; empty when it finds none.
inline std::string zbar_decoded(const std::string& path) {
    std::string out = zbar_output(path);
    const std::size_t line_end = out.find('\n');
    if (line_end != std::string::npos) out.resize(line_end);
    return out;
}

/// The whole text of the one code in the picture file at `path`, line breaks in it included.
inline std::string zbar_decoded_whole(const std::string& path) {
    std::string out = zbar_output(path);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace corvanta::testing

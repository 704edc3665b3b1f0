#pragma once
// Test support: an MD5 witness computed by coreutils' md5sum, independent of the program's own MD5.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace corvanta::testing {

// The MD5 of `text` as coreutils' md5sum computes it, in upper case: an independent witness of the
// signature (the text is written to a file so that no shell quoting touches its bytes).
inline std::string md5sum_upper(const std::string& text) {
    char path[] = "/tmp/corvanta-sign-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "mkstemp failed";
    ::close(fd);
    std::ofstream(path, std::ios::binary) << text;
    FILE* pipe = popen(("md5sum < " + std::string(path)).c_str(), "r");
    std::string hex;
    if (pipe) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, pipe)) hex.assign(line, 32);
        pclose(pipe);
    }
    ::unlink(path);
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

}  // namespace corvanta::testing

#pragma once
// Test support: what an outside program prints about some bytes, for independent witnesses.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace corvanta::testing {

// The standard output of `command` run with the path of a temporary file holding `bytes` as its
// last argument (a file, so that no shell quoting touches the bytes); "" when it cannot be run.
inline std::string output_about_file(const std::string& command, const std::string& bytes) {
    char path[] = "/tmp/corvanta-witness-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    ::close(fd);
    std::ofstream(path, std::ios::binary) << bytes;
    FILE* pipe = popen((command + " " + path).c_str(), "r");
    std::string out;
    if (pipe) {
        char chunk[4096];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
            out.append(chunk, got);
        pclose(pipe);
    }
    ::unlink(path);
    return out;
}

}  // namespace corvanta::testing

#pragma once
// What the benchmarks share: their figures (median and the 10th and 90th percentiles), their end
// on a failure, and their anchors that run outside programs: a program timed from its start to
// its end, and curl sending requests again as a peer recorded them.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sandbox/http_server.h"

namespace corvanta::bench {

struct Figures {
    double median, p10, p90;
};

inline Figures figures(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) {
        return ms[static_cast<std::size_t>(q * static_cast<double>(ms.size() - 1) + 0.5)];
    };
    return {at(0.5), at(0.1), at(0.9)};
}

[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

/// Runs the program args[0] (found on PATH) with `args` and returns the wall time from its start to
/// its end; a program that cannot start or fails ends the benchmark.
inline double timed_run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        fail(args[0] + " could not be started");
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(args[0] + " failed");
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

/// The header lines for sending a recorded request again: each one it came with but those the
/// client writes itself (Host, Content-Length), and an empty one, which takes it away, for each of
/// curl's own defaults that the program did not send.
inline std::vector<std::string> header_lines(const sandbox::HttpRequest& request) {
    std::vector<std::string> lines;
    for (const auto& [name, value] : request.headers)
        if (name != "Host" && name != "Content-Length") lines.push_back(name + ": " + value);
    for (const char* own : {"User-Agent", "Accept", "Content-Type", "Expect"})
        if (!request.has_header(own)) lines.push_back(std::string(own) + ":");
    return lines;
}

/// curl's arguments for one request as the server recorded it: the same request line, the same
/// header lines (none of curl's own beside them), the body from `body_file`.
inline void add_curl_request(std::vector<std::string>& args, const sandbox::HttpRequest& request,
                             const std::string& origin, const std::string& body_file) {
    if (args.size() > 1) args.push_back("--next");
    for (const char* option : {"--silent", "--show-error", "--fail", "--output", "/dev/null"})
        args.push_back(option);
    if (request.version == "HTTP/1.0") args.push_back("--http1.0");
    for (const std::string& line : header_lines(request)) {
        args.push_back("--header");
        args.push_back(line);
    }
    if (request.method == "POST") {
        args.push_back("--data-binary");
        args.push_back("@" + body_file);
    } else if (request.method != "GET") {
        fail("a request neither GET nor POST");
    }
    args.push_back(origin + request.target);
}

}  // namespace corvanta::bench

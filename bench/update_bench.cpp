// Lundrel's "-g" run, from its start to Corvanta started: the 50 MB package downloaded from the
// simulated maker's server on loopback and installed over a program folder, in the headless
// runtime (whose waits take no real time, so the run's 1000 ms pause is not in the figure; its
// message boxes answer at once). Beside it, the same package fetched by `curl -o` and unpacked by
// `unzip -o` into a folder of the same files.
//
//   update_bench [RUNS] [MB]   RUNS of each, alternately (default 11), a package of about MB
//                              megabytes (default 50); medians, 10th/90th percentiles, the ratio
//
// The package holds Corvanta (version 4.2.0.0, 4 MB), Lundrel (1 MB) and five data files of random
// bytes; its entries are stored, as the sandbox makes them. Before each run the program folder gets
// Corvanta 4.1 back, untimed.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/wechat_bench_counter.h"
#include "forms/forms.h"
#include "platform/headless/headless_runtime.h"
#include "platform/services/files.h"
#include "sandbox/maker_server.h"
#include "sandbox/update_package.h"
#include "updater/lundrel.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace corvanta;

constexpr const char* kFieldKey = "240615";

std::string program_bytes(const std::string& version, const std::string& body) {
    return body + std::string("\x01") + "CorvantaFileVersion:" + version + "\x02" + body;
}

std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    for (std::size_t at = 0; at + 8 <= size; at += 8) {
        const std::uint64_t word = random();
        bytes.replace(at, 8, reinterpret_cast<const char*>(&word), 8);
    }
    return bytes;
}

void write(const std::string& path, const std::string& bytes, int mode) {
    if (!replace_file(path, bytes, mode)) bench::fail("cannot write " + path);
}

/// One "-g" run over `folder`; the milliseconds from the window's creation to Corvanta started.
double our_run(const std::string& folder, const std::string& new_main) {
    write(folder + "/Corvanta", program_bytes("4.1.0.0", "old main"), 0755);
    HeadlessRuntime rt;
    rt.set_program_folder(folder);
    rt.set_program_file(folder + "/temp.dat");
    rt.set_arguments({"-g"});
    set_runtime(&rt);
    create_updater_state();
    const auto start = Clock::now();
    try {
        rt.load_window(forms::updater_window(), WindowLoad::Modeless, nullptr,
                       attach_updater_window);
        for (;;) rt.await_posted_work();
    } catch (const ProgramEnded&) {
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    release_updater_state();
    set_runtime(nullptr);
    if (rt.started_programs().size() != 1 ||
        rt.started_programs()[0].path != folder + "/Corvanta" ||
        read_whole_file(folder + "/Corvanta") != new_main)
        bench::fail("the -g run did not install and start Corvanta");
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 11;
    const std::size_t megabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 50;
    if (runs < 1 || megabytes < 1) bench::fail("usage: update_bench [RUNS] [MB]");

    const std::string new_main = program_bytes("4.2.0.0", random_bytes(2 << 20, 1));
    std::vector<sandbox::PackageEntry> entries = {
        {"Corvanta", new_main, 0100755},
        {"Lundrel", program_bytes("4.2.0.0", random_bytes(1 << 19, 2)), 0100755},
    };
    const std::size_t data = megabytes * 1048576 - (5u << 20);
    for (unsigned i = 0; i < 5; ++i)
        entries.push_back(
            {"data/part" + std::to_string(i) + ".bin", random_bytes(data / 5, 3 + i), 0100644});
    const std::string package = sandbox::make_zip(entries);

    sandbox::MakerConfig config = sandbox::default_maker_config(kFieldKey);
    config.version = "4.2";
    sandbox::MakerServer server(config);
    config.download_url = server.base_url() + "upd.htm";
    server.set_config(config);
    sandbox::serve_update_package(server.http(), config.download_url, package,
                                  sandbox::PackageMode::Ok);
    const std::string package_url = server.base_url() + "upd.zip";
    setenv("CORVANTA_BASE_URL", server.base_url().c_str(), 1);
    setenv("CORVANTA_FIELD_KEY", kFieldKey, 1);

    char folder_template[] = "/tmp/corvanta-update-bench-XXXXXX";
    const std::string work = mkdtemp(folder_template);
    const std::string ours = work + "/ours", theirs = work + "/theirs";
    std::filesystem::create_directories(ours);
    std::filesystem::create_directories(theirs);
    for (const auto& e : entries) {
        std::filesystem::create_directories(
            std::filesystem::path(ours + "/" + e.name).parent_path());
        std::filesystem::create_directories(
            std::filesystem::path(theirs + "/" + e.name).parent_path());
        write(ours + "/" + e.name, "old", 0644);
        write(theirs + "/" + e.name, "old", 0644);
    }
    write(ours + "/Lundrel", program_bytes("4.1.0.0", "old updater"), 0755);

    auto curl_unzip = [&] {
        return bench::timed_run({"curl", "-s", "-f", "-o", theirs + "/temp.temp", package_url}) +
               bench::timed_run({"unzip", "-o", "-q", theirs + "/temp.temp", "-d", theirs});
    };
    our_run(ours, new_main);  // warm-up of each: page cache, the server's first connection
    curl_unzip();
    std::vector<double> our_ms, their_ms;
    for (int i = 0; i < runs; ++i) {
        our_ms.push_back(our_run(ours, new_main));
        their_ms.push_back(curl_unzip());
        std::printf("run %d: -g run %.0f ms, curl -o + unzip -o %.0f ms\n", i + 1, our_ms.back(),
                    their_ms.back());
    }
    if (read_whole_file(theirs + "/Corvanta") != new_main) bench::fail("unzip left another file");
    std::filesystem::remove_all(work);

    const bench::Figures a = bench::figures(our_ms), b = bench::figures(their_ms);
    std::printf("package %.1f MB, %d runs each\n", static_cast<double>(package.size()) / 1048576,
                runs);
    std::printf("-g run to Corvanta started: median %.0f ms (p10 %.0f, p90 %.0f)\n", a.median,
                a.p10, a.p90);
    std::printf("curl -o + unzip -o:         median %.0f ms (p10 %.0f, p90 %.0f)\n", b.median,
                b.p10, b.p90);
    std::printf("ratio of the medians: %.2f\n", a.median / b.median);
    return 0;
}

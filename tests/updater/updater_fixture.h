/*
 * Builds, for each test, a temporary program folder holding 4.1 of Corvanta and Lundrel, a local
 * maker server offering 4.2, and a headless runtime for Lundrel's window. SetUp passes the
 * server's address, the field key and short time limits through the environment. A test serves a
 * package with offer(), drives Lundrel with run() until it throws ProgramEnded, then reads files
 * with bytes_of, mode_of and folder_state, and the shown messages with messages(). TearDown
 * releases the updater state if run() created it, stops the server, detaches the runtime and
 * deletes the folder.
 */
#pragma once
// A program folder with an installed Corvanta of a given version, the maker's server offering
// another, and Lundrel run in the headless runtime with the command line a test gives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forms/forms.h"
#include "platform/headless/headless_runtime.h"
#include "sandbox/maker_server.h"
#include "sandbox/update_package.h"
#include "updater/lundrel.h"

namespace corvanta::testing {

// The same key goes into the server's config and CORVANTA_FIELD_KEY, so both sides use it.
inline constexpr const char* kUpdaterFieldKey = "240615";

/// A program file whose version marker says `version`.
inline std::string program_bytes(const std::string& version, const std::string& body = "ELF") {
    return body + std::string("\x01") + "CorvantaFileVersion:" + version + "\x02" + body;
}

inline std::optional<std::string> bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file gives nullopt, so it never compares equal to any string, not even an empty
    // one.
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline int mode_of(const std::string& path) {
    struct stat st {};
    // lstat reports a link's own mode rather than its target's. Only the permission and set-id
    // bits are kept, and -1 means no such file.
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

/// Every file under `folder`: relative name -> (bytes, mode).
inline std::map<std::string, std::pair<std::string, int>> folder_state(const std::string& folder) {
    std::map<std::string, std::pair<std::string, int>> state;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = std::filesystem::relative(item.path(), folder).string();
        // Links and other non-regular entries are recorded by kind alone, so a link's target is
        // never read.
        if (item.is_symlink() || !item.is_regular_file())
            state[name] = {item.is_directory() ? "(folder)" : "(other)", mode_of(item.path())};
        else
            state[name] = {*bytes_of(item.path()), mode_of(item.path())};
    }
    return state;
}

class UpdaterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char folder_template[] = "/tmp/corvanta-updater-XXXXXX";
        // mkdtemp fills in the Xs, giving each test a folder of its own.
        folder_ = mkdtemp(folder_template);
        config_ = sandbox::default_maker_config(kUpdaterFieldKey);
        config_.version = "4.2";
        server_ = std::make_unique<sandbox::MakerServer>(config_);
        // The download address needs the running server's base URL, so the config is built first
        // and then sent to the server again.
        config_.download_url = server_->base_url() + "upd.htm";
        server_->set_config(config_);
        setenv("CORVANTA_BASE_URL", server_->base_url().c_str(), 1);
        setenv("CORVANTA_FIELD_KEY", kUpdaterFieldKey, 1);
        // Short limits keep a transfer that fails from holding a test for long.
        setenv("CORVANTA_HTTP_TOTAL_TIMEOUT_MS", "2000", 1);
        setenv("CORVANTA_UPDATE_DOWNLOAD_LIMIT_MS", "3000", 1);
        rt = std::make_unique<HeadlessRuntime>();
        rt->set_program_folder(folder_);
        rt->set_program_file(path("temp.dat"));
        set_runtime(rt.get());
        write("Corvanta", program_bytes("4.1.0.0", "old main"), 0755);
        write("Lundrel", program_bytes("4.1.0.0", "old updater"), 0755);
    }

    void TearDown() override {
        // State exists only if run() or the test created it.
        if (has_state_) release_updater_state();
        server_->stop();
        set_runtime(nullptr);
        rt.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string folder() const { return folder_; }
    std::string path(const std::string& name) const { return folder_ + "/" + name; }
    void write(const std::string& name, const std::string& bytes, int mode = 0644) {
        std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
        // Parent folders come first so nested names work, and chmod after writing sets the exact
        // mode asked for.
        std::ofstream(path(name), std::ios::binary) << bytes;
        ::chmod(path(name).c_str(), static_cast<mode_t>(mode));
    }
    /// Version 4.1 installed as the road's packages find it, and no package left from a run before.
    void write_old_version() {
        write("Corvanta", program_bytes("4.1.0.0", "old main"), 0755);
        write("Lundrel", program_bytes("4.1.0.0", "old updater"), 0755);
        write("sound/feman/角.wav", "old jiao", 0640);
        write("notice.html", "old notice", 0644);
        std::filesystem::remove(path("temp.temp"));
    }
    /// A runtime of its own for the next run of Lundrel, from `program_file`.
    void fresh_runtime(const std::string& program_file = "temp.dat") {
        rt = std::make_unique<HeadlessRuntime>();
        rt->set_program_folder(folder_);
        rt->set_program_file(path(program_file));
        set_runtime(rt.get());
    }
    sandbox::MakerServer& server() { return *server_; }
    void offer(const std::string& package, sandbox::PackageMode mode,
               const std::string& signature = {}) {
        sandbox::serve_update_package(server_->http(), config_.download_url, package, mode,
                                      signature);
    }

    /// Runs Lundrel with `args` until it ends (a download's outcome is awaited in real time).
    ProgramEnded run(std::vector<std::string> args) {
        rt->set_arguments(std::move(args));
        create_updater_state();
        has_state_ = true;
        try {
            rt->load_window(forms::updater_window(), WindowLoad::Modeless, nullptr,
                            attach_updater_window);
            // The loop never ends by itself; only ProgramEnded leaves it, and any other exception
            // goes on to the test.
            for (;;) rt->await_posted_work();
        } catch (const ProgramEnded& end) {
            return end;
        }
    }

    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const auto& m : rt->system_messages()) texts.push_back(m.title + "|" + m.text);
        return texts;
    }

    std::unique_ptr<HeadlessRuntime> rt;
    sandbox::MakerConfig config_;

  private:
    std::string folder_;
    std::unique_ptr<sandbox::MakerServer> server_;
    bool has_state_ = false;
};

}  // namespace corvanta::testing

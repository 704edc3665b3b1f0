#pragma once
// A Corvanta start in the headless runtime against the simulated maker's server on a free port:
// a fresh program folder holding a program file with its version marker, the build settings pointed
// at the sandbox, and helpers that answer the message box and record what it said.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless_runtime.h"
#include "sandbox/maker_account_pages.h"
#include "sandbox/maker_server.h"
#include "sandbox/public_platform.h"

namespace corvanta::testing {

inline constexpr const char* kFieldKey = "240615";

struct ShownMessage {
    std::string title, text;
    std::int64_t at_ms;
};

class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    /// The maker's server answers this from now on.
    sandbox::MakerConfig& config() { return config_; }
    void apply_config() {
        server_->set_config(config_);
        public_platform_->set_config(sandbox::default_public_platform_config(config_));
    }

    /// Writes the program file with this FileVersion ("4.1.0.0").
    void set_running_version(const std::string& file_version);
    /// Writes a file into the program folder.
    void write_program_file(const std::string& name, const std::string& bytes);
    std::string program_folder() const { return folder_; }

    /// Loads LoginWindow as the program entry does and lets the start-up run `ms` of virtual time.
    /// Returns the end of the program when it ended meanwhile.
    std::unique_ptr<ProgramEnded> start(std::int64_t ms = 100);

    /// Answers the next `count` message boxes with their confirm button and records them.
    void confirm_messages(int count = 1);

    Window& login();

    /// Signs demo in (starting the program first when it has not started); CashierWindow's set-up
    /// runs inside. Throws when CashierWindow did not open.
    Window& sign_in_to_cashier();

    /// The program ended, at this virtual time.
    static void expect_end_at(const std::unique_ptr<ProgramEnded>& end, std::int64_t at_ms);
    /// Exactly one message box was shown, with this title and text.
    void expect_single_message(const std::string& title, const std::string& text);

    /// Starts over: a new runtime, program folder and server (for tables of whole starts).
    void fresh();

    std::unique_ptr<HeadlessRuntime> rt;
    std::unique_ptr<sandbox::MakerServer> server_;
    std::unique_ptr<sandbox::PublicPlatform> public_platform_;
    std::unique_ptr<sandbox::MakerAccountPages> account_pages_;  // captcha, password, board
    std::vector<ShownMessage> messages;

  private:
    sandbox::MakerConfig config_;
    std::string folder_;
    std::string config_home_;
};

}  // namespace corvanta::testing

/*
 * Builds and removes each shell test's world and drives the program through it. SetUp makes a
 * temporary program folder and starts the simulated maker server, public platform and account
 * pages. It puts their URLs and settings into environment variables, writes the program file and
 * installs a headless runtime as the current runtime. start() and sign_in_to_cashier() push the
 * current config to the servers before anything runs. confirm_messages() arms answers ahead of the
 * boxes it expects, and fresh() relies on TearDown running before SetUp.
 */
#include "shell_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "names/cashier_window.h"
#include "names/login_window.h"
#include "names/message_box_window.h"
#include "platform/services/http_testing.h"
#include "platform/ui/runtime.h"
#include "shared/shared_state.h"
#include "shell/login_window.h"
#include "shell/program.h"

namespace corvanta::testing {

void ShellTest::SetUp() {
    // The virtual clock starts at this value in milliseconds; the dates that tests derive from the
    // runtime's clock come from it.
    rt = std::make_unique<HeadlessRuntime>(1'700'000'000'000);
    messages.clear();
    char folder_template[] = "/tmp/corvanta-shell-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a string
    // literal.
    folder_ = mkdtemp(folder_template);
    config_home_ = folder_ + "/.config";
    // The program's settings land under the temporary folder, so TearDown removes them with it.
    setenv("XDG_CONFIG_HOME", config_home_.c_str(), 1);

    config_ = sandbox::default_maker_config(kFieldKey);
    config_.version = "4.1";
    config_.title = "Corvanta收银";
    config_.notice = "欢迎光临";
    config_.download_url = "http://127.0.0.1:9/download/corvanta.htm";
    server_ = std::make_unique<sandbox::MakerServer>(config_);
    setenv("CORVANTA_BASE_URL", server_->base_url().c_str(), 1);
    public_platform_ = std::make_unique<sandbox::PublicPlatform>(
        server_->http(), sandbox::default_public_platform_config(config_), "/wechat-public/");
    setenv("CORVANTA_WECHAT_PUBLIC_API_BASE", public_platform_->base_url().c_str(), 1);
    account_pages_ = std::make_unique<sandbox::MakerAccountPages>(*server_);
    // Every server of these tests is 127.0.0.1, and cookies know no ports: a session cookie of an
    // earlier case must not reach this one's server.
    http_reset_cookies();
    setenv("CORVANTA_FIELD_KEY", kFieldKey, 1);
    setenv("CORVANTA_HTTP_TOTAL_TIMEOUT_MS", "2000", 1);

    set_running_version("4.1.0.0");
    rt->set_program_folder(folder_);
    rt->set_program_file(folder_ + "/Corvanta");
    set_runtime(rt.get());
}

void ShellTest::TearDown() {
    // Detached first, so no runtime pointer outlives the runtime that the next SetUp replaces.
    set_runtime(nullptr);
    server_->stop();
    public_platform_.reset();
    account_pages_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void ShellTest::set_running_version(const std::string& file_version) {
    write_program_file("Corvanta", std::string("ELF....\x01"
                                               "CorvantaFileVersion:") +
                                       file_version + "\x02....");
}

void ShellTest::write_program_file(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ + "/" + name, std::ios::binary) << bytes;
}

std::unique_ptr<ProgramEnded> ShellTest::start(std::int64_t ms) {
    apply_config();
    // ProgramEnded can be thrown during start-up or while virtual time advances; either way it
    // becomes the return value, and nullptr means the program is still running.
    try {
        start_corvanta();
        rt->advance(ms);
    } catch (const ProgramEnded& end) {
        return std::make_unique<ProgramEnded>(end);
    }
    return nullptr;
}

void ShellTest::confirm_messages(int count) {
    for (int i = 0; i < count; ++i) {
        // One handler is armed per expected box; with a count of zero, nothing is armed.
        rt->arm(names::message_box::kWindow, [this](Window& w) {
            messages.push_back({w[names::message_box::kTitle].text(),
                                w[names::message_box::kText].text(), rt->steady_ms()});
            rt->click(w[names::message_box::kConfirmButton]);
        });
    }
}

void ShellTest::fresh() {
    TearDown();
    SetUp();
}

Window& ShellTest::login() {
    return corvanta::login_window();
}

Window& ShellTest::sign_in_to_cashier() {
    apply_config();
    // Starts the program only when it is not already showing the login window, so a test that
    // called start() first is not started twice.
    if (!rt->find_window(names::login::kWindow)) {
        auto end = start();
        EXPECT_EQ(end, nullptr);
    }
    login()[names::login::kAccount].set_text("demo");
    login()[names::login::kPassword].set_text("demo123");
    // Armed before the click, because the sign-in may show a message box while the click is still
    // running.
    confirm_messages();
    rt->click(login()[names::login::kSignIn]);
    Window* w = rt->find_window(names::cashier::kWindow);
    if (!w) throw std::runtime_error("CashierWindow did not open");
    return *w;
}

}  // namespace corvanta::testing

namespace corvanta::testing {

void ShellTest::expect_end_at(const std::unique_ptr<ProgramEnded>& end, std::int64_t at_ms) {
    ASSERT_NE(end, nullptr) << "the program did not end";
    EXPECT_EQ(end->at_ms, at_ms);
    EXPECT_EQ(end->exit_code, 0);
}

void ShellTest::expect_single_message(const std::string& title, const std::string& text) {
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, title);
    EXPECT_EQ(messages[0].text, text);
}

}  // namespace corvanta::testing

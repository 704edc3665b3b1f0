// Lundrel with real processes and a person at the window: a Corvanta that still runs is replaced
// and the new one starts; the window closed while the package arrives or while it is installed.
#include <filesystem>
#include <string>
#include <vector>

#include "names/updater_window.h"
#include "platform/services_test_support.h"
#include "support/file_version_patch.h"
#include "updater_fixture.h"

namespace corvanta::testing {
namespace {

using sandbox::PackageMode;

// Linux refuses to write into a program that runs (ETXTBSY): the install must rename a new file
// over it. The old process keeps its own file and answers; the installed one starts from the name.
TEST_F(UpdaterTest, ARunningCorvantaIsReplacedAndTheInstalledOneStarts) {
    std::filesystem::copy_file(CORVANTA_LOCK_HOLDER, path("Corvanta"),
                               std::filesystem::copy_options::overwrite_existing);
    ::chmod(path("Corvanta").c_str(), 0755);
    ASSERT_EQ(read_file_version(path("Corvanta")).substr(0, 3), "4.1");
    test::Child running({path("Corvanta"), "where"});

    const std::string scratch = folder() + ".new-main";
    const auto new_main = with_file_version(CORVANTA_LOCK_HOLDER, "4.2.0.0", scratch);
    std::filesystem::remove(scratch);
    ASSERT_TRUE(new_main);
    offer(sandbox::make_zip({{"Corvanta", *new_main, 0100755}}), PackageMode::Ok);

    run({"-g"});
    EXPECT_EQ(messages(), std::vector<std::string>{"更新进度|更新完成"});
    EXPECT_EQ(bytes_of(path("Corvanta")), *new_main);
    EXPECT_EQ(read_file_version(path("Corvanta")), "4.2.0.0");
    EXPECT_EQ(mode_of(path("Corvanta")), 0755);
    ASSERT_EQ(rt->started_programs().size(), 1u);
    EXPECT_EQ(rt->started_programs()[0].path, path("Corvanta"));

    running.write_line("go");
    // Still alive, on its old file (kept until the install was whole, then let go), and it still
    // knows its place.
    EXPECT_EQ(running.read_line(), path("Corvanta"));
    test::Child installed({path("Corvanta"), "where"});
    installed.write_line("go");
    EXPECT_EQ(installed.read_line(), path("Corvanta"));
}

// Closing mid-download stops the transfer and ends Lundrel: no message, nothing started, the
// installed files as they were (the part of the package stays for the next run to remove).
TEST_F(UpdaterTest, ClosingMidDownloadEndsWithTheFolderUntouched) {
    const std::string package(200000, 'p');
    offer(sandbox::make_zip({{"Corvanta", program_bytes("4.2.0.0", package), 0100755}}),
          PackageMode::Slow);
    const auto before = folder_state(folder());
    rt->set_arguments({"-g"});
    create_updater_state();
    Window& w = rt->load_window(forms::updater_window(), WindowLoad::Modeless, nullptr,
                                attach_updater_window);
    UpdaterState& s = updater_state();
    ASSERT_TRUE(s.transfer);
    // The slow package arrives in forty pieces, 50 ms apart.
    while (s.transfer->bytes_received() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_THROW(w.user_close(), ProgramEnded);
    EXPECT_LT(s.transfer->bytes_received(), static_cast<std::int64_t>(package.size()));
    release_updater_state();

    auto after = folder_state(folder());
    after.erase("temp.temp");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(rt->started_programs().empty());
}

// An install is not cut short: the close is refused while it runs, and the update ends whole.
TEST_F(UpdaterTest, ClosingDuringTheInstallIsRefusedAndTheInstallEndsWhole) {
    offer(sandbox::make_zip({{"Corvanta", program_bytes("4.2.0.0", "new main"), 0100755},
                             {"Lundrel", program_bytes("4.2.0.0", "new updater"), 0100755}}),
          PackageMode::Ok);
    rt->set_arguments({"-g"});
    create_updater_state();
    Window& w = rt->load_window(forms::updater_window(), WindowLoad::Modeless, nullptr,
                                attach_updater_window);
    // The exchange after the server's reply is the install, off the UI thread.
    bool closed = true;
    rt->during_exchange([&] {
        ASSERT_TRUE(updater_state().installing);
        closed = w.user_close();
    });
    try {
        for (;;) rt->await_posted_work();
    } catch (const ProgramEnded&) {
    }
    EXPECT_FALSE(closed);
    EXPECT_EQ(messages(), std::vector<std::string>{"更新进度|更新完成"});
    EXPECT_EQ(bytes_of(path("Corvanta")), program_bytes("4.2.0.0", "new main"));
    EXPECT_EQ(bytes_of(path("Lundrel")), program_bytes("4.2.0.0", "new updater"));
    ASSERT_EQ(rt->started_programs().size(), 1u);
    EXPECT_EQ(rt->started_programs()[0].path, path("Corvanta"));
    release_updater_state();
}

}  // namespace
}  // namespace corvanta::testing

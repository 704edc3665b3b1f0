// Lundrel's road: the package address, the decisions of run_update, the download in every mode of
// the maker's package with the install after it, and the progress texts.
#include <string>
#include <vector>

#include "common/encoding.h"
#include "common/server_reply.h"
#include "names/updater_window.h"
#include "platform/services_test_support.h"
#include "updater_fixture.h"

namespace corvanta::testing {
namespace {

using sandbox::PackageMode;

TEST(PackageAddress, BytesTwentyEightToThirtyBecomeZip) {
    struct Case {
        std::string url, address;
    } cases[] = {
        {"http://a.example/x/Corvant.exe", "http://a.example/x/Corvant.zip"},    // 30 bytes
        {"http://a.example/x/Corvant.exe1", "http://a.example/x/Corvant.zip1"},  // 31
        {"http://a.example/x/Corvant.ex", "http://a.example/x/Corvant.zip"},     // 29
        {"http://a.example/x/Corvant.e", "http://a.example/x/Corvant.zip"},      // 28
        {"http://a.example/x/Corvant.", "http://a.example/x/Corvant.zip"},       // 27
        {"http://a.example/x/Corvant.exe?v=2&n=8", "http://a.example/x/Corvant.zip?v=2&n=8"},
        {"", "zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(update_package_address(c.url), c.address);
    }
}

// The rule counts GBK bytes: a Chinese character is two of them.
TEST(PackageAddress, CountsTheBytesOfTheGbkForm) {
    EXPECT_EQ(update_package_address("http://a.example/下载/Corv.exe"),
              "http://a.example/下载/Corv.zip");
}

TEST_F(UpdaterTest, AReplyOfAnotherFieldCountEndsBeforeAnyFileIsTouched) {
    for (std::size_t count : {8u, 10u, 0u}) {
        SCOPED_TRACE(count);
        write("temp.temp", "left from before");
        const auto before = folder_state(folder());
        if (count == 0) {
            server().http().set_fault("/qu_info.php", sandbox::FaultKind::EmptyBody);
        } else {
            server().http().clear_faults();
            config_.server_info_field_count = count;
            server().set_config(config_);
        }
        rt = std::make_unique<HeadlessRuntime>();
        rt->set_program_folder(folder());
        rt->set_program_file(path("Lundrel"));
        set_runtime(rt.get());
        const ProgramEnded end = run({});
        EXPECT_EQ(messages(),
                  std::vector<std::string>{"警告|初始化失败，请检查网络，3秒后自动关闭"});
        EXPECT_EQ(end.at_ms, 3000);
        EXPECT_TRUE(rt->started_programs().empty());
        EXPECT_EQ(folder_state(folder()), before);
        release_updater_state();
        create_updater_state();
    }
}

TEST_F(UpdaterTest, EqualVersionsGoBackToCorvantaInEitherRun) {
    write("Corvanta", program_bytes("4.2.0.0"), 0755);
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"-g"}}) {
        SCOPED_TRACE(args.size());
        const auto before = folder_state(folder());
        run(args);
        EXPECT_EQ(messages().back(), "信息：|您的软件已经是最新版本了，无需再更新");
        ASSERT_FALSE(rt->started_programs().empty());
        EXPECT_EQ(rt->started_programs().back().path, path("Corvanta"));
        EXPECT_EQ(folder_state(folder()), before);
        release_updater_state();
    }
    create_updater_state();
}

TEST_F(UpdaterTest, TheFirstRunCopiesItselfToTempDatAndStartsItWithG) {
    rt->set_program_file(path("Lundrel"));
    write("temp.temp", "an old package");
    write("temp.dat", "an old copy", 0600);
    const ProgramEnded end = run({});
    EXPECT_EQ(bytes_of(path("temp.dat")), bytes_of(path("Lundrel")));
    EXPECT_EQ(mode_of(path("temp.dat")), 0755);
    EXPECT_FALSE(bytes_of(path("temp.temp")));
    ASSERT_EQ(rt->started_programs().size(), 1u);
    EXPECT_EQ(rt->started_programs()[0].path, path("temp.dat"));
    EXPECT_EQ(rt->started_programs()[0].args, std::vector<std::string>{"-g"});
    EXPECT_EQ(end.at_ms, 1000);
    EXPECT_TRUE(messages().empty());
}

TEST_F(UpdaterTest, TheCopyReplacesALinkInsteadOfWritingThroughIt) {
    rt->set_program_file(path("Lundrel"));
    write("victim", "not to be written");
    ASSERT_EQ(::symlink(path("victim").c_str(), path("temp.dat").c_str()), 0);
    run({});
    EXPECT_EQ(bytes_of(path("victim")), "not to be written");
    EXPECT_EQ(bytes_of(path("temp.dat")), bytes_of(path("Lundrel")));
}

TEST_F(UpdaterTest, AnotherArgumentLeavesTheWindowOpenAndDoesNothing) {
    rt->set_arguments({"-x"});
    create_updater_state();
    Window& w = rt->load_window(forms::updater_window(), WindowLoad::Modeless, nullptr,
                                attach_updater_window);
    rt->advance(5000);
    EXPECT_FALSE(w.closed());
    EXPECT_TRUE(rt->started_programs().empty());
    EXPECT_TRUE(server().http().requests_for("/upd.zip").empty());
    release_updater_state();
    create_updater_state();
}

std::vector<sandbox::PackageEntry> new_version() {
    return {
        {"Corvanta", program_bytes("4.2.0.0", "new main"), 0100755},
        {"Lundrel", program_bytes("4.2.0.0", "new updater"), 0100700},
        {"sound/feman/" + utf8_to_gbk("角.wav"), "RIFF jiao", 0},
        {"notice.html", "<p>4.2</p>", 0104666},
    };
}

struct ModeCase {
    const char* name;
    PackageMode mode;
    bool installs;
    const char* message;
};

TEST_F(UpdaterTest, EveryPackageModeInstallsAllOrLeavesTheFolderByteForByte) {
    const ModeCase cases[] = {
        {"ok", PackageMode::Ok, true, "更新进度|更新完成"},
        {"no_length", PackageMode::NoLength, true, "更新进度|更新完成"},
        {"reset_then_resumed", PackageMode::ResetMidway, true, "更新进度|更新完成"},
        {"slow", PackageMode::Slow, true, "更新进度|更新完成"},
        {"not_found", PackageMode::NotFound, false,
         "更新进度|下载更新文件失败，请检查网络后重试。"},
        {"truncated", PackageMode::Truncated, false,
         "更新进度|下载更新文件失败，请检查网络后重试。"},
        {"stalled", PackageMode::Stalled, false, "更新进度|下载更新文件失败，请检查网络后重试。"},
        {"html_page", PackageMode::HtmlPage, false, "更新进度|安装更新失败，软件未作更改。"},
    };
    const std::string package = sandbox::make_zip(new_version());
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        write_old_version();
        const auto before = folder_state(folder());
        fresh_runtime();
        server().http().clear_requests();
        offer(package, c.mode);

        run({"-g"});
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        ASSERT_EQ(rt->started_programs().size(), 1u);
        EXPECT_EQ(rt->started_programs()[0].path, path("Corvanta"));
        auto after = folder_state(folder());
        if (c.installs) {
            EXPECT_EQ(after.erase("temp.temp"), 0u);
            EXPECT_EQ(after["Corvanta"],
                      std::make_pair(program_bytes("4.2.0.0", "new main"), 0755));
            EXPECT_EQ(after["Lundrel"],
                      std::make_pair(program_bytes("4.2.0.0", "new updater"), 0755));
            // No Unix mode in the entry: the replaced file's.
            EXPECT_EQ(after["sound/feman/角.wav"], std::make_pair(std::string("RIFF jiao"), 0640));
            // Set-id and group/other write bits are not taken.
            EXPECT_EQ(after["notice.html"], std::make_pair(std::string("<p>4.2</p>"), 0644));
            EXPECT_EQ(after.size(), before.size());
        } else {
            after.erase("temp.temp");  // a failed download's part stays for the next run
            EXPECT_EQ(after, before);
        }
        if (c.mode == PackageMode::ResetMidway) {
            const auto asked = server().http().requests_for("/upd.zip");
            ASSERT_EQ(asked.size(), 2u);
            EXPECT_EQ(asked[1].header("Range"),
                      "bytes=" + std::to_string(package.size() / 2) + "-");
        }
        release_updater_state();
        create_updater_state();
    }
}

// A file of the package that cannot be written (the fault hook fails that step of the install)
// undoes the install at whichever step it comes, and Lundrel says so.
TEST_F(UpdaterTest, AnInstallThatFailsMidwayIsUndoneAndSaysSo) {
    const std::string package = sandbox::make_zip(new_version());
    for (int fail_at = 1;; ++fail_at) {
        SCOPED_TRACE("step " + std::to_string(fail_at) + " fails");
        ASSERT_LT(fail_at, 20) << "the install never ran out of steps";
        test::ScopedEnv env("CORVANTA_INSTALL_FAIL_AT_STEP", std::to_string(fail_at));
        write_old_version();
        const auto before = folder_state(folder());
        fresh_runtime();
        offer(package, PackageMode::Ok);

        run({"-g"});
        release_updater_state();
        create_updater_state();
        ASSERT_EQ(rt->started_programs().size(), 1u);
        if (messages() == std::vector<std::string>{"更新进度|更新完成"}) break;  // no step left
        EXPECT_EQ(messages(), std::vector<std::string>{"更新进度|安装更新失败，软件未作更改。"});
        auto after = folder_state(folder());
        after.erase("temp.temp");  // kept for the next run to remove
        EXPECT_EQ(after, before);
    }
}

TEST(DownloadProgress, PercentHalvesAwayFromZeroAndMegabytesWithTwoDecimals) {
    struct Case {
        std::int64_t received, total;
        int percent;
        const char *caption, *label;
    } cases[] = {
        {0, 1048576, 0, "正在下载更新文件：0% ", "0M/1M"},
        {5, 1000, 1, "正在下载更新文件：1% ", "0M/0M"},  // 0.5 % rounds up
        {1, 200, 1, "正在下载更新文件：1% ", "0M/0M"},
        {524288, 1048576, 50, "正在下载更新文件：50% ", "0.5M/1M"},
        {12936806, 52428800, 25, "正在下载更新文件：25% ", "12.34M/50M"},
        {52428800, 52428800, 100, "正在下载更新文件：100% ", "50M/50M"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto shown = download_progress(c.received, c.total);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->percent, c.percent);
        EXPECT_EQ(shown->caption, c.caption);
        EXPECT_EQ(shown->label, c.label);
    }
    EXPECT_FALSE(download_progress(100, 0));  // no total yet: the window stays as it is
}

TEST_F(UpdaterTest, UnzipProgressShowsInBarAndCaption) {
    Window& w = rt->load_window(forms::updater_window(), WindowLoad::Modeless, nullptr, nullptr);
    show_unzip_progress(w, 37);
    EXPECT_EQ(w.title(), "正在安装更新文件：37%");
    EXPECT_EQ(w[names::updater::kProgress].value(), 37);
}

}  // namespace
}  // namespace corvanta::testing

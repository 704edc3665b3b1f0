// From process start to a login window the shop can use: the server information, the captions,
// every branch of the update decision, the start-up failures and the single-instance option.
#include <filesystem>
#include <optional>
#include <string>

#include "common/encoding.h"
#include "common/field_cipher.h"
#include "common/server_reply.h"
#include "common/url_codec.h"
#include "names/login_window.h"
#include "names/status_window.h"
#include "platform/services/files.h"
#include "platform/services/install_journal.h"
#include "platform/services_test_support.h"
#include "sandbox/field_encipher.h"
#include "sandbox/update_package.h"
#include "shared/shared_state.h"
#include "shell/login_window.h"
#include "shell/program.h"
#include "shell/remembered_sign_in.h"
#include "shell_fixture.h"

namespace corvanta::testing {
namespace {

using sandbox::FaultKind;

class StartupTest : public ShellTest {
  protected:
    bool status_window_open() { return rt->find_window(names::status::kWindow) != nullptr; }
};

// With the server's version equal to the running one, start() returns nullptr (the program is
// still running), the status window is gone, and the captions come from the server's reply. Only
// one request to /qu_info.php is made.
TEST_F(StartupTest, EqualVersionsEnableTheLoginWindowWithTheServersCaptions) {
    ASSERT_EQ(start(), nullptr);
    Window& w = login();
    EXPECT_TRUE(w.enabled());
    EXPECT_FALSE(status_window_open());
    EXPECT_EQ(w.title(), "Corvanta收银 V4.1");
    EXPECT_EQ(w[names::login::kTitle].text(), "Corvanta收银4.1");
    EXPECT_EQ(w[names::login::kNoticeLine].text(), "欢迎光临");
    EXPECT_EQ(w[names::login::kStatus].text(), "状态：初始化成功...");
    EXPECT_FALSE(w[names::login::kLatestVersion].visible());
    EXPECT_EQ(w[names::login::kNoticeTimer].interval(), 20);
    const ServerInfo& info = shared_state().server_info;
    EXPECT_EQ(info.running_version, "4.1");
    EXPECT_EQ(info.download_url, config().download_url);
    EXPECT_EQ(server_->http().requests_for("/qu_info.php").size(), 1u);
}

TEST_F(StartupTest, LoginWindowStaysDisabledWhileTheStatusWindowShows) {
    start_corvanta();  // the created event has run; the start-up task has not had its turn yet
    EXPECT_FALSE(login().enabled());
    EXPECT_TRUE(status_window_open());
    EXPECT_EQ(login()[names::login::kStatus].text(), "状态：正在初始化...");
    // click() returns false because the login window is still disabled, so Sign In cannot be
    // pressed before the start-up task has run.
    EXPECT_FALSE(rt->click(login()[names::login::kSignIn]));
}

// Every way of not getting exactly nine fields ends the program 3000 ms after the warning.
TEST_F(StartupTest, AReplyThatIsNotNineFieldsEndsTheProgram) {
    // Each case either changes how many fields the server sends, or makes the server fail in some
    // way (fault), or stops the server. nothing_listening defaults to false, so only the last case
    // stops the server.
    struct Case {
        const char* what;
        std::size_t fields;
        std::optional<FaultKind> fault;
        bool nothing_listening = false;
    } cases[] = {
        {"8 fields", 8, {}},
        {"10 fields", 10, {}},
        {"empty body", 9, FaultKind::EmptyBody},
        {"connection reset", 9, FaultKind::ResetConnection},
        {"HTTP 500", 9, FaultKind::Status500},
        {"garbage", 9, FaultKind::Garbage},
        {"slower than the time-out", 9, FaultKind::Delay},
        {"nothing listening", 9, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // fresh() resets the fixture for each case, so a fault or a stopped server from one case
        // does not carry into the next.
        fresh();
        config().server_info_field_count = c.fields;
        if (c.fault) server_->http().set_fault("/qu_info.php", *c.fault, 4000);
        if (c.nothing_listening) server_->stop();
        confirm_messages();
        // The start is given 10 000 ms to run. Because the warning shows at 0 ms (checked below),
        // an end at 3000 ms means the program closes 3000 ms after the warning.
        expect_end_at(start(10'000), 3000);
        expect_single_message("警告", "初始化失败，请检查网络，3秒后自动关闭");
        EXPECT_EQ(messages[0].at_ms, 0);
        EXPECT_FALSE(status_window_open());
        EXPECT_FALSE(login().enabled());
    }
}

TEST_F(StartupTest, ForcedUpdateStartsTheUpdaterAndEnds1000msLater) {
    config().version = "4.2";
    config().update_mode = "1";
    // The updater file is written, so the forced update takes the launch path. The next test
    // leaves it out and gets the download page instead.
    write_program_file("Lundrel", "updater");
    confirm_messages();
    expect_end_at(start(10'000), 1000);
    expect_single_message("程序更新", "发现新版本[4.2]，点击开始更新。");
    ASSERT_EQ(rt->started_programs().size(), 1u);
    EXPECT_EQ(rt->started_programs()[0].path, program_folder() + "/Lundrel");
    // The updater is started with no arguments, at 0 ms. The program ends 1000 ms after that.
    EXPECT_TRUE(rt->started_programs()[0].args.empty());
    EXPECT_EQ(rt->started_programs()[0].at_ms, 0);
    EXPECT_TRUE(rt->opened_addresses().empty());

    Window& w = login();
    EXPECT_FALSE(w.enabled());
    EXPECT_FALSE(status_window_open());
    EXPECT_EQ(w[names::login::kStatus].text(), "状态：发现新版本，请更新...");
    EXPECT_TRUE(w[names::login::kLatestVersion].visible());
    EXPECT_EQ(w[names::login::kLatestVersion].text(), "发现最新版本4.2");
    // Every input control stays disabled during a forced update. Streaming the name labels any
    // control that fails the check.
    for (const char* name :
         {names::login::kSignIn, names::login::kRememberAccount, names::login::kRememberPassword,
          names::login::kChangePassword, names::login::kAccount, names::login::kPassword})
        EXPECT_FALSE(w[name].enabled()) << name;
}

TEST_F(StartupTest, ForcedUpdateWithoutTheUpdaterOpensTheDownloadPage) {
    config().version = "4.0";  // older counts as well
    config().update_mode = "1";
    confirm_messages();
    expect_end_at(start(10'000), 1000);
    expect_single_message("提示", "安装程序不完整，请重新下载安装。");
    EXPECT_TRUE(rt->started_programs().empty());
    ASSERT_EQ(rt->opened_addresses().size(), 1u);
    EXPECT_EQ(rt->opened_addresses()[0].url, config().download_url);
}

TEST_F(StartupTest, ADownloadAddressThatIsNoWebAddressIsNeverOpened) {
    // None of these is a web address: a local file, a script, a bare path and the empty string.
    // None of them may be handed to rt as an address to open.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "/bin/sh", ""}) {
        SCOPED_TRACE(url);
        fresh();
        config().version = "4.2";
        config().update_mode = "1";
        config().download_url = url;
        confirm_messages();
        expect_end_at(start(10'000), 1000);
        EXPECT_TRUE(rt->opened_addresses().empty());
    }
}

TEST_F(StartupTest, NewerVersionWithoutUpdateModeIsANetworkFailure) {
    config().version = "4.2";
    config().update_mode = "";
    // No message box: none is armed, so one would fail the test.
    expect_end_at(start(10'000), 3000);
    EXPECT_EQ(login()[names::login::kStatus].text(), "状态：网络异常...");
    EXPECT_TRUE(status_window_open());  // it stays until the end
    EXPECT_FALSE(login().enabled());
}

// Equal versions never show the label. A different version, newer or older, with mode "0" shows
// "发现最新版本" plus that version. Any other mode leaves the login window enabled but offers nothing.
TEST_F(StartupTest, UpdateDecisionTable) {
    struct Case {
        const char* latest;
        const char* mode;
        bool label_visible;
        const char* label;
    } cases[] = {
        {"4.1", "1", false, ""},  // equal: no update whatever the mode
        {"4.2", "0", true, "发现最新版本4.2"},
        {"4.0", "0", true, "发现最新版本4.0"},
        {"4.2", "7", true, ""},  // no update offered: the label keeps its empty design caption
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.latest) + " mode " + c.mode);
        fresh();
        config().version = c.latest;
        config().update_mode = c.mode;
        ASSERT_EQ(start(), nullptr);
        EXPECT_TRUE(login().enabled());
        EXPECT_EQ(login()[names::login::kLatestVersion].visible(), c.label_visible);
        EXPECT_EQ(login()[names::login::kLatestVersion].text(), c.label);
        EXPECT_TRUE(rt->started_programs().empty());
    }
}

// The reply is the server's GBK bytes, where a full-width space is A1 A1; the decoder drops it with
// the other spaces, so a version field that carries some still reads 4.1 and no update is due,
// not even in the forced mode.
TEST_F(StartupTest, FullWidthSpacesInTheVersionFieldLeaveItsVersion) {
    // The enciphered version is split after its fifth character. A full-width space (A1 A1) goes
    // before it, in the split and after it, so the spaces sit both inside the field and around it.
    const std::string version = sandbox::encipher_server_field("4.1", kFieldKey);
    // Nine fields: five enciphered ones with mode "1", then four empty ones, so the count check
    // still passes.
    const std::vector<std::string> fields = {
        "\xA1\xA1" + version.substr(0, 5) + "\xA1\xA1" + version.substr(5) + "\xA1\xA1",
        sandbox::encipher_server_field(config().download_url, kFieldKey),
        sandbox::encipher_server_field(url_encode(config().notice), kFieldKey),
        sandbox::encipher_server_field(url_encode(config().title), kFieldKey),
        sandbox::encipher_server_field("1", kFieldKey),
        "",
        "",
        "",
        ""};
    // Joining the nine fields with kFieldSeparator puts eight separators between them.
    std::string body = fields[0];
    for (std::size_t i = 1; i < fields.size(); ++i)
        body += std::string(kFieldSeparator) + fields[i];
    // The route replaces the server's normal reply for this path. body is captured by copy, so the
    // handler keeps its own copy after this scope ends.
    server_->http().route("/qu_info.php", [body](const sandbox::HttpRequest&) {
        return sandbox::HttpResponse{200, "text/html", {}, body};
    });
    // With the updater present and mode "1", reading the version as anything but 4.1 would launch
    // the updater. An empty started_programs() therefore shows the spaces were dropped.
    write_program_file("Lundrel", "updater");
    ASSERT_EQ(start(), nullptr);
    EXPECT_EQ(shared_state().server_info.latest_version, "4.1");
    EXPECT_EQ(shared_state().server_info.update_mode, "1");
    EXPECT_TRUE(login().enabled());
    EXPECT_FALSE(login()[names::login::kLatestVersion].visible());
    EXPECT_TRUE(rt->started_programs().empty());
}

TEST_F(StartupTest, ClickOnTheNewVersionLabelLaunchesTheUpdater) {
    config().version = "4.2";
    config().update_mode = "0";
    write_program_file("Lundrel", "updater");
    ASSERT_EQ(start(), nullptr);
    // The time is taken before the click, so both the updater launch and the end 1000 ms later can
    // be measured from it.
    std::int64_t clicked_at = rt->steady_ms();
    try {
        // The mouse-down is expected to throw ProgramEnded. Reaching FAIL means the click let the
        // program keep running.
        login()[names::login::kLatestVersion].user_mouse_down(MouseEvent{1, 3, 3});
        FAIL() << "the program did not end";
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.at_ms, clicked_at + 1000);
    }
    ASSERT_EQ(rt->started_programs().size(), 1u);
    EXPECT_EQ(rt->started_programs()[0].at_ms, clicked_at);
}

TEST_F(StartupTest, VersionMarkerMissingGivesAnEmptyRunningVersion) {
    // A Corvanta file with no marker gives an empty running version. The title then ends in a bare
    // "V", and "" differs from the server's "4.1", so mode "0" shows the label.
    write_program_file("Corvanta", "no marker here");
    config().update_mode = "0";
    ASSERT_EQ(start(), nullptr);
    EXPECT_EQ(shared_state().server_info.running_version, "");
    EXPECT_EQ(login().title(), "Corvanta收银 V");
    EXPECT_EQ(login()[names::login::kLatestVersion].text(), "发现最新版本4.1");
}

// An update cut short after it had replaced Lundrel but not yet Corvanta: the start finishes it
// before it reads its own version, and the login window carries the new one.
TEST_F(StartupTest, AnUpdateCutShortIsFinishedBeforeTheVersionIsRead) {
    config().version = "4.2";
    const std::string folder = program_folder();
    const std::string new_main = std::string("ELF....\x01") + "CorvantaFileVersion:4.2.0.0\x02....";
    write_program_file("temp.temp", sandbox::make_zip({{"Lundrel", "new updater", 0100755},
                                                       {"Corvanta", new_main, 0100755}}));
    // Each round tries a later step: it restores the old Lundrel and running version and clears
    // the record and staging folder. It stops at the first step where the cut-short install has
    // already replaced Lundrel.
    for (int cut = 1;; ++cut) {
        ASSERT_LT(cut, 10) << "the install never replaced Lundrel";
        set_running_version("4.1.0.0");
        write_program_file("Lundrel", "old updater");
        std::filesystem::remove(folder + "/" + kInstallRecord);
        std::filesystem::remove_all(folder + "/" + kInstallStaging);
        // ScopedEnv sets the step only for this round. The install child inherits it and ends
        // itself at that step.
        test::ScopedEnv env("CORVANTA_INSTALL_EXIT_AT_STEP", std::to_string(cut));
        test::Child install({CORVANTA_INSTALL_PACKAGE, "install", folder + "/temp.temp", folder});
        install.close_input();
        ASSERT_EQ(install.wait(), kInstallCutShortExit);
        if (test::read_bytes(folder + "/Lundrel") == "new updater") break;
    }
    ASSERT_EQ(read_file_version(folder + "/Corvanta"), "4.1.0.0");

    // The start must finish the install before reading its own version: the title shows 4.2, the
    // new program is in place, and the record and staging folder are gone.
    ASSERT_EQ(start(), nullptr);
    EXPECT_EQ(login().title(), "Corvanta收银 V4.2");
    EXPECT_TRUE(login().enabled());
    EXPECT_EQ(test::read_bytes(folder + "/Corvanta"), new_main);
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + kInstallRecord));
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + kInstallStaging));
}

TEST_F(StartupTest, RememberedAccountWithoutPasswordFillsOnlyTheAccount) {
    // The password is empty, so only the account is filled and Remember Password stays unchecked.
    write_remembered_sign_in(program_folder() + "/Config.ini", key_number(kFieldKey),
                             {"shop 01", ""});
    ASSERT_EQ(start(), nullptr);
    Window& w = login();
    EXPECT_EQ(w[names::login::kAccount].text(), "shop 01");
    EXPECT_TRUE(w[names::login::kRememberAccount].checked());
    EXPECT_EQ(w[names::login::kPassword].text(), "");
    EXPECT_FALSE(w[names::login::kRememberPassword].checked());
}

TEST_F(StartupTest, RememberedAccountAndPasswordAreBothFilled) {
    write_remembered_sign_in(program_folder() + "/Config.ini", key_number(kFieldKey),
                             {"收银台", "p@ss word"});
    ASSERT_EQ(start(), nullptr);
    EXPECT_EQ(login()[names::login::kAccount].text(), "收银台");
    EXPECT_EQ(login()[names::login::kPassword].text(), "p@ss word");
    EXPECT_TRUE(login()[names::login::kRememberAccount].checked());
    EXPECT_TRUE(login()[names::login::kRememberPassword].checked());
}

// Only the exact text "0" asks for a single instance. "00", "1", an empty value and a missing file
// all let a second copy start.
TEST_F(StartupTest, OnlyTheTextZeroAsksForASingleInstance) {
    struct Case {
        const char* file;
        bool refused;
    } cases[] = {
        {"[程序配置]\r\n运行限制=0\r\n", true},
        {"[程序配置]\r\n运行限制=00\r\n", false},
        {"[程序配置]\r\n运行限制=1\r\n", false},
        {"[程序配置]\r\n运行限制=\r\n", false},
        {nullptr, false},  // no options file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(none)");
        fresh();
        // The options file is stored in GBK, as the program reads it.
        if (c.file) write_program_file("config_p.ini", utf8_to_gbk(c.file));
        // The lock is already taken in every case, so only the setting decides whether this start
        // is refused.
        rt->set_single_instance_free(false);  // another Corvanta holds the lock
        auto end = start();
        if (c.refused) {
            ASSERT_NE(end, nullptr);
            EXPECT_EQ(end->at_ms, 0);
            ASSERT_EQ(rt->system_messages().size(), 1u);
            EXPECT_EQ(rt->system_messages()[0].text, "程序已运行，请勿重复运行");
            EXPECT_EQ(rt->system_messages()[0].title, "友情提醒:");
            // No HTTP request was made, so a refused start ends at 0 ms, before the server is
            // asked for anything.
            EXPECT_TRUE(server_->http().requests().empty());
        } else {
            EXPECT_EQ(end, nullptr);
            EXPECT_TRUE(rt->system_messages().empty());
            EXPECT_TRUE(login().enabled());
        }
    }
}

TEST_F(StartupTest, NoticeEntersFromTheRightEdgeOfTheTabAreaAgain) {
    ASSERT_EQ(start(), nullptr);
    Control& notice = login()[names::login::kNoticeLine];
    // The notice must be wider than the tab area for the wrap point below to mean anything.
    ASSERT_GT(notice.width(), login()[names::login::kPages].width());
    int left = notice.left();
    // Each 20 ms timer tick moves the notice 1 pixel left.
    rt->advance(20);
    EXPECT_EQ(notice.left(), left - 1);
    // Example: starting from left -width+1, one tick gives -width (its right edge touches the left
    // border). The next tick moves it to the tab area's width minus 1, entering again from the
    // right.
    notice.set_left(-notice.width() + 1);
    rt->advance(20);
    EXPECT_EQ(notice.left(), -notice.width());  // right edge at the left border
    rt->advance(20);
    EXPECT_EQ(notice.left(), login()[names::login::kPages].width() - 1);
}

TEST_F(StartupTest, CloseButtonAndClosingTheWindowEndTheProgram) {
    ASSERT_EQ(start(), nullptr);
    EXPECT_THROW(login()[names::login::kCloseButton].user_click(), ProgramEnded);
}

TEST_F(StartupTest, ClosingTheLoginWindowEndsTheProgram) {
    ASSERT_EQ(start(), nullptr);
    EXPECT_THROW(login().close(), ProgramEnded);
}

TEST_F(StartupTest, ContactLabelOpensTheContactLink) {
    setenv("CORVANTA_MAKER_CONTACT_LINK", "https://example.invalid/chat", 1);
    ASSERT_EQ(start(), nullptr);
    // Button 1 opens the link. Button 2 on the next line does nothing, so exactly one address is
    // opened.
    login()[names::login::kContactMaker].user_mouse_down(MouseEvent{1, 1, 1});
    login()[names::login::kContactMaker].user_mouse_down(
        MouseEvent{2, 1, 1});  // right button: nothing
    ASSERT_EQ(rt->opened_addresses().size(), 1u);
    EXPECT_EQ(rt->opened_addresses()[0].url, "https://example.invalid/chat");
    unsetenv("CORVANTA_MAKER_CONTACT_LINK");
}

}  // namespace
}  // namespace corvanta::testing

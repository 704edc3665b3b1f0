// An install cut short at every step, as a crash or a lost power would cut it, and the recovery the
// next start runs (itself cut short at each of its steps too): the folder is then wholly the old
// version or wholly the new one, byte for byte. An install whose file cannot be written is undone.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/encoding.h"
#include "platform/services/install_journal.h"
#include "platform/services/zip_install.h"
#include "platform/services_test_support.h"
#include "updater_fixture.h"

namespace corvanta::testing {
namespace {

using sandbox::PackageEntry;
using Tree = std::map<std::string, std::pair<std::string, int>>;

class InstallRecoveryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        package_ = (scratch_ / "package.zip");
        test::write_bytes(package_,
                          sandbox::make_zip({
                              {"Corvanta", program_bytes("4.2.0.0", "new main"), 0100755},
                              {"sound/feman/元.wav", "new yuan", 0},
                              {"sound/extra/角.wav", "jiao", 0100644},
                              {"notice.html", "same notice", 0100644},
                              {"Lundrel", program_bytes("4.2.0.0", "new updater"), 0100755},
                              {"help.txt", "help", 0100644},
                          }));
        old_version(reference_);
        old_ = folder_state(reference_);
        ASSERT_TRUE(install_zip({package_, reference_, {"Corvanta", "Lundrel"}, {}}));
        new_ = folder_state(reference_);
        ASSERT_EQ(new_["Corvanta"].first, program_bytes("4.2.0.0", "new main"));
        ASSERT_EQ(new_["sound/feman/元.wav"], std::make_pair(std::string("new yuan"), 0640));
        ASSERT_EQ(new_.count("sound/extra"), 1u);
    }

    /// The installed version 4.1: what the package replaces, and a file it leaves alone.
    static void old_version(const std::string& folder) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        std::filesystem::create_directories(folder + "/sound/feman");
        auto put = [&](const std::string& name, const std::string& bytes, int mode) {
            test::write_bytes(folder + "/" + name, bytes);
            ::chmod((folder + "/" + name).c_str(), static_cast<mode_t>(mode));
        };
        put("Corvanta", program_bytes("4.1.0.0", "old main"), 0755);
        put("Lundrel", program_bytes("4.1.0.0", "old updater"), 0755);
        put("sound/feman/元.wav", "old yuan", 0640);
        put("notice.html", "same notice", 0644);
        put("config_p.ini", "[程序配置]\n", 0600);
    }

    /// Runs the helper with the fault hook set to end it after `exit_at` steps (0: never) and the
    /// `fail_at`-th step failing (0: none); its exit code and first line.
    std::pair<int, std::string> helper(const std::vector<std::string>& args, int exit_at,
                                       int fail_at = 0) {
        test::ScopedEnv exit_env("CORVANTA_INSTALL_EXIT_AT_STEP", std::to_string(exit_at));
        test::ScopedEnv fail_env("CORVANTA_INSTALL_FAIL_AT_STEP", std::to_string(fail_at));
        std::vector<std::string> argv{CORVANTA_INSTALL_PACKAGE};
        argv.insert(argv.end(), args.begin(), args.end());
        test::Child child(argv);
        child.close_input();
        std::string line = child.read_line();
        return {child.wait(), line};
    }
    int install_cut_at(int step, int fail_at = 0) {
        return helper({"install", package_, folder_}, step, fail_at).first;
    }
    std::string recover(int cut_at = 0) { return helper({"recover", folder_}, cut_at).second; }

    /// The first step after which a file of the version differs: the install's first change.
    int first_change_step() {
        for (int cut = 1;; ++cut) {
            old_version(folder_);
            if (install_cut_at(cut) != kInstallCutShortExit) return 0;
            if (changed_from_old()) return cut;
        }
    }

    /// Whether a file outside the install's own staging and record differs from the old version.
    bool changed_from_old() const {
        for (const auto& [name, file] : folder_state(folder_))
            if (name.rfind(".update", 0) != 0 && (!old_.count(name) || old_.at(name) != file))
                return true;
        return false;
    }

    test::TempFolder scratch_;
    const std::string folder_ = scratch_ / "program";
    const std::string reference_ = scratch_ / "reference";
    std::string package_;
    Tree old_, new_;
};

// The recovery of a cut at step N is itself cut at each of its steps M, then run whole. An install
// cut after it had changed a file is finished: every new file was staged and checked before.
TEST_F(InstallRecoveryTest, CutAtEveryStepTheFolderEndsWhollyOldOrWhollyNew) {
    int steps = 0;
    for (int cut = 1;; ++cut) {
        SCOPED_TRACE("install cut after step " + std::to_string(cut));
        old_version(folder_);
        const int code = install_cut_at(cut);
        if (code == 0) {  // past its last step: the install ran whole
            EXPECT_EQ(folder_state(folder_), new_);
            break;
        }
        ASSERT_EQ(code, kInstallCutShortExit);
        steps = cut;
        const bool changed = changed_from_old();
        for (int recovery_cut = 1;; ++recovery_cut) {
            SCOPED_TRACE("recovery cut after step " + std::to_string(recovery_cut));
            if (recovery_cut > 1) {
                old_version(folder_);
                ASSERT_EQ(install_cut_at(cut), kInstallCutShortExit);
            }
            const std::string cut_recovery = recover(recovery_cut);
            const std::string found = recover();
            const Tree now = folder_state(folder_);
            EXPECT_TRUE(now == old_ || now == new_);
            if (changed) {
                EXPECT_EQ(now, new_);
            }
            EXPECT_NE(found, "failed");
            if (!cut_recovery.empty()) break;  // it ran whole: no step left to cut
        }
    }
    // Each of the record's two writes, six files, a folder made and the record's removal was cut.
    EXPECT_GE(steps, 10);
}

// Not finished when a staged file no longer checks out against the record: undone instead.
TEST_F(InstallRecoveryTest, AStagedFileDamagedAfterTheCutIsUndone) {
    ASSERT_GT(first_change_step(), 0);
    std::string staged;
    for (const auto& item : std::filesystem::directory_iterator(folder_ + "/" + kInstallStaging))
        if (item.path().filename().string().rfind("new-", 0) == 0) staged = item.path();
    ASSERT_FALSE(staged.empty());
    test::write_bytes(staged, test::read_bytes(staged) + "x");
    EXPECT_EQ(recover(), "rolled-back");
    EXPECT_EQ(folder_state(folder_), old_);
}

// A file that cannot be written (the fault hook fails that step) undoes the install, and says so;
// the undo cut short at every step too. Once the record says the install is being undone, it is
// never finished instead: Lundrel has told the cashier that nothing changed.
TEST_F(InstallRecoveryTest, AStepThatFailsUndoesTheInstallEvenWhenTheUndoIsCut) {
    int fail_at = 1;
    for (;; ++fail_at) {
        SCOPED_TRACE("step " + std::to_string(fail_at) + " fails");
        old_version(folder_);
        test::ScopedEnv fail_env("CORVANTA_INSTALL_FAIL_AT_STEP", std::to_string(fail_at));
        if (install_zip({package_, folder_, {"Corvanta", "Lundrel"}, {}})) break;
        EXPECT_EQ(folder_state(folder_), old_);
    }
    EXPECT_EQ(folder_state(folder_), new_);  // the steps ran out before the failure came

    const int second_change = first_change_step() + 1;
    int undoing_seen = 0;
    for (int cut = second_change;; ++cut) {
        SCOPED_TRACE("cut after step " + std::to_string(cut));
        old_version(folder_);
        const int code = install_cut_at(cut, second_change);
        if (code != kInstallCutShortExit) {
            EXPECT_EQ(code, 1);  // undone whole, and said so
            EXPECT_EQ(folder_state(folder_), old_);
            break;
        }
        const std::string record = folder_ + "/" + kInstallRecord;
        const bool undoing = test::read_bytes(record).find("\nback\n") != std::string::npos;
        undoing_seen += undoing;
        const std::string found = recover();
        const Tree now = folder_state(folder_);
        EXPECT_TRUE(now == old_ || now == new_);
        if (undoing) {
            EXPECT_EQ(found, "rolled-back");
            EXPECT_EQ(now, old_);
        }
    }
    EXPECT_GT(undoing_seen, 0);
}

// Links where the staging folder and the record's draft go are replaced, never followed.
TEST_F(InstallRecoveryTest, StagingAndRecordNeverFollowALink) {
    old_version(folder_);
    const std::string outside = scratch_ / "outside";
    std::filesystem::create_directory(outside);
    test::write_bytes(outside + "/file", "outside");
    ASSERT_EQ(::symlink(outside.c_str(), (folder_ + "/" + kInstallStaging).c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/file").c_str(), (folder_ + "/.update-journal.new").c_str()),
              0);
    EXPECT_TRUE(install_zip({package_, folder_, {"Corvanta", "Lundrel"}, {}}));
    EXPECT_EQ(folder_state(folder_), new_);
    EXPECT_EQ(folder_state(outside), (Tree{{"file", {"outside", 0644}}}));
}

// A start while another process installs waits for it, instead of undoing its work under it.
TEST_F(InstallRecoveryTest, ARecoveryWaitsForAnInstallUnderWay) {
    old_version(folder_);
    test::Child holder({CORVANTA_INSTALL_PACKAGE, "hold", folder_});
    ASSERT_EQ(holder.read_line(), "held");
    std::atomic<bool> done{false};
    std::thread start([&] {
        finish_interrupted_install(folder_);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done);
    holder.close_input();
    start.join();
    EXPECT_TRUE(done);
}

}  // namespace
}  // namespace corvanta::testing

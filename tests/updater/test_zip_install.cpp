// The install of a package over a program folder: all of it or nothing, whatever the entries say.
#include <string>
#include <vector>

#include "common/encoding.h"
#include "platform/services/zip_install.h"
#include "updater_fixture.h"

namespace corvanta::testing {
namespace {

using sandbox::PackageEntry;

// install() writes the package as temp.temp in the program folder, installs it with Corvanta and
// Lundrel named as programs, and removes temp.temp before returning, so folder snapshots show only
// what the install changed.
class ZipInstallTest : public UpdaterTest {
  protected:
    bool install(const std::vector<PackageEntry>& entries) {
        write("temp.temp", sandbox::make_zip(entries));
        const bool ok = install_zip({path("temp.temp"), folder(), {"Corvanta", "Lundrel"}, {}});
        std::filesystem::remove(path("temp.temp"));
        return ok;
    }
};

// Put first in most hostile cases, so a refusal must also leave this good entry uninstalled.
const PackageEntry kGood{"Corvanta", program_bytes("4.2.0.0", "new"), 0100755};

TEST_F(ZipInstallTest, AHostileOrBrokenEntryRefusesTheWholePackage) {
    PackageEntry link{"sound", "/etc", 0120777};
    PackageEntry encrypted{"notice.html", "x"};
    encrypted.encrypted = true;
    PackageEntry bad_crc{"notice.html", "x"};
    bad_crc.wrong_crc = true;
    const std::vector<std::pair<const char*, std::vector<PackageEntry>>> cases = {
        {"parent", {kGood, {"../evil", "x"}}},
        {"absolute", {kGood, {"/tmp/x", "x"}}},
        {"parent_inside", {kGood, {"a/../../b", "x"}}},
        {"drive_letter", {kGood, {"C:\\x", "x"}}},
        {"backslash_parent", {kGood, {"a\\..\\..\\b", "x"}}},
        {"link", {kGood, link}},
        {"encrypted", {kGood, encrypted}},
        {"crc", {kGood, bad_crc}},
        {"empty_archive", {}},
        {"file_over_folder", {kGood, {"sound", "x"}}},
        {"the_install_record", {kGood, {".update-journal", "x"}}},
        {"into_the_staging", {kGood, {".update-staging/new-0", "x"}}},
    };
    for (const auto& [name, entries] : cases) {
        SCOPED_TRACE(name);
        // Written again before each case so "sound" is a folder that the link and file_over_folder
        // entries would replace.
        write("sound/feman/元.wav", "old yuan");
        const auto before = folder_state(folder());
        EXPECT_FALSE(install(entries));
        EXPECT_EQ(folder_state(folder()), before);
        // The absolute entry must not have been written outside the folder.
        EXPECT_FALSE(std::filesystem::exists("/tmp/x") && bytes_of("/tmp/x") == "x");
    }
}

TEST_F(ZipInstallTest, AWayThroughALinkIsRefused) {
    const std::string elsewhere = folder() + "-elsewhere";
    std::filesystem::create_directory(elsewhere);
    // "sound" is a link to a sibling folder; an entry under sound/ must be refused, not written
    // through it.
    ASSERT_EQ(::symlink(elsewhere.c_str(), path("sound").c_str()), 0);
    const auto before = folder_state(folder());
    EXPECT_FALSE(install({kGood, {"sound/x.wav", "x"}}));
    EXPECT_EQ(folder_state(folder()), before);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    std::filesystem::remove_all(elsewhere);
}

// An unflagged name is read as UTF-8 when its bytes are valid UTF-8, else as GBK. Backslashes
// separate folders, and a trailing slash makes a folder.
TEST_F(ZipInstallTest, NamesAreUtf8WhenFlaggedOrValidElseGbk) {
    PackageEntry flagged{"sound/feman/元.wav", "yuan"};
    flagged.utf8_name = true;
    ASSERT_TRUE(install({
        {"sound\\feman\\" + utf8_to_gbk("角.wav"), "jiao"},  // Chinese Windows
        flagged,
        // GBK whose bytes are also valid UTF-8 reads as UTF-8 ("元" is D4 AA): the flag decides.
        {"sound/feman/分.wav", "fen"},  // valid UTF-8, not flagged
        {"sound/empty/", ""},
    }));
    EXPECT_EQ(bytes_of(path("sound/feman/元.wav")), "yuan");
    EXPECT_EQ(bytes_of(path("sound/feman/角.wav")), "jiao");
    EXPECT_EQ(bytes_of(path("sound/feman/分.wav")), "fen");
    EXPECT_TRUE(std::filesystem::is_directory(path("sound/empty")));
}

// Corvanta and Lundrel come out 0755 whatever their entries say. The entry 0106777 comes out 0755.
// An entry mode of 0 keeps the replaced file's 0600, or gives 0644 to a new file.
TEST_F(ZipInstallTest, ModesComeFromTheEntryTheReplacedFileOr0644AndProgramsAre0755) {
    write("kept_mode.txt", "old", 0600);
    ASSERT_TRUE(install({
        {"Corvanta", "main", 0100600},
        {"Lundrel", "updater", 0},
        {"tool", "t", 0106777},  // set-id bits and world write dropped
        {"kept_mode.txt", "new", 0},
        {"fresh.txt", "f", 0},
    }));
    EXPECT_EQ(mode_of(path("Corvanta")), 0755);
    EXPECT_EQ(mode_of(path("Lundrel")), 0755);
    EXPECT_EQ(mode_of(path("tool")), 0755);
    EXPECT_EQ(mode_of(path("kept_mode.txt")), 0600);
    EXPECT_EQ(mode_of(path("fresh.txt")), 0644);
    // Any ".update-staging-" folder must be gone after a successful install.
    for (const auto& item : std::filesystem::directory_iterator(folder()))
        EXPECT_NE(item.path().filename().string().rfind(".update-staging-", 0), 0u)
            << "no staging folder left";
}

}  // namespace
}  // namespace corvanta::testing

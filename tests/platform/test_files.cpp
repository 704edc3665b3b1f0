/*
 * Tests the file services: whole-file replacement, reading and checking files, private folders,
 * the program's own path, and reading a version marker from a program file. replace_file is
 * checked by watching the folder and the inode, so that no temporary file is left and an old open
 * descriptor keeps the old bytes. The executable-path tests run the lock holder helper in its
 * "where" mode, which waits for one input line before printing. read_file_version is fed hand-made
 * bytes: free-standing markers for the whole-file scan, and small program files built by
 * program_file that hold a version section alongside an earlier marker. Whichever version is read
 * back shows which way the file was read.
 */
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/services/files.h"
#include "services_test_support.h"

namespace corvanta {
namespace {

using test::permissions;
using test::read_bytes;
using test::ScopedEnv;
using test::TempFolder;
using test::write_bytes;

// Sorted names, so that comparisons do not depend on the order of the folder listing.
std::vector<std::string> folder_entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ReplaceFile, WritesNewAndExistingFilesWithExactlyTheGivenMode) {
    TempFolder folder;
    const std::string path = folder / "config_p.ini";
    // Eleven bytes with a NUL inside, so the contents must be written by length and not up to the
    // first NUL.
    ASSERT_TRUE(replace_file(path, std::string("first\0bytes", 11), 0600));
    EXPECT_EQ(read_bytes(path), std::string("first\0bytes", 11));
    EXPECT_EQ(permissions(path), 0600u);

    // Replacing an existing file sets exactly the new mode rather than keeping the old one, and
    // empty contents leave an empty file.
    ASSERT_TRUE(replace_file(path, "", 0644));
    EXPECT_EQ(read_bytes(path), "");
    EXPECT_EQ(permissions(path), 0644u);
    EXPECT_EQ(folder_entries(folder.path()), std::vector<std::string>{"config_p.ini"})
        << "no temporary file is left behind";
}

TEST(ReplaceFile, SwapsInANewFileInsteadOfRewritingTheOldOne) {
    // A reader that has the old file open keeps seeing the old bytes; a crash mid-write could
    // therefore never leave a half-written file under the name.
    TempFolder folder;
    const std::string path = folder / "Config.ini";
    write_bytes(path, "old contents");
    // Opened before the replace, so it keeps pointing at the old inode.
    int old_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(old_fd, 0);
    ASSERT_TRUE(replace_file(path, "new"));
    char buffer[32] = {};
    ssize_t n = ::pread(old_fd, buffer, sizeof buffer, 0);
    ::close(old_fd);
    // n is clamped so that a failed pread, which returns -1, gives an empty string.
    EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), "old contents");
    EXPECT_EQ(read_bytes(path), "new");
}

TEST(ReplaceFile, ReplacesASymbolicLinkWithoutWritingThroughIt) {
    TempFolder folder;
    const std::string victim = folder / "victim";
    const std::string path = folder / "config_p.ini";
    write_bytes(victim, "must stay");
    ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);

    ASSERT_TRUE(replace_file(path, "written"));
    EXPECT_EQ(read_bytes(victim), "must stay");
    struct stat st {};
    // lstat, not stat, so the check is on the name itself: it must now be a regular file and no
    // longer the link.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(read_bytes(path), "written");
}

TEST(ReplaceFile, FailsCleanlyWhenTheTargetCannotBeReplaced) {
    TempFolder folder;
    EXPECT_FALSE(replace_file(folder / "missing-folder/file", "x"));
    ASSERT_EQ(::mkdir((folder / "a-folder").c_str(), 0755), 0);
    EXPECT_FALSE(replace_file(folder / "a-folder", "x"));
    EXPECT_EQ(folder_entries(folder.path()), std::vector<std::string>{"a-folder"})
        << "the temporary file of a failed replace is removed";
    // A path ending in a slash has no file name to replace.
    EXPECT_FALSE(replace_file(folder.path() + "/", "x"));
}

TEST(ReplaceFile, TheLastWordRightBeforeTheRenameMayKeepTheOldFile) {
    TempFolder folder;
    const std::string path = folder / "xx.mdb";
    for (const bool wanted : {false, true}) {
        SCOPED_TRACE(wanted);
        write_bytes(path, "");
        std::vector<std::string> seen;  // the folder when asked
        // The callback runs once the new file stands beside the old one and writes to the old one
        // in the meantime. Its answer decides the outcome: false keeps the write made meanwhile
        // and drops the new file, and true renames the new file over it.
        ASSERT_EQ(replace_file_if(path, "book", 0644,
                                  [&] {
                                      seen = folder_entries(folder.path());
                                      write_bytes(path, "written meanwhile");
                                      return wanted;
                                  }),
                  wanted);
        // Two entries: the old file and the temporary one.
        ASSERT_EQ(seen.size(), 2u) << "asked once the new file stands beside the old one";
        EXPECT_EQ(read_bytes(path), wanted ? "book" : "written meanwhile");
        EXPECT_EQ(folder_entries(folder.path()), std::vector<std::string>{"xx.mdb"});
    }
}

TEST(Files, ReadWholeFileAndFileExists) {
    TempFolder folder;
    const std::string path = folder / "data";
    // 200,004 bytes with a NUL near the end, more than a single small read.
    write_bytes(path, std::string(200000, 'x') + std::string("\0end", 4));
    EXPECT_EQ(read_whole_file(path), std::string(200000, 'x') + std::string("\0end", 4));
    EXPECT_TRUE(file_exists(path));
    EXPECT_FALSE(read_whole_file(folder / "missing"));
    EXPECT_FALSE(file_exists(folder / "missing"));
    EXPECT_FALSE(file_exists(folder.path())) << "a folder is not a program file";
    EXPECT_EQ(join_path("/opt/corvanta", "Lundrel"), "/opt/corvanta/Lundrel");
    EXPECT_EQ(join_path("/opt/corvanta/", "Lundrel"), "/opt/corvanta/Lundrel");
}

TEST(PrivateFolder, AcceptsOnlyARealFolderOfOursAndNarrowsIt) {
    TempFolder folder;
    const std::string fresh = folder / "fresh";
    EXPECT_TRUE(make_private_folder(fresh));
    EXPECT_EQ(permissions(fresh), 0700u);

    const std::string open = folder / "open";
    ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
    ::chmod(open.c_str(), 0777);
    EXPECT_TRUE(make_private_folder(open));
    EXPECT_EQ(permissions(open), 0700u);

    const std::string link = folder / "link";
    ASSERT_EQ(::symlink(fresh.c_str(), link.c_str()), 0);
    // Refused even though the link's target is a private folder made above.
    EXPECT_FALSE(make_private_folder(link));

    const std::string file = folder / "file";
    write_bytes(file, "");
    EXPECT_FALSE(make_private_folder(file));
    // Missing parents are not created.
    EXPECT_FALSE(make_private_folder(folder / "no/such/parent"));
}

TEST(PrivateFolder, RefusesAFolderOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder owned by someone else";
    TempFolder folder;
    const std::string theirs = folder / "theirs";
    ASSERT_EQ(::mkdir(theirs.c_str(), 0700), 0);
    // Any owner other than root works here, since only root reaches this line.
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(make_private_folder(theirs));
}

// The runtime folder is used when XDG_RUNTIME_DIR is set; otherwise HOME/.cache/corvanta/tmp is
// used.
TEST(PrivateFolder, TempFolderUsesTheRuntimeFolderElseTheCache) {
    TempFolder runtime, home;
    ScopedEnv home_env("HOME", home.path());
    {
        ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.path());
        EXPECT_EQ(private_temp_folder(), runtime / "corvanta");
        EXPECT_EQ(permissions(runtime / "corvanta"), 0700u);
    }
    {
        ScopedEnv runtime_env("XDG_RUNTIME_DIR", std::nullopt);
        EXPECT_EQ(private_temp_folder(), home / ".cache/corvanta/tmp");
        EXPECT_EQ(permissions(home / ".cache/corvanta/tmp"), 0700u);
    }
    {
        // Someone planted a link where our folder belongs: it is not used.
        TempFolder elsewhere;
        ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.path());
        // The folder made by the first block is removed and replaced by a link, so the fallback
        // must be chosen.
        std::filesystem::remove_all(runtime / "corvanta");
        ASSERT_EQ(::symlink(elsewhere.path().c_str(), (runtime / "corvanta").c_str()), 0);
        EXPECT_EQ(private_temp_folder(), home / ".cache/corvanta/tmp");
    }
}

TEST(ExecutablePath, NamesTheProgramFileEvenThroughALinkOrAfterItWasReplaced) {
    TempFolder folder;
    const std::string helper = CORVANTA_LOCK_HOLDER;
    const std::string link = folder / "linked-helper";
    ASSERT_EQ(::symlink(helper.c_str(), link.c_str()), 0);
    {
        test::Child child({link, "where"});
        // The helper prints only after reading a line, so it is fully running before it answers.
        child.write_line("go");
        // The link is resolved to the helper's real path.
        EXPECT_EQ(child.read_line(), std::filesystem::canonical(helper).string());
    }
    // An update renames a new file over the running program; the path still names its place.
    const std::string copy = folder / "Corvanta";
    std::filesystem::copy_file(helper, copy);
    ::chmod(copy.c_str(), 0755);
    test::Child child({copy, "where"});
    // The file is unlinked while the child runs and waits for its line, yet the path and folder it
    // reports still name the file's place.
    ASSERT_EQ(::unlink(copy.c_str()), 0);
    child.write_line("go");
    EXPECT_EQ(child.read_line(), copy);
    EXPECT_EQ(child.read_line(), folder.path());
}

TEST(FileVersion, IsReadFromTheProgramFileWithoutRunningIt) {
    ASSERT_FALSE(own_file_version().empty());
    // The version read from the running test program's file must match the one compiled into it.
    EXPECT_EQ(read_file_version(executable_path()), own_file_version());
    EXPECT_EQ(
        executable_folder() + "/" + std::filesystem::path(executable_path()).filename().string(),
        executable_path());
}

TEST(FileVersion, NeedsALeadInAVersionAndTheClosingByte) {
    // Built at run time so that this test program holds no marker of its own making.
    std::string lead_in(1, '\x01');
    lead_in += "CorvantaFileVersion";
    lead_in += ':';
    const std::string closing(1, '\x02');
    const std::string junk(
        "\x7f"
        "ELF\0\0garbage",
        13);
    // The lead-in with a NUL after it yields nothing, and scanning goes on to a later whole
    // marker. A version must be non-empty, hold no space, fit in 64 characters and end with the
    // closing byte. The junk starts like a program file header but is not one, so the scan still
    // finds the marker in it.
    struct Case {
        std::string bytes;
        std::string expected;
    } cases[] = {
        {junk + lead_in + "4.1.0.0" + closing + junk, "4.1.0.0"},
        {lead_in + "4.2" + closing, "4.2"},
        {junk + lead_in + std::string(1, '\0') + junk, ""},  // how the reader's own lead-in sits
        {lead_in + closing, ""},                             // empty version
        {lead_in + "4.1.0.0", ""},                           // cut off before the closing byte
        {lead_in + "4.1 beta" + closing, ""},                // a space is no version character
        {lead_in + std::string(65, '9') + closing, ""},      // longer than any version
        {lead_in + std::string(1, '\0') + lead_in + "5.0.0.1" + closing, "5.0.0.1"},
        {"CorvantaFileVersion:4.1.0.0" + closing, ""},  // lead-in without its first byte
        {"", ""},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        write_bytes(folder / "program", c.bytes);
        EXPECT_EQ(read_file_version(folder / "program"), c.expected)
            << testing::PrintToString(c.bytes);
    }
    // A missing file gives an empty version, not an error.
    EXPECT_EQ(read_file_version(folder / "missing"), "");
}

// The lead-in and the closing byte, built at run time as above.
std::string marker(const std::string& version) {
    // The lead-in is 21 bytes, so a marker is 22 bytes plus its version.
    return std::string(1, '\x01') + "CorvantaFileVersion" + ':' + version + '\x02';
}

TEST(FileVersion, IsFoundWhereverItStandsInALongFile) {
    // A file is read a piece at a time: markers across every place where a piece of 4 or 64 KiB
    // ends, with the longest version, and behind a marker whose version is one byte too long.
    const std::string longest(64, '9');
    TempFolder folder;
    const std::string path = folder / "program";
    for (std::size_t piece : {std::size_t{4096}, std::size_t{65536}}) {
        // marker(longest) is 86 bytes, so back runs from 0 to 88. The marker then starts anywhere
        // from exactly on a piece boundary to 88 bytes before it, straddling every split position.
        for (std::size_t back = 0; back <= marker(longest).size() + 2; ++back) {
            const std::string padding(piece - back, 'x');
            write_bytes(path, padding + marker("4.1.0.7") + "tail");
            EXPECT_EQ(read_file_version(path), "4.1.0.7") << piece << " - " << back;
            write_bytes(path, padding + marker(longest));
            EXPECT_EQ(read_file_version(path), longest) << piece << " - " << back;
            // The 65-character version is refused, and the scan must resume in time to find "5.0"
            // right behind it.
            write_bytes(path, padding + marker(longest + "9") + marker("5.0"));
            EXPECT_EQ(read_file_version(path), "5.0") << piece << " - " << back;
        }
    }
}

/// A program file of this machine's kind: its header, `before`, then each section, named in a
/// section table at the end of the file.
std::string program_file(const std::string& before,
                         const std::vector<std::pair<std::string, std::string>>& sections) {
    // Names start with a NUL so that offset 0 is the empty name of the first, empty table entry.
    std::string body = before, names(1, '\0');
    std::vector<ElfW(Shdr)> table(1);  // the table begins with an empty entry
    for (const auto& [name, bytes] : sections) {
        ElfW(Shdr) s{};
        s.sh_name = static_cast<ElfW(Word)>(names.size());
        s.sh_type = SHT_PROGBITS;
        s.sh_flags = SHF_ALLOC;
        // Offsets count from the start of the file, and the header comes first.
        s.sh_offset = sizeof(ElfW(Ehdr)) + body.size();
        s.sh_size = bytes.size();
        table.push_back(s);
        names += name + '\0';
        body += bytes;
    }
    // The table of section names is the last entry, which e_shstrndx points at.
    ElfW(Shdr) strings{};
    strings.sh_name = static_cast<ElfW(Word)>(names.size());
    strings.sh_type = SHT_STRTAB;
    strings.sh_offset = sizeof(ElfW(Ehdr)) + body.size();
    names += std::string(".shstrtab") + '\0';
    strings.sh_size = names.size();
    table.push_back(strings);
    body += names;

    ElfW(Ehdr) header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    // Word size and byte order follow the machine running the test, as the comment above the
    // function says.
    header.e_ident[EI_CLASS] = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    header.e_ident[EI_DATA] = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof(ElfW(Ehdr));
    // The section table follows everything else, at the end of the file.
    header.e_shoff = sizeof(ElfW(Ehdr)) + body.size();
    header.e_shentsize = sizeof(ElfW(Shdr));
    header.e_shnum = static_cast<ElfW(Half)>(table.size());
    header.e_shstrndx = static_cast<ElfW(Half)>(table.size() - 1);
    return std::string(reinterpret_cast<const char*>(&header), sizeof header) + body +
           std::string(reinterpret_cast<const char*>(table.data()),
                       table.size() * sizeof(ElfW(Shdr)));
}

TEST(FileVersion, OfAProgramIsTheMarkerInItsVersionSection) {
    // Each file also carries the marker of another version before the section, where a scan of
    // the whole file meets it first: which one is read tells which way the file was read.
    const std::string earlier = "pad" + marker("6.0") + "pad";
    // earlier places a 6.0 marker ahead of every section, so reading 7.x proves the version
    // section was used. Reading 6.0 proves the reader fell back to scanning the whole file.
    const std::string whole = program_file(
        earlier,
        {{".text", "code"}, {".corvanta_version", marker("7.0.0.1")}, {".rodata", "data"}});
    struct Case {
        std::string what, bytes, expected;
    } cases[] = {
        {"the section", whole, "7.0.0.1"},
        {"the section among text of its own",
         program_file(earlier, {{".corvanta_version", "\x01" + marker("7.0.0.2") + "\0"}}),
         "7.0.0.2"},
        {"no such section",
         program_file(earlier, {{".rodata", marker("7.0.0.1")}, {".corvanta_versions", "x"}}),
         "6.0"},
        {"no whole marker in the section",
         program_file(earlier, {{".corvanta_version", marker("7.0 beta")}}), "6.0"},
        {"the section table cut off", whole.substr(0, whole.size() - 10), "6.0"},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        write_bytes(folder / "program", c.bytes);
        EXPECT_EQ(read_file_version(folder / "program"), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace corvanta

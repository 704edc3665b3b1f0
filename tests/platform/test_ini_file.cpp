/*
 * Tests an INI reader and writer against a shop's config file stored as GBK with CRLF, GBK with
 * LF, or UTF-8 behind a byte-order mark. stored() turns the UTF-8 lines of kShopFile into one of
 * those forms, and the parameterized IniRead suite runs the same lookups against all three, so the
 * results must not depend on how the file is stored. ini_read_bytes gives values back as raw
 * bytes. The ini_write tests compare whole files byte for byte: they check which line changes,
 * where new lines go, that line endings, encoding and permissions are kept, and that refused input
 * leaves the file as it was.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/encoding.h"
#include "platform/services/ini_file.h"
#include "services_test_support.h"

namespace corvanta {
namespace {

using test::permissions;
using test::read_bytes;
using test::TempFolder;
using test::write_bytes;

// The lines of a shop's file, UTF-8 here; each case stores them in one of the forms a file can
// take.
const std::vector<std::string> kShopFile = {
    "; written by hand",
    "[程序配置]",
    "  打印票头 =  欢迎光临  ",
    "用快捷键=1",
    "Quoted=\"  spaced  \"",
    "Half=\"abc",
    "Empty=",
    "",
    "[Other]",
    "运行限制=0",
    "[乚]",  // GBK 81 5D: the second byte is "]"
    "k=second byte is a bracket",
    "[丄]",  // GBK 81 41: the second byte is "A", and 乤 (81 61) differs only by ASCII case
    "k=upper",
    "[程序配置]",
    "打印份数=from a second section of the same name",
};

// The three storage forms a shop's file can take; only the UTF-8 one carries the byte-order mark.
enum class Form { GbkCrLf, GbkLf, Utf8WithMark };

// The UTF-8 form starts with the three-byte mark and keeps the lines as UTF-8; the GBK forms
// convert each line, and only GbkCrLf ends lines with CRLF. Every line, the last included, gets
// its line end.
std::string stored(const std::vector<std::string>& lines, Form form) {
    std::string out = form == Form::Utf8WithMark ? "\xEF\xBB\xBF" : "";
    for (const auto& line : lines) {
        out += form == Form::Utf8WithMark ? line : utf8_to_gbk(line);
        out += form == Form::GbkCrLf ? "\r\n" : "\n";
    }
    return out;
}

std::string form_text(Form form) {
    switch (form) {
        case Form::GbkCrLf:
            return "GbkCrLf";
        case Form::GbkLf:
            return "GbkLf";
        case Form::Utf8WithMark:
            return "Utf8WithMark";
    }
    return "unknown";
}
// Lets gtest print a Form parameter by name in failure messages instead of as a number.
void PrintTo(Form form, std::ostream* out) {
    *out << form_text(form);
}
// Gives each instantiation a readable suffix, such as
// Forms/IniRead.FindsValuesAsTheProfileReaderDoes/GbkLf.
std::string form_name(const testing::TestParamInfo<Form>& info) {
    return form_text(info.param);
}

class IniRead : public testing::TestWithParam<Form> {};

// Traced from kShopFile: spaces around the key and value are trimmed, a fully quoted value loses
// its quotes but keeps the spaces inside, a lone opening quote is kept, section and key names
// match regardless of ASCII case, and an absent section, key or file reads as empty.
TEST_P(IniRead, FindsValuesAsTheProfileReaderDoes) {
    TempFolder folder;
    const std::string path = folder / "config_p.ini";
    write_bytes(path, stored(kShopFile, GetParam()));
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"程序配置", "打印票头", "欢迎光临"},
        {"程序配置", "用快捷键", "1"},
        {"程序配置", "quoted", "  spaced  "},
        {"程序配置", "Half", "\"abc"},
        {"程序配置", "Empty", ""},
        {"程序配置", "运行限制", ""},  // belongs to another section
        {"程序配置", "打印份数", ""},  // only the first section of a name counts
        {"OTHER", "运行限制", "0"},
        {"other", "Missing", ""},
        {"Missing", "运行限制", ""},
        {"乚", "k", "second byte is a bracket"},
        {"丄", "K", "upper"},
        {"乤", "k", ""},
        {"; written by hand", "k", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini_read(path, c.section, c.key), c.expected) << c.section << " / " << c.key;
    EXPECT_EQ(ini_read(folder / "missing.ini", "程序配置", "用快捷键"), "");
}

// Bytes that are no GBK text (lone lead bytes, an unassigned pair) come back as they stand; the
// decoding reader would have replaced them.
TEST(IniReadBytes, GivesTheValueAsItsBytesStand) {
    TempFolder folder;
    const std::string path = folder / "Config.ini";
    const std::string odd = "\x97\x88\xFE\x81\xA1";
    // The username value is padded with spaces that the reader trims; the password is quoted, so
    // its trailing space stays inside the value.
    write_bytes(path, "[The user]\r\nusername=  " + odd + "  \r\npassword=\"" + odd + " \"\r\n" +
                          utf8_to_gbk("[程序配置]\r\n票头=欢迎\r\n"));
    EXPECT_EQ(ini_read_bytes(path, "the user", "USERNAME"), odd);
    EXPECT_EQ(ini_read_bytes(path, "The user", "password"), odd + " ");
    EXPECT_EQ(ini_read_bytes(path, "程序配置", "票头"), utf8_to_gbk("欢迎"));
    EXPECT_EQ(ini_read_bytes(path, "The user", "missing"), "");
    EXPECT_EQ(ini_read_bytes(folder / "missing.ini", "The user", "username"), "");
    // Round-tripping through the decoding reader does not restore the odd bytes, which is why
    // ini_read_bytes exists.
    EXPECT_NE(utf8_to_gbk(ini_read(path, "The user", "username")), odd);
}

INSTANTIATE_TEST_SUITE_P(Forms, IniRead,
                         testing::Values(Form::GbkCrLf, Form::GbkLf, Form::Utf8WithMark),
                         form_name);

// Only the value after the '=' is replaced, so the key line keeps its own padding, and the 0600
// mode set beforehand survives the rewrite. Writing "K" changes the existing "k=upper" line, index
// 13, and keeps the key as it was spelled in the file.
TEST(IniWrite, ChangesOnlyTheLineOfTheKey) {
    TempFolder folder;
    const std::string path = folder / "config_p.ini";
    const std::string before = stored(kShopFile, Form::GbkCrLf);
    write_bytes(path, before);
    ::chmod(path.c_str(), 0600);

    ASSERT_TRUE(ini_write(path, "程序配置", "打印票头", "新的票头"));
    std::vector<std::string> expected = kShopFile;
    expected[2] = "  打印票头 =新的票头";
    EXPECT_EQ(read_bytes(path), stored(expected, Form::GbkCrLf));
    EXPECT_EQ(permissions(path), 0600u) << "the file keeps its permissions";

    ASSERT_TRUE(ini_write(path, "丄", "K", "changed"));
    expected[13] = "k=changed";
    EXPECT_EQ(read_bytes(path), stored(expected, Form::GbkCrLf));
}

// The new key goes after Empty=, the last entry of the first 程序配置 section, at index 7 just before
// the blank line; a missing section is appended at the end of the file in the file's LF style.
TEST(IniWrite, AddsAKeyAtTheEndOfItsSectionAndASectionAtTheEndOfTheFile) {
    TempFolder folder;
    const std::string path = folder / "config_p.ini";
    write_bytes(path, stored(kShopFile, Form::GbkLf));

    ASSERT_TRUE(ini_write(path, "程序配置", "是否打印", "1"));
    std::vector<std::string> expected = kShopFile;
    expected.insert(expected.begin() + 7,
                    "是否打印=1");  // after the last entry, before the blank line
    EXPECT_EQ(read_bytes(path), stored(expected, Form::GbkLf));

    ASSERT_TRUE(ini_write(path, "The user", "username", "abc"));
    expected.push_back("[The user]");
    expected.push_back("username=abc");
    EXPECT_EQ(read_bytes(path), stored(expected, Form::GbkLf)) << "the LF style is kept";
}

// A file that does not exist yet is created in GBK with CRLF line ends and mode 0644.
TEST(IniWrite, CreatesAFileInGbkWithCrLf) {
    TempFolder folder;
    const std::string path = folder / "config_p.ini";
    ASSERT_TRUE(ini_write(path, "程序配置", "运行限制", "0"));
    // 程序配置 and 运行限制 in code page 936.
    EXPECT_EQ(read_bytes(path),
              "[\xB3\xCC\xD0\xF2\xC5\xE4\xD6\xC3]\r\n\xD4\xCB\xD0\xD0\xCF\xDE\xD6\xC6=0\r\n");
    EXPECT_EQ(permissions(path), 0644u);
}

// An unfinished last line gets the file's line end before a new line is added, and the new line is
// finished too; changing a key on an unfinished last line leaves it unfinished.
TEST(IniWrite, EndsAnUnfinishedLastLineBeforeAddingAfterIt) {
    TempFolder folder;
    const std::string path = folder / "Config.ini";
    write_bytes(path, "[a]\nx=1");
    ASSERT_TRUE(ini_write(path, "a", "y", "2"));
    EXPECT_EQ(read_bytes(path), "[a]\nx=1\ny=2\n");
    ASSERT_TRUE(ini_write(path, "a", "y", "3"));
    EXPECT_EQ(read_bytes(path), "[a]\nx=1\ny=3\n");

    write_bytes(path, "[a]\r\nx=1");
    ASSERT_TRUE(ini_write(path, "a", "x", "changed"));
    EXPECT_EQ(read_bytes(path), "[a]\r\nx=changed");

    // A CR at the very end of the file is part of the last value, and stays so when a line is
    // added behind it.
    for (const std::string end : {"\r\n", "\n"}) {
        write_bytes(path, "[a]" + end + "x=1\r");
        ASSERT_TRUE(ini_write(path, "a", "y", "2"));
        EXPECT_EQ(read_bytes(path), "[a]" + end + "x=1\r\r\ny=2" + end);
        EXPECT_EQ(ini_read(path, "a", "x"), "1\r");
    }
}

// A file that starts with the UTF-8 mark keeps the mark and stays UTF-8, both when a value changes
// and when a key is added.
TEST(IniWrite, KeepsAUtf8FileWithItsMarkInUtf8) {
    TempFolder folder;
    const std::string path = folder / "config_p.ini";
    write_bytes(path, stored({"[程序配置]", "打印票头=旧"}, Form::Utf8WithMark));
    ASSERT_TRUE(ini_write(path, "程序配置", "打印票头", "新"));
    ASSERT_TRUE(ini_write(path, "程序配置", "售后信息", "电话"));
    EXPECT_EQ(read_bytes(path),
              stored({"[程序配置]", "打印票头=新", "售后信息=电话"}, Form::Utf8WithMark));
}

// The first write creates the file. Values the reader would otherwise alter, such as surrounding
// spaces it trims or quotes it strips, must come back unchanged, so the writer has to store them
// in a form the reader undoes.
TEST(IniWrite, ValuesComeBackAsWritten) {
    TempFolder folder;
    const std::string path = folder / "config_p.ini";
    const std::string values[] = {
        "",      "plain",         "  leading spaces", "trailing spaces  ", " ",
        "\"q\"", "\"half quoted", "a=b;c [d]",        "欢迎光临 谢谢惠顾",
    };
    for (const auto& value : values) {
        ASSERT_TRUE(ini_write(path, "程序配置", "打印票头", value)) << value;
        EXPECT_EQ(ini_read(path, "程序配置", "打印票头"), value);
    }
}

// Values with line breaks or NUL, keys that are empty, multi-line, contain '=', or start with ';'
// or '[', and sections that are empty or contain ']' are all refused; after every refusal the file
// is still byte for byte what it was.
TEST(IniWrite, RefusesWhatWouldBreakTheFileAndLeavesItUntouched) {
    TempFolder folder;
    const std::string path = folder / "config_p.ini";
    const std::string before = stored(kShopFile, Form::GbkCrLf);
    write_bytes(path, before);
    struct Case {
        std::string section, key, value;
    } cases[] = {
        {"程序配置", "打印票头", "line\r\n[程序配置]\r\n运行限制=1"},
        {"程序配置", "打印票头", "line\nbreak"},
        {"程序配置", "打印票头", std::string("nul\0byte", 8)},
        {"程序配置", "a=b", "x"},
        {"程序配置", "", "x"},
        {"程序配置", "two\nlines", "x"},
        {"程序配置", "; comment", "x"},  // would read as a comment
        {"程序配置", "[Other]", "x"},    // would start a section that hides the real one
        {"a]b", "k", "x"},
        {"", "k", "x"},
    };
    for (const auto& c : cases) EXPECT_FALSE(ini_write(path, c.section, c.key, c.value)) << c.key;
    EXPECT_EQ(read_bytes(path), before);

    // A folder standing where the file should be makes the write fail.
    ASSERT_EQ(::mkdir((folder / "a-folder.ini").c_str(), 0755), 0);
    EXPECT_FALSE(ini_write(folder / "a-folder.ini", "程序配置", "k", "x"));
}

}  // namespace
}  // namespace corvanta

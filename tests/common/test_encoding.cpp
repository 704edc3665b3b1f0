/*
 * Checks the text conversions the program uses at its edges: UTF-8 to GBK and back, UTF-16 in both
 * code pages, UTF-8 sanitizing and splitting, GBK byte counts and cuts, and URL and percent
 * escaping. Most groups are table tests: a struct of named cases, a PrintTo that prints only the
 * name, and one TEST_P that runs every row. The lossy tables fix the rule that no conversion
 * fails. Output in GBK puts "?" where a character cannot be held, and output in UTF-8 puts U+FFFD
 * where the input cannot be read.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/encoding.h"
#include "common/url_codec.h"

namespace corvanta {
namespace {

using namespace std::string_literals;

// gbk_to_utf8, sanitize_utf8 and the UTF-8 code page of wide_to_multibyte put these bytes in place
// of input they cannot read.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Builds `count` copies back to back, so replacements(4) is 12 bytes, for cases where each broken
// byte is replaced on its own.
std::string replacements(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += kReplacement;
    return out;
}

// One text in both encodings; each must convert exactly into the other.
struct Pair {
    const char* name;
    std::string utf8;
    std::string gbk;
};

// Found by argument-dependent lookup, so gtest labels a failing case with its name instead of
// dumping its bytes.
void PrintTo(const Pair& c, std::ostream* os) {
    *os << c.name;
}

class GbkRoundTrip : public ::testing::TestWithParam<Pair> {};

// Checking both directions on the same pair catches a mapping that is right one way only.
TEST_P(GbkRoundTrip, ConvertsBothWays) {
    EXPECT_EQ(utf8_to_gbk(GetParam().utf8), GetParam().gbk);
    EXPECT_EQ(gbk_to_utf8(GetParam().gbk), GetParam().utf8);
}

// The "s" literals keep the embedded zero byte, so zero_byte_kept shows that conversion does not
// stop at it.
INSTANTIATE_TEST_SUITE_P(
    Texts, GbkRoundTrip,
    ::testing::Values(Pair{"empty", "", ""}, Pair{"ascii", "Order-01 ok", "Order-01 ok"},
                      Pair{"two_byte_character", "中", "\xD6\xD0"},
                      Pair{"mixed", "a中文b",
                           "a\xD6\xD0\xCE\xC4"
                           "b"},
                      Pair{"login_success", "登陆成功", "\xB5\xC7\xC2\xBD\xB3\xC9\xB9\xA6"},
                      // A trail byte in the ASCII range: 0x81 0x40 is one character.
                      Pair{"ascii_range_trail_byte", "丂", "\x81\x40"},
                      Pair{"full_width_space", "\xE3\x80\x80", "\xA1\xA1"},
                      Pair{"zero_byte_kept", "a\0b"s, "a\0b"s}),
    [](const auto& info) { return std::string(info.param.name); });

// Input and expected output for conversions that cannot round trip.
struct OneWay {
    const char* name;
    std::string in;
    std::string out;
};

void PrintTo(const OneWay& c, std::ostream* os) {
    *os << c.name;
}

class Utf8ToGbkLossy : public ::testing::TestWithParam<OneWay> {};

TEST_P(Utf8ToGbkLossy, NeverFails) {
    EXPECT_EQ(utf8_to_gbk(GetParam().in), GetParam().out);
}

// A whole valid character outside GBK gives one "?", overlong and surrogate forms give one per
// byte, and a truncated sequence gives one "?" without swallowing the ASCII after it.
INSTANTIATE_TEST_SUITE_P(Texts, Utf8ToGbkLossy,
                         ::testing::Values(OneWay{"emoji", "a😀b", "a?b"},
                                           OneWay{"outside_gbk", "한", "?"},
                                           OneWay{"invalid_byte",
                                                  "a\xFF"
                                                  "b",
                                                  "a?b"},
                                           OneWay{"truncated_character_keeps_next_ascii",
                                                  "\xE4\xB8"
                                                  "A",
                                                  "?A"},
                                           OneWay{"truncated_at_end", "中\xE4\xB8", "\xD6\xD0?"},
                                           OneWay{"overlong_slash", "\xC0\xAF", "??"},
                                           OneWay{"surrogate_half", "\xED\xA0\x80", "???"}),
                         [](const auto& info) { return std::string(info.param.name); });

class GbkToUtf8Lossy : public ::testing::TestWithParam<OneWay> {};

TEST_P(GbkToUtf8Lossy, NeverFails) {
    EXPECT_EQ(gbk_to_utf8(GetParam().in), GetParam().out);
}

// An unreadable lead byte costs one U+FFFD. Its would-be trail byte, a space here, is still read
// as a character of its own.
INSTANTIATE_TEST_SUITE_P(
    Texts, GbkToUtf8Lossy,
    ::testing::Values(OneWay{"invalid_lead",
                             "a\xFF"
                             "b",
                             "a"s + std::string(kReplacement) + "b"},
                      // The broken lead byte does not take the space after it with it.
                      OneWay{"invalid_trail", "\x81 x", std::string(kReplacement) + " x"},
                      OneWay{"lead_at_end", "\xD6\xD0\xD6", "中"s + std::string(kReplacement)}),
    [](const auto& info) { return std::string(info.param.name); });

// Valid UTF-8, including the four-byte emoji, passes through unchanged. A truncated sequence
// becomes a single U+FFFD and the "A" after it stays.
TEST(SanitizeUtf8, ReplacesOnlyTheBrokenBytes) {
    EXPECT_EQ(sanitize_utf8("ok 中文 😀"), "ok 中文 😀");
    EXPECT_EQ(sanitize_utf8("a\xFF"
                            "b"),
              "a"s + std::string(kReplacement) + "b");
    EXPECT_EQ(sanitize_utf8("\xE4\xB8"
                            "A"),
              std::string(kReplacement) + "A");
    // Above U+10FFFF: the lead byte and each stray continuation byte are replaced one by one.
    EXPECT_EQ(sanitize_utf8("\xF4\x90\x80\x80"), replacements(4));
}

// A text and the characters utf8_characters is expected to yield for it, in order.
struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> characters;
};

// Every byte lands in exactly one character, and the split falls where sanitize_utf8 cuts: each
// character sanitized alone gives what it gives within the text.
TEST(Utf8Characters, SplitLikeTheSanitizerWithoutLosingAByte) {
    // Invalid forms split one byte per piece, matching the one replacement per byte that the
    // sanitizer gives them.
    const std::vector<SplitCase> cases = {
        {"empty", "", {}},
        {"one of each length", "a¥中😀", {"a", "¥", "中", "😀"}},
        // A broken character never takes the ASCII after it.
        {"truncated before ascii",
         "\xE4\xB8"
         "A",
         {"\xE4\xB8", "A"}},
        {"truncated at the end", "中\xE4\xB8", {"中", "\xE4\xB8"}},
        {"stray continuation bytes",
         "\x80\x80"
         "5",
         {"\x80", "\x80", "5"}},
        {"continuation after a whole character", "¥\x80", {"¥", "\x80"}},
        {"overlong", "\xC0\xAF", {"\xC0", "\xAF"}},
        {"surrogate half", "\xED\xA0\x80", {"\xED", "\xA0", "\x80"}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {"\xF4", "\x90", "\x80", "\x80"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> split;
        std::string sanitized;
        // The views point into c.text; emplace_back builds an owning std::string from each before
        // c.text can go away.
        for (std::string_view character : utf8_characters(c.text)) {
            split.emplace_back(character);
            sanitized += sanitize_utf8(character);
        }
        EXPECT_EQ(split, c.characters);
        // Sanitizing piece by piece must equal sanitizing the whole text, so the splitter and the
        // sanitizer agree on every boundary.
        EXPECT_EQ(sanitized, sanitize_utf8(c.text));
    }
}

// The defaults differ. multibyte_to_wide reads UTF-8 unless told GBK, while wide_to_multibyte
// writes GBK unless told UTF-8. In GBK the emoji's surrogate pair becomes a single "?".
TEST(WideConversions, Utf16InBothCodePages) {
    EXPECT_EQ(multibyte_to_wide("中a😀"), u"中a😀");
    EXPECT_EQ(multibyte_to_wide("\xD6\xD0"
                                "a",
                                CodePage::Gbk),
              u"中a");
    EXPECT_EQ(wide_to_multibyte(u"中a😀"),
              "\xD6\xD0"
              "a?");
    EXPECT_EQ(wide_to_multibyte(u"中a😀", CodePage::Utf8), "中a😀");
    // A lone half of a surrogate pair is not a character.
    EXPECT_EQ(wide_to_multibyte(std::u16string(1, u'\xD800'), CodePage::Utf8), kReplacement);
    // A lone low surrogate written in the default GBK page becomes "?".
    EXPECT_EQ(wide_to_multibyte(std::u16string(1, u'\xDC00')), "?");
}

// The count is of the GBK form: "a中文b" is 1 + 2 + 2 + 1 = 6, and the emoji counts 1 because GBK
// holds it as "?".
TEST(GbkBytes, LengthCountsTheGbkForm) {
    EXPECT_EQ(gbk_byte_length(""), 0u);
    EXPECT_EQ(gbk_byte_length("abc"), 3u);
    EXPECT_EQ(gbk_byte_length("a中文b"), 6u);
    EXPECT_EQ(gbk_byte_length("😀"), 1u);  // becomes "?"
}

// One byte budget and the text expected when cutting from the front and from the back.
struct CutCase {
    const char* name;
    std::string text;
    std::size_t bytes;
    std::string prefix;
    std::string suffix;
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

class GbkByteCut : public ::testing::TestWithParam<CutCase> {};

// The budget is measured in GBK bytes, but the result is the original UTF-8 text. A two-byte
// character that would cross the budget is left out whole.
TEST_P(GbkByteCut, NeverSplitsATwoByteCharacter) {
    const CutCase& c = GetParam();
    EXPECT_EQ(gbk_byte_prefix(c.text, c.bytes), c.prefix);
    EXPECT_EQ(gbk_byte_suffix(c.text, c.bytes), c.suffix);
}

// For "中文ab" with 3, the prefix stops after 中 because 文 would need bytes 3 and 4. The suffix takes
// "ab" because adding 文 would make 4. For "😀中" with 1, the emoji fits as its one-byte "?" but 中
// does not.
INSTANTIATE_TEST_SUITE_P(Cuts, GbkByteCut,
                         ::testing::Values(CutCase{"zero", "ab中文", 0, "", ""},
                                           CutCase{"inside_first_character", "中文ab", 1, "", "b"},
                                           CutCase{"two_bytes", "中文ab", 2, "中", "ab"},
                                           CutCase{"would_split", "中文ab", 3, "中", "ab"},
                                           CutCase{"would_split_from_end", "ab中文", 3, "ab", "文"},
                                           CutCase{"exact", "ab中文", 6, "ab中文", "ab中文"},
                                           CutCase{"more_than_there_is", "ab中文", 50, "ab中文",
                                                   "ab中文"},
                                           CutCase{"emoji_counts_one", "😀中", 1, "😀", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// With the second argument true, "+" stays "+" and hex digits of either case are accepted. A "%"
// without two hex digits after it is copied as it is; in "%%41" the second "%" starts the escape.
TEST(UrlDecode, EscapesAndLiterals) {
    EXPECT_EQ(url_decode("a%2Bb+c", true), "a+b+c");  // "+" is not a space
    EXPECT_EQ(url_decode("%41%62%3d", true), "Ab=");
    EXPECT_EQ(url_decode("%e4%b8%ad", true), "中");
    // A "%" that does not start an escape stays as it is.
    EXPECT_EQ(url_decode("100%", true), "100%");
    EXPECT_EQ(url_decode("%4", true), "%4");
    EXPECT_EQ(url_decode("%zz%41", true), "%zzA");
    EXPECT_EQ(url_decode("%%41", true), "%A");
}

// The three escaped bytes are the UTF-8 form of 中, which utf8_to_gbk then turns into two bytes.
TEST(UrlDecode, ThreeEscapesOfOneUtf8CharacterGiveTwoGbkBytes) {
    const std::string text = url_decode("%E4%B8%AD", true);
    EXPECT_EQ(text, "中");
    EXPECT_EQ(utf8_to_gbk(text), "\xD6\xD0");
}

// With false, the unescaped bytes are read as GBK and returned as UTF-8. With true, the same four
// bytes are not valid UTF-8, so each becomes U+FFFD.
TEST(UrlDecode, WithoutUtf8FlagTheBytesAreGbk) {
    EXPECT_EQ(url_decode("%D6%D0%CE%C4", false), "中文");
    EXPECT_EQ(url_decode("%D6%D0%CE%C4", true), replacements(4));
}

// Letters, digits and "-_.~" stay. A space becomes %20 rather than "+", hex is upper case, and
// each UTF-8 byte of 中 is escaped.
TEST(UrlEncode, KeepsOnlyUnreservedBytes) {
    EXPECT_EQ(url_encode("a-b_c.d~e"), "a-b_c.d~e");
    EXPECT_EQ(url_encode("a b+&=中"), "a%20b%2B%26%3D%E4%B8%AD");
    EXPECT_EQ(url_decode(url_encode("留言: 好!\r\n"), true), "留言: 好!\r\n");
}

// The text goes to GBK first and is then escaped, so "&", "=", "+", "%" and "#" cannot end or
// split a parameter. Decoding with false gives the text back, except the emoji, which was already
// "?" before escaping.
TEST(GbkQueryValue, OrdinaryValuesTravelAsTypedAndNothingElseCanChangeTheRequest) {
    const struct {
        const char* text;
        const char* sent;
    } cases[] = {
        {"demo_123.a-b", "demo_123.a-b"},
        {"a&b=c+d%e#f", "a%26b%3Dc%2Bd%25e%23f"},
        {"中文", "%D6%D0%CE%C4"},
        {"a😀", "a%3F"},  // what GBK cannot hold is "?", as everywhere at this boundary
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gbk_query_value(c.text), c.sent) << c.text;
        EXPECT_EQ(url_decode(gbk_query_value(c.text), false),
                  std::string(c.text) == "a😀" ? "a?" : c.text);
    }
}

// With keep true, letters, digits, "-" and "." stay but "_" and "~" are escaped, unlike
// url_encode. With keep false, every byte is escaped. as_utf8 chooses whether the escaped bytes
// are the UTF-8 or the GBK form.
TEST(PercentEncode, TheTwoFlags) {
    const struct {
        const char* text;
        bool keep, as_utf8;
        const char* encoded;
    } cases[] = {
        {"Az09-._~ /+&", true, true, "Az09-.%5F%7E%20%2F%2B%26"},
        {"Az-.", false, true, "%41%7A%2D%2E"},
        {"留言", true, true, "%E7%95%99%E8%A8%80"},
        {"留言", true, false, "%C1%F4%D1%D4"},
        {"a\r\n\"😀", true, true, "a%0D%0A%22%F0%9F%98%80"},
        {"", true, true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(percent_encode(c.text, c.keep, c.as_utf8), c.encoded) << c.text;
}

}  // namespace
}  // namespace corvanta

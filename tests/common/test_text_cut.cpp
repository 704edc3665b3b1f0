/*
 * Checks the text-cutting helpers that pull values out of replies: finding a marker, taking the
 * text between, before or after markers, counting and splitting on literal text, and removing
 * blanks. Letters are folded only in ASCII, and the helpers differ in what their flag means: for
 * text_between and find_text a true flag turns case folding off, for text_before_first and
 * text_after_last true turns it on, and count_occurrences takes a case_sensitive flag. In every
 * case shown, an absent marker gives an empty string or npos.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/text_cut.h"

namespace corvanta {
namespace {

// The end marker is searched for only after the start marker, so an end marker earlier in the text
// is skipped, and the second call finds y.
TEST(TextBetween, FirstStartThenFirstEndAfterIt) {
    EXPECT_EQ(text_between("<a>1</a><a>2</a>", "<a>", "</a>"), "1");
    EXPECT_EQ(text_between("</a>x<a>y</a>", "<a>", "</a>"), "y");
    EXPECT_EQ(text_between("<name>小卖部</name>", "<name>", "</name>"), "小卖部");
    EXPECT_EQ(text_between("<a></a>", "<a>", "</a>"), "");
}

// Default matching folds ASCII case, so tags of mixed case match. Passing true asks for an exact
// match, which fails here and gives empty text.
TEST(TextBetween, IgnoresAsciiCaseUnlessAsked) {
    EXPECT_EQ(text_between("<Return_Code>SUCCESS</RETURN_CODE>", "<return_code>", "</return_code>"),
              "SUCCESS");
    EXPECT_EQ(
        text_between("<Return_Code>SUCCESS</RETURN_CODE>", "<return_code>", "</return_code>", true),
        "");
}

// An absent marker gives the same empty text as an empty value, so a caller cannot tell <a></a>
// from a missing tag.
TEST(TextBetween, EmptyWhenAMarkerIsMissing) {
    EXPECT_EQ(text_between("<a>1", "<a>", "</a>"), "");
    EXPECT_EQ(text_between("1</a>", "<a>", "</a>"), "");
    EXPECT_EQ(text_between("", "<a>", "</a>"), "");
}

// find_text takes a 0-based start: from 2 in a-b-c it skips the dash at 1 and finds the one at 3.
// Unlike std::string::find, an empty needle gives npos, and so does a start past the end.
TEST(FindText, FromAPositionAndWithoutCase) {
    EXPECT_EQ(find_text("a-b-c", "-", 2), 3u);
    EXPECT_EQ(find_text("xAbC", "abc"), 1u);
    EXPECT_EQ(find_text("xAbC", "abc", 0, true), std::string_view::npos);
    EXPECT_EQ(find_text("abc", "c", 4), std::string_view::npos);
    EXPECT_EQ(find_text("abc", ""), std::string_view::npos);
}

// start is 1-based, and case_insensitive set to true folds ASCII case.
struct BeforeCase {
    const char* name;
    std::string text, delimiter;
    long start;
    bool case_insensitive;
    std::string result;
};

void PrintTo(const BeforeCase& c, std::ostream* os) {
    *os << c.name;
}

class TextBeforeFirstTable : public ::testing::TestWithParam<BeforeCase> {};

TEST_P(TextBeforeFirstTable, Cuts) {
    const BeforeCase& c = GetParam();
    EXPECT_EQ(text_before_first(c.text, c.delimiter, c.start, c.case_insensitive), c.result);
}

// Position 3 is the b, so the search starts there, and everything before the dash at position 4
// comes back as a-b. Positions below 1 act as 1, a position past the end finds nothing, and a
// delimiter at the very start gives the same empty text as a missing one.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextBeforeFirstTable,
    ::testing::Values(BeforeCase{"date_part", "2024年3月5日8时30分", "日", 1, false, "2024年3月5"},
                      BeforeCase{"first_of_several", "a-b-c", "-", 1, false, "a"},
                      BeforeCase{"from_a_later_position", "a-b-c", "-", 3, false, "a-b"},
                      BeforeCase{"position_on_the_delimiter", "a-b-c", "-", 2, false, "a"},
                      BeforeCase{"position_zero_counts_as_one", "a-b-c", "-", 0, false, "a"},
                      BeforeCase{"negative_position", "a-b-c", "-", -5, false, "a"},
                      BeforeCase{"position_past_the_end", "a-b-c", "-", 9, false, ""},
                      BeforeCase{"missing", "abc", "-", 1, false, ""},
                      BeforeCase{"case_insensitive", "abXcd", "x", 1, true, "ab"},
                      BeforeCase{"case_sensitive", "abXcd", "x", 1, false, ""},
                      BeforeCase{"at_start", "-abc", "-", 1, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Empty text comes back both for a trailing delimiter and for no delimiter at all.
TEST(TextAfterLast, TakesTheTextAfterTheLastDelimiter) {
    EXPECT_EQ(text_after_last("one-two-three", "-"), "three");
    EXPECT_EQ(text_after_last("a|----|b|----|c", "|----|"), "c");
    EXPECT_EQ(text_after_last("path/", "/"), "");
    EXPECT_EQ(text_after_last("no delimiter", "-"), "");
    // The last match of aa in aaa starts at index 1, overlapping the first match, and nothing
    // follows it.
    EXPECT_EQ(text_after_last("aaa", "aa"), "");
    EXPECT_EQ(text_after_last("1X2x3", "x", true), "3");
    // With false only the capital X at index 1 matches, which leaves 2x3. With true, the lowercase
    // x at index 3 is the last match.
    EXPECT_EQ(text_after_last("1X2x3", "X", false), "2x3");
    EXPECT_EQ(text_after_last("中-文", "-"), "文");
}

// case_sensitive here has the opposite sense to the flags of text_before_first and
// text_after_last.
struct CountCase {
    const char* name;
    std::string subject, literal;
    bool case_sensitive;
    long count;
};

void PrintTo(const CountCase& c, std::ostream* os) {
    *os << c.name;
}

class CountOccurrencesTable : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountOccurrencesTable, CountsLiterally) {
    const CountCase& c = GetParam();
    EXPECT_EQ(count_occurrences(c.subject, c.literal, c.case_sensitive), c.count);
}

// Matches do not overlap: after a match is counted the search resumes past it, so aaaa holds aa
// twice and aaa holds it once. The literal is never treated as a pattern, so regex characters and
// brackets count as themselves, and an empty literal counts 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, CountOccurrencesTable,
    ::testing::Values(CountCase{"point_is_literal", "12.50.3", ".", false, 2},
                      CountCase{"mixed_case_insensitive", "abAcA", "a", false, 3},
                      CountCase{"mixed_case_sensitive", "abAcA", "a", true, 1},
                      CountCase{"non_overlapping", "aaaa", "aa", true, 2},
                      CountCase{"non_overlapping_odd", "aaa", "aa", true, 1},
                      CountCase{"regex_specials", "(a)[b]{c}\\^$|?*+", "\\", true, 1},
                      CountCase{"brackets", "f(x)=(y)", "(", true, 2},
                      CountCase{"line_breaks_do_not_matter", "a\r\nb\na", "a", true, 2},
                      CountCase{"separator", "a|----|b|----|c", "|----|", true, 2},
                      CountCase{"none", "abc", "x", false, 0},
                      CountCase{"empty_literal", "abc", "", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Splitting keeps every empty field: a trailing separator gives a final empty string, empty input
// gives one empty field rather than none, and an empty separator leaves the text whole.
TEST(SplitText, KeepsEmptyFields) {
    EXPECT_EQ(split_text("a|----|b|----|", "|----|"), (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(split_text("", "|----|"), (std::vector<std::string>{""}));
    EXPECT_EQ(split_text("whole", "|----|"), (std::vector<std::string>{"whole"}));
    EXPECT_EQ(split_text("{}x{}", "{}"), (std::vector<std::string>{"", "x", ""}));
    EXPECT_EQ(split_text("abc", ""), (std::vector<std::string>{"abc"}));
}

// remove_spaces takes out ASCII spaces and the UTF-8 ideographic space U+3000 (bytes E3 80 80),
// but leaves tabs.
TEST(RemoveSpaces, AsciiAndFullWidth) {
    EXPECT_EQ(remove_spaces(" a b\xE3\x80\x80"
                            "c "),
              "abc");
    EXPECT_EQ(remove_spaces("中\t文"), "中\t文");  // only spaces go
    // remove_gbk_spaces takes out ASCII spaces and the GBK ideographic space A1 A1. In the last
    // part, two A1 bytes separated only by a space also go, so the result holds no A1 byte at all.
    EXPECT_EQ(remove_gbk_spaces(" a b\xA1\xA1"
                                "c \xA1 \xA1"),
              "abc");
    // Other double-byte characters, and a tab between them, are left byte for byte.
    EXPECT_EQ(remove_gbk_spaces("\xD6\xD0\t\xCE\xC4"), "\xD6\xD0\t\xCE\xC4");
}

// Spaces, tabs, CR and LF go from both ends only; blanks inside the value are kept.
TEST(Trimmed, BlanksAndLineEndsGoOnlyAtTheEnds) {
    EXPECT_EQ(trimmed(" \t5.00\r\n"), "5.00");
    EXPECT_EQ(trimmed("2024-05-15 09:30:05\n"), "2024-05-15 09:30:05");  // the inner blank stays
    EXPECT_EQ(trimmed(" \r\n\t "), "");
}

}  // namespace
}  // namespace corvanta

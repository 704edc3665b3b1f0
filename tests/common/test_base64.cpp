#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "cipher_fixture.h"
#include "common/base64.h"

namespace corvanta {
namespace {

using namespace std::string_literals;

struct DecodeCase {
    const char* name;
    std::string text;
    std::string bytes;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class Base64DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Base64DecodeTable, Decodes) {
    EXPECT_EQ(base64_decode(GetParam().text), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(WellFormed, Base64DecodeTable,
                         ::testing::Values(DecodeCase{"empty", "", ""},
                                           DecodeCase{"f", "Zg==", "f"},
                                           DecodeCase{"fo", "Zm8=", "fo"},
                                           DecodeCase{"foo", "Zm9v", "foo"},
                                           DecodeCase{"foob", "Zm9vYg==", "foob"},
                                           DecodeCase{"fooba", "Zm9vYmE=", "fooba"},
                                           DecodeCase{"foobar", "Zm9vYmFy", "foobar"},
                                           DecodeCase{"high_bytes", "/+8A", "\xFF\xEF\x00"s}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    ServerQuirks, Base64DecodeTable,
    ::testing::Values(
        // Ascii and full-width spaces and CR LF pairs vanish before grouping. The text is the
        // server's GBK bytes, where the full-width space is A1 A1; the ASCII spaces go first, so
        // a full-width space that one of them had split goes too.
        DecodeCase{"ascii_spaces", " Zm9v YmFy ", "foobar"},
        DecodeCase{"full_width_space", "Zm9v\xA1\xA1YmFy", "foobar"},
        DecodeCase{"full_width_space_split_by_a_space",
                   "Zm\xA1 \xA1"
                   "9vYmFy\xA1\xA1",
                   "foobar"},
        DecodeCase{"crlf_pair", "Zm9v\r\nYmFy", "foobar"},
        // Without padding the missing positions read as 0 and all three bytes of the group stay.
        DecodeCase{"six_chars_unpadded", "QUJDRE", "ABCD@\0"s},
        DecodeCase{"three_chars_unpadded", "Zm8", "fo\0"s},
        // A lone CR is outside the alphabet: it stops the group like "=" does.
        DecodeCase{"lone_cr_acts_as_pad", "Zm8\r", "fo"},
        // A stop in an earlier group keeps all three bytes; the stopping character's byte value
        // ('=' is 61) fills its position and the rest of the first group reads 0.
        DecodeCase{"stop_in_earlier_group", "Q=JDQUJD", "C\xD0\0ABC"s},
        // A stop at the first position of the last group removes 4 bytes, reaching back into
        // the group before it.
        DecodeCase{"stop_at_first_of_last_group", "Zm9v=", "fo"},
        DecodeCase{"garbage_last_group", "QUJD@QUJ", "AB"}),
    [](const auto& info) { return std::string(info.param.name); });

// A text that stops at its very first character would remove 4 bytes from an output of 3; the
// removal stops at an empty output instead of running past its start.
INSTANTIATE_TEST_SUITE_P(StopAtFirstCharacter, Base64DecodeTable,
                         ::testing::Values(DecodeCase{"pad_only", "=", ""},
                                           DecodeCase{"pad_then_text", "=AAA", ""},
                                           DecodeCase{"garbage", "@#!?", ""},
                                           DecodeCase{"lone_lf", "\n", ""},
                                           DecodeCase{"double_pad", "==", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Base64Decode, LinesWrappedEvery76CharactersDecodeAsIfUnwrapped) {
    std::string bytes;
    for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>(i * 7));
    const std::string encoded = test::standard_base64(bytes);
    ASSERT_GT(encoded.size(), 76u * 3);
    EXPECT_EQ(base64_decode(test::wrap_lines(encoded)), bytes);
}

TEST(Base64Decode, EveryByteValueSurvivesAllPaddingLengths) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    for (std::size_t length : {253u, 254u, 255u, 256u}) {
        const std::string part = bytes.substr(0, length);
        EXPECT_EQ(base64_decode(test::standard_base64(part)), part) << length;
    }
}

TEST(Base64Decode, AfterGroupRunsOncePerGroupOfFour) {
    int calls = 0;
    base64_decode("Zm9vYmFyYg", [&] { ++calls; });  // 10 characters: three groups
    EXPECT_EQ(calls, 3);
    calls = 0;
    base64_decode("", [&] { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(Base64Encode, MatchesStandardPadding) {
    EXPECT_EQ(base64_encode(""), "");
    EXPECT_EQ(base64_encode("f"), "Zg==");
    EXPECT_EQ(base64_encode("fo"), "Zm8=");
    EXPECT_EQ(base64_encode("foo"), "Zm9v");
    EXPECT_EQ(base64_encode("\xFF\xEF\x00"s), "/+8A");
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(255 - i));
    EXPECT_EQ(base64_encode(bytes), test::standard_base64(bytes));
}

}  // namespace
}  // namespace corvanta

/*
 * Checks decipher_server_field against the independent encoder in cipher_fixture.h, along with
 * key_number and scramble_password. The round-trip table varies body, key and the ten prefix
 * bytes, since all three feed the mask, and covers Base64 endings with one and two "=". The single
 * tests fix the edge rules: a deciphered zero byte ends the text, a field of 11 bytes or fewer
 * gives empty text, a wrong key gives other text rather than an error, CR LF wrapping is
 * tolerated, and the per-group callback is handed through.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "cipher_fixture.h"
#include "common/encoding.h"
#include "common/field_cipher.h"

namespace corvanta {
namespace {

using namespace std::string_literals;
using test::encipher_field;
using test::Prefix;

// Used by the single tests, which also take the fixture's default prefix and filler byte.
constexpr std::string_view kKey = "240615";

struct CipherCase {
    const char* name;
    std::string plain;
    std::string key;
    // Part of each case because the mask XORs in the prefix bytes as well as the key.
    Prefix prefix;
};

void PrintTo(const CipherCase& c, std::ostream* os) {
    *os << c.name;
}

class FieldCipherRoundTrip : public ::testing::TestWithParam<CipherCase> {};

TEST_P(FieldCipherRoundTrip, DeciphersWhatTheServerEnciphers) {
    const CipherCase& c = GetParam();
    EXPECT_EQ(decipher_server_field(encipher_field(c.plain, c.key, c.prefix), c.key), c.plain);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, FieldCipherRoundTrip,
    ::testing::Values(CipherCase{"login_success_gbk",
                                 utf8_to_gbk("登陆成功"),
                                 "240615",
                                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                      CipherCase{"one_byte", "1", "240615", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                      CipherCase{"high_prefix_bytes",
                                 "wx1234567890abcdef",
                                 "240615",
                                 {255, 254, 253, 252, 251, 250, 249, 248, 247, 246}},
                      CipherCase{"other_key",
                                 "http://example.test/down/",
                                 "987654",
                                 {17, 34, 51, 68, 85, 102, 119, 136, 153, 170}},
                      // 11 + 36 bytes: the Base64 text ends in one "=".
                      CipherCase{"padded_by_one",
                                 "abcdefghijklmnopqrstuvwxyz0123456789",
                                 "240615",
                                 {9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
                      // 11 + 35 bytes: ends in "==".
                      CipherCase{"padded_by_two",
                                 "abcdefghijklmnopqrstuvwxyz012345678",
                                 "240615",
                                 {7, 0, 7, 0, 7, 0, 7, 0, 7, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The same text under two prefixes gives two fields, and both decipher. So the decoder takes the
// mask from each field's own first ten bytes, not from a fixed prefix.
TEST(FieldCipher, EveryFieldCarriesItsOwnPrefix) {
    const std::string a = encipher_field("4.1", kKey, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    const std::string b = encipher_field("4.1", kKey, {200, 3, 99, 7, 0, 0, 12, 40, 5, 77});
    EXPECT_NE(a, b);
    EXPECT_EQ(decipher_server_field(a, kKey), "4.1");
    EXPECT_EQ(decipher_server_field(b, kKey), "4.1");
}

TEST(FieldCipher, TextEndsAtTheFirstDecipheredZeroByte) {
    EXPECT_EQ(decipher_server_field(encipher_field("ab\0cd"s, kKey), kKey), "ab");
}

// An empty body makes a field of exactly 11 bytes, prefix and filler only. "QUJD" decodes to just
// 3 bytes; both give empty text.
TEST(FieldCipher, ShortFieldsGiveEmptyText) {
    EXPECT_EQ(decipher_server_field(encipher_field("", kKey), kKey), "");  // exactly 11 bytes
    EXPECT_EQ(decipher_server_field("QUJD", kKey), "");
    EXPECT_EQ(decipher_server_field("", kKey), "");
    EXPECT_EQ(decipher_server_field("not base64 at all!", kKey), "");
    // 12 bytes is the shortest field with a body.
    EXPECT_EQ(decipher_server_field(encipher_field("x", kKey), kKey), "x");
}

// A different key only changes the mask, so the call returns different text and reports nothing.
TEST(FieldCipher, WrongKeyGivesWrongTextNotAnError) {
    const std::string field = encipher_field("登陆成功", kKey);
    EXPECT_NE(decipher_server_field(field, "240616"), "登陆成功");
}

// 150 + 11 = 161 bytes become 216 Base64 characters, so wrapping at 76 adds two CR LF breaks. The
// assert proves at least one is there.
TEST(FieldCipher, LongFieldWrappedWithCrLfDeciphers) {
    std::string plain;
    for (int i = 0; i < 150; ++i) plain.push_back(static_cast<char>('A' + i % 26));
    const std::string field = test::wrap_lines(encipher_field(plain, kKey));
    ASSERT_NE(field.find("\r\n"), std::string::npos);
    EXPECT_EQ(decipher_server_field(field, kKey), plain);
}

// The callback passes through to the Base64 decoder, so it counts the prefix and filler groups
// too.
TEST(FieldCipher, AfterGroupReachesTheDecoder) {
    int calls = 0;
    decipher_server_field(encipher_field("4.1", kKey), kKey, [&] { ++calls; });
    EXPECT_EQ(calls, 5);  // 14 bytes -> 20 Base64 characters -> 5 groups
}

// Decimal digits read as a number; leading zeros drop away.
TEST(KeyNumber, IsTheNumberTheDigitsSpell) {
    EXPECT_EQ(key_number("240615"), 240615);
    EXPECT_EQ(key_number("000123"), 123);
}

struct ScrambleCase {
    const char* name;
    std::string text;
    int key;
    std::string scrambled;
};

void PrintTo(const ScrambleCase& c, std::ostream* os) {
    *os << c.name;
}

class ScrambleTable : public ::testing::TestWithParam<ScrambleCase> {};

// Mode 1 adds the low byte of the key to each byte modulo 256; the other modes subtract it. So
// "abc" with key 1 becomes "bcd", and 0xFE becomes 0xFF.
TEST_P(ScrambleTable, ScramblesAndUnscrambles) {
    const ScrambleCase& c = GetParam();
    EXPECT_EQ(scramble_password(c.text, c.key, 1), c.scrambled);
    EXPECT_EQ(scramble_password(c.scrambled, c.key, 0), c.text);
    EXPECT_EQ(scramble_password(c.scrambled, c.key, 2), c.text);  // any mode but 1 unscrambles
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, ScrambleTable,
    ::testing::Values(ScrambleCase{"small_key", "abc", 1, "bcd"},
                      // 240615 = 939 x 256 + 231: only 231 counts, and every letter wraps past 255.
                      ScrambleCase{"field_key_wraps", "shop01", 240615, "Z\x4F\x56\x57\x17\x18"},
                      ScrambleCase{"gbk_bytes_wrap", "\xD6\xD0\xCE\xC4", 240615,
                                   "\xBD\xB7\xB5\xAB"},
                      ScrambleCase{"top_byte", "\xFE", 1, "\xFF"},
                      ScrambleCase{"empty", "", 240615, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// In the second case, 0xFF + 1 wraps to 0 at the first byte, so nothing is returned.
TEST(ScramblePassword, ResultEndsAtTheFirstZeroByte) {
    // 25 + 231 = 256: that byte scrambles to 0 and ends the text.
    EXPECT_EQ(scramble_password("ab\x19"
                                "cd",
                                240615, 1),
              scramble_password("ab", 240615, 1));
    EXPECT_EQ(scramble_password("\xFF"
                                "a",
                                1, 1),
              "");
}

// The account goes to GBK bytes before scrambling and back to UTF-8 after unscrambling, so the
// Chinese account travels as bytes that GBK holds.
TEST(ScramblePassword, RoundTripsAccountsWithKeyNumber) {
    const int key = key_number("240615");
    for (const std::string account : {"13800138000", "shop_01", "测试商户"}) {
        const std::string gbk = utf8_to_gbk(account);
        EXPECT_EQ(gbk_to_utf8(scramble_password(scramble_password(gbk, key, 1), key, 0)), account);
    }
}

}  // namespace
}  // namespace corvanta

/*
 * Checks how a server reply becomes data. envelope_payload cuts the payload out from between its
 * markers, decode_server_info and decode_account_info decipher fields with a key and map them by
 * position onto reply structs, and decode_guestbook_records turns a URL-encoded payload into
 * guestbook rows. Inputs are built from plain values with test::encipher_field under one key, so
 * each test states the plain text it expects back. Guestbook days are read on the machine's clock,
 * so those checks set the zone with ScopedTimeZone first.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "cipher_fixture.h"
#include "common/encoding.h"
#include "common/server_reply.h"
#include "common/url_codec.h"
#include "support/time_zone.h"

namespace corvanta {
namespace {

using test::encipher_field;

// Every field is enciphered and deciphered with this same key. The one server-info field under
// another key sits at position 7, whose value no expectation here reads.
constexpr std::string_view kKey = "240615";

// name becomes the row's test name, reply is the raw text, and payload is nullopt when no envelope
// is found.
struct EnvelopeCase {
    const char* name;
    std::string reply;
    std::optional<std::string> payload;
};

void PrintTo(const EnvelopeCase& c, std::ostream* os) {
    *os << c.name;
}

class EnvelopeTable : public ::testing::TestWithParam<EnvelopeCase> {};

// envelope_payload returns an optional, so a missing envelope and an empty payload are told apart.
TEST_P(EnvelopeTable, CutsThePayload) {
    EXPECT_EQ(envelope_payload(GetParam().reply), GetParam().payload);
}

// The payload runs from the first opening marker to the first closing marker after it. A closing
// marker that only comes before the opening one makes no envelope, and a second closing marker
// stays outside. Bytes on either side, such as a UTF-8 byte-order mark or a trailing line break,
// are ignored. The final lambda names each row after its name field, which must therefore hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Replies, EnvelopeTable,
    ::testing::Values(
        EnvelopeCase{"one_character", "[$$]x[/$$]", "x"},
        EnvelopeCase{"empty_payload", "[$$][/$$]", ""},
        EnvelopeCase{"fields", "[$$]QUJD|----|REVG[/$$]", "QUJD|----|REVG"},
        EnvelopeCase{"no_closing_marker", "[$$]x", std::nullopt},
        EnvelopeCase{"no_opening_marker", "x[/$$]", std::nullopt},
        EnvelopeCase{"closing_before_opening_only", "[/$$]x[$$]", std::nullopt},
        EnvelopeCase{"empty_reply", "", std::nullopt},
        // Bytes after the closing marker (a line break, a server notice) stay out of the payload.
        EnvelopeCase{"trailing_line_break", "[$$]QUJD[/$$]\r\n", "QUJD"},
        EnvelopeCase{"trailing_text", "[$$]QUJD[/$$]<!-- 0.01s -->", "QUJD"},
        EnvelopeCase{"leading_bytes", "\xEF\xBB\xBF[$$]QUJD[/$$]", "QUJD"},
        EnvelopeCase{"first_closing_marker", "[$$]a[/$$]b[/$$]", "a"}),
    [](const auto& info) { return std::string(info.param.name); });

// The five values checked come in order from positions 0 to 4, and the odd fields after them must
// not stop decoding.
TEST(DecodeServerInfo, DeciphersTheFiveFieldsItUses) {
    const std::vector<std::string> fields = {
        encipher_field("4.1", kKey),
        encipher_field("http://dl.example.test/corvanta/", kKey, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}),
        // URL-encoded UTF-8 "欢迎使用+1"; a literal "+" stays a plus sign.
        encipher_field("%E6%AC%A2%E8%BF%8E%E4%BD%BF%E7%94%A8+1", kKey),
        encipher_field("%E6%94%B6%E6%AC%BE%E5%8A%A9%E6%89%8B%2B", kKey), encipher_field("1", kKey),
        "junk", "", encipher_field("x", "000000"), "@@"};
    const ServerInfoReply info = decode_server_info(fields, kKey);
    EXPECT_EQ(info.latest_version, "4.1");
    EXPECT_EQ(info.download_url, "http://dl.example.test/corvanta/");
    // After deciphering, the text is URL-decoded with a literal plus kept as a plus, not turned
    // into a space, while %2B also becomes a plus, as the title shows.
    EXPECT_EQ(info.notice_text, "欢迎使用+1");
    EXPECT_EQ(info.product_title, "收款助手+");
    EXPECT_EQ(info.update_mode, "1");
}

// A field that deciphers to empty text stays empty and is not replaced by a default.
TEST(DecodeServerInfo, EmptyUpdateModeStaysEmpty) {
    std::vector<std::string> fields(9, encipher_field("4.1", kKey));
    fields[4] = encipher_field("", kKey);
    EXPECT_EQ(decode_server_info(fields, kKey).update_mode, "");
}

// Account fields arrive as enciphered GBK and come back as UTF-8. The two names at positions 11
// and 12 are the exception: they are read as UTF-8 directly.
TEST(DecodeAccountInfo, GbkFieldsAndUtf8NamesEndAsUtf8) {
    std::vector<std::string> fields(17);
    // Position in this array is position in the record. Positions 0 to 3 are the WeChat secret,
    // appid, merchant id and API key, 9 and 10 are the Alipay appid and account, and 13 to 16 are
    // the status, sub-merchant flag, sub appid and sub merchant id. Null slots get filler text
    // that no expectation reads.
    const char* gbk_plain[17] = {"secret0123456789",
                                 "wx0a1b2c3d4e5f",
                                 "1900000109",
                                 "key_of_32_characters_0123456789a",
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 "2016000000000001",
                                 "店主@example.test",
                                 nullptr,
                                 nullptr,
                                 "0",
                                 "1",
                                 "wx9988",
                                 "1900000201"};
    for (int i = 0; i < 17; ++i) {
        // ASCII text is the same in GBK, so the conversion matters only for the account name with
        // non-ASCII characters.
        fields[i] = gbk_plain[i] ? encipher_field(utf8_to_gbk(gbk_plain[i]), kKey)
                                 : encipher_field("unused field " + std::to_string(i), kKey);
    }
    fields[11] = encipher_field("小卖部", kKey);  // UTF-8 bytes on the wire
    fields[12] = encipher_field(
        "红包\xFF"
        "商户",
        kKey);  // with one broken byte

    const AccountInfoReply account = decode_account_info(fields, kKey);
    EXPECT_EQ(account.wechat_app_secret, "secret0123456789");
    EXPECT_EQ(account.wechat_appid, "wx0a1b2c3d4e5f");
    EXPECT_EQ(account.wechat_mch_id, "1900000109");
    EXPECT_EQ(account.wechat_api_key, "key_of_32_characters_0123456789a");
    EXPECT_EQ(account.alipay_appid, "2016000000000001");
    EXPECT_EQ(account.alipay_account, "店主@example.test");
    EXPECT_EQ(account.merchant_name, "小卖部");
    // The broken byte becomes U+FFFD, encoded as EF BF BD, and the text on both sides of it
    // survives.
    EXPECT_EQ(account.redpack_sender_name, "红包\xEF\xBF\xBD商户");
    EXPECT_EQ(account.merchant_status, "0");
    EXPECT_EQ(account.sub_merchant_flag, "1");
    EXPECT_EQ(account.wechat_sub_appid, "wx9988");
    EXPECT_EQ(account.wechat_sub_mch_id, "1900000201");
}

// A record with only three fields still decodes: position 2 is read, and any position past the
// end, such as 3 or 16, reads as empty text.
TEST(DecodeAccountInfo, FieldsMissingFromAShortRecordReadEmpty) {
    const std::vector<std::string> fields(3, encipher_field("x", kKey));
    const AccountInfoReply account = decode_account_info(fields, kKey);
    EXPECT_EQ(account.wechat_mch_id, "x");
    EXPECT_EQ(account.wechat_api_key, "");
    EXPECT_EQ(account.wechat_sub_mch_id, "");
}

using Rows = std::vector<std::vector<std::string>>;

// Flattens records into rows of five strings, so a whole list compares in one EXPECT_EQ and prints
// readably when it fails.
Rows cells(const std::vector<GuestbookRecord>& records) {
    Rows rows;
    for (const GuestbookRecord& r : records)
        rows.push_back({r.gid, r.message, r.reply, r.day, r.author});
    return rows;
}

// Records are split on {} and fields on |, both after URL-decoding. The day is field 3, a Unix
// time shown as year-month-day without zero padding on the machine's clock, which is set here to
// Beijing time.
TEST(GuestbookRecords, RecordsBecomeCells) {
    const testing::ScopedTimeZone beijing("Asia/Shanghai");
    // 1453766400 is 00:00 UTC on 26 January, and 1453852799 is 23:59:59 UTC on the same day, which
    // Beijing time already counts as the 27th.
    const struct Case {
        // Fewer than four fields leave the day and the author empty, fields past the fifth are
        // ignored, and a time that is empty, negative or not a number still gives 1970-1-1 in
        // Beijing time. Escapes that do not decode, such as %ZZ or a truncated %4, stay as
        // written, a plus stays a plus, and each byte that is not UTF-8 becomes U+FFFD.
        const char* name;
        std::string payload;
        Rows rows;
    } cases[] = {
        {"two records",
         url_encode("7|扫码枪？|设为回车。|1453766400|xiaomai{}8|好用||1453852799|demo"),
         {{"7", "扫码枪？", "设为回车。", "2016-1-26", "xiaomai"},
          {"8", "好用", "", "2016-1-27", "demo"}}},
        {"three fields", url_encode("1|a|b"), {{"1", "a", "b", "", ""}}},
        {"five fields, an empty author", url_encode("1|a|b|0|"), {{"1", "a", "b", "1970-1-1", ""}}},
        {"seven fields", url_encode("1|a|b|0|e|f|g"), {{"1", "a", "b", "1970-1-1", "e"}}},
        {"times that are no time",
         url_encode("1||||{}2|||-1|{}3|||abc|"),
         {{"1", "", "", "1970-1-1", ""},
          {"2", "", "", "1970-1-1", ""},
          {"3", "", "", "1970-1-1", ""}}},
        // Separators inside a field after decoding split it, as the Part's split does.
        {"separators in a text",
         url_encode("1|a{}b|c|x"),
         {{"1", "a", "", "", ""}, {"b", "c", "x", "", ""}}},
        {"escapes that are none and a plus",
         "1|%ZZ|a+b|0|%4",
         {{"1", "%ZZ", "a+b", "1970-1-1", "%4"}}},
        {"invalid UTF-8", "1|%FF%FEa|x", {{"1", "\uFFFD\uFFFDa", "x", "", ""}}},
        {"nothing", "", {}},
        {"no entries", utf8_to_gbk("没有留言"), {}},
    };
    // Each case reports its name, so a failing row can be identified within this single test.
    for (const Case& c : cases)
        EXPECT_EQ(cells(decode_guestbook_records(c.payload)), c.rows) << c.name;

    // The day is the machine's: a shop clock on UTC sees the second message on its own day 26.
    {
        // On UTC both stamps fall on the 26th, because the second one is a second before midnight
        // UTC.
        const testing::ScopedTimeZone utc("UTC");
        const Rows days =
            cells(decode_guestbook_records(url_encode("7|a|b|1453766400|x{}8|c||1453852799|y")));
        ASSERT_EQ(days.size(), 2u);
        EXPECT_EQ(days[0][3], "2016-1-26");
        EXPECT_EQ(days[1][3], "2016-1-26");
    }

    // A time past any calendar still gives a day, not a crash.
    const Rows far = cells(decode_guestbook_records("1|||99999999999999999999|"));
    // Twenty digits exceed int64; the check asks only for a dash in the day, not for any
    // particular date.
    ASSERT_EQ(far.size(), 1u);
    EXPECT_NE(far[0][3].find('-'), std::string::npos);
}

}  // namespace
}  // namespace corvanta

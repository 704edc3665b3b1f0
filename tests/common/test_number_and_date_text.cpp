/*
 * Checks the conversions between amounts, integers, timestamps and their display text:
 * number_text's thirteen-significant-digit output and its independence from LC_NUMERIC, the
 * leading-number readers text_to_number and text_to_integer with their overflow limits, and the
 * date texts built from Unix seconds and from provider times given in Beijing time. Most checks
 * are parameterised tables whose rows pair an input with the exact expected result, and each row
 * struct has a PrintTo so that a failing row is named by its input. Every check whose result
 * depends on the machine's clock first installs a zone with ScopedTimeZone, which holds only while
 * that object lives, so each row's expectation depends on the zone in that row and not on the
 * host.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "common/date_time_text.h"
#include "common/number_text.h"
#include "support/time_zone.h"

namespace corvanta {
namespace {

// One row: the double handed to number_text and the exact text expected back.
struct NumberCase {
    double value;
    const char* text;
};

// Labels a failing row with its value and expected text instead of gtest's byte dump of the
// struct.
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.value << " -> " << c.text;
}

class NumberTextTable : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberTextTable, WritesLikePercent13g) {
    // The rows show thirteen significant digits: 1234567890123.4 keeps only its 13 integer digits,
    // and 123456789012345 needs 15, so it switches to exponent form as 1.234567890123e+14.
    EXPECT_EQ(number_text(GetParam().value), GetParam().text);
}

// Floating error below the thirteenth digit disappears: 0.1 + 0.2 is 0.30000000000000004 and
// prints as 0.3. An exponent of 13 or more, or one below -4, gives exponent form with at least two
// exponent digits, hence 1e+15 and 1e-05.
INSTANTIATE_TEST_SUITE_P(
    Amounts, NumberTextTable,
    ::testing::Values(NumberCase{0.01, "0.01"}, NumberCase{1, "1"}, NumberCase{12.5, "12.5"},
                      NumberCase{0, "0"}, NumberCase{-3.5, "-3.5"}, NumberCase{100, "100"},
                      NumberCase{1e15, "1e+15"}, NumberCase{1e-5, "1e-05"},
                      NumberCase{0.1 + 0.2, "0.3"},
                      // Yuan to fen: the product is 1998.9999999999998 and prints as a whole fen.
                      NumberCase{19.99 * 100, "1999"}, NumberCase{1234567890123.4, "1234567890123"},
                      NumberCase{123456789012345.0, "1.234567890123e+14"},
                      NumberCase{99999999.99, "99999999.99"}));

// The text must keep its decimal point while the C library's numeric locale uses a comma, which a
// locale-aware printf would not do.
TEST(NumberText, KeepsItsPointUnderACommaLocale) {
    // The name returned by setlocale is copied into a string at once, because a later setlocale
    // call may overwrite the buffer it points into.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // Either of two common comma locales will do. The test is skipped only when neither is
    // installed, since under a point locale the check would prove nothing.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
        std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr) {
        GTEST_SKIP() << "no locale with a decimal comma installed";
    }
    const std::string text = number_text(12.5);
    // The original locale is put back right after the conversion, so no later test runs under the
    // comma locale, whatever this one finds.
    std::setlocale(LC_NUMERIC, before.c_str());
    EXPECT_EQ(text, "12.5");
}

// One row: the text given to text_to_number and the double it should read.
struct ToNumberCase {
    const char* text;
    double number;
};

void PrintTo(const ToNumberCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class TextToNumberTable : public ::testing::TestWithParam<ToNumberCase> {};

TEST_P(TextToNumberTable, ReadsTheLeadingDecimalNumber) {
    // EXPECT_DOUBLE_EQ allows a few units in the last place, so a value such as 0.01 need not
    // match bit for bit.
    EXPECT_DOUBLE_EQ(text_to_number(GetParam().text), GetParam().number);
}

// Leading blanks are skipped, and reading stops at the first character that cannot continue a
// decimal number: "-3.25元" gives -3.25, "3,5" gives 3 and "1.2.3" gives 1.2. Without a digit the
// result is 0, and a sign must touch its digits, so "- 5" is 0 too.
INSTANTIATE_TEST_SUITE_P(Texts, TextToNumberTable,
                         ::testing::Values(ToNumberCase{"12.5", 12.5}, ToNumberCase{"0.01", 0.01},
                                           ToNumberCase{"  7", 7}, ToNumberCase{"-3.25元", -3.25},
                                           ToNumberCase{"+2", 2}, ToNumberCase{".5", 0.5},
                                           ToNumberCase{"5.", 5}, ToNumberCase{"3,5", 3},
                                           ToNumberCase{"1.2.3", 1.2}, ToNumberCase{"", 0},
                                           ToNumberCase{"abc", 0}, ToNumberCase{"-", 0},
                                           ToNumberCase{".", 0}, ToNumberCase{"- 5", 0}));

// Numbers too long for a double saturate on their own side instead of failing or wrapping.
TEST(TextToNumber, OverlongNumbersStayOnTheirSide) {
    // Four hundred nines is about 1e400, past the largest double near 1.8e308, so the result is
    // positive infinity.
    EXPECT_EQ(text_to_number(std::string(400, '9')), std::numeric_limits<double>::infinity());
    // A point followed by 400 zeros and a 1 is 1e-401, below the smallest subnormal double near
    // 4.9e-324, so it reads as exactly zero.
    EXPECT_EQ(text_to_number("0." + std::string(400, '0') + "1"), 0.0);
}

// One row: the text given to text_to_integer and the exact 64-bit value expected.
struct ToIntegerCase {
    const char* text;
    std::int64_t number;
};

void PrintTo(const ToIntegerCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class TextToIntegerTable : public ::testing::TestWithParam<ToIntegerCase> {};

TEST_P(TextToIntegerTable, ReadsTheLeadingDigits) {
    // Compared with EXPECT_EQ, because the result is an exact integer.
    EXPECT_EQ(text_to_integer(GetParam().text), GetParam().number);
}

// Reading stops at the first non-digit, so 12.9 truncates to 12 and a leading letter gives 0.
// Values beyond the int64 range clamp to the nearer end: 9223372036854775808 is one past the
// maximum and reads as the maximum. The 18-digit last row lies above 2^53, where neighbouring
// doubles are 16 apart, so it passes only if the digits are accumulated as integers and not
// through a double.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextToIntegerTable,
    ::testing::Values(
        ToIntegerCase{"42", 42}, ToIntegerCase{" -7abc", -7}, ToIntegerCase{"12.9", 12},
        ToIntegerCase{"", 0}, ToIntegerCase{"x1", 0}, ToIntegerCase{"+15", 15},
        ToIntegerCase{"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        ToIntegerCase{"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        ToIntegerCase{"9223372036854775808", std::numeric_limits<std::int64_t>::max()},
        ToIntegerCase{"-99999999999999999999", std::numeric_limits<std::int64_t>::min()},
        ToIntegerCase{"134567890123456789", 134567890123456789}));

// One row: the zone the machine is set to, a Unix time in seconds, and the text expected for it.
struct MomentCase {
    const char* zone;
    std::int64_t seconds;
    const char* text;
};

// Labels a failing row by its zone and stamp.
void PrintTo(const MomentCase& c, std::ostream* os) {
    *os << c.zone << " " << c.seconds;
}

class UnixTimeToTextTable : public ::testing::TestWithParam<MomentCase> {};

// unix_time_to_text reads the stamp in the process's local zone, which ScopedTimeZone sets for
// this row for as long as zone lives.
TEST_P(UnixTimeToTextTable, ReadsOnTheMachinesClock) {
    const testing::ScopedTimeZone zone(GetParam().zone);
    EXPECT_EQ(unix_time_to_text(GetParam().seconds), GetParam().text);
}

// Asia/Shanghai is UTC+8 with no summer time, so its rows are the UTC reading plus eight hours.
constexpr const char* kShanghai = "Asia/Shanghai";
constexpr const char* kUtc = "UTC";

// Parts are dropped from the right while they are zero: 0 in Shanghai is 08:00:00 and shows only
// the hour, -28800 (eight hours before the epoch) is local midnight and shows only the date, and 1
// needs its seconds, so the zero minutes still show as 0分. In New York, 1720000000 is 09:46:40 UTC
// under summer time (UTC-4), hence 5时46分40秒, while 1704067200 in winter (UTC-5) lands at 19时 on
// the previous day.
INSTANTIATE_TEST_SUITE_P(
    Stamps, UnixTimeToTextTable,
    ::testing::Values(MomentCase{kShanghai, 0, "1970年1月1日8时"},
                      MomentCase{kShanghai, -28800, "1970年1月1日"},  // midnight: no time part
                      MomentCase{kShanghai, 1, "1970年1月1日8时0分1秒"},
                      MomentCase{kShanghai, 60, "1970年1月1日8时1分"},
                      MomentCase{kShanghai, -28801, "1969年12月31日23时59分59秒"},
                      MomentCase{kShanghai, 951798896, "2000年2月29日12时34分56秒"},
                      MomentCase{kShanghai, 1735660799, "2024年12月31日23时59分59秒"},
                      MomentCase{kShanghai, 1735660800, "2025年1月1日"},
                      // 2100 is not a leap year.
                      MomentCase{kShanghai, 4107513600, "2100年3月1日"},
                      // The same moments on a machine that keeps UTC.
                      MomentCase{kUtc, 0, "1970年1月1日"},
                      MomentCase{kUtc, -1, "1969年12月31日23时59分59秒"},
                      MomentCase{kUtc, 1704067200, "2024年1月1日"},
                      MomentCase{kUtc, 1735660800, "2024年12月31日16时"},
                      MomentCase{kUtc, 4107513600, "2100年2月28日16时"},
                      // A zone behind UTC, with summer time.
                      MomentCase{"America/New_York", 1720000000, "2024年7月3日5时46分40秒"},
                      MomentCase{"America/New_York", 1704067200, "2023年12月31日19时"}));

// Only non-empty text is required at the two ends of the int64 range. The dates themselves are not
// checked, so the conversion only has to avoid overflowing or failing there.
TEST(UnixTimeToText, ExtremeStampsDoNotOverflow) {
    for (const char* zone : {kShanghai, kUtc}) {
        const testing::ScopedTimeZone in(zone);
        EXPECT_FALSE(unix_time_to_text(std::numeric_limits<std::int64_t>::max()).empty());
        EXPECT_FALSE(unix_time_to_text(std::numeric_limits<std::int64_t>::min()).empty());
    }
}

// One row: the machine's zone, a time written by a provider in Beijing time, and the text expected
// once it is moved to the machine's zone.
struct ProviderTimeCase {
    const char* zone;
    const char* beijing;  // as the provider gives it
    const char* shown;
};

void PrintTo(const ProviderTimeCase& c, std::ostream* os) {
    *os << c.zone << " " << c.beijing;
}

class ProviderTimeTable : public ::testing::TestWithParam<ProviderTimeCase> {};

// The result keeps the provider's layout, either fourteen compact digits or the dashed form, and
// only the numbers change.
TEST_P(ProviderTimeTable, ReadsBeijingTimeOnTheMachinesClockInTheProvidersLayout) {
    const testing::ScopedTimeZone zone(GetParam().zone);
    EXPECT_EQ(provider_time_in_local_zone(GetParam().beijing), GetParam().shown);
}

// On UTC every time moves back eight hours, crossing day, month and year ends: 2025-01-01 00:00:00
// becomes 2024-12-31 16:00:00, and 29 February appears only in 2024. Auckland, at UTC+12 in May,
// is four hours ahead of Beijing, so 20:30:12 becomes 00:30:12 on the next day. A wrong digit
// count, month 13, 29 February of a common year, hour 24 and year 0001 all come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Times, ProviderTimeTable,
    ::testing::Values(
        // A machine on Beijing time shows the provider's text as it is.
        ProviderTimeCase{kShanghai, "20240514183012", "20240514183012"},
        ProviderTimeCase{kShanghai, "2024-05-14 18:30:12", "2024-05-14 18:30:12"},
        // WeChat's time_end and Alipay's times on UTC: eight hours earlier, back over midnight,
        // the month's and the year's end, and the leap day.
        ProviderTimeCase{kUtc, "20240514183012", "20240514103012"},
        ProviderTimeCase{kUtc, "2024-05-14 07:59:59", "2024-05-13 23:59:59"},
        ProviderTimeCase{kUtc, "2025-01-01 00:00:00", "2024-12-31 16:00:00"},
        ProviderTimeCase{kUtc, "2024-03-01 03:00:00", "2024-02-29 19:00:00"},
        ProviderTimeCase{kUtc, "2023-03-01 03:00:00", "2023-02-28 19:00:00"},
        // Whatever stands around the time stays (a value the reply cut with its line end).
        ProviderTimeCase{kUtc, "2024-05-14 18:30:12\n", "2024-05-14 10:30:12\n"},
        // A zone behind UTC with summer time, on either side of its change.
        ProviderTimeCase{"America/New_York", "2024-07-03 17:46:40", "2024-07-03 05:46:40"},
        ProviderTimeCase{"America/New_York", "20240101080000", "20231231190000"},
        // A zone ahead of Beijing, into the next day.
        ProviderTimeCase{"Pacific/Auckland", "20240514203012", "20240515003012"},
        // Not one valid time: shown as given.
        ProviderTimeCase{kUtc, "", ""}, ProviderTimeCase{kUtc, "2024051418301", "2024051418301"},
        ProviderTimeCase{kUtc, "202405141830123", "202405141830123"},
        ProviderTimeCase{kUtc, "20241314183012", "20241314183012"},
        ProviderTimeCase{kUtc, "20230229120000", "20230229120000"},
        ProviderTimeCase{kUtc, "20240514243012", "20240514243012"},
        ProviderTimeCase{kUtc, "00010101070000", "00010101070000"}));

// No zone is set here, so these expectations treat the seconds as UTC. -2203891200 is 1900-03-01
// 00:00:00, and one second earlier must fall on 28 February, because 1900 is divisible by 100 but
// not by 400.
TEST(CivilFromUnixSeconds, CountsGregorianDaysBothWaysFrom1970) {
    const DateTime a = civil_from_unix_seconds(-2203891200);  // 1900-03-01
    EXPECT_EQ(a.year, 1900);
    EXPECT_EQ(a.month, 3);
    EXPECT_EQ(a.day, 1);
    const DateTime b = civil_from_unix_seconds(-2203891200 - 1);  // 1900 has no Feb 29
    EXPECT_EQ(b.year, 1900);
    EXPECT_EQ(b.month, 2);
    EXPECT_EQ(b.day, 28);
    EXPECT_EQ(b.hour, 23);
    EXPECT_EQ(b.minute, 59);
    EXPECT_EQ(b.second, 59);
}

// Fields are written from the year down to the last non-zero one, and every field above it is
// shown even when zero: 0 seconds with 30 minutes gives 0时30分, and 7 seconds forces 0时0分.
TEST(DateTimeText, ShowsTheSmallestNonZeroPartAndThoseAbove) {
    EXPECT_EQ(date_time_text({2024, 3, 5, 0, 30, 0}), "2024年3月5日0时30分");
    EXPECT_EQ(date_time_text({2024, 3, 5, 0, 0, 7}), "2024年3月5日0时0分7秒");
    EXPECT_EQ(date_time_text({2024, 10, 15, 9, 0, 0}), "2024年10月15日9时");
    EXPECT_EQ(date_time_text({2024, 10, 15, 0, 0, 0}), "2024年10月15日");
}

}  // namespace
}  // namespace corvanta

/*
 * Turns moments into the program's date-time text and into civil dates. Unix seconds become a
 * DateTime through localtime_r when the C library can place them, otherwise through the pure
 * arithmetic of civil_from_unix_seconds, and date_time_text writes that DateTime.
 * provider_time_in_local_zone first reads fourteen digits as a Beijing time, counts them back to
 * Unix seconds with days_from_civil, and sends those through the same local conversion before
 * writing the digits back in place.
 */
#include "common/date_time_text.h"

#include <cstdio>
#include <ctime>
#include <limits>
#include <vector>

namespace corvanta {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kBeijingOffset = 8 * 3600;

bool leap_year(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap_year(year) ? 29 : kDays[month - 1];
}

// Division rounding toward negative infinity, which the day counts need before 1970: -1 / 86400
// truncates to 0, but the remainder is non-zero and the signs differ, so this gives -1, the day
// 1969-12-31.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar: the inverse of the count in
// civil_from_unix_seconds, with the same eras.
std::int64_t days_from_civil(int year, int month, int day) {
    // For 1970-01-01: y is 1969, era 4, year_of_era 369, day_of_year (153*10+2)/5 = 306,
    // day_of_era 369*365 + 92 - 3 + 306 = 135080, and 4*146097 + 135080 - 719468 = 0.
    const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
    const std::int64_t era = floor_div(y, 400);
    const std::int64_t year_of_era = y - era * 400;
    const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

}  // namespace

// The time part runs to its last non-zero field, so a zero in the middle is still written:
// {2024,3,5,14,0,7} gives "2024年3月5日14时0分7秒", {2024,3,5,14,0,0} gives "2024年3月5日14时" and midnight
// gives the date alone.
std::string date_time_text(const DateTime& moment) {
    std::string text = std::to_string(moment.year) + "年" + std::to_string(moment.month) + "月" +
                       std::to_string(moment.day) + "日";
    if (moment.second != 0) {
        text += std::to_string(moment.hour) + "时" + std::to_string(moment.minute) + "分" +
                std::to_string(moment.second) + "秒";
    } else if (moment.minute != 0) {
        text += std::to_string(moment.hour) + "时" + std::to_string(moment.minute) + "分";
    } else if (moment.hour != 0) {
        text += std::to_string(moment.hour) + "时";
    }
    return text;
}

DateTime civil_from_unix_seconds(std::int64_t seconds) {
    const std::int64_t days = floor_div(seconds, kSecondsPerDay);
    const std::int64_t of_day = (seconds % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay;

    // Days since 1970-01-01 to the proleptic Gregorian calendar, counted in 400-year eras that
    // start on March 1st so that the leap day falls at the end of each year.
    const std::int64_t z = days + 719468;
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t day_of_era = z - era * 146097;
    // For seconds 0: z is 719468, era 4, day_of_era 135080, year_of_era (135080 - 92 + 3) / 365 =
    // 369, day_of_year 306, shifted_month 10, hence month 1, year 1970 and day 1.
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;  // 0 = March
    const std::int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;

    DateTime moment;
    moment.year = static_cast<int>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
    moment.month = static_cast<int>(month);
    moment.day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
    moment.hour = static_cast<int>(of_day / 3600);
    moment.minute = static_cast<int>(of_day % 3600 / 60);
    moment.second = static_cast<int>(of_day % 60);
    return moment;
}

DateTime local_date_time(std::int64_t seconds) {
    // A time stamp from the wire can be anything: one the C library cannot place in the time zone
    // (a year beyond its reach) reads on the UTC calendar rather than not at all.
    const std::time_t moment = static_cast<std::time_t>(seconds);
    std::tm local{};
    // The round trip through time_t turns away seconds a narrower time_t cannot hold, and the last
    // test keeps tm_year + 1900 from overflowing int.
    if (static_cast<std::int64_t>(moment) == seconds && localtime_r(&moment, &local) &&
        local.tm_year <= std::numeric_limits<int>::max() - 1900) {
        return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour,        local.tm_min,     local.tm_sec};
    }
    return civil_from_unix_seconds(seconds);
}

std::string unix_time_to_text(std::int64_t seconds) {
    return date_time_text(local_date_time(seconds));
}

std::string provider_time_in_local_zone(std::string_view text) {
    constexpr std::size_t kDigits = 14;
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] >= '0' && text[i] <= '9') at.push_back(i);
    // Digits count wherever they stand, so "2024-03-05 12:00:00" and "20240305120000" both yield
    // fourteen; any other count leaves the text as it is.
    if (at.size() != kDigits) return std::string(text);
    auto number = [&](std::size_t from, std::size_t count) {
        int n = 0;
        for (std::size_t i = from; i < from + count; ++i) n = n * 10 + (text[at[i]] - '0');
        return n;
    };
    const DateTime beijing{number(0, 4), number(4, 2),  number(6, 2),
                           number(8, 2), number(10, 2), number(12, 2)};
    // Impossible dates such as 20230229 are turned away here, since days_from_civil would just
    // count them on into the next month.
    if (beijing.month < 1 || beijing.month > 12 || beijing.day < 1 ||
        beijing.day > days_in_month(beijing.year, beijing.month) || beijing.hour > 23 ||
        beijing.minute > 59 || beijing.second > 59)
        return std::string(text);
    // For "20240305120000" this is 12:00 Beijing less eight hours, 04:00:00 UTC on 2024-03-05.
    const std::int64_t seconds =
        days_from_civil(beijing.year, beijing.month, beijing.day) * kSecondsPerDay +
        beijing.hour * 3600 + beijing.minute * 60 + beijing.second - kBeijingOffset;
    const DateTime local = local_date_time(seconds);
    // Only a four-digit year keeps the output at exactly fourteen digits, one for each position in
    // `at`, with the terminator fitting the buffer.
    if (local.year < 1000 || local.year > 9999) return std::string(text);
    char digits[kDigits + 1];
    std::snprintf(digits, sizeof digits, "%04d%02d%02d%02d%02d%02d", local.year, local.month,
                  local.day, local.hour, local.minute, local.second);
    std::string out(text);
    for (std::size_t i = 0; i < kDigits; ++i) out[at[i]] = digits[i];
    return out;
}

std::string local_time_format(std::int64_t seconds, const char* format) {
    const std::time_t moment = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&moment, &local);
    char text[128];
    const std::size_t n = std::strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}

}  // namespace corvanta

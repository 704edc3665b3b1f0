#pragma once
// The program's date-time text: "%d年%d月%d日" then "%d时%d分%d秒", "%d时%d分" or "%d时"
// depending on which of second, minute and hour are not 0; numbers without leading zeros.
#include <cstdint>
#include <string>

namespace corvanta {

struct DateTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

/// The date-time text of a moment.
std::string date_time_text(const DateTime& moment);

/// Civil date-time of `seconds` after 1970-01-01 00:00:00 (no time zone applied).
DateTime civil_from_unix_seconds(std::int64_t seconds);

/// The date-time text of the moment `seconds` after 1970-01-01 00:00:00 UTC on the machine's clock
/// (its time zone, TZ when set). Every moment the program shows goes through here: server time
/// stamps, provider time stamps and the clock's own now.
std::string unix_time_to_text(std::int64_t seconds);

/// The moment `seconds` after 1970-01-01 00:00:00 UTC on the machine's clock, as strftime writes
/// it with `format` ("%Y-%m-%d %H:%M:%S" for the program's own records).
std::string local_time_format(std::int64_t seconds, const char* format);

}  // namespace corvanta

#pragma once
// The program's date-time text: "%d年%d月%d日" then "%d时%d分%d秒", "%d时%d分" or "%d时"
// depending on which of second, minute and hour are not 0; numbers without leading zeros.
#include <cstdint>
#include <string>
#include <string_view>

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

/// The civil date-time of `seconds` after 1970-01-01 00:00:00 UTC in the machine's time zone (TZ
/// when set); on the UTC calendar where the C library cannot place it.
DateTime local_date_time(std::int64_t seconds);

/// The providers give their times as wall-clock text on Beijing time (UTC+8, without summer
/// time since 1991): WeChat's time_end "yyyyMMddHHmmss", Alipay's "yyyy-MM-dd HH:mm:ss". The same
/// text with its 14 digits written again for the same moment in the machine's time zone, in the
/// text's own layout (separators and whatever stands around them kept). A text whose digits are
/// not one valid such time comes back as it is.
std::string provider_time_in_local_zone(std::string_view text);

/// The moment `seconds` after 1970-01-01 00:00:00 UTC on the machine's clock, as strftime writes
/// it with `format` ("%Y-%m-%d %H:%M:%S" for the program's own records).
std::string local_time_format(std::int64_t seconds, const char* format);

}  // namespace corvanta

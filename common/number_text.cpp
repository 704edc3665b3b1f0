#include "common/number_text.h"

#include <cctype>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

namespace corvanta {

namespace {

std::size_t skip_spaces(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    return pos;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string number_text(double value) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "%.13g", value);
    std::string text(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    // A toolkit may switch the C locale; amounts on the wire and in the bill book keep their point.
    const char* point = std::localeconv()->decimal_point;
    if (point != nullptr && std::strcmp(point, ".") != 0 && *point != '\0') {
        const std::size_t at = text.find(point);
        if (at != std::string::npos) text.replace(at, std::strlen(point), ".");
    }
    return text;
}

double text_to_number(std::string_view text) {
    std::size_t pos = skip_spaces(text);
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    const std::size_t start = pos;
    while (pos < text.size() && is_digit(text[pos])) ++pos;
    std::size_t digits = pos - start;
    if (pos < text.size() && text[pos] == '.') {
        const std::size_t fraction = ++pos;
        while (pos < text.size() && is_digit(text[pos])) ++pos;
        digits += pos - fraction;
    }
    if (digits == 0) return 0;
    // "0" in front makes ".5" and "5." both plain decimal numbers for from_chars.
    std::string number = "0";
    number.append(text.substr(start, pos - start));
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too many digits for a double: a whole part beyond its range, or a fraction below it.
        const bool large = number.find_first_of("123456789") < number.find('.');
        value = large ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

std::int64_t text_to_integer(std::string_view text) {
    std::size_t pos = skip_spaces(text);
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    // Accumulated as a negative number, which reaches the full range of the type.
    std::int64_t value = 0;
    for (; pos < text.size() && is_digit(text[pos]); ++pos) {
        const int digit = text[pos] - '0';
        if (value < (kMin + digit) / 10) return negative ? kMin : kMax;
        value = value * 10 - digit;
    }
    if (negative) return value;
    return value == kMin ? kMax : -value;
}

}  // namespace corvanta

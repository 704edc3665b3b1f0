/*
 * Builds small texts shared by the simulated peers: a recursive matcher for payment-code patterns,
 * random letters and digits from a per-thread generator, the current Beijing time formatted with
 * strftime, and the proxy pages' result page. The only state is each thread's own generator.
 */
#include "sandbox/peer_text.h"

#include <cctype>
#include <ctime>
#include <random>

namespace corvanta::sandbox {

bool matches_code_pattern(std::string_view pattern, std::string_view text) {
    // An empty pattern matches only empty text, so a trailing "*" can still match the empty rest.
    if (pattern.empty()) return text.empty();
    if (pattern[0] == '*') {
        // "*" tries every split, from taking nothing up to the whole rest; e.g. "*5" on "125"
        // fails at skips 0 and 1 and matches at skip 2.
        for (std::size_t skip = 0; skip <= text.size(); ++skip)
            if (matches_code_pattern(pattern.substr(1), text.substr(skip))) return true;
        return false;
    }
    if (text.empty()) return false;
    const char p = pattern[0];
    // The byte goes through unsigned char because std::isdigit on a negative char is undefined.
    const bool same = p == '?' || (p == '#' ? std::isdigit(static_cast<unsigned char>(text[0])) != 0
                                            : p == text[0]);
    return same && matches_code_pattern(pattern.substr(1), text.substr(1));
}

std::string random_text(std::size_t length) {
    static constexpr char kAlphabet[] =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    thread_local std::mt19937 generator{std::random_device{}()};
    // The array holds 62 characters plus the terminating NUL, so sizeof is 63 and the last valid
    // index is 61.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += kAlphabet[pick(generator)];
    return text;
}

std::string beijing_time_text(const char* layout) {
    // Beijing keeps UTC+8 all year.
    const std::time_t now = std::time(nullptr) + 8 * 3600;
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[64];
    // strftime returns 0 when the result does not fit in 64 bytes, which gives an empty string.
    const std::size_t length = std::strftime(text, sizeof text, layout, &parts);
    return std::string(text, length);
}

std::string proxy_result_page(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [name, value] : fields)
        out += "<font color='#f00;'>" + name + "</font> : " + value + " <br/>";
    return out;
}

}  // namespace corvanta::sandbox

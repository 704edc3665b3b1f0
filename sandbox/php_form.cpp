/*
 * Reads query strings and form bodies as the maker's PHP pages see them. php_form_pairs splits and
 * decodes the pairs in order. php_form folds those pairs into a map, and php_form_gbk converts
 * that map's names and values from GBK to UTF-8.
 */
#include "sandbox/php_form.h"

#include <algorithm>

#include "common/encoding.h"
#include "common/url_codec.h"

namespace corvanta::sandbox {
namespace {

std::string php_decoded_bytes(std::string_view raw) {
    // "+" becomes a space before percent-decoding, so "%2B" still yields a literal "+"; e.g.
    // "a+%2B" decodes to "a +".
    std::string plus_as_space(raw);
    std::replace(plus_as_space.begin(), plus_as_space.end(), '+', ' ');
    return url_decode_bytes(plus_as_space);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> php_form_pairs(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!text.empty()) {
        // On the last pair this is npos, and substr(0, npos) takes the rest of the text.
        const std::size_t amp = text.find('&');
        const std::string_view pair = text.substr(0, amp);
        const std::size_t equals = pair.find('=');
        // A pair like "=x" or an empty pair from "&&" decodes to an empty name and is skipped
        // below.
        std::string name = php_decoded_bytes(pair.substr(0, equals));
        if (!name.empty())
            pairs.emplace_back(std::move(name), equals == std::string_view::npos
                                                    ? std::string()
                                                    : php_decoded_bytes(pair.substr(equals + 1)));
        if (amp == std::string_view::npos) break;
        // A trailing "&" leaves the text empty, which ends the loop without adding a pair.
        text.remove_prefix(amp + 1);
    }
    return pairs;
}

std::map<std::string, std::string> php_form(std::string_view text) {
    std::map<std::string, std::string> form;
    // Later assignments overwrite earlier ones, so the last of repeated names wins.
    for (auto& [name, value] : php_form_pairs(text)) form[std::move(name)] = std::move(value);
    return form;
}

std::map<std::string, std::string> php_form_gbk(std::string_view text) {
    std::map<std::string, std::string> form;
    // The conversion runs after the map is built, so if two raw names convert to the same UTF-8,
    // the one later in raw-byte order wins.
    for (auto& [name, value] : php_form(text)) form[gbk_to_utf8(name)] = gbk_to_utf8(value);
    return form;
}

}  // namespace corvanta::sandbox

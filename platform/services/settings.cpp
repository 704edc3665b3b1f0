/*
 * Looks up build settings by name in a table of compiled-in values that is built once, on the
 * first call. In development builds an environment variable, CORVANTA_ followed by the name in
 * upper case, is checked first and wins. https_only and setting_number both read through setting,
 * so such overrides reach them too.
 */
#include "platform/services/settings.h"

#include <cctype>
#include <cstdlib>
#include <map>

#include "common/number_text.h"
#include "platform/services/settings_values.h"

namespace corvanta {
namespace {

// A release speaks only https, to every peer and through every redirect; a development build also
// reaches the simulated peers over plain http (CORVANTA_HTTPS_ONLY=1 tries the release's rule).
#ifdef CORVANTA_ENV_OVERRIDES
constexpr const char* kHttpsOnly = "0";
#else
constexpr const char* kHttpsOnly = "1";
#endif

// The transparent comparator std::less<> lets find take a string_view without building a
// std::string.
const std::map<std::string, std::string, std::less<>>& compiled_settings() {
    static const std::map<std::string, std::string, std::less<>> values = {
        {"base_url", CORVANTA_SETTING_BASE_URL},
        {"field_key", CORVANTA_SETTING_FIELD_KEY},
        {"maker_contact_link", CORVANTA_SETTING_MAKER_CONTACT_LINK},
        {"http_connect_timeout_ms", CORVANTA_SETTING_HTTP_CONNECT_TIMEOUT_MS},
        {"http_total_timeout_ms", CORVANTA_SETTING_HTTP_TOTAL_TIMEOUT_MS},
        {"receipt_hotline", CORVANTA_SETTING_RECEIPT_HOTLINE},
        {"wechat_public_api_base", CORVANTA_SETTING_WECHAT_PUBLIC_API_BASE},
        {"demo_account_name", CORVANTA_SETTING_DEMO_ACCOUNT_NAME},
        {"demo_account_password", CORVANTA_SETTING_DEMO_ACCOUNT_PASSWORD},
        {"help_page_url", CORVANTA_SETTING_HELP_PAGE_URL},
        {"alipay_signup_page_url", CORVANTA_SETTING_ALIPAY_SIGNUP_PAGE_URL},
        {"baidu_wallet_page_url", CORVANTA_SETTING_BAIDU_WALLET_PAGE_URL},
        {"wechat_pay_api_base", CORVANTA_SETTING_WECHAT_PAY_API_BASE},
        {"wechat_client_ip", CORVANTA_SETTING_WECHAT_CLIENT_IP},
        {"wechat_notify_url", CORVANTA_SETTING_WECHAT_NOTIFY_URL},
        {"scanner_burst_gap_ms", CORVANTA_SETTING_SCANNER_BURST_GAP_MS},
        {"update_download_limit_ms", CORVANTA_SETTING_UPDATE_DOWNLOAD_LIMIT_MS},
        {"update_public_key", CORVANTA_SETTING_UPDATE_PUBLIC_KEY},
        {"https_only", kHttpsOnly},
    };
    return values;
}

}  // namespace

std::string setting(std::string_view name) {
#ifdef CORVANTA_ENV_OVERRIDES
    // For example, "base_url" is read from CORVANTA_BASE_URL. A variable that is set but empty
    // still wins and yields "".
    std::string variable = "CORVANTA_";
    for (char c : name) variable += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (const char* value = std::getenv(variable.c_str())) return value;
#endif
    const auto& values = compiled_settings();
    // An unknown name, or one missing from the table, yields an empty string.
    auto found = values.find(name);
    return found == values.end() ? std::string() : found->second;
}

bool https_only() {
    // Only the exact text "1" counts, so "true" or " 1" means false.
    return setting("https_only") == "1";
}

long setting_number(std::string_view name, long fallback) {
    std::string text = setting(name);
    // Only the first character is checked. "-5", " 5" and "" all give the fallback, while "007" is
    // passed on to text_to_integer.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return fallback;
    return static_cast<long>(text_to_integer(text));
}

}  // namespace corvanta

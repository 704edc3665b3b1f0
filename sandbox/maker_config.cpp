/*
 * Builds and amends the maker server's configuration: a built-in default with one demo account,
 * and key=value text that overwrites fields of an existing MakerConfig. The text parser trims each
 * line and skips blanks and comments. Each key goes either to a top-level field or, as
 * account.NAME.FIELD, to a string of a MakerAccount through account_field. The file loader reads
 * the whole file and hands it to the same parser. Errors throw with the line number, and the lines
 * before the bad one stay applied.
 */
#include "sandbox/maker_config.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace corvanta::sandbox {
namespace {

// Strips spaces and tabs at both ends plus a trailing '\r', so CRLF files parse like LF ones.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Maps a FIELD name to the string it sets in the account or in its info. An unknown name gives
// nullptr, which the parser uses first to reject the key and then to write the value.
std::string* account_field(MakerAccount& account, std::string_view name) {
    AccountInfoReply& info = account.info;
    if (name == "password") return &account.password;
    if (name == "refusal_reason") return &account.refusal_reason;
    if (name == "wechat_app_secret") return &info.wechat_app_secret;
    if (name == "wechat_appid") return &info.wechat_appid;
    if (name == "wechat_mch_id") return &info.wechat_mch_id;
    if (name == "wechat_api_key") return &info.wechat_api_key;
    if (name == "alipay_appid") return &info.alipay_appid;
    if (name == "alipay_account") return &info.alipay_account;
    if (name == "merchant_name") return &info.merchant_name;
    if (name == "redpack_sender_name") return &info.redpack_sender_name;
    if (name == "merchant_status") return &info.merchant_status;
    if (name == "sub_merchant_flag") return &info.sub_merchant_flag;
    if (name == "wechat_sub_appid") return &info.wechat_sub_appid;
    if (name == "wechat_sub_mch_id") return &info.wechat_sub_mch_id;
    return nullptr;
}

// Accepts one to four decimal digits only, so stoul cannot overflow or see a sign: "0012" gives
// 12, while "", "-1" and "12345" throw.
std::size_t field_count(std::string_view value, const std::string& where) {
    if (value.empty() || value.size() > 4 ||
        value.find_first_not_of("0123456789") != std::string_view::npos)
        throw std::invalid_argument(where + ": not a field count");
    return static_cast<std::size_t>(std::stoul(std::string(value)));
}

}  // namespace

MakerConfig default_maker_config(std::string field_key, std::string_view base_url) {
    MakerConfig config;
    config.field_key = std::move(field_key);
    config.version = "4.1";
    if (!base_url.empty()) config.download_url = std::string(base_url) + "upd.htm";
    config.notice = "欢迎使用 Corvanta 收银助手";
    config.title = "Corvanta收银";
    config.update_mode = "0";

    MakerAccount demo;
    demo.password = "demo123";
    demo.info.wechat_app_secret = "5f85223c2a4cbca56d9bbaa67e6a820a";
    demo.info.wechat_appid = "wx3c9a7e25d18f4b60";
    demo.info.wechat_mch_id = "1486520371";
    demo.info.wechat_api_key = "K7k2Zp3Ym8Oq0Kd8Ae8Wi8Fc3Bu1Pq8G";
    demo.info.alipay_appid = "2016083001821457";
    demo.info.alipay_account = "demo-shop@corvanta.test";
    demo.info.merchant_name = "Corvanta演示商户";
    demo.info.redpack_sender_name = "Corvanta演示店";
    demo.info.merchant_status = "0";
    demo.info.sub_merchant_flag = "0";
    demo.info.wechat_sub_appid = "0";
    demo.info.wechat_sub_mch_id = "";
    config.accounts.emplace("demo", std::move(demo));
    return config;
}

void apply_maker_config_text(std::string_view text, MakerConfig& config) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);  // a byte-order mark from a text editor
    // Counts every physical line, skipped ones included, so an error names the file's own line.
    std::size_t line_number = 0;
    while (!text.empty()) {
        ++line_number;
        const std::size_t end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        // The last line needs no newline; in that case the whole remainder is consumed.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // A comment must start the trimmed line; a '#' after a value is part of the value.
        if (line.empty() || line.front() == '#') continue;

        const std::string where = "line " + std::to_string(line_number);
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            throw std::invalid_argument(where + ": expected key=value");
        const std::string_view key = trim(line.substr(0, equals));
        // Only the first '=' splits the line, so a value may itself contain '='.
        const std::string value(trim(line.substr(equals + 1)));

        // A key repeated later overwrites the earlier value.
        if (key == "field_key")
            config.field_key = value;
        else if (key == "version")
            config.version = value;
        else if (key == "download_url")
            config.download_url = value;
        else if (key == "notice")
            config.notice = value;
        else if (key == "title")
            config.title = value;
        else if (key == "update_mode")
            config.update_mode = value;
        else if (key == "captcha_code")
            config.captcha_code = value;
        else if (key == "unknown_account_reason")
            config.unknown_account_reason = value;
        else if (key == "server_info_fields")
            config.server_info_field_count = field_count(value, where);
        else if (key == "account_fields")
            config.account_field_count = field_count(value, where);
        else if (key.substr(0, 8) == "account.") {
            const std::string_view rest = key.substr(8);
            // The last dot separates the field, so account names may contain dots:
            // "account.a.b.password" sets the password of account "a.b". A dot at position 0 means
            // an empty name and is rejected.
            const std::size_t dot = rest.rfind('.');
            if (dot == std::string_view::npos || dot == 0)
                throw std::invalid_argument(where + ": expected account.NAME.FIELD");
            // Checks the field name on a throwaway account first, so an unknown field throws
            // before operator[] would create the named account.
            MakerAccount probe;
            if (!account_field(probe, rest.substr(dot + 1)))
                throw std::invalid_argument(where + ": unknown account field \"" +
                                            std::string(rest.substr(dot + 1)) + "\"");
            MakerAccount& account = config.accounts[std::string(rest.substr(0, dot))];
            *account_field(account, rest.substr(dot + 1)) = value;
        } else {
            throw std::invalid_argument(where + ": unknown key \"" + std::string(key) + "\"");
        }
    }
}

void load_maker_config_file(const std::string& path, MakerConfig& config) {
    // Binary mode keeps the bytes as they are; trim later removes any '\r'.
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << file.rdbuf();
    apply_maker_config_text(text.str(), config);
}

}  // namespace corvanta::sandbox

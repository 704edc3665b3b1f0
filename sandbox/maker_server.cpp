/*
 * Answers the four maker pages the program calls, all from one MakerConfig held under a mutex. The
 * read-only pages take a copy through config() and convert each value to its field's code page.
 * They then pad or cut the list to the configured count, encipher each field with the field key
 * and join them, mostly inside the "[$$]" envelope. change_info instead locks the configuration
 * directly and edits the matched account's payment fields in place. The routes capture this, and
 * the destructor stops the HttpServer before the members go away.
 */
#include "sandbox/maker_server.h"

#include <map>
#include <vector>

#include "common/encoding.h"
#include "common/url_codec.h"
#include "sandbox/field_encipher.h"
#include "sandbox/php_form.h"

namespace corvanta::sandbox {
namespace {

// Fields the program does not read still travel, so the counts match the real replies.
constexpr std::string_view kUnreadField = "0";

// Puts kFieldSeparator only between fields: an empty list gives an empty string, and a single
// field comes back unchanged.
std::string joined(const std::vector<std::string>& fields) {
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) text += kFieldSeparator;
        text += fields[i];
    }
    return text;
}

// Cuts or pads the plain fields to `count`, then enciphers each under its own prefix.
std::string enciphered_fields(std::vector<std::string> plain, std::size_t count,
                              std::string_view key) {
    // Example: server_info builds five fields. With the default count 9, four "0" fields are
    // appended; with a count of 3 only version, download_url and notice remain.
    plain.resize(count, std::string(kUnreadField));
    std::vector<std::string> fields;
    fields.reserve(plain.size());
    for (const std::string& bytes : plain) fields.push_back(encipher_server_field(bytes, key));
    return joined(fields);
}

std::string enveloped(std::string_view payload) {
    return "[$$]" + std::string(payload) + "[/$$]";
}

HttpResponse text_reply(std::string body) {
    HttpResponse response;
    response.body = std::move(body);
    return response;
}

// Query values arrive percent-encoded GBK (or as raw GBK bytes); the configuration is UTF-8.
std::string query_text(const HttpRequest& request, std::string_view name) {
    return url_decode(request.query_value(name), false);
}

}  // namespace

// The handlers capture this, so they must not run once the object is gone; the destructor stops
// them first.
MakerServer::MakerServer(MakerConfig config, std::uint16_t port)
    : config_(std::move(config)), http_(port) {
    http_.route("/qu_info.php",
                [this](const HttpRequest& request) { return server_info(request); });
    http_.route("/login.php", [this](const HttpRequest& request) { return login(request); });
    http_.route("/queryinfo.php",
                [this](const HttpRequest& request) { return account_info(request); });
    http_.route("/change_info.php",
                [this](const HttpRequest& request) { return change_info(request); });
}

MakerServer::~MakerServer() {
    // Stops serving before the members are destroyed, so no route lambda reaches a destroyed
    // config_.
    http_.stop();
}

// Returns a copy, so the handlers read it without holding mutex_.
MakerConfig MakerServer::config() const {
    std::lock_guard lock(mutex_);
    return config_;
}

void MakerServer::set_config(MakerConfig config) {
    std::lock_guard lock(mutex_);
    config_ = std::move(config);
}

void MakerServer::set_account_password(const std::string& account, std::string password) {
    std::lock_guard lock(mutex_);
    // An unknown account is left alone without any error.
    if (auto found = config_.accounts.find(account); found != config_.accounts.end())
        found->second.password = std::move(password);
}

// notice and title travel percent-encoded; the other fields travel as GBK.
HttpResponse MakerServer::server_info(const HttpRequest&) const {
    const MakerConfig config = this->config();
    std::vector<std::string> plain = {
        utf8_to_gbk(config.version), utf8_to_gbk(config.download_url), url_encode(config.notice),
        url_encode(config.title),    utf8_to_gbk(config.update_mode),
    };
    return text_reply(
        enciphered_fields(std::move(plain), config.server_info_field_count, config.field_key));
}

HttpResponse MakerServer::login(const HttpRequest& request) const {
    const MakerConfig config = this->config();
    const std::string account = query_text(request, "u_user");
    const std::string password = query_text(request, "u_pass");
    // An unknown account gets unknown_account_reason. A known one gets the success text, or that
    // account's own refusal_reason when the password differs.
    std::string outcome = config.unknown_account_reason;
    if (auto found = config.accounts.find(account); found != config.accounts.end())
        outcome = found->second.password == password ? "登陆成功" : found->second.refusal_reason;
    // The outcome travels as one enciphered GBK field inside the envelope.
    return text_reply(enveloped(encipher_server_field(utf8_to_gbk(outcome), config.field_key)));
}

HttpResponse MakerServer::account_info(const HttpRequest& request) const {
    const MakerConfig config = this->config();
    auto found = config.accounts.find(query_text(request, "u_user"));
    // An unknown account gets an empty envelope rather than padded fields.
    if (found == config.accounts.end()) return text_reply(enveloped(""));
    const AccountInfoReply& info = found->second.info;
    const std::string unread(kUnreadField);
    // The order, with its five "0" placeholders, fixes each field's position in the reply. With
    // account_field_count 17 nothing is padded or cut.
    std::vector<std::string> plain = {
        utf8_to_gbk(info.wechat_app_secret),
        utf8_to_gbk(info.wechat_appid),
        utf8_to_gbk(info.wechat_mch_id),
        utf8_to_gbk(info.wechat_api_key),
        unread,
        unread,
        unread,
        unread,
        unread,
        utf8_to_gbk(info.alipay_appid),
        utf8_to_gbk(info.alipay_account),
        info.merchant_name,  // these two travel as UTF-8
        info.redpack_sender_name,
        utf8_to_gbk(info.merchant_status),
        utf8_to_gbk(info.sub_merchant_flag),
        utf8_to_gbk(info.wechat_sub_appid),
        utf8_to_gbk(info.wechat_sub_mch_id),
    };
    return text_reply(enveloped(
        enciphered_fields(std::move(plain), config.account_field_count, config.field_key)));
}

}  // namespace corvanta::sandbox

namespace corvanta::sandbox {

HttpResponse MakerServer::change_info(const HttpRequest& request) {
    // The whole update runs under mutex_, and config() is not called here because it would lock
    // mutex_ a second time.
    std::map<std::string, std::string> form = php_form_gbk(request.body);
    std::lock_guard lock(mutex_);
    // operator[] inserts an empty e_user when the form lacks it, so a missing name looks up the
    // empty account name.
    auto found = config_.accounts.find(form["e_user"]);
    std::string reply = config_.parameters_refused_reply;
    // Only a known account with a matching stored password gets its fields changed; any other case
    // keeps the refused reply.
    if (found != config_.accounts.end() && found->second.password == form["e_pass"]) {
        AccountInfoReply& info = found->second.info;
        const std::pair<const char*, std::string AccountInfoReply::*> keys[] = {
            {"e_wx_gzh", &AccountInfoReply::wechat_app_secret},
            {"e_wx_appid", &AccountInfoReply::wechat_appid},
            {"e_wx_mch_id", &AccountInfoReply::wechat_mch_id},
            {"e_wx_key", &AccountInfoReply::wechat_api_key},
            {"e_wx_sub_appid", &AccountInfoReply::wechat_sub_appid},
            {"e_wx_sub_mch_id", &AccountInfoReply::wechat_sub_mch_id},
            {"e_zfb_appid", &AccountInfoReply::alipay_appid},
            {"e_zfb_zh", &AccountInfoReply::alipay_account},
        };
        // A key the form lacks leaves its stored value.
        for (const auto& [key, field] : keys)
            if (auto value = form.find(key); value != form.end()) info.*field = value->second;
        reply = config_.parameters_stored_reply;
    }
    // One enciphered field, without the envelope of the other pages.
    return text_reply(encipher_server_field(utf8_to_gbk(reply), config_.field_key));
}

}  // namespace corvanta::sandbox

#pragma once
// What the simulated maker's server answers: versions and captions for "qu_info.php", and the shop
// accounts for "login.php", "queryinfo.php" and "change_info.php". Texts are UTF-8 here; the server
// puts them on the wire in the code page each field uses.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "common/server_reply.h"

namespace corvanta::sandbox {

/// One shop account of the maker's server.
struct MakerAccount {
    std::string password;
    std::string refusal_reason =
        "用户名或密码错误";  // the login reply when the password does not match
    AccountInfoReply info;   // what "queryinfo.php" hands out
};

struct MakerConfig {
    std::string field_key;          // six digits shared with the program
    std::string version = "4.1";    // newest program version
    std::string download_url;       // update page; the package is this with bytes 28-30 as "zip"
    std::string notice;             // notice text
    std::string title;              // product title
    std::string update_mode = "0";  // "1" forced, "0" optional, "" none
    std::size_t server_info_field_count = 9;  // fields of the "qu_info.php" reply (9 is right)
    std::size_t account_field_count = 17;     // fields of the "queryinfo.php" reply (17 is right)
    std::string unknown_account_reason = "用户名或密码错误";  // login reply for an unknown account
    // What "change_info.php" answers when it stored the parameters, and when the account or its
    // password is wrong (the program shows either followed by "请重新登录").
    std::string parameters_stored_reply = "参数修改成功，";
    std::string parameters_refused_reply = "用户名或密码错误，";
    std::map<std::string, MakerAccount> accounts;  // by account name
    std::string captcha_code;  // the code every captcha picture shows; empty: four random digits
};

/// The configuration the sandbox program starts with: version "4.1", title "Corvanta收银", a
/// notice, update mode "0" and the account demo/demo123 with working-looking payment parameters.
/// `base_url` ("http://127.0.0.1:PORT/"), when given, makes the download address base_url +
/// "upd.htm".
MakerConfig default_maker_config(std::string field_key, std::string_view base_url = {});

/// Applies "key=value" lines (UTF-8; blank lines and lines starting with "#" are skipped) to
/// `config`. Keys: field_key, version, download_url, notice, title, update_mode, captcha_code,
/// server_info_fields, account_fields, unknown_account_reason, and account.NAME.FIELD where FIELD
/// is password, refusal_reason or a field of AccountInfoReply (wechat_app_secret, wechat_appid,
/// wechat_mch_id, wechat_api_key, alipay_appid, alipay_account, merchant_name, redpack_sender_name,
/// merchant_status, sub_merchant_flag, wechat_sub_appid, wechat_sub_mch_id); an account named for
/// the first time starts with an empty password and empty fields. Throws std::invalid_argument
/// naming the line on an unknown key, a line without "=" or a count that is not a number.
void apply_maker_config_text(std::string_view text, MakerConfig& config);

/// The same for a file; throws std::runtime_error when it cannot be read.
void load_maker_config_file(const std::string& path, MakerConfig& config);

}  // namespace corvanta::sandbox

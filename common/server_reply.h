#pragma once
// Reply forms of the maker's server: the envelope and the two field records.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

inline constexpr std::string_view kFieldSeparator = "|----|";

/// The text between "[$$]" and the following "[/$$]" (case-insensitive); nothing when a marker is
/// missing.
std::optional<std::string> envelope_payload(std::string_view reply);

/// The login result ("login.php"): the whole envelope payload is one field, deciphered from GBK to
/// UTF-8.
std::string decode_login_result(std::string_view payload, std::string_view key,
                                const std::function<void()>& after_group = {});

/// Fields of "qu_info.php" after deciphering (UTF-8).
struct ServerInfoReply {
    std::string latest_version, download_url, notice_text, product_title, update_mode;
};

/// Deciphers fields 0 to 4 of a nine-field reply (the caller has checked the count).
ServerInfoReply decode_server_info(const std::vector<std::string>& fields, std::string_view key,
                                   const std::function<void()>& after_group = {});

/// Fields of "queryinfo.php" after deciphering (UTF-8).
struct AccountInfoReply {
    std::string wechat_app_secret, wechat_appid, wechat_mch_id, wechat_api_key;
    std::string alipay_appid, alipay_account;
    std::string merchant_name, redpack_sender_name, merchant_status;
    std::string sub_merchant_flag, wechat_sub_appid, wechat_sub_mch_id;
};

/// Deciphers fields 0-3 and 9-16 of an account reply of at least 17 fields (the caller has
/// checked).
AccountInfoReply decode_account_info(const std::vector<std::string>& fields, std::string_view key,
                                     const std::function<void()>& after_group = {});

/// One entry of a feedback list ("listguest.php", "listguest_my.php") as the list shows it; the
/// cells a record lacks are empty.
struct GuestbookRecord {
    std::string gid, message, reply;
    std::string day;  // the posting time as year-month-day without leading zeros ("2016-1-26")
    std::string author;
    bool operator==(const GuestbookRecord&) const = default;
};

/// Whether a list payload, the GBK bytes as they came, says that there are no entries.
bool says_no_guestbook_entries(std::string_view payload);

/// The entries of a list payload: percent-encoded UTF-8, records joined by "{}", fields by "|"
/// (a separator inside a text after decoding splits it too). None when the payload says there
/// are none or holds nothing.
std::vector<GuestbookRecord> decode_guestbook_records(std::string_view payload);

}  // namespace corvanta

namespace corvanta {

/// The update package's address made of the main program's download address: bytes 28 to 30
/// (1-based) of its GBK form become "zip"; a shorter address has "zip" from byte 28 on, or
/// appended when it is shorter than 28 bytes.
std::string update_package_address(std::string_view download_url);

}  // namespace corvanta

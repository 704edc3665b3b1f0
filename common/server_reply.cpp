/*
 * Decodes replies of the maker's server. envelope_payload cuts out the text between the markers,
 * and the decode functions pass each field of a record through FieldReader, which deciphers it
 * with the caller's key and callback and then converts the bytes to UTF-8 by the encoding that
 * field uses. Guestbook lists are not deciphered: they are percent-decoded and split into records
 * and cells, and entry_day turns each time stamp into a short date. update_package_address derives
 * the package address from a download address by byte positions.
 */
#include "common/server_reply.h"

#include <algorithm>

#include "common/date_time_text.h"
#include "common/encoding.h"
#include "common/field_cipher.h"
#include "common/number_text.h"
#include "common/text_cut.h"
#include "common/url_codec.h"

namespace corvanta {

namespace {

constexpr std::string_view kOpenMarker = "[$$]";
constexpr std::string_view kCloseMarker = "[/$$]";

// Deciphers one field of a record; a field the record lacks reads as empty.
class FieldReader {
  public:
    FieldReader(const std::vector<std::string>& fields, std::string_view key,
                const std::function<void()>& after_group)
        : fields_(fields), key_(key), after_group_(after_group) {}

    // An index past the end yields an empty text without calling the decipher, so a short record
    // reads its missing fields as empty.
    std::string raw(std::size_t index) const {
        if (index >= fields_.size()) return {};
        return decipher_server_field(fields_[index], key_, after_group_);
    }
    // gbk, utf8 and url_encoded_utf8 differ only in how the deciphered bytes become UTF-8:
    // converted from GBK, repaired as UTF-8, or percent-decoded as UTF-8.
    std::string gbk(std::size_t index) const { return gbk_to_utf8(raw(index)); }
    std::string utf8(std::size_t index) const { return sanitize_utf8(raw(index)); }
    std::string url_encoded_utf8(std::size_t index) const { return url_decode(raw(index), true); }

  private:
    // The reader keeps references to the fields and the callback and a view of the key, so all
    // three must outlive it. Each use here builds the reader inside the decode call that owns
    // them.
    const std::vector<std::string>& fields_;
    std::string_view key_;
    const std::function<void()>& after_group_;
};

}  // namespace

std::optional<std::string> envelope_payload(std::string_view reply) {
    const std::size_t open = find_text(reply, kOpenMarker);
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t from = open + kOpenMarker.size();
    // The close marker is searched for only after the end of the open marker, so
    // "[/$$]x[$$]ab[/$$]" yields "ab".
    const std::size_t close = find_text(reply, kCloseMarker, from);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(reply.substr(from, close - from));
}

std::string decode_login_result(std::string_view payload, std::string_view key,
                                const std::function<void()>& after_group) {
    // The whole payload is wrapped as a one-field record so that it goes through the same reader
    // as the other replies.
    const std::vector<std::string> fields = {std::string(payload)};
    return FieldReader(fields, key, after_group).gbk(0);
}

ServerInfoReply decode_server_info(const std::vector<std::string>& fields, std::string_view key,
                                   const std::function<void()>& after_group) {
    const FieldReader f(fields, key, after_group);
    ServerInfoReply info;
    info.latest_version = f.gbk(0);
    info.download_url = f.gbk(1);
    info.notice_text = f.url_encoded_utf8(2);
    info.product_title = f.url_encoded_utf8(3);
    info.update_mode = f.gbk(4);
    return info;
}

AccountInfoReply decode_account_info(const std::vector<std::string>& fields, std::string_view key,
                                     const std::function<void()>& after_group) {
    const FieldReader f(fields, key, after_group);
    AccountInfoReply account;
    account.wechat_app_secret = f.gbk(0);
    account.wechat_appid = f.gbk(1);
    account.wechat_mch_id = f.gbk(2);
    account.wechat_api_key = f.gbk(3);
    // Fields 4 to 8 of the account reply are not read.
    account.alipay_appid = f.gbk(9);
    account.alipay_account = f.gbk(10);
    account.merchant_name = f.utf8(11);
    account.redpack_sender_name = f.utf8(12);
    account.merchant_status = f.gbk(13);
    account.sub_merchant_flag = f.gbk(14);
    account.wechat_sub_appid = f.gbk(15);
    account.wechat_sub_mch_id = f.gbk(16);
    return account;
}

namespace {

// A server time stamp as the list shows it: the date part of its text, "年" and "月" as "-".
std::string entry_day(std::string_view field) {
    // text_before_first returns empty when the text holds no "日", so such a stamp gives an empty
    // day. A text such as "2016年1月26日 ..." becomes "2016-1-26".
    const std::string date = text_before_first(unix_time_to_text(text_to_integer(field)), "日");
    std::string day;
    for (std::string_view character : utf8_characters(date))
        day += character == "年" || character == "月" ? std::string_view("-") : character;
    return day;
}

}  // namespace

bool says_no_guestbook_entries(std::string_view payload) {
    // The phrase is converted to GBK once, on the first call, because the payload is tested in the
    // GBK bytes it arrived in, before any decoding.
    static const std::string no_entries = utf8_to_gbk("没有留言");
    return payload.find(no_entries) != std::string_view::npos;
}

std::vector<GuestbookRecord> decode_guestbook_records(std::string_view payload) {
    std::vector<GuestbookRecord> records;
    if (says_no_guestbook_entries(payload)) return records;
    // An empty decoded text gives no records. Any other text gives at least one, since split_text
    // always returns one field or more.
    const std::string text = url_decode(payload, true);
    if (text.empty()) return records;
    for (const std::string& record : split_text(text, "{}")) {
        const std::vector<std::string> fields = split_text(record, "|");
        auto field = [&fields](std::size_t i) {
            return i < fields.size() ? fields[i] : std::string();
        };
        // The day is computed only when a fourth field exists, so a short record gets an empty day
        // rather than whatever entry_day would make of an absent stamp.
        records.push_back({field(0), field(1), field(2),
                           fields.size() > 3 ? entry_day(fields[3]) : std::string(), field(4)});
    }
    return records;
}

}  // namespace corvanta

namespace corvanta {

std::string update_package_address(std::string_view download_url) {
    std::string bytes = utf8_to_gbk(download_url);
    // Bytes 28 to 30 (indexes 27 to 29) are dropped and "zip" takes their place. A 40-byte address
    // keeps 27 bytes, gains "zip" and its last 10 bytes, and stays 40 long; a 29-byte one becomes
    // 27 + "zip" = 30; a 20-byte one just gains "zip". Positions count GBK bytes, not UTF-8 bytes.
    const std::string tail = bytes.size() > 30 ? bytes.substr(30) : std::string();
    bytes.resize(std::min<std::size_t>(bytes.size(), 27));
    return gbk_to_utf8(bytes + "zip" + tail);
}

}  // namespace corvanta

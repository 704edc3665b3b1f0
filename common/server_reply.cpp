#include "common/server_reply.h"

#include "common/encoding.h"
#include "common/field_cipher.h"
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

    std::string raw(std::size_t index) const {
        if (index >= fields_.size()) return {};
        return decipher_server_field(fields_[index], key_, after_group_);
    }
    std::string gbk(std::size_t index) const { return gbk_to_utf8(raw(index)); }
    std::string utf8(std::size_t index) const { return sanitize_utf8(raw(index)); }
    std::string url_encoded_utf8(std::size_t index) const { return url_decode(raw(index), true); }

  private:
    const std::vector<std::string>& fields_;
    std::string_view key_;
    const std::function<void()>& after_group_;
};

}  // namespace

std::optional<std::string> envelope_payload(std::string_view reply) {
    const std::size_t open = find_text(reply, kOpenMarker);
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t from = open + kOpenMarker.size();
    const std::size_t close = find_text(reply, kCloseMarker, from);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(reply.substr(from, close - from));
}

std::string decode_login_result(std::string_view payload, std::string_view key,
                                const std::function<void()>& after_group) {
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

}  // namespace corvanta

// A maker's server reply: the envelope cut takes exactly the text between the first "[$$]" and the
// "[/$$]" after it, and the login result and every field of the two records it carries decipher to
// valid UTF-8.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "common/server_reply.h"
#include "common/text_cut.h"
#include "fuzz_check.h"

using namespace corvanta;

namespace {

// The build's default field key; the seeds are enciphered with it.
constexpr std::string_view kKey = "240615";

void check_utf8(std::initializer_list<std::string_view> texts) {
    for (const std::string_view text : texts) FUZZ_CHECK(fuzz::is_valid_utf8(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view reply = fuzz::as_text(data, size);
    const std::optional<std::string> payload = envelope_payload(reply);

    const std::size_t open = reply.find("[$$]");
    const std::size_t close = open == std::string_view::npos ? open : reply.find("[/$$]", open + 4);
    if (close == std::string_view::npos) {
        FUZZ_CHECK(!payload);
        return 0;
    }
    FUZZ_CHECK(payload && *payload == reply.substr(open + 4, close - open - 4));

    check_utf8({decode_login_result(*payload, kKey)});
    const std::vector<std::string> fields = split_text(*payload, kFieldSeparator);
    const ServerInfoReply info = decode_server_info(fields, kKey);
    check_utf8({info.latest_version, info.download_url, info.notice_text, info.product_title,
                info.update_mode});
    const AccountInfoReply a = decode_account_info(fields, kKey);
    check_utf8({a.wechat_app_secret, a.wechat_appid, a.wechat_mch_id, a.wechat_api_key,
                a.alipay_appid, a.alipay_account, a.merchant_name, a.redpack_sender_name,
                a.merchant_status, a.sub_merchant_flag, a.wechat_sub_appid, a.wechat_sub_mch_id});
    return 0;
}

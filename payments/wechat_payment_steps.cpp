/*
 * Shared steps of the WeChat payments: request fields are built from shared_state().payment, given
 * the sub-merchant fields, signed and posted, and reply values are read through wechat_cdata. Fen
 * amounts and pay times are turned into the text that rows and receipts show. wechat_payer and
 * wechat_order_not_found judge a reply only through its element values.
 */
#include "payments/wechat_payment_steps.h"

#include <vector>

#include "common/encoding.h"
#include "common/number_text.h"
#include "common/url_codec.h"
#include "names/cashier_window.h"
#include "payments/access_token.h"
#include "shared/shared_state.h"

namespace corvanta {
namespace {

/// Characters [first, first + count) of a UTF-8 text, counted from 0 (a reply may hold anything).
std::string characters(std::string_view text, std::size_t first, std::size_t count) {
    // Splitting into UTF-8 characters first means a cut never lands inside a multibyte character.
    // A start past the end gives an empty string.
    const std::vector<std::string_view> all = utf8_characters(text);
    std::string out;
    // The test i - first < count stops after count characters. For example, first 4 and count 2 on
    // a 14-character time take indices 4 and 5.
    for (std::size_t i = first; i < all.size() && i - first < count; ++i) out += all[i];
    return out;
}

}  // namespace

WeChatPaymentStart start_wechat_payment_row() {
    WeChatPaymentStart p{start_payment_row(names::cashier::kWechatPage), {}};
    // Yuan times 100 gives fen, so an amount of "12.5" becomes total_fee 1250.
    p.total_fee = number_text(text_to_number(p.amount) * 100);
    return p;
}

void write_wechat_cells(int row, std::initializer_list<ListCellText> cells) {
    write_list_cells(names::cashier::kWechatPage, row, cells);
}

void book_wechat_row(const PaymentBooking& booking) {
    book_payment_row(BillChannel::Wechat, booking);
}

std::string signed_wechat_body(WeChatPayFields fields) {
    add_sub_merchant_fields(fields);
    // The sub-merchant fields are added before signing, so the signature covers them too.
    const std::string sign = sign_wechat_request(fields, shared_state().payment.wechat_api_key);
    return wechat_request_body(fields, sign);
}

std::string send_wechat_request(std::string_view path, WeChatPayFields fields) {
    return post_wechat_xml(path, signed_wechat_body(std::move(fields)));
}

WeChatPayFields wechat_order_fields(std::string_view number) {
    const PaymentParameters& pay = shared_state().payment;
    WeChatPayFields fields = {
        {"appid", pay.wechat_appid},
        {"mch_id", pay.wechat_mch_id},
        {"nonce_str", random_nonce(32)},
    };
    if (number.find('-') != std::string_view::npos)
        fields.emplace_back("out_trade_no", std::string(number));
    else
        fields.emplace_back("transaction_id", std::string(number));
    return fields;
}

std::string wechat_cdata(std::string_view reply, std::string_view name) {
    return wechat_reply_value(reply, name, ReplyForm::CData);
}

std::string wechat_proxy_url(std::string_view page) {
    const SharedState& s = shared_state();
    return s.endpoints.base_url + "kafwechat/" + gbk_query_value(s.shop.account) + "/example/" +
           std::string(page);
}

std::string fen_to_yuan(std::string_view fen) {
    return number_text(static_cast<double>(text_to_integer(fen)) / 100);
}

std::string pay_time_text(std::string_view time_end) {
    // The seconds are read from the last two characters rather than from index 12, so a shorter
    // time_end still ends with its final two. A text under 2 characters starts that cut at 0.
    const std::size_t n = utf8_characters(time_end).size();
    return characters(time_end, 0, 4) + "年" + characters(time_end, 4, 2) + "月" +
           characters(time_end, 6, 2) + "日" + characters(time_end, 8, 2) + "时" +
           characters(time_end, 10, 2) + "分" + characters(time_end, n < 2 ? 0 : n - 2, 2) + "秒";
}

WeChatPayer wechat_payer(std::string_view reply, bool barcode) {
    const PaymentParameters& pay = shared_state().payment;
    // The refusal comes back with an empty openid and the message in the nickname slot, so text()
    // shows the message.
    if (barcode && pay.sub_merchant_flag == "1" && pay.wechat_sub_appid == "0")
        return {"", "特约商户需在后台添加公众号"};
    WeChatPayer payer;
    payer.openid = wechat_cdata(reply, pay.sub_merchant_flag == "1" ? "sub_openid" : "openid");
    payer.nickname = lookup_follower_nickname(payer.openid, false);
    return payer;
}

bool wechat_outcome_pending(std::string_view err_code) {
    return err_code == "SYSTEMERROR" || err_code == "BANKERROR";
}

bool wechat_order_not_found(std::string_view reply) {
    // All three must hold; a FAIL return_code alone never counts as a missing order.
    return wechat_cdata(reply, "return_code") != "FAIL" &&
           wechat_cdata(reply, "result_code") == "FAIL" &&
           wechat_cdata(reply, "err_code") == "ORDERNOTEXIST";
}

}  // namespace corvanta

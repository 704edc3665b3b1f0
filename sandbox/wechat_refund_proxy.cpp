/*
 * Simulates the maker's refund page. One route under the kafwechat prefix hands every request to a
 * shared State. State recovers the account from the path, looks it up in the maker's current
 * config, validates the two fees and asks the WeChat Pay sandbox for the refund. Once the refund
 * is made, the page style may reorder or prefix the reply, and a pending count of lost pages can
 * swap the finished page for a lost_reply. set_style and lose_pages change that state under the
 * same mutex the request path uses.
 */
#include "sandbox/wechat_refund_proxy.h"

#include <algorithm>
#include <mutex>

#include "common/encoding.h"
#include "common/url_codec.h"
#include "sandbox/peer_text.h"
#include "sandbox/php_form.h"

namespace corvanta::sandbox {
namespace {

constexpr std::string_view kPrefix = "/kafwechat/";
constexpr std::string_view kPage = "/example/refund.php";

// Accepts digits only, and not all zeros: "0" and "000" fail, "007" passes, and any sign or
// decimal point fails.
bool whole_positive(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos &&
           text.find_first_not_of('0') != std::string_view::npos;
}

}  // namespace

struct WeChatRefundProxy::State {
    State(MakerServer& maker_server, WeChatPay& wechat_pay)
        : maker(maker_server), pay(wechat_pay) {}
    MakerServer& maker;
    WeChatPay& pay;
    std::mutex mutex;
    RefundPageStyle style = RefundPageStyle::Normal;
    LostReply lost = LostReply::EmptyPage;
    int pages_to_lose = 0;
    int lost_delay_ms = 0;

    HttpResponse answer(const HttpRequest& request) {
        const std::string_view path = request.path;
        // Something must stand between the prefix and the page name; a path that ends in the page
        // but has an empty account gets 404.
        if (path.size() <= kPrefix.size() + kPage.size() ||
            path.compare(path.size() - kPage.size(), kPage.size(), kPage) != 0) {
            HttpResponse missing = utf8_page("Not Found");
            missing.status = 404;
            return missing;
        }
        const std::string account = url_decode(
            path.substr(kPrefix.size(), path.size() - kPrefix.size() - kPage.size()), false);
        // The config is copied on each request, so accounts added to the maker take effect at
        // once.
        const MakerConfig config = maker.config();
        const auto found = config.accounts.find(account);
        if (found == config.accounts.end())
            return utf8_page(
                proxy_result_page({{"return_code", "FAIL"}, {"return_msg", "账号不存在"}}));

        std::map<std::string, std::string> fields = php_form_gbk(request.body);
        // refund_fee is checked first, so when both fees are bad the page names only refund_fee.
        if (!whole_positive(fields["refund_fee"])) return utf8_page("invalid refund_fee");
        if (!whole_positive(fields["total_fee"])) return utf8_page("invalid total_fee");

        const AccountInfoReply& info = found->second.info;
        RefundAsk ask;
        ask.mch_id = info.wechat_mch_id;
        // The sub-merchant is passed only when the account's flag is exactly "1".
        if (info.sub_merchant_flag == "1") ask.sub_mch_id = info.wechat_sub_mch_id;
        ask.transaction_id = fields["transaction_id"];
        ask.out_trade_no = fields["out_trade_no"];
        ask.total_fee = fields["total_fee"];
        ask.refund_fee = fields["refund_fee"];
        // The refund happens before any decision to lose the page, so a lost page still leaves the
        // refund made.
        RefundOutcome outcome = pay.refund(ask);
        if (!outcome.found_merchant)
            return utf8_page(
                proxy_result_page({{"return_code", "FAIL"}, {"return_msg", "商户号不存在"}}));

        RefundPageStyle style_now;
        bool lose = false;
        {
            std::lock_guard lock(mutex);
            style_now = style;
            // Only requests that got this far use up a lost page; unknown accounts, bad fees and
            // unknown merchants do not.
            if (pages_to_lose > 0) {
                --pages_to_lose;
                lose = true;
            }
        }
        WeChatPayFieldList listed = outcome.fields;
        std::string prologue;
        if (style_now == RefundPageStyle::CashFirst) {
            WeChatPayFieldList first;
            // Pulls the two fields to the front in this order, skipping any that are absent, and
            // keeps the remaining fields in their original order.
            for (const char* name : {"cash_refund_fee", "settlement_total_fee"}) {
                const auto field = std::find_if(listed.begin(), listed.end(),
                                                [&](const auto& f) { return f.first == name; });
                if (field == listed.end()) continue;
                first.push_back(*field);
                listed.erase(field);
            }
            listed.insert(listed.begin(), first.begin(), first.end());
        } else if (style_now == RefundPageStyle::InvalidFeeWithResult) {
            prologue = "invalid refund_fee<br/>";
        }
        HttpResponse page = utf8_page(prologue + proxy_result_page(listed));
        if (!lose) return page;
        // The lost-reply settings are read under the mutex because lose_pages may change them
        // meanwhile.
        std::lock_guard lock(mutex);
        return lost_reply(std::move(page), lost, lost_delay_ms);
    }
};

WeChatRefundProxy::WeChatRefundProxy(MakerServer& maker, WeChatPay& pay)
    : state_(std::make_shared<State>(maker, pay)) {
    std::shared_ptr<State> state = state_;
    // The lambda holds the shared State, so the State outlives this object for as long as the
    // route exists.
    maker.http().route_under(std::string(kPrefix), [state](const HttpRequest& request) {
        return state->answer(request);
    });
}

std::string WeChatRefundProxy::path_for(const std::string& account) {
    return std::string(kPrefix) + url_encode(utf8_to_gbk(account)) + std::string(kPage);
}

void WeChatRefundProxy::set_style(RefundPageStyle style) {
    std::lock_guard lock(state_->mutex);
    state_->style = style;
}

void WeChatRefundProxy::lose_pages(LostReply how, int count, int delay_ms) {
    std::lock_guard lock(state_->mutex);
    state_->lost = how;
    state_->pages_to_lose = count;
    state_->lost_delay_ms = delay_ms;
}

}  // namespace corvanta::sandbox

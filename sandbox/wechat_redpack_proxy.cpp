/*
 * Simulates the maker's red-envelope pages. The constructor routes a cash path and a fission path
 * for each configured account to one shared State. State's answer decodes and cleans the posted
 * form and lets the first matching script force a canned reply; otherwise send applies the
 * provider's checks and records the envelope. State's mutex guards the scripts, the sent list and
 * the billno set, so set_scripts and sent can be called while requests arrive. Every reply,
 * success or refusal, is written by redpack_result_page as one HTML line per field, in the order
 * given.
 */
#include "sandbox/wechat_redpack_proxy.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "common/encoding.h"
#include "common/number_text.h"
#include "common/url_codec.h"
#include "sandbox/php_form.h"

namespace corvanta::sandbox {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

std::size_t characters(std::string_view utf8) {
    return utf8_characters(utf8).size();
}

// Every provider refusal has this shape: result_code FAIL but return_code SUCCESS, with the
// description repeated as both return_msg and err_code_des.
Fields refusal(std::string_view err_code, std::string_view description) {
    return {{"result_code", "FAIL"},
            {"return_code", "SUCCESS"},
            {"return_msg", std::string(description)},
            {"err_code", std::string(err_code)},
            {"err_code_des", std::string(description)}};
}

// An empty script field matches anything, so a script with both fields empty matches every
// request; a field missing from the form compares as the empty string.
bool matches(const RedpackScript& s, const std::map<std::string, std::string>& fields) {
    auto value = [&](const char* name) {
        const auto found = fields.find(name);
        return found == fields.end() ? std::string() : found->second;
    };
    return (s.openid.empty() || s.openid == value("re_openid")) &&
           (s.total_amount.empty() || s.total_amount == value("total_amount"));
}

}  // namespace

struct WeChatRedpackProxy::State {
    mutable std::mutex mutex;
    RedpackProxyConfig config;
    std::vector<SentEnvelope> sent;
    std::set<std::string> billnos;

    // Scripts are tried in order and the first match wins; when none matches, the outcome stays
    // Sent and the envelope goes through send's checks.
    HttpResponse answer(const std::string& account, bool fission, const HttpRequest& request) {
        std::map<std::string, std::string> f = php_form(request.body);
        for (auto& [name, value] : f) value = sanitize_utf8(value);
        // Held through send so that the billno set and the sent list change together and the
        // scripts cannot be swapped in the middle of a request.
        std::lock_guard lock(mutex);
        RedpackOutcome outcome = RedpackOutcome::Sent;
        for (const RedpackScript& s : config.scripts)
            if (matches(s, f)) {
                outcome = s.outcome;
                break;
            }
        switch (outcome) {
            case RedpackOutcome::EmptyPage:
                return utf8_page("");
            case RedpackOutcome::SignError:
                return utf8_page(redpack_result_page(refusal("SIGN_ERROR", "签名错误")));
            case RedpackOutcome::SignatureWordsOnly:
                return utf8_page(redpack_result_page(
                    {{"return_code", "FAIL"}, {"return_msg", "签名错误，请检查后再试"}}));
            case RedpackOutcome::NoBalance:
                return utf8_page(redpack_result_page(
                    refusal("NOTENOUGH", "帐号余额不足，请到商户平台充值后再重试")));
            case RedpackOutcome::Sent:
                break;
        }
        return utf8_page(redpack_result_page(send(account, fission, f)));
    }

    // The provider's own checks, in its order, then the envelope.
    Fields send(const std::string& account, bool fission, std::map<std::string, std::string>& f) {
        // The reference stays valid while later operator[] calls insert missing keys, because
        // std::map never moves its elements.
        const std::string& openid = f["re_openid"];
        const std::int64_t amount = text_to_integer(f["total_amount"]);
        // A cash envelope counts as one; total_num is read only for fission, though it is still
        // recorded for both kinds.
        const std::int64_t number = fission ? text_to_integer(f["total_num"]) : 1;
        if (openid.empty() || characters(openid) >= 32)
            return refusal("PARAM_ERROR", "re_openid字段为必填并且少于32个字符");
        if (f["wishing"].empty() || characters(f["wishing"]) >= 128)
            return refusal("PARAM_ERROR", "wishing字段为必填,并且少于128个字符");
        if (amount <= 0) return refusal("PARAM_ERROR", "付款金额最少为一分钱");
        if (fission && (number < 3 || number > 20))
            return refusal("PARAM_ERROR", "total_num必须介于(包括)3到20之间");
        // By here number is between 3 and 20, so the division never divides by zero. The average
        // is in fen: 600 over 3 gives 200 and passes, while 250 over 3 gives 83 and is refused.
        if (fission && (amount / number < 100 || amount / number > 20000))
            return refusal("PARAM_ERROR", "每个红包的平均金额必须在1.00元到200.00元之间");
        if (!fission && (amount < 100 || amount > 20000))
            return refusal("PARAM_ERROR", "只能发放1.00块到200块钱的红包");
        if (std::find(config.openids.begin(), config.openids.end(), openid) == config.openids.end())
            return refusal("PARAM_ERROR", "re_openid字段不正确,请检查是否合法");
        // This is the last check, so a billno is taken up only when every earlier check passed; a
        // refused request can reuse its billno.
        if (!billnos.insert(f["mch_billno"]).second)
            return refusal("PARAM_ERROR", "商户订单号重复，请核实后再试");

        SentEnvelope e{fission,      account,           f["send_name"], f["mch_billno"],
                       openid,       f["total_amount"], f["total_num"], f["amt_type"],
                       f["wishing"], f["act_name"],     f["remark"]};
        sent.push_back(e);
        // send_listid ends in 100000 plus the count of envelopes sent so far, so the first
        // envelope's id ends in 100001 and the second's in 100002.
        return {{"result_code", "SUCCESS"},
                {"return_code", "SUCCESS"},
                {"return_msg", "发放成功"},
                {"err_code", "SUCCESS"},
                {"err_code_des", "发放成功"},
                {"mch_billno", e.mch_billno},
                {"re_openid", openid},
                {"total_amount", e.total_amount},
                {"send_listid", "1000041701201705083000" + std::to_string(100000 + sent.size())}};
    }
};

// Each account gets two routes. The lambdas capture the shared State, so it lives as long as the
// routes do, even past this object.
WeChatRedpackProxy::WeChatRedpackProxy(HttpServer& server, RedpackProxyConfig config)
    : state_(std::make_shared<State>()) {
    state_->config = std::move(config);
    std::shared_ptr<State> state = state_;
    for (const std::string& account : state_->config.accounts)
        for (const bool fission : {false, true})
            server.route(path_for(account, fission),
                         [state, account, fission](const HttpRequest& request) {
                             return state->answer(account, fission, request);
                         });
}

// The account is converted to GBK before percent-encoding, so a non-ASCII name gives a different
// path than its UTF-8 bytes would.
std::string WeChatRedpackProxy::path_for(const std::string& account, bool fission) {
    return "/kafwechat/" + url_encode(utf8_to_gbk(account)) +
           (fission ? "/example/redpack_lb.php" : "/example/redpack.php");
}

void WeChatRedpackProxy::set_scripts(std::vector<RedpackScript> scripts) {
    std::lock_guard lock(state_->mutex);
    state_->config.scripts = std::move(scripts);
}

std::vector<SentEnvelope> WeChatRedpackProxy::sent() const {
    std::lock_guard lock(state_->mutex);
    return state_->sent;
}

// Fields are written in the order given, and neither names nor values are escaped.
std::string redpack_result_page(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [name, value] : fields)
        out += "<font color='#f00;'>" + name + "</font> : " + value + " <br/>";
    return out;
}

}  // namespace corvanta::sandbox

#pragma once
// The maker's red-envelope proxy: "kafwechat/<account>/example/redpack.php" (cash envelopes) and
// ".../redpack_lb.php" (fission envelopes) on the maker's server, the account percent-encoded as
// GBK in the path. It takes the form the program posts (UTF-8; "%", "&", "+", "=" and control bytes
// percent-encoded, any other byte as it is), sends the envelope as the provider would (its checks
// of the receiver, the wishing, the amounts, the number of a fission group and a repeated
// mch_billno) and answers the provider's reply as an HTML page, every field as
//   "<font color='#f00;'>" + name + "</font> : " + value + " <br/>"
// with result_code directly before return_code. Scripts keyed by openid or amount choose other
// outcomes: a refusal of the provider, a signature failure, or an empty page.
#include <memory>
#include <string>
#include <vector>

#include "sandbox/http_server.h"

namespace corvanta::sandbox {

enum class RedpackOutcome {
    Sent,                // sent, unless the provider's checks refuse it
    SignError,           // the provider's signature failure: SIGN_ERROR, "签名错误"
    SignatureWordsOnly,  // a failure page that says "签名错误" but names no SIGN_ERROR
    NoBalance,           // "帐号余额不足，请到商户平台充值后再重试"
    EmptyPage,           // 200 with nothing in it
};

/// Chooses the outcome of the envelopes it matches: by receiver, by total_amount in fen, or (both
/// empty) every one.
struct RedpackScript {
    std::string openid;
    std::string total_amount;
    RedpackOutcome outcome = RedpackOutcome::Sent;
};

struct RedpackProxyConfig {
    std::vector<std::string> accounts;  // the shops whose pages it serves
    std::vector<std::string> openids;   // receivers the provider knows
    std::vector<RedpackScript> scripts;
};

/// One envelope the provider accepted, its fields as they arrived (decoded).
struct SentEnvelope {
    bool fission = false;
    std::string account, send_name, mch_billno, re_openid, total_amount, total_num, amt_type;
    std::string wishing, act_name, remark;
};

class WeChatRedpackProxy {
  public:
    /// Serves the two pages of every account of `config` on `server` from now on.
    WeChatRedpackProxy(HttpServer& server, RedpackProxyConfig config);

    /// A page's path for an account ("/kafwechat/shop01/example/redpack.php"), for faults and the
    /// server's record.
    static std::string path_for(const std::string& account, bool fission);

    void set_scripts(std::vector<RedpackScript> scripts);
    /// Every envelope sent so far, in order.
    std::vector<SentEnvelope> sent() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace corvanta::sandbox

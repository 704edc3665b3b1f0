#pragma once
// The maker's WeChat refund proxy: "kafwechat/<account>/example/refund.php" on the maker's server
// (the account percent-encoded as GBK in the path). It takes the form fields transaction_id,
// out_trade_no, total_fee and refund_fee (values percent-encoded GBK; ordinary ones are the same
// bytes unencoded), refunds through the WeChat Pay sandbox with the account's merchant, and answers
// the refund reply as an HTML page: every field as
//   "<font color='#f00;'>" + name + "</font> : " + value + " <br/>"
// in WeChat Pay's order, result_code directly before return_code.
//
// Before WeChat Pay is asked, the proxy's own check of the amounts: a refund_fee or total_fee that
// is not a whole positive number of fen answers "invalid refund_fee" (or "invalid total_fee") and
// nothing else. An account it does not know answers return_code FAIL, return_msg "账号不存在".
//
// Pages may be lost on their way back (lose_pages): WeChat Pay has been asked, and what it did
// stands, but the program sees no page, an error, half a page and the like (lost_reply.h).
#include <string>

#include "sandbox/lost_reply.h"
#include "sandbox/maker_server.h"
#include "sandbox/wechat_pay.h"

namespace corvanta::sandbox {

/// How the proxy writes its pages (for the program's reading of odd ones).
enum class RefundPageStyle {
    Normal,
    /// cash_refund_fee and settlement_total_fee (orders paid partly by a coupon) stand before
    /// every other field.
    CashFirst,
    /// The page starts with the SDK's "invalid refund_fee" warning, then the refund's fields.
    InvalidFeeWithResult,
};

class WeChatRefundProxy {
  public:
    /// Serves the proxy on `maker`'s server for its accounts (read at each request), refunding
    /// orders of `pay`. Both must outlive this object's routes' use (the server's lifetime).
    WeChatRefundProxy(MakerServer& maker, WeChatPay& pay);

    /// The page's path for an account ("/kafwechat/shop01/example/refund.php"), for faults and
    /// the server's record.
    static std::string path_for(const std::string& account);

    void set_style(RefundPageStyle style);

    /// The pages of the next `count` refunds WeChat Pay is asked for are lost `how` (Late: sent
    /// `delay_ms` later); the refunds are made all the same.
    void lose_pages(LostReply how, int count = 1, int delay_ms = 3000);

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace corvanta::sandbox

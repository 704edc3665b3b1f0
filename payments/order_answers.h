#pragma once
// What a provider answers of one order when it is asked: paid (with what the book keeps of it), not
// paid for good, not settled yet, or no answer. The recovery of an order a crash left open and the
// reconciliation of a day read the answers alike.
#include <string>

#include "records/reconciliation.h"

namespace corvanta {

using OrderAnswer = reconciliation::OrderAnswer;

/// Sends WeChat Pay's order query for `order_no` and reads its answer. A paid order's payer is
/// named as the payments name it (`barcode`: a barcode payment's rule in sub-merchant mode); its
/// remark is what a paid row of that kind says. `said` is the trade state (and its description
/// when not paid).
OrderAnswer ask_wechat_order(const std::string& order_no, bool barcode);

/// The same through the Alipay proxy's query page. A QR order the provider does not know is not
/// settled yet (a printed code can still be scanned); the trade_status is `said` of a paid one.
OrderAnswer ask_alipay_order(const std::string& order_no, bool qr);

}  // namespace corvanta

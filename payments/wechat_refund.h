#pragma once
// The WeChat refund: the order box holds a payment's number, allcash the yuan to give back. After
// the cashier confirms, the order is queried for its total and the refund goes to the maker's
// WeChat proxy for the shop, whose result page tells the outcome. A refund done is booked, printed,
// confirmed in a message and announced.
//
// The proxy makes a new refund number for every request, so a refund whose page says neither
// done nor refused (no page, an error, a page cut short or unreadable, a late one, a SYSTEMERROR)
// may have been made, and sending it again could refund twice. WeChat Pay itself is asked instead
// which refunds the order has; each one the bill book lacks is booked and told like a refund done.
// Until WeChat Pay has answered, the order takes no new refund: its next refund asks again first.
#include <string>
#include <vector>

namespace corvanta {

/// One refund of an order as WeChat Pay lists it (amounts in fen, as their texts came).
struct WeChatRefundMade {
    std::string out_trade_no, transaction_id, total_fee;  // of the order
    std::string out_refund_no, refund_id, refund_fee, refund_channel;
    /// "SUCCESS"; "PROCESSING" (accepted, the money on its way: it has left the shop); "CHANGE"
    /// (it left the shop but could not reach the payer; the merchant platform settles it).
    std::string status;
    std::string time;  // the bill row's time: when it succeeded, else when it was found
};

/// What WeChat Pay said about an order's refunds.
struct WeChatRefundResolution {
    /// Whether WeChat Pay answered. False: what became of the order's refunds is still unknown.
    bool answered = false;
    /// The refunds it named that the bill book lacked (and this run had not told), now booked
    /// while local_bill is ticked, in WeChat Pay's order. Empty when answered: it made none.
    std::vector<WeChatRefundMade> booked;
};

/// Asks WeChat Pay which refunds the order `number` has (its out_trade_no when the number holds
/// "-", else its transaction_id), by "pay/refundquery" signed with the shop's key: up to three
/// times, three seconds apart (events handled), until an answer names a refund the book lacks.
/// Books each refund that succeeded, is on its way or is stuck at the payer's side (a closed one
/// moved no money) and that the book lacks, matched by its numbers (the book's WeChat refund rows
/// hold out_refund_no as 订单号 and refund_id as 交易号). Once WeChat Pay has answered, an unknown
/// refund of the order in this run is settled. Shows, prints and announces nothing; takes no
/// exchange of its own (the caller holds it).
WeChatRefundResolution resolve_wechat_refunds(const std::string& number);

/// Click of btn_orderback and F7 in the order box. Does nothing while another exchange is under
/// way; holds the exchange until it ends.
void refund_wechat_payment();

}  // namespace corvanta

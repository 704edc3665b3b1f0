#pragma once
// The Alipay refund: the order box zfb_bjk_orderquery holds the provider's trade number (the end
// of column 7 of the Alipay bill list), zfb_allcash the yuan to give back. Once the cashier has
// said Yes to the system's question, the refund goes to the maker's proxy; a refund done is booked,
// printed, shown and announced.
//
// A refund whose outcome is unknown (no reply, "under way", "service busy", a reply nobody can
// read) may have been made. Its request number makes it safe to ask again: the provider answers a
// number it knows with that refund's outcome and never refunds twice. So the same request is sent
// again a few times, a few seconds apart, until the provider says done or refused. One still
// unknown after that keeps its number for this run: the next refund of the same trade and amount
// sends it again, and a refund of another amount of that trade is refused until it is known.
#include <string>

namespace corvanta {

/// A refund the provider made, as its reply gives it (values trimmed).
struct AlipayRefundDone {
    std::string refund_time, buyer_logon_id, trade_no, out_trade_no, refunded, fund_channel;
};

/// What the provider said in the end about one refund request.
struct AlipayRefundResult {
    enum class Outcome {
        Done,     // refunded ("[code] => 10000"): booked
        Refused,  // "[code] => 40004": nothing refunded
        Other,    // another definite answer (a gateway refusal): nothing refunded
        Unknown,  // still no definite answer
    };
    Outcome outcome = Outcome::Unknown;
    AlipayRefundDone done;          // Done
    std::string sub_code, sub_msg;  // Refused
    std::string reply;              // the provider's last reply as it came (empty when none)
};

/// Sends the refund request (trade_no, refund_amount, out_request_no) again, and again a few
/// times a few seconds apart (events handled) while its outcome stays unknown. A refund done is
/// booked, once; the request number is kept for this run while the outcome is unknown, forgotten
/// once it is known. Shows, prints and announces nothing; takes no exchange of its own (the
/// caller holds it).
AlipayRefundResult resolve_alipay_refund(const std::string& trade_no, const std::string& amount,
                                         const std::string& out_request_no);

/// Click of zfb_btn_orderback and F7 in the order box. Does nothing while another exchange is
/// under way; holds the exchange, the question included, until it ends.
void refund_alipay_payment();

}  // namespace corvanta

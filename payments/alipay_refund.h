#pragma once
// The Alipay refund: the order box zfb_bjk_orderquery holds the provider's trade number (the end
// of column 7 of the Alipay bill list), zfb_allcash the yuan to give back. Once the cashier has
// said Yes to the system's question, the refund goes to the maker's proxy; a refund done is booked,
// printed, shown and announced.
//
// A refund whose outcome stays unknown (no reply, "under way", "service busy", a reply nobody can
// read) may have been made. The next refund of the same trade and amount in this run therefore
// sends the same request number, which the provider answers with the first refund's outcome
// instead of refunding again; a refund done or refused lets the next one have a new number.
namespace corvanta {

/// Click of zfb_btn_orderback and F7 in the order box. Does nothing while another exchange is
/// under way; holds the exchange, the question included, until it ends.
void refund_alipay_payment();

}  // namespace corvanta

#pragma once
// The WeChat refund: the order box holds a payment's number, allcash the yuan to give back. After
// the cashier confirms, the order is queried for its total and the refund goes to the maker's
// WeChat proxy for the shop, whose result page tells the outcome. A refund done is booked, printed,
// confirmed in a message and announced.
namespace corvanta {

/// Click of btn_orderback and F7 in the order box. Does nothing while another exchange is under
/// way; holds the exchange until it ends.
void refund_wechat_payment();

}  // namespace corvanta

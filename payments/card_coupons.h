#pragma once
// WeChat card coupons on the WeChat page: the coupon mode, and the consumption of a coupon whose
// code was scanned into code_sk. The coupon is looked up at the public platform ("card/code/get"),
// its holder's nickname and its card's description are fetched, the cashier confirms, and the code
// is consumed ("card/code/consume"). A consumed coupon gets a short receipt; it writes no bill row,
// plays no voice and changes no statistics.
namespace corvanta {

/// Click of the radio 卡券核销 (while it is chosen): the indicators, the reminder, and the scan box
/// armed with its waiting frame.
void choose_coupon_mode();

/// Enter in code_sk in the coupon mode: consumes the coupon of the code the box holds (emptying
/// it). Does nothing while another exchange is under way; holds the exchange to its last message.
void consume_card_coupon();

}  // namespace corvanta

#pragma once
// Payments and refunds a crash cut short. The journal (records/payment_journal.h) still holds the
// entry of every one whose request may have left and whose outcome was never booked. At the next
// start, once the cashier window is set up, each entry of the signed-in shop is asked about at its
// provider and booked as the answer says:
//   paid               the row the payment books when its poll finds it paid ("成功")
//   not paid, for good "失败", nothing taken
//   not paid yet       "未知" with the amount asked, as a poll that ran out books it: the order
//                      may still be paid, and the cashier is told to query it
//   refunded           the refund's row ("退款")
//   no answer          nothing booked; the entry stays open and is asked about again at the next
//                      start, so that an outcome learnt later is booked once, not beside a "未知"
// and one message lists what was found.
namespace corvanta {

/// Asks about every payment and refund of the signed-in shop left open in the journal, books
/// each as its provider answers and lists them in one message (none when nothing was open). Holds
/// the exchange; when another one is under way, runs once it has ended.
void recover_open_payments();

}  // namespace corvanta

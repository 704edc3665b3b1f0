#pragma once
// What the payments of both channels do alike, whatever their provider: the payment's row in its
// page's bill list, the inputs taken when it begins, its bill row in the local bill book, its QR
// code on the page, on the customer window and in print, and the page made ready again.
#include <initializer_list>
#include <string>

#include "names/cashier_window.h"
#include "records/bill_stats.h"
#include "records/payment_journal.h"

namespace corvanta {

/// What an exchange that got no answer at all says (no connection, a time-out, an empty page).
inline constexpr const char* kNoAnswerMessage = "网络或服务器无应答，请检查网络后重试";

/// What a payment whose poll ran out without an outcome says.
inline constexpr const char* kPollRanOutMessage =
    "超时，请通过订单号单独查询此笔订单是否交易成功。";

/// Columns of the payment pages' bill lists (the same on every page).
enum BillListColumn {
    kShopColumn = 0,
    kOrderColumn,
    kAmountColumn,
    kPayerColumn,
    kDiscountColumn,
    kPayTimeColumn,
    kStateColumn,
    kRemarkColumn,
};

struct ListCellText {
    int column;
    std::string text;
};

/// What a payment takes from its page when it begins; later steps use these, not the boxes, which
/// the cashier may touch while the poll waits (focusing the amount box empties it).
struct PaymentStart {
    int row = -1;  // its row in the page's bill list
    std::string account;
    std::string amount;  // the amount box as it read
    std::string goods;
    std::string out_trade_no;  // account + "-" + the related order number
};

/// Appends the payment's row to the page's bill list (the account, "-" in every other cell) and
/// takes the amount, the goods name and the order number from the page.
PaymentStart start_payment_row(const names::cashier::PaymentPage& page);

/// Writes cells of one row of the page's bill list.
void write_list_cells(const names::cashier::PaymentPage& page, int row,
                      std::initializer_list<ListCellText> cells);

/// One bill row of a payment or refund; the fields an unpaid order leaves open carry their
/// placeholders.
struct PaymentBooking {
    std::string kind, order_no, state, remark;
    std::string transaction_no = "-", amount = "0", payer = "-", time = "-", discount = "0";
};

/// Books it on the channel (its API, the shop's business date, merchant and account) while
/// local_bill is ticked; `date` in place of the business date when given.
void book_payment_row(BillChannel channel, const PaymentBooking& booking,
                      const std::string& date = {});

/// The journal's trace of a payment of `kind` ("商户刷卡", "顾客扫码"): opened before its first
/// request leaves, closed by its bill row (records/payment_journal.h).
JournalTrace trace_payment(BillChannel channel, const char* kind, const PaymentStart& p);

/// The same for a refund of `number` (the order or trade number the cashier gave) by `amount` yuan
/// as typed, with the refund's own request number where the channel has one.
JournalTrace trace_refund(BillChannel channel, const std::string& number, const std::string& amount,
                          const std::string& request_no = {});

/// The amount asked for as the bill book writes amounts: what an order of unknown outcome books,
/// since the customer may have paid it.
std::string asked_yuan(const std::string& amount);

/// The pause between two queries of a poll: events handled while it lasts, then those still pending
/// at its end, before the next query goes out.
void wait_before_next_query(double ms);

/// Draws `text` as the QR code of the payment into the program folder's `file` and shows it on the
/// page, on the customer window (print_ok_sp) and in print (print_ok_sm). A code that could not be
/// drawn or written leaves the boxes empty and prints nothing: an old code must never stand for
/// this order.
void show_payment_code(const names::cashier::PaymentPage& page, const char* file,
                       const std::string& text);

/// The page shows its idle picture again instead of the QR picture box.
void show_idle_picture(const names::cashier::PaymentPage& page);

/// What a scan box shows while it is not in use.
inline constexpr const char* kScanBoxPlaceholder = "手机付款码扫描区";
/// What a payment page's goods and order-number boxes show while they are empty.
inline constexpr const char* kGoodsBoxPlaceholder = "购物消费";
inline constexpr const char* kAttachBoxPlaceholder = "关联订单号(必填)";
/// What a payment page's order box (query and refund) shows while it is empty and unfocused.
inline constexpr const char* kOrderBoxPlaceholder = "订单号(查询)/交易号(退款)";

/// Whether the payment armed the page's scan box, which goes back to rest with the page.
enum class ScanBox { Untouched, Used };

/// The page ready for the next payment: the amount box emptied and focused, a used scan box
/// showing its placeholder again and disabled, the channel's statistics refreshed.
void ready_for_next_payment(const names::cashier::PaymentPage& page, BillChannel channel,
                            ScanBox scan_box = ScanBox::Untouched);

}  // namespace corvanta

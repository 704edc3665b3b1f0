#pragma once
// The WeChat page of CashierWindow, its input side: the amount, the goods name and the related
// order number with its automatic numbering, the three modes, the scan box and what it lets
// through, the collect and reset buttons, the boxes' placeholders and frames, and the copy of a
// bill-list cell. It checks the inputs, makes the related order number and starts the payment: the
// barcode payment when a scanned code arrives, the QR payment at once, or the card coupon.
//
// Only one exchange runs at a time: while one is under way, every start from this page (Enter in
// the amount or the scan box, the collect button) is ignored.
#include <functional>
#include <string>

#include "platform/ui/form.h"

namespace corvanta {

/// Binds every handler of the WeChat page of `cashier` (CashierWindow).
void attach_wechat_page(Window& cashier);

/// Click of btn_ent: checks the inputs in order (amount, ban, coupon mode, goods name, parameters,
/// related order number), writes an automatic number, then arms the scan box and announces the
/// amount (merchant scans) or announces and starts the QR payment (customer scans).
void start_wechat_payment();

/// Key down in allcash: Enter refuses an empty or negative amount, else starts; Esc resets.
void confirm_wechat_amount(int key_code);

/// Click of btn_esc, Esc in allcash: empties and focuses the amount and idles the scan box.
void reset_wechat_input();

/// Key down in code_sk. On Enter the scanned code goes into the box (see
/// filter_wechat_scan_character), then, unless the shop is banned, the barcode payment starts
/// (merchant scans, amount present) and, independently, the card coupon (coupon mode).
void submit_wechat_code(const KeyEvent& key);

/// Character event of code_sk; true swallows the character. With `text_in` ticked everything
/// passes to the box's own rules. Unticked, no character is typed into the box: characters are
/// held, and only a scanner's burst (each at most scanner_burst_gap_ms after the one before, the
/// closing Enter too) goes into the box when its Enter arrives; anything typed by hand is dropped.
bool filter_wechat_scan_character(const KeyEvent& key);

/// Click of btn_auto_order: switches automatic related order numbers on (writing a number) or off
/// (emptying and focusing bjk_attach).
void toggle_wechat_auto_order();

/// Click event of the hidden auto_order box: applies its current state without changing it.
void apply_wechat_auto_order();

/// Click of 商户刷卡 (while it is chosen): indicators, idle scan box, focus on the amount.
void choose_merchant_scans_mode();

/// Click of 顾客扫码 (while it is chosen): the same for the QR mode.
void choose_customer_scans_mode();

/// Double click on 超级列表框_1 at x, y of the list's client area: puts the cell there on the
/// clipboard (of a cell holding "/", its last 28 GBK bytes: the transaction id); an empty text when
/// no cell is there.
void copy_wechat_list_cell(int x, int y);

/// The starts that later parts of the page plug in. Each is empty until set, and an empty one does
/// nothing: the QR payment (`collect_wechat_by_qr`), the card-coupon consumption
/// (`consume_card_coupon`) and the coupon mode's radio (`choose_coupon_mode`).
struct WeChatPageHooks {
    std::function<void()> collect_wechat_by_qr;
    std::function<void()> consume_card_coupon;
    std::function<void()> choose_coupon_mode;
};
WeChatPageHooks& wechat_page_hooks();

}  // namespace corvanta

#pragma once
// The Alipay page of CashierWindow, its input side: the amount, the goods name and the related
// order number with its automatic numbering, the two modes, the scan box and what it lets through,
// the collect and reset keys, the boxes' placeholders and frames, the copy of a bill-list cell and
// the sign-up page. It checks the inputs, makes the related order number and starts the payment:
// the barcode payment when a scanned code arrives, the QR payment at once.
//
// Only one exchange runs at a time: while one is under way, every start from this page (Enter in
// the amount or the scan box, the collect key) is ignored.
#include <functional>

#include "platform/ui/form.h"

namespace corvanta {

/// Binds every handler of the Alipay page of `cashier` (CashierWindow).
void attach_alipay_page(Window& cashier);

/// Click of zfb_btn_ent: checks amount, ban and goods name, switches automatic numbers on when the
/// related order number still shows its placeholder, checks the app id and the number, then arms
/// the scan box and announces (merchant scans) or announces and runs the QR payment.
void start_alipay_payment();

/// Key down in zfb_allcash: Enter refuses an empty amount or one holding "-", else starts; Esc
/// resets.
void alipay_amount_key_down(int key_code);

/// Click of zfb_btn_esc, Esc in zfb_allcash: empties and focuses the amount and idles the scan box.
void reset_alipay_input();

/// Key down in zfb_code_sk: on Enter the scanned code goes into the box (see
/// filter_alipay_code_char), then, unless the shop is banned, the barcode payment starts while
/// merchant scans is chosen and an amount is there.
void submit_alipay_code(const KeyEvent& key);

/// Character event of zfb_code_sk; true swallows it. With `text_in` ticked everything passes;
/// unticked only a scanner's burst reaches the box (ScanBurst).
bool filter_alipay_code_char(const KeyEvent& key);

/// Click of btn_zfb_auto_order: automatic numbers on (a number of the chosen mode written) or off
/// (zfb_bjk_attach emptied and focused).
void toggle_alipay_auto_order();

/// Click event of the hidden zfb_auto_order: applies the state the click gave it.
void alipay_auto_order_clicked();

/// Clicks of zfb_商户刷卡 and zfb_顾客扫码: only the indicators follow.
void choose_alipay_merchant_scans_mode();
void choose_alipay_customer_scans_mode();

/// Double click on 超级列表框_2 at x, y of its client area: the cell there to the clipboard; of a
/// cell holding "/", its last 28 GBK bytes (the trade number). What goes there has no white space
/// at either end.
void copy_alipay_list_cell(int x, int y);

/// Click of 图形按钮2: the provider's sign-up page (setting alipay_signup_page_url) in the browser.
void open_alipay_signup_page();

/// The payments the page starts, set by attach_alipay_page (a test may put its own in); an empty
/// one does nothing.
struct AlipayPageHooks {
    std::function<void()> collect_alipay_by_barcode;
    std::function<void()> collect_alipay_by_qr;
};
AlipayPageHooks& alipay_page_hooks();

}  // namespace corvanta

#pragma once
// The Alipay barcode payment: the merchant scans the customer's Alipay payment code and the maker's
// proxy collects the amount ("f2fpay/barpay.php"). While the customer still confirms on the phone,
// and whenever the outcome is not known (no reply, the provider's "service busy"), the order is
// polled through the proxy's order query ("f2fpay/query.php": up to ten times, the first at once,
// 3000 ms apart). Every outcome is shown in the Alipay bill list and booked; an order whose outcome
// the poll could not learn is booked "未知" with the amount asked for, never "失败", so that nobody
// charges the customer twice. A paid order also gives the receipt and the payment-received voice.
namespace corvanta {

/// Collects the amount of zfb_allcash with the payment code of zfb_code_sk (goods name
/// zfb_bjk_body, order number account + "-" + zfb_bjk_attach, all taken at the start), shows and
/// books the outcome, prints and announces a paid one, and leaves the page ready for the next
/// payment. Does nothing while another exchange is under way; holds the exchange until the closing
/// steps are done.
void collect_alipay_by_barcode();

}  // namespace corvanta

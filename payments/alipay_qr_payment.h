#pragma once
// The Alipay QR payment: the customer scans a QR code with the Alipay app. The maker's proxy
// makes the order ("f2fpay/qrpay.php") and hands out its QR text, which is drawn as
// "zfb_qrcode.bmp" and shown on the page (and on the customer window when print_ok_sp is ticked,
// printed when print_ok_sm is); then the order is polled through the proxy's order query
// ("f2fpay/query.php": up to ten times, the first at once, 1500 ms apart). Every outcome the poll
// reaches is shown in the Alipay bill list and booked; a paid order also gives the receipt and the
// payment-received voice. When the payment ends the code leaves both screens: a code left on
// screen could be paid against an order nobody watches any more.
namespace corvanta {

/// Collects the amount of zfb_allcash (goods name zfb_bjk_body, order number account + "-" +
/// zfb_bjk_attach, all taken at the start) by a QR code. Does nothing while another exchange is
/// under way; holds the exchange until the closing steps are done.
void collect_alipay_by_qr();

}  // namespace corvanta

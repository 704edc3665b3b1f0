#pragma once
// The WeChat QR payment: the customer scans a QR code. A native order ("pay/unifiedorder") gives
// the code URL, which is drawn as "wx_qrcode.bmp" and shown on the page (and on the customer window
// when print_ok_sp is ticked, printed when print_ok_sm is); then the order is polled
// ("pay/orderquery": once at once, then up to ten more times 3000 ms apart). Every outcome is shown
// in the WeChat bill list and booked; a paid order also gives the receipt and the voice.
namespace corvanta {

/// Collects the amount of allcash (goods name bjk_body, order number account + "-" + bjk_attach,
/// all taken at the start) by a QR code. Does nothing while another exchange is under way; holds
/// the exchange until the closing steps are done.
void collect_wechat_by_qr();

}  // namespace corvanta

#pragma once
// The WeChat barcode payment: the merchant scans the customer's payment code and the amount is
// collected at once ("pay/micropay"); while the customer still confirms on the phone the order is
// polled ("pay/orderquery", up to ten times, 3000 ms apart). Every outcome is shown in the WeChat
// bill list and booked in the local bill book; a paid order also gives the receipt and the
// payment-received announcement.
namespace corvanta {

/// Collects the amount of allcash with the payment code of code_sk (goods name bjk_body, order
/// number account + "-" + bjk_attach), shows and books the outcome, prints and announces a paid
/// one, and leaves the page ready for the next payment. Does nothing while another exchange is
/// under way.
void collect_wechat_by_barcode();

}  // namespace corvanta

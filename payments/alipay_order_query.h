#pragma once
// The Alipay order query: the order box zfb_bjk_orderquery takes the shop's order number (account +
// "-" + the related number, as column 1 of the Alipay bill list shows it); zfb_btn_orderquery or F6
// in the box asks the maker's proxy about it and shows the order's state in a message,
// zfb_btn_orderback or F7 refunds (alipay_refund.h). A query books nothing.
namespace corvanta {

/// Click of zfb_btn_orderquery: queries the number in the order box and shows the message of each
/// state the reply names (none for a closed order or no reply). Does nothing while another
/// exchange is under way; holds the exchange until the messages are answered.
void show_alipay_order_query();

/// Key down in zfb_bjk_orderquery: F6 queries, F7 refunds; the key goes on to the box either way.
void alipay_order_box_key_down(int key_code);

}  // namespace corvanta

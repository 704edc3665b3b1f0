#pragma once
// The WeChat order query: the order box bjk_orderquery takes either number of a payment (the shop's
// out_trade_no, which holds "-", or WeChat's transaction_id); btn_orderquery or F6 in the box
// queries it and shows the outcome in messages, btn_orderback or F7 refunds it.
#include <string>
#include <string_view>

namespace corvanta {

/// The signed "pay/orderquery" of `number` (out_trade_no when it holds "-", else transaction_id;
/// a new nonce each time): the reply text, empty when nothing came back. Takes no exchange of its
/// own, so that the refund can use it inside its own.
std::string query_wechat_order(std::string_view number);

/// Click of btn_orderquery: queries the number in the order box and shows every message the reply
/// calls for (none for an unpaid or closed order, or no reply). Does nothing while another
/// exchange is under way.
void show_wechat_order_query();

/// Key down in bjk_orderquery: F6 queries, F7 refunds, whatever modifier is held; the key goes on
/// to the box either way.
void order_box_key_down(int key_code);

}  // namespace corvanta

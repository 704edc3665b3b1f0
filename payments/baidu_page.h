#pragma once
// The Baidu wallet page of CashierWindow: it collects nothing. Its collect key asks for the Baidu
// payment parameters, its cancel key does nothing, its amount box keeps the other pages' focus
// frame, and a picture button opens the provider's Baidu wallet page.
#include "platform/ui/form.h"

namespace corvanta {

/// Binds the handlers of the Baidu page of `cashier` (CashierWindow).
void attach_baidu_page(Window& cashier);

/// Click of bd_btn_ent: "请先配置百度支付参数", whatever the amount.
void start_baidu_payment();

/// Click of bd_btn_esc, Esc in bd_allcash: nothing.
void cancel_baidu_input();

/// Key down in bd_allcash: Enter starts unless the box is empty or exactly "-"; Esc cancels.
void baidu_amount_key_down(int key_code);

/// Click of 图形按钮3: the setting baidu_wallet_page_url in the browser.
void open_baidu_wallet_page();

}  // namespace corvanta

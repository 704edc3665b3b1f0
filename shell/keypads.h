#pragma once
// The on-screen keypads of CashierWindow's WeChat and Alipay pages. A keypad button never edits the
// amount itself: it gives the page's amount box the focus and presses a key, which the box then
// handles exactly as a key typed on the keyboard (its key handlers, input mode and limit). The
// Baidu page's keypad has no handlers: its buttons do nothing.
#include "platform/ui/form.h"

namespace corvanta {

/// Binds the digit, delete (btn_00) and point buttons of the WeChat and Alipay keypads.
void attach_keypads(Window& cashier);

}  // namespace corvanta

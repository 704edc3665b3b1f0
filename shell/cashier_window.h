#pragma once
#include "platform/form.h"

namespace corvanta {

/// Loads CashierWindow modeless, without owner, with its handlers bound.
void open_cashier_window();

/// Binds CashierWindow's handlers.
void attach_cashier_window(Window& cashier);

}  // namespace corvanta

#pragma once
// CashierWindow: its set-up when it opens, and its shell around the payment pages (tab buttons,
// hot keys, tray icon and menu, notice line, the ways out).
#include <string>
#include <string_view>

#include "platform/ui/form.h"

namespace corvanta {

/// Loads CashierWindow modeless, without owner, with its handlers bound.
void open_cashier_window();

/// Binds CashierWindow's handlers.
void attach_cashier_window(Window& cashier);

/// Created event of CashierWindow.
void init_cashier_window(Window& cashier);

/// Today's local date as eight digits YYYYMMDD, on the runtime's clock.
std::string today_yyyymmdd();

/// The first and last `keep` bytes of the GBK form of `text` with one "*" per byte between them;
/// texts of at most 2 x `keep` bytes unchanged.
std::string mask_middle(std::string_view text, int keep);

/// Hot-key dispatch on the identifier `热键标签` received.
void dispatch_hot_key(Window& cashier, int id);

}  // namespace corvanta

#pragma once
// The account button of CashierWindow and the windows behind it: UserInfoWindow (the shop and the
// program, the update button, the parameter button) and ParameterWindow (the shop's payment
// parameters, uploaded to the maker's server behind the permission password).
#include "platform/ui/form.h"

namespace corvanta {

/// The account button: UserInfoWindow modal over CashierWindow. Ignored while an exchange is under
/// way: its update and its upload end the program, which would leave that exchange unbooked.
void open_user_info_window(Window& cashier);

/// Binds UserInfoWindow's handlers.
void attach_user_info_window(Window& window);

/// Binds ParameterWindow's handlers.
void attach_parameter_window(Window& window);

}  // namespace corvanta

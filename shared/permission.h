#pragma once
// The permission password that guards the shop's parameters (and the red-envelope sending): the
// shop's login password followed at once by the eight digits of the business date, asked by
// PermissionWindow. An accepted password sets CashierRuntime.permission_unlocked to 1, a refused
// one to 0.
#include <string>

#include "platform/ui/form.h"

namespace corvanta {

/// Loads PermissionWindow modal over `owner` (nullptr: none) and returns once it has closed;
/// true when the permission is then unlocked.
bool ask_permission(Window* owner);

/// Binds PermissionWindow's handlers.
void attach_permission_window(Window& window);

/// The permission password of this run: login_password + business_date (the day CashierWindow
/// opened, so after midnight too).
std::string permission_password();

}  // namespace corvanta

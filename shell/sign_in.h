#pragma once
// The sign-in page of LoginWindow: the sign-in itself, the shake, the remember boxes, the focus
// look and the page's tab button.
#include "platform/ui/form.h"

namespace corvanta {

/// Binds the sign-in page's handlers (called when LoginWindow loads).
void attach_sign_in_page(Window& login);

/// Signs the shop in against the maker's server; on success LoginWindow hides and CashierWindow
/// opens.
void sign_in();

/// Shakes LoginWindow to signal a refused input (about 360 ms).
void shake_login_window();

/// The focus look of an input box of LoginWindow and the label beside it (none: nullptr).
void bind_focus_look(Window& login, const char* box, const char* label);

/// Shows `page` of 选择夹1 with `button` in the selected look and every other tab button
/// unselected.
void select_login_tab(Window& login, const char* button, int page);

}  // namespace corvanta

#pragma once
// Page 3 of LoginWindow: the shop changes its account's password on the maker's server, with the
// server's captcha, before it signs in.
#include "platform/ui/form.h"

namespace corvanta {

/// Binds the page's handlers and its tab button (called when LoginWindow loads).
void attach_password_page(Window& login);

/// The click of 修改密码_按钮: the local checks, the post to "changcepaw.php" and its reply.
void change_password();

}  // namespace corvanta

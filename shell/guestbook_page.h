#pragma once
// Page 4 of CashierWindow: the feedback board on the maker's server. The shop reads the published
// entries of all shops or its own with the maker's replies, and posts new ones for review.
#include "platform/ui/form.h"

namespace corvanta {

/// Binds the page's buttons, the captcha and the hint text of the message box.
void attach_guestbook_page(Window& cashier);

/// Fills the list with the published entries ("listguest.php"). The tab button 网友互动 and
/// 查看全部留言.
void load_guestbook();

/// Fills the list with the shop's own entries ("listguest_my.php"). 查看我的留言.
void load_own_guestbook_entries();

/// Posts the message for review ("guestbook_up.php"). 我要提交留言.
void post_guestbook_entry();

}  // namespace corvanta

#pragma once
// Page 4 of CashierWindow: the feedback board on the maker's server. The shop reads the published
// entries of all shops or its own with the maker's replies, and posts new ones for review.
#include <string>
#include <string_view>
#include <vector>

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

/// The rows of a list payload as it came (GBK bytes, the records percent-encoded UTF-8): the
/// cells GID, message, reply, day ("2016-1-26") and author of each record; none for a payload that
/// says there are no entries or holds nothing.
std::vector<std::vector<std::string>> guestbook_rows(std::string_view payload);

/// Whether a list payload says there are no entries.
bool says_no_entries(std::string_view payload);

}  // namespace corvanta

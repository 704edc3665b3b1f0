#pragma once
// The captcha of the maker's account pages: a picture the server draws for the session of the one
// cookie store, whose code the password change and the feedback post carry.
#include "platform/ui/form.h"

namespace corvanta {

/// Fetches a new picture ("images/gb2.php") into the picture box `box`. The bytes go to a file of
/// the box's window in the private temporary folder, which the box then shows; bytes that are no
/// picture show nothing, and so does a failed request.
void fetch_captcha_picture(Control& box);

}  // namespace corvanta

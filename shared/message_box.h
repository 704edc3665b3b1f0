#pragma once
#include "platform/ui/form.h"

namespace corvanta {

/// Binds MessageBoxWindow's handlers; its created event lays it out from MessageBoxRequest.
void attach_message_box(Window& window);

}  // namespace corvanta

#pragma once
#include "platform/ui/form.h"

namespace corvanta {

/// Binds MessageBoxWindow's handlers; its created event lays it out from MessageBoxRequest.
void attach_message_box(Window& window);

/// Whether a key only moves through a text shown to be read (arrows, Tab, Page Up and Down, Home,
/// End): the one kind of key such a box takes; any other would change it.
bool moves_through_text(int key_code);

}  // namespace corvanta

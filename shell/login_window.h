#pragma once
#include "platform/ui/form.h"

namespace corvanta {

/// Binds LoginWindow's start-up handlers (created event, notice marquee, close, contact, update
/// label).
void attach_login_window(Window& window);

/// Created event of LoginWindow.
void init_login_window(Window& window);

/// Body of the start-up thread: remembered account, server information, captions, update decision.
void run_startup_task();

/// The open LoginWindow (it exists for the whole run).
Window& login_window();

}  // namespace corvanta

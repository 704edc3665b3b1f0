#pragma once
// Routines every window of Corvanta uses: its own message box, the wait that keeps windows alive,
// and the end of the program.
#include <string>
#include <string_view>

#include "platform/ui/form.h"

namespace corvanta {

/// Shows MessageBoxWindow modally; 1 when confirmed, 0 when closed. An empty title shows "提示".
/// Callable from any thread: the window always opens on the UI thread.
int show_message(const std::string& text, const std::string& title = {}, int extra_width = 0,
                 int extra_height = 0);

/// Waits while handling events. Unit 0 milliseconds, 1 seconds, 2 minutes, 3 hours. Returns 1.
int wait_processing_events(double amount, int unit = 0);

/// Handles pending events when called on the UI thread (long decodes stay responsive).
void pump_events();

/// The open window of that name; throws MissingControl when it is not open (a fault of the
/// program).
Window& open_window(std::string_view name);

/// CashierWindow, open from a good sign-in to the end of the run.
Window& cashier_window();

/// The tab page CashierWindow shows now: 0 WeChat, 1 Alipay, 2 Baidu wallet, 3 settings,
/// 4 feedback.
int cashier_page();

/// Shakes the open window of that name to signal a refused input: three times its left edge moves
/// 10 pixels right, 80 ms pass, it moves back, 40 ms pass, pending events are handled (about
/// 360 ms). A window closed meanwhile ends the shake.
void shake_window(std::string_view name);

/// Ends the process with exit code 0; the exit routine releases the program-wide records.
[[noreturn]] void end_program();

/// The person asked to end (a shut-down button, the tray's 退出, the window's close button). True
/// when the program may end now. While an exchange is under way it may not: the request is kept,
/// the window says so, and the program ends once the exchange is over.
bool may_end_now();

/// The person's request to end: end_program now, or after the exchange under way (may_end_now).
void request_program_end();

}  // namespace corvanta

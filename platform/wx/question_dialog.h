#pragma once
// The question the program asks the person (a refund about to be sent) and the notices it gives
// (the program is already running, an update is done): its own dialogs, so that they read the same
// whatever language the system speaks.
#include <wx/string.h>
#include <wx/window.h>

namespace corvanta::wx {

/// The name the native window of the question and of the notice carries.
inline constexpr const char* kQuestionDialogName = "corvanta_question";

/// Asks `text` under `title` with the question icon and the buttons 是 and 否, modally over
/// `owner` (none: the screen). Enter answers 是, Escape and the title bar's close 否. The text is
/// wrapped at the dialog's width; one taller than the screen allows scrolls above the buttons,
/// which stay on the screen. True for 是. With `yes_default` false, Enter answers 否.
bool ask_yes_no(wxWindow* owner, const wxString& text, const wxString& title,
                bool yes_default = true);

/// Shows `text` under `title` with the one button 确定, modally over `owner` (none: the screen),
/// laid out as the question is, without its icon. Enter, Escape and the title bar's close end it.
void tell(wxWindow* owner, const wxString& text, const wxString& title);

}  // namespace corvanta::wx

#pragma once
// The question the program asks the person (a refund about to be sent): its own dialog, so that it
// reads the same whatever language the system speaks.
#include <wx/string.h>
#include <wx/window.h>

namespace corvanta::wx {

/// The name the question dialog's native window carries.
inline constexpr const char* kQuestionDialogName = "corvanta_question";

/// Asks `text` under `title` with the question icon and the buttons 是 and 否, modally over
/// `owner` (none: the screen). Enter answers 是, Escape and the title bar's close 否. The text is
/// wrapped at the dialog's width; one taller than the screen allows scrolls above the buttons,
/// which stay on the screen. True for 是.
bool ask_yes_no(wxWindow* owner, const wxString& text, const wxString& title);

}  // namespace corvanta::wx

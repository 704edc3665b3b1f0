#pragma once
// Keys as the program's handlers compare them: the virtual key codes of the forms runtime the
// program was designed for, whatever the toolkit reports.
#include <wx/event.h>

namespace corvanta::wx {

/// The virtual key code of a key-down as the toolkit reports it; 0 for keys the program never
/// names.
int virtual_key_code(const wxKeyEvent& e);

/// Whether a key-down will arrive again as a character event (a printable key without Ctrl or Alt):
/// those keys are handed to the program once, with their character, when the character arrives.
bool types_a_character(const wxKeyEvent& e);

}  // namespace corvanta::wx

#pragma once
// Starting and stopping wxWidgets without a wxIMPLEMENT_APP, and the few GTK calls wx does not
// wrap.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

typedef struct _cairo cairo_t;

class wxRect;
class wxTextCtrl;
class wxTopLevelWindow;
class wxWindow;

namespace corvanta::wx {

/// Why no window can be shown here; empty when the X display opens.
std::string display_problem();

/// Starts the toolkit on this thread, which becomes the UI thread. False when it could not start.
bool start_toolkit(int& argc, char** argv);
void stop_toolkit();

/// Runs `work` on the UI thread at the next turn of whichever loop runs there, ahead of the
/// toolkit's layout and painting; posts from any thread run in the order they came.
void post_ahead_of_paint(std::function<void()> work);

/// Prints what an escaped exception said (the current exception), for `where`.
void report_exception(const char* where);

/// A key press as the X server sent it to the program, before the toolkit hands it to a window.
struct ServerKeyPress {
    unsigned keycode = 0;    // the key, as the toolkit's key events give it (raw key flags)
    std::uint32_t time = 0;  // the server's time stamp, as the toolkit's key events give it
    bool repeat = false;     // the key's autorepeat while it is held, not a new press
};
/// Calls `seen` with every key press the X server sends to any window of the program (the
/// toolkit's own dialogs included), before the toolkit handles it; null stops. Autorepeat is told
/// apart only where the server says so (its input extension); elsewhere every press reads as new.
void watch_key_presses(std::function<void(const ServerKeyPress&)> seen);

/// GTK modality: input to the program's other windows is ignored while it is set, without greying
/// them out (a disabled window would grey every control).
void set_modal(wxTopLevelWindow* window, bool modal);
/// Keeps `window` above `owner`.
void set_transient_for(wxTopLevelWindow* window, wxTopLevelWindow* owner);
/// Whether GTK shows the window (wx's own flag can say so of a hidden one).
bool gtk_shows(wxTopLevelWindow* window);
/// The X window of a shown top-level window; 0 when it has none (yet).
unsigned long x11_window(wxTopLevelWindow* window);
/// The character a password box shows for each typed character.
void set_password_character(wxTextCtrl* box, char32_t c);
/// A single-line box takes a pasted text only up to its first line break, as the reference
/// platform's edit boxes do (the toolkit's own would take the line breaks in).
void paste_first_line_only(wxTextCtrl* box);
/// Room between a box of several lines and its text (the toolkit draws it against the border).
void pad_multiline_box(wxTextCtrl* box);
/// A single-line box keeps its text as close to its sides as the forms were laid out for (a few
/// pixels), not the theme's wide padding, which leaves a three-digit amount box room for two.
void use_narrow_side_margins(wxTextCtrl* box);
/// Draws `area` of a shown window at once, outside the toolkit's repaints, with `draw` given a
/// cairo context clipped to it; put together aside and shown in one go. False when it cannot.
bool draw_directly(wxWindow* window, const wxRect& area, const std::function<void(cairo_t*)>& draw);
/// Draws the toolkit's widget of `window` into `cr`, its top left corner at the origin. False when
/// it cannot.
bool draw_widget(wxWindow* window, cairo_t* cr);
/// Where `window` takes the mouse, in its own coordinates (null: all of it); elsewhere the pointer
/// reaches what lies beneath. False when it cannot be set.
bool set_input_area(wxWindow* window, const wxRect* area);

/// The answers of the toolkit's own dialogs (a file chooser's buttons).
enum class DialogResponse { Cancel, Accept };
/// Gives the buttons of a toolkit dialog (a file chooser) the labels given, UTF-8. False when a
/// button was not found.
bool label_dialog_buttons(wxWindow* dialog,
                          const std::vector<std::pair<DialogResponse, const char*>>& labels);
/// The labels of the shown file chooser's buttons, cancel then accept; empty while none is shown.
std::vector<std::string> file_chooser_buttons();
/// Answers the shown file chooser as its cancel button does.
void cancel_file_chooser();

}  // namespace corvanta::wx

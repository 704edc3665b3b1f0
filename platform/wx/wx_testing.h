#pragma once
// What the tests of the real-window backend need: the toolkit started in a test program, a look at
// the native side of a window or control, and a person at the X server (pointer and keyboard
// through the test extension). Includes no toolkit header.
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/form.h"
#include "platform/wx/wx_runtime.h"

namespace corvanta::wx_testing {

/// Starts the toolkit and installs a real-window runtime (set_runtime). False without a display.
bool start(int& argc, char** argv);
WxRuntime& runtime();

struct NativeControl {
    bool exists = false;  // a native window stands for the control
    bool shown = false;   // on screen: itself, its containers and its window shown
    bool enabled = false;
    int left = 0, top = 0, width = 0, height = 0;  // within its container
    std::string text;  // what a native edit box, button, check box or date box holds; the
                       // text of a web browser's page
    int scrolled = 0;  // edit boxes: for a single line, pixels of the text scrolled out at the
                       // left (the text is wider than the box shows); for several lines, how far
                       // down their text is scrolled
    bool checked = false;
    int value = -1;                  // combo selection, progress position
    std::vector<std::string> items;  // combo items, list columns
    std::vector<int> column_widths;  // list views: each column's width as shown
    std::vector<std::vector<std::string>> rows;
    int tick_width = 0;  // list views with a tick box in each row: the room the box takes at the
                         // start of the first column, before its text
    std::vector<Colour> row_colours;  // list views: each row's own background (kNoColour: plain)
    bool focused = false;             // holds the keyboard focus natively
    std::string picture;              // drawn controls: the picture drawn now
    bool indicator = false;           // check and radio boxes: the toolkit's own indicator is drawn
    Colour back_colour = kNoColour;   // native controls: the background colour set on them
    int font_points = 0;
    bool bold = false;
    std::string container;  // name of the control it is placed in; empty: the window
    int page_width = 0;     // web browsers: how far right the laid-out page reaches
    int page_room = 0;      // web browsers: the width the page is shown in
};
NativeControl inspect(const Control& c);

struct NativeWindow {
    bool exists = false;  // the native frame exists (a closed window's frame goes a little later)
    bool shown = false;
    bool enabled = false;
    bool modal = false;
    bool viewable = false;  // mapped on the X server with all its ancestors: a person can see it
    std::string title;
    int left = 0, top = 0, width = 0, height = 0;  // width and height: the client area
};
NativeWindow inspect(const Window& w);

/// Asks the window to close as its title bar's close button does.
void request_close(const Window& w);
/// Closes every open window (between tests).
void close_all_windows();

/// Raises the window and gives it the keyboard.
void activate(const Window& w);
/// Moves the pointer over the control (its centre, or (x, y) within it).
void move_pointer_to(const Control& c, int x = -1, int y = -1);
/// Double-clicks the left button where the pointer is.
void double_click();
/// The row of a list view under (x, y) of its client area (the header included), as the toolkit's
/// own hit test finds it; -1 for none.
int list_row_at(const Control& list, int x, int y);
/// Presses and releases a mouse button over the control's centre (1 left, 2 right).
void click(const Control& c, int button = 1);
/// Presses or releases a mouse button where the pointer is.
void mouse_down(int button = 1);
void mouse_up(int button = 1);
/// Types ASCII text as key presses to whatever has the keyboard.
void type(std::string_view ascii);
/// Presses and releases one key, given as the program's virtual key code.
void press_key(int virtual_key);
/// Presses or releases one key given by its X name ("Return", "KP_Enter", "F6"), as a finger does:
/// a key left down is repeated by the X server as long as it is held.
void key_down(const std::string& x_key_name);
void key_up(const std::string& x_key_name);
/// How long the X server waits before it repeats a held key, in milliseconds.
int key_repeat_delay_ms();

/// While held, the desktop has a notification area (the tray's selection is owned), as far as the
/// toolkit can tell; no icon is really embedded.
class NotificationArea {
  public:
    NotificationArea();
    ~NotificationArea();
    NotificationArea(const NotificationArea&) = delete;
    NotificationArea& operator=(const NotificationArea&) = delete;
    bool ok() const { return ok_; }

  private:
    void* display_ = nullptr;
    bool ok_ = false;
};

struct NativeTrayIcon {
    bool exists = false;
    std::string picture, tip;
};
NativeTrayIcon inspect_tray_icon(const Window& w);
/// Uses the window's tray icon as the toolkit reports it: 1 left click, 2 double click, 3 right
/// click.
void use_tray_icon(const Window& w, int event);

/// Another client of the X server takes a function key (virtual key code) for itself, until
/// released.
bool hold_key_elsewhere(int virtual_key);
void release_keys_held_elsewhere();

/// The lines `text` takes as the caption of `c` laid out `width` wide, as it is painted.
std::vector<std::string> caption_lines(const Control& c, const std::string& text, int width);

/// The system's question as it is shown (exists false while none is).
struct NativeQuestion {
    bool exists = false;
    std::string title;
    std::string text;                  // as shown: its wrapped lines joined by LF
    std::vector<std::string> buttons;  // the labels, left to right
    std::string default_button;        // the one Enter presses
    bool icon = false;                 // a picture stands beside the text
    /// The whole text, measured by the toolkit in the label's font, fits the area it is shown in,
    /// or the area scrolls to show the rest.
    bool text_fits = false;
    bool scrolls = false;
    bool buttons_on_screen = false;  // every button lies whole inside the dialog and the screen
};
NativeQuestion inspect_question();

/// The labels of the shown file chooser's buttons, cancel then accept; empty while none is shown.
std::vector<std::string> file_dialog_buttons();
/// Closes the shown file chooser as its cancel button does.
void cancel_file_dialog();

/// Writes the whole screen, or the area of it given (width and height above 0), as a PNG file.
/// False when it could not.
bool save_screenshot(const std::string& png_path, int left = 0, int top = 0, int width = 0,
                     int height = 0);
/// Paints all of the window now, native controls and drawn ones (the X server draws it as soon as
/// it has read the requests).
void paint_now(const Window& w);
/// Writes what the screen shows of the window (its frame's client area) as a PNG file.
bool save_window_screenshot(const Window& w, const std::string& png_path);

struct TextExtent {
    int width = 0, height = 0;
};
/// The room `text` takes where `c` shows it, in the font the control is drawn in (a native
/// control's own): its widest line and all its lines' height, lines broken at line ends and, where
/// the control wraps its caption, wherever a line is wider than `wrap_width`.
TextExtent measure_text(const Control& c, const std::string& text, int wrap_width);

/// The controls of the same window whose native windows lie over `c`'s where they overlap it, in
/// the same container and stacked above it: any of them over a native control, and over a drawn
/// one those that paint all their area (the others paint it again). Empty for a control with no
/// native window.
std::vector<std::string> controls_over(const Control& c);

/// What the X server shows where the control is (what a person sees there), row by row: width x
/// height colours. Empty when the control has no native window or the screen cannot be read.
std::vector<Colour> screen_pixels(const Control& c);

}  // namespace corvanta::wx_testing

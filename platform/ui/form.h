#pragma once
// The form model: windows and controls as the program's handlers see them. The model holds every
// property; a backend (headless for tests, wx for people) mirrors it and feeds native input back
// in. Semantics follow the forms runtime the program was designed for:
//  - writing a text by program raises the change event; setting a check box, a combo index or a tab
//    page by program raises no click;
//  - a focus move rewrites a number box's text first, then raises lost-focus, then got-focus;
//  - a modal window or question takes the keyboard from the window the person works in and gives
//    it back when it closes: its focused control's lost-focus, later its got-focus;
//  - edit boxes enforce their input mode and character limit; picture buttons never take the focus.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvanta {

enum class ControlKind {
    Label,
    TransparentLabel,
    EditBox,
    PictureBox,
    ShapeBox,
    GroupBox,
    Button,
    CheckBox,
    RadioBox,
    ComboBox,
    ProgressBar,
    TabControl,
    DateBox,
    PictureButton,
    ListView,
    Timer,
    DrawingBoard,
    Menu,
    WebBrowser,
};

/// What an edit box lets through.
enum class InputMode {
    Text,
    Password,     // shown as "*"
    Integer,      // digits and "-"
    Digits,       // digits only
    WholeNumber,  // 64-bit; digits and "-"; rewritten in number form on lost focus
    Decimal,      // an amount: a decimal numeral is rewritten in its shortest form on lost
                  // focus (the same number); any other text is kept as typed and checked where
                  // it is used, so that a stray character is refused, not read as another number
};

enum class Align { Left, Centre, Right };

/// Colours are 0x00BBGGRR, as the program's colour values are written.
using Colour = std::uint32_t;
inline constexpr Colour kNoColour = 0xFFFFFFFFu;  // the backend's default

/// Picture file names (under the program folder's "pictures/"); empty = none.
struct Pictures {
    std::string normal, hover, pressed, disabled;
    bool operator==(const Pictures&) const = default;
};

/// Virtual key codes the handlers compare against.
namespace keys {
inline constexpr int kBackspace = 8, kTab = 9, kEnter = 13, kEscape = 27, kSpace = 32;
inline constexpr int kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kDelete = 46;
inline constexpr int kF1 = 112, kF2 = 113, kF3 = 114, kF4 = 115, kF5 = 116, kF6 = 117, kF7 = 118;
inline constexpr int kF9 = 120, kF10 = 121;
inline constexpr int kOemMinus = 0xBD, kOemPeriod = 0xBE;  // the main keyboard's "-" and "."

/// The virtual key whose press types `c` (a letter by its capital; CR and LF are Enter); 0 for a
/// character no single key types.
int key_for_character(char32_t c);
/// The character a press of `key_code` types without Shift; 0 for keys that type none.
char32_t character_of_key(int key_code);
}  // namespace keys

struct ControlDef {
    std::string name;
    ControlKind kind = ControlKind::Label;
    int left = 0, top = 0, width = 0, height = 0;
    std::string text;    // caption, initial text, web address
    std::string parent;  // containing tab control, group or shape; empty: the window itself
    int page = -1;       // page of the containing tab control
    bool visible = true;
    bool enabled = true;
    InputMode input_mode = InputMode::Text;
    int max_length = 0;  // characters; 0: no limit
    bool multiline = false;
    bool checked = false;
    int value = 0;                   // combo index, tab page, progress, radio group
    std::vector<std::string> items;  // combo items, tab captions, list columns, menu items
    std::vector<int> column_widths;  // list views
    bool row_check_boxes = false;    // list views: a check box in each row
    Pictures pictures;
    Colour text_colour = kNoColour;
    Colour back_colour = kNoColour;
    int font_size = 0;  // points; 0: the default
    bool bold = false;
    Align align = Align::Left;
    int interval = 0;  // timers, milliseconds; 0: stopped
};

struct FormDef {
    std::string name;
    std::string title;
    int width = 0, height = 0;
    bool visible = true;
    bool enabled = true;
    bool frameless = false;  // drawn entirely by its own pictures
    /// Shown modeless without taking the keyboard focus from the window the person works in.
    bool shown_inactive = false;
    std::string background;  // picture file name
    Colour back_colour = kNoColour;
    std::vector<ControlDef> controls;
};

enum class Property {
    Text,
    Geometry,
    Visible,
    Enabled,
    Checked,
    Value,
    Items,
    Rows,
    Pictures,
    Colours,
    Font,  // size, weight and the alignment of the text
    Interval,
    Focus,
    Background,  // a list view's background picture
    Picture,     // what a drawing board holds
    State,       // a window minimised or restored
};

struct KeyEvent {
    int key_code = 0;          // virtual key code (keys::...)
    char32_t character = 0;    // for character events
    std::int64_t time_ms = 0;  // steady runtime clock when the key was typed
};

struct MouseEvent {
    int button = 1;  // 1 left, 2 right
    int x = 0, y = 0;
};

class Window;

/// Thrown when a handler names a control its window lacks: a fault of the program, found at once.
class MissingControl : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

class Control {
  public:
    Control(Window& window, ControlDef def);
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& name() const { return def_.name; }
    ControlKind kind() const { return def_.kind; }
    InputMode input_mode() const { return def_.input_mode; }
    int max_length() const { return def_.max_length; }
    bool multiline() const { return def_.multiline; }
    Align align() const { return def_.align; }
    const std::string& parent_name() const { return def_.parent; }
    int page() const { return def_.page; }
    Window& window() const { return window_; }

    // Geometry (pixels, relative to the window's client area).
    int left() const { return left_; }
    int top() const { return top_; }
    int width() const { return width_; }
    int height() const { return height_; }
    void set_left(int v) { move(v, top_, width_, height_); }
    void set_top(int v) { move(left_, v, width_, height_); }
    void set_width(int v) { move(left_, top_, v, height_); }
    void set_height(int v) { move(left_, top_, width_, v); }
    void move(int left, int top, int width, int height);

    /// Text, caption or web address. Writing it raises the change event.
    const std::string& text() const { return text_; }
    void set_text(std::string text);

    bool visible() const { return visible_; }
    void set_visible(bool v);
    /// Visible and every container visible, on the container's current page, and the window shown.
    bool shown() const;

    bool enabled() const { return enabled_; }
    void set_enabled(bool v);

    /// Check boxes and radio boxes. Raises no click.
    bool checked() const { return checked_; }
    void set_checked(bool v);

    /// Combo index, tab page, progress position. Raises no click.
    int value() const { return value_; }
    void set_value(int v);
    /// Progress bars: the position that fills the bar (100 unless set).
    int maximum() const { return maximum_; }
    void set_maximum(int v);

    const std::vector<std::string>& items() const { return items_; }
    void set_items(std::vector<std::string> items);

    // List views: rows of cells, one cell per column.
    const std::vector<std::vector<std::string>>& rows() const { return rows_; }
    int add_row(std::vector<std::string> cells);
    void set_cell(int row, int column, std::string text);
    std::string cell(int row, int column) const;
    void clear_rows();
    const std::vector<int>& column_widths() const { return column_widths_; }
    /// List views with a check box in each row: whether `row` is ticked (false for a missing row).
    bool row_check_boxes() const { return def_.row_check_boxes; }
    bool row_ticked(int row) const;
    /// Ticks or unticks a row by program. Raises no click.
    void set_row_ticked(int row, bool ticked);

    const Pictures& pictures() const { return pictures_; }
    void set_pictures(Pictures p);

    Colour text_colour() const { return text_colour_; }
    Colour back_colour() const { return back_colour_; }
    void set_colours(Colour text, Colour back);

    int font_size() const { return font_size_; }
    bool bold() const { return bold_; }
    void set_font(int size, bool bold);
    /// Where the text sits in an edit box or label.
    void set_align(Align align);

    /// Timers: ticks every `interval` ms while it is above 0 and the timer is enabled.
    int interval() const { return interval_; }
    void set_interval(int ms);

    bool has_focus() const;
    /// Whether the control can hold the keyboard focus at all (picture buttons never do).
    bool focusable() const;

    // Handlers. A key or character handler returns true to swallow the key.
    std::function<void()> on_click;
    std::function<void()> on_change;
    std::function<void()> on_got_focus;
    std::function<void()> on_lost_focus;
    std::function<void()> on_tick;
    std::function<void(const MouseEvent&)> on_mouse_down;
    /// A left double click; list views give the point with y counted from the top of the rows
    /// (where list_row_top measures), x from the list's left edge.
    std::function<void(const MouseEvent&)> on_double_click;
    std::function<bool(const KeyEvent&)> on_key_down;
    std::function<bool(const KeyEvent&)> on_char;
    std::function<void(int)> on_menu;  // menus: the chosen item's index
    std::function<void(int)>
        on_hot_key;  // the control that receives system hot keys: the key's identifier

    // List views: a background picture file, tiled, with the rows' own text background made
    // transparent (empty: none).
    const std::string& background_picture() const { return background_picture_; }
    void set_background_picture(std::string path);

    // Drawing boards: a picture of the control's size in the back colour, drawn on with the pen
    // (the text colour). Resizing the board starts a new picture.
    void draw_rectangle(int left, int top, int right, int bottom);
    /// The board's picture as a 24-bit Windows bitmap file.
    std::string picture_bytes() const;

    // Input from the person, as a backend or the headless test driver delivers it.
    // Each checks that the control can take it (shown, enabled, window enabled) and returns false
    // if not.
    bool user_click();
    bool user_mouse_down(const MouseEvent& e);
    bool user_double_click(const MouseEvent& e);
    /// The person ticks or unticks the check box of a list row.
    bool user_tick_row(int row, bool ticked);
    /// A key press on the focused control: key-down handlers first (window preview, then control),
    /// then, for a character, the edit box's input rules. Returns false when nothing took it.
    bool user_key(const KeyEvent& e);
    /// A text the native edit box already holds (real backend): stored, change raised, no echo.
    void user_text(std::string text);
    /// Whether an edit box would take this character now (input mode and limit).
    bool accepts_character(char32_t c) const;

    /// The number-form rewrite of a whole-number or decimal box (no-op for other controls).
    void rewrite_number_form();

  private:
    bool user_mouse(const std::function<void(const MouseEvent&)>& handler, const MouseEvent& e);
    friend class Window;
    void notify(Property p);
    void raise(const std::function<void()>& handler);

    Window& window_;
    ControlDef def_;
    int left_, top_, width_, height_;
    std::string text_;
    bool visible_, enabled_, checked_;
    int value_;
    int maximum_ = 100;
    std::vector<std::string> items_;
    std::vector<std::vector<std::string>> rows_;
    std::vector<bool> row_ticks_;  // beside rows_, one per row
    std::vector<int> column_widths_;
    Pictures pictures_;
    Colour text_colour_, back_colour_;
    int font_size_;
    bool bold_;
    int interval_;
    std::string background_picture_;
    std::vector<Colour> pixels_;  // drawing boards, row by row from the top
    int pixels_width_ = 0, pixels_height_ = 0;
    void fit_pixels();
};

/// How a backend learns of model changes.
class WindowPeer {
  public:
    virtual ~WindowPeer() = default;
    virtual void control_changed(Control& control, Property what) = 0;
    virtual void window_changed(Property what) = 0;
};

class Window {
  public:
    explicit Window(const FormDef& def);
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window();

    const std::string& name() const { return name_; }
    const FormDef& definition() const { return def_; }

    /// The control of that name; throws MissingControl when the form has none.
    Control& operator[](std::string_view control_name) const;
    Control* find(std::string_view control_name) const;
    const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }

    const std::string& title() const { return title_; }
    void set_title(std::string title);

    int left() const { return left_; }
    int top() const { return top_; }
    int width() const { return width_; }
    int height() const { return height_; }
    void set_left(int v) { move(v, top_, width_, height_); }
    void set_top(int v) { move(left_, v, width_, height_); }
    void set_width(int v) { move(left_, top_, v, height_); }
    void set_height(int v) { move(left_, top_, width_, v); }
    void move(int left, int top, int width, int height);

    bool visible() const { return visible_; }
    void set_visible(bool v);
    bool enabled() const { return enabled_; }
    void set_enabled(bool v);

    /// Disabled from outside while a modal window is open over it.
    bool blocked() const { return blocked_ > 0; }
    void block(bool on);

    /// Whether the person can reach this window's controls now.
    bool accepts_input() const { return visible_ && enabled_ && !blocked() && !closed_; }

    Control* focused() const { return focused_; }
    /// Moves the keyboard focus: number-form rewrite of the old box, its lost-focus, then the new
    /// control's got-focus. A control that cannot hold the focus leaves it where it is.
    void set_focus(Control* control);

    /// A modal window or question takes the keyboard from this window: the focused control's
    /// number form is rewritten and its lost-focus raised, and it stays the window's focus, to get
    /// the keyboard back when that window closes. A focus move meanwhile only changes which control
    /// gets it back (the lost-focus was raised). False when there was nothing to take (no control
    /// focused, or taken already).
    bool lend_focus();
    /// The keyboard comes back: the control holding the window's focus raises its got-focus, unless
    /// the window closed or hid, or the control can no longer take the keyboard.
    void take_focus_back();
    /// Forgets a lent focus without any event (the modal loop ended by an error).
    void forget_lent_focus() { focus_lent_ = false; }

    /// Asks the window to close: the runtime destroys it and raises on_destroyed.
    void close();
    /// The person's close command (the title bar's button): refused while the window takes no
    /// input or on_query_close says no; otherwise close(). True when the window closed.
    bool user_close();
    bool closed() const { return closed_; }

    /// Minimised to the task bar (the window stays visible until a handler hides it).
    bool minimised() const { return minimised_; }
    void set_minimised(bool v);

    std::function<void()> on_created;
    std::function<void()> on_destroyed;
    /// The person asked to close the window; false keeps it open.
    std::function<bool()> on_query_close;
    /// Key preview: sees every key-down of the window before the focused control; true swallows it.
    std::function<bool(const KeyEvent&)> on_key_down;
    /// The window was moved, minimised or restored.
    std::function<void()> on_moved;
    /// Its tray icon was used: 1 left button up, 2 double click, 3 right click.
    std::function<void(int)> on_tray;

    /// Set by the runtime.
    WindowPeer* peer = nullptr;
    std::function<void(Window&)> on_close_requested;  // the runtime's part of close()

    void notify(Property p);

  private:
    friend class Control;
    std::string name_;
    FormDef def_;
    std::vector<std::unique_ptr<Control>> controls_;
    // Handlers find their controls by name on every event (the marquee 50 times a second).
    std::unordered_map<std::string_view, Control*> by_name_;
    std::string title_;
    int left_ = 0, top_ = 0, width_, height_;
    bool visible_, enabled_;
    int blocked_ = 0;
    bool closed_ = false;
    bool minimised_ = false;
    Control* focused_ = nullptr;
    bool focus_lent_ = false;  // a modal window or question holds the keyboard
};

/// Number form of a number box's text. Whole number: its leading 64-bit integer, empty when that is
/// 0. Decimal: a decimal numeral of a value other than 0 in "%.13g" form; any other text as it is.
std::string number_form(std::string_view text, InputMode mode);

}  // namespace corvanta

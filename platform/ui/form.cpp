/*
 * The form model's behaviour: windows and controls hold every property, and each setter that
 * changes something tells the window's peer, if one is attached, which property changed. The
 * user_* methods take a person's input only while the window accepts input and the control is
 * enabled and shown; they then run the program's handlers. Focus moves go through
 * Window::set_focus, which rewrites a number box, raises lost-focus, then got-focus; lend_focus
 * and take_focus_back split that pair around a modal window. Handlers are copied before they run
 * so that one may replace itself. Drawing boards keep a pixel buffer the size of the control and
 * turn it into a bitmap on request.
 */
#include "platform/ui/form.h"

#include <algorithm>

#include "common/encoding.h"
#include "common/number_text.h"
#include "platform/services/bitmap.h"

namespace corvanta {
namespace {

bool is_digit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

// Removes one UTF-8 character, not one byte: "aé" (three bytes) becomes "a". An empty text stays
// empty.
void drop_last_code_point(std::string& text) {
    const std::vector<std::string_view> characters = utf8_characters(text);
    if (!characters.empty()) text.resize(text.size() - characters.back().size());
}

}  // namespace

// Used by rewrite_number_form when a whole-number or decimal box loses the focus or lends the
// keyboard.
std::string number_form(std::string_view text, InputMode mode) {
    if (mode == InputMode::WholeNumber) {
        const std::int64_t n = text_to_integer(text);
        // By the header's rule, a text whose leading integer is 0 becomes empty; "007" becomes
        // "7".
        return n == 0 ? std::string() : std::to_string(n);
    }
    // A decimal numeral is written in its shortest form, the same number ("12.50" reads 12.5);
    // anything else ("1e9", "1.2.3", "12.", a zero) stays as typed, for the payment to refuse
    // rather than to take as another amount.
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    // Without a point the fraction counts as "0", so "12" passes the digit check. "12." has an
    // empty fraction and ".5" an empty whole part, so both are returned unchanged.
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view("0") : text.substr(point + 1);
    const auto digits_only = [](std::string_view part) {
        return !part.empty() &&
               std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits_only(whole) || !digits_only(fraction)) return std::string(text);
    const double n = text_to_number(text);
    // Only a nonzero value is rewritten, so "0.00" stays as typed; "12.50" reads 12.5 and comes
    // back in number_text's form.
    return n == 0 ? std::string(text) : number_text(n);
}

// A lower-case letter maps to its capital's code, since virtual keys name letters by capitals: 'a'
// gives 65.
int keys::key_for_character(char32_t c) {
    if (c >= U'a' && c <= U'z') return static_cast<int>(c - U'a' + U'A');
    if ((c >= U'A' && c <= U'Z') || is_digit(c)) return static_cast<int>(c);
    switch (c) {
        case U' ':
            return kSpace;
        case U'.':
            return kOemPeriod;
        case U'-':
            return kOemMinus;
        case U'\r':
        case U'\n':
            return kEnter;
        case U'\t':
            return kTab;
        default:
            return 0;
    }
}

char32_t keys::character_of_key(int key_code) {
    // A letter key gives its lower-case character. Enter and Tab give 0 here, although
    // key_for_character maps CR, LF and tab to them.
    if (key_code >= 'A' && key_code <= 'Z') return static_cast<char32_t>(key_code - 'A' + 'a');
    if (key_code >= '0' && key_code <= '9') return static_cast<char32_t>(key_code);
    switch (key_code) {
        case kSpace:
            return U' ';
        case kOemPeriod:
            return U'.';
        case kOemMinus:
            return U'-';
        default:
            return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Control

Control::Control(Window& window, ControlDef def)
    : window_(window),
      def_(std::move(def)),
      left_(def_.left),
      top_(def_.top),
      width_(def_.width),
      height_(def_.height),
      text_(def_.text),
      visible_(def_.visible),
      enabled_(def_.enabled),
      checked_(def_.checked),
      value_(def_.value),
      items_(def_.items),
      column_widths_(def_.column_widths),
      pictures_(def_.pictures),
      text_colour_(def_.text_colour),
      back_colour_(def_.back_colour),
      font_size_(def_.font_size),
      bold_(def_.bold),
      interval_(def_.interval) {}

// With no peer attached, a change is stored and nothing else happens.
void Control::notify(Property p) {
    if (window_.peer) window_.peer->control_changed(*this, p);
}

void Control::raise(const std::function<void()>& handler) {
    if (!handler) return;
    auto copy = handler;  // the handler may replace itself
    copy();
}

void Control::move(int left, int top, int width, int height) {
    // An unchanged geometry sends nothing to the peer.
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    notify(Property::Geometry);
}

// The peer learns of the new text before on_change runs, so the handler sees the text already
// stored.
void Control::set_text(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    notify(Property::Text);
    raise(on_change);
}

void Control::set_visible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    notify(Property::Visible);
}

// Walks up the parent names. A parent name no control has counts as the window itself. A page of
// -1 means the control shows on every page of its tab control.
bool Control::shown() const {
    if (!visible_ || !window_.visible()) return false;
    if (def_.parent.empty()) return true;
    Control* parent = window_.find(def_.parent);
    if (!parent) return true;
    if (parent->kind() == ControlKind::TabControl && def_.page >= 0 && parent->value() != def_.page)
        return false;
    return parent->shown();
}

void Control::set_enabled(bool v) {
    if (v == enabled_) return;
    enabled_ = v;
    notify(Property::Enabled);
    // Disabling the focused control clears the focus through set_focus, so its lost-focus is still
    // raised.
    if (!v && has_focus()) window_.set_focus(nullptr);
}

void Control::set_checked(bool v) {
    if (v == checked_) return;
    checked_ = v;
    notify(Property::Checked);
}

void Control::set_value(int v) {
    if (v == value_) return;
    value_ = v;
    notify(Property::Value);
}

// A new maximum is reported as a Value change, the same as a new position.
void Control::set_maximum(int v) {
    if (v == maximum_) return;
    maximum_ = v;
    notify(Property::Value);
}

void Control::set_items(std::vector<std::string> items) {
    items_ = std::move(items);
    notify(Property::Items);
}

// row_ticks_ grows with rows_ so the two stay one entry per row. Returns the new row's index: 0
// for the first row.
int Control::add_row(std::vector<std::string> cells) {
    rows_.push_back(std::move(cells));
    row_ticks_.push_back(false);
    notify(Property::Rows);
    return static_cast<int>(rows_.size()) - 1;
}

// A row out of range is ignored. A column past the row's end widens the row with empty cells:
// column 5 of a two-cell row makes six cells.
void Control::set_cell(int row, int column, std::string text) {
    if (row < 0 || column < 0 || row >= static_cast<int>(rows_.size())) return;
    auto& cells = rows_[row];
    if (column >= static_cast<int>(cells.size())) cells.resize(column + 1);
    cells[column] = std::move(text);
    notify(Property::Rows);
}

std::string Control::cell(int row, int column) const {
    if (row < 0 || column < 0 || row >= static_cast<int>(rows_.size())) return {};
    const auto& cells = rows_[row];
    return column < static_cast<int>(cells.size()) ? cells[column] : std::string();
}

void Control::clear_rows() {
    rows_.clear();
    row_ticks_.clear();
    notify(Property::Rows);
}

bool Control::row_ticked(int row) const {
    return row >= 0 && row < static_cast<int>(row_ticks_.size()) && row_ticks_[row];
}

// Only for lists with row check boxes. A row already in that state sends nothing.
void Control::set_row_ticked(int row, bool ticked) {
    if (!def_.row_check_boxes || row < 0 || row >= static_cast<int>(row_ticks_.size()) ||
        row_ticks_[row] == ticked)
        return;
    row_ticks_[row] = ticked;
    notify(Property::Rows);
}

void Control::set_pictures(Pictures p) {
    if (p == pictures_) return;
    pictures_ = std::move(p);
    notify(Property::Pictures);
}

void Control::set_colours(Colour text, Colour back) {
    if (text == text_colour_ && back == back_colour_) return;
    text_colour_ = text;
    back_colour_ = back;
    notify(Property::Colours);
}

void Control::set_font(int size, bool bold) {
    font_size_ = size;
    bold_ = bold;
    notify(Property::Font);
}

void Control::set_align(Align align) {
    if (align == def_.align) return;
    def_.align = align;
    notify(Property::Font);
}

void Control::set_interval(int ms) {
    if (ms == interval_) return;
    interval_ = ms;
    notify(Property::Interval);
}

void Control::set_background_picture(std::string path) {
    background_picture_ = std::move(path);
    notify(Property::Background);
}

// Negative sizes count as 0. A new size starts a fresh buffer filled with the back colour, or
// white when there is none, which discards what was drawn before.
void Control::fit_pixels() {
    const int w = std::max(width_, 0), h = std::max(height_, 0);
    if (w == pixels_width_ && h == pixels_height_ && !pixels_.empty()) return;
    pixels_width_ = w;
    pixels_height_ = h;
    pixels_.assign(static_cast<std::size_t>(w) * h,
                   back_colour_ == kNoColour ? 0xFFFFFF : back_colour_);
}

// For left 2, top 3, right 5, bottom 6, this plots x 2 to 4 on rows 3 and 5, and y 3 to 5 on
// columns 2 and 4. Points outside the board are skipped.
void Control::draw_rectangle(int left, int top, int right, int bottom) {
    fit_pixels();
    const Colour pen = text_colour_ == kNoColour ? 0x000000 : text_colour_;
    auto plot = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < pixels_width_ && y < pixels_height_)
            pixels_[static_cast<std::size_t>(y) * pixels_width_ + x] = pen;
    };
    // The outline covers the rectangle's edges up to, not including, its right and bottom.
    for (int x = left; x < right; ++x) {
        plot(x, top);
        plot(x, bottom - 1);
    }
    for (int y = top; y < bottom; ++y) {
        plot(left, y);
        plot(right - 1, y);
    }
    notify(Property::Picture);
}

std::string Control::picture_bytes() const {
    // Reading the picture may first size the buffer, so the const method casts away const to do
    // it.
    const_cast<Control*>(this)->fit_pixels();
    return encode_bmp24(pixels_width_, pixels_height_, pixels_);
}

bool Control::has_focus() const {
    return window_.focused() == this;
}

// Only the listed kinds can hold the focus, and only while enabled and shown.
bool Control::focusable() const {
    switch (def_.kind) {
        case ControlKind::EditBox:
        case ControlKind::Button:
        case ControlKind::CheckBox:
        case ControlKind::RadioBox:
        case ControlKind::ComboBox:
        case ControlKind::ListView:
        case ControlKind::DateBox:
        case ControlKind::TabControl:
        case ControlKind::WebBrowser:
            return enabled_ && shown();
        default:
            return false;
    }
}

// The focus moves before the check state changes and before on_click runs, so the lost-focus and
// got-focus handlers run first.
bool Control::user_click() {
    if (!window_.accepts_input() || !enabled_ || !shown()) return false;
    if (focusable()) window_.set_focus(this);
    if (def_.kind == ControlKind::CheckBox) {
        set_checked(!checked_);
    } else if (def_.kind == ControlKind::RadioBox) {
        // A radio group is the radio boxes with the same parent and the same defined value. The
        // others are unticked through set_checked, so no click is raised for them.
        for (const auto& other : window_.controls()) {
            if (other.get() != this && other->kind() == ControlKind::RadioBox &&
                other->parent_name() == def_.parent && other->def_.value == def_.value)
                other->set_checked(false);
        }
        set_checked(true);
    }
    raise(on_click);
    return true;
}

bool Control::user_tick_row(int row, bool ticked) {
    if (!window_.accepts_input() || !enabled_ || !shown() || !def_.row_check_boxes || row < 0 ||
        row >= static_cast<int>(rows_.size()))
        return false;
    set_row_ticked(row, ticked);
    return true;
}

// Returns true once the control can take input, whether or not a handler is set.
bool Control::user_mouse(const std::function<void(const MouseEvent&)>& handler,
                         const MouseEvent& e) {
    if (!window_.accepts_input() || !enabled_ || !shown()) return false;
    if (handler) {
        auto copy = handler;  // the handler may replace itself
        copy(e);
    }
    return true;
}

bool Control::user_mouse_down(const MouseEvent& e) {
    return user_mouse(on_mouse_down, e);
}

bool Control::user_double_click(const MouseEvent& e) {
    return user_mouse(on_double_click, e);
}

// Control characters and DEL are refused. The limit counts characters, not bytes: with a limit of
// 3, "aéb" refuses a fourth character.
bool Control::accepts_character(char32_t c) const {
    if (def_.kind != ControlKind::EditBox || c < 0x20 || c == 0x7F) return false;
    if (def_.max_length > 0 &&
        utf8_characters(text_).size() >= static_cast<std::size_t>(def_.max_length))
        return false;
    switch (def_.input_mode) {
        case InputMode::Integer:
        case InputMode::WholeNumber:
            return is_digit(c) || c == U'-';
        case InputMode::Digits:
            return is_digit(c);
        default:
            return true;
    }
}

// Order: the window's key preview, then the control's key-down, then Backspace, then on_char, then
// the input rules. Any handler that returns true ends the key.
bool Control::user_key(const KeyEvent& e) {
    if (!window_.accepts_input() || !enabled_ || !shown()) return false;
    if (window_.on_key_down) {
        auto copy = window_.on_key_down;
        if (copy(e)) return true;
    }
    // A preview handler that closed the window ends the key there, so no control handler runs on a
    // closed window.
    if (window_.closed()) return true;
    if (on_key_down) {
        auto copy = on_key_down;
        if (copy(e)) return true;
    }
    if (def_.kind != ControlKind::EditBox || window_.closed()) return true;
    if (e.key_code == keys::kBackspace) {
        std::string text = text_;
        drop_last_code_point(text);
        set_text(std::move(text));
        return true;
    }
    // A key that types no character, such as an arrow key, counts as taken once the handlers have
    // seen it.
    if (e.character == 0) return true;
    if (on_char) {
        auto copy = on_char;
        if (copy(e)) return true;
    }
    // A refused character returns false, so the caller knows nothing took it.
    if (!accepts_character(e.character)) return false;
    if (e.character == U'\r' || e.character == U'\n') return false;
    std::string text = text_;
    append_utf8(text, e.character);
    set_text(std::move(text));
    return true;
}

// The native box already shows this text, so the peer is not told; only on_change runs.
void Control::user_text(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    raise(on_change);
}

void Control::rewrite_number_form() {
    if (def_.kind != ControlKind::EditBox) return;
    if (def_.input_mode != InputMode::WholeNumber && def_.input_mode != InputMode::Decimal) return;
    set_text(number_form(text_, def_.input_mode));
}

// ---------------------------------------------------------------------------------------------
// Window

Window::Window(const FormDef& def)
    : name_(def.name),
      def_(def),
      title_(def.title),
      width_(def.width),
      height_(def.height),
      visible_(def.visible),
      enabled_(def.enabled) {
    // Controls are held by unique_ptr, so their addresses, and the names that by_name_ views, stay
    // fixed while the window lives.
    controls_.reserve(def.controls.size());
    for (const auto& c : def.controls) controls_.push_back(std::make_unique<Control>(*this, c));
    // The first control of a name is the one found, as by a search in the form's order.
    for (const auto& c : controls_) by_name_.emplace(c->name(), c.get());
}

Window::~Window() = default;

Control* Window::find(std::string_view control_name) const {
    auto it = by_name_.find(control_name);
    return it == by_name_.end() ? nullptr : it->second;
}

// A name that no control has throws MissingControl instead of returning null.
Control& Window::operator[](std::string_view control_name) const {
    if (Control* c = find(control_name)) return *c;
    throw MissingControl("window " + name_ + " has no control " + std::string(control_name));
}

void Window::notify(Property p) {
    if (peer) peer->window_changed(p);
}

void Window::set_title(std::string title) {
    if (title == title_) return;
    title_ = std::move(title);
    notify(Property::Text);
}

void Window::move(int left, int top, int width, int height) {
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    notify(Property::Geometry);
}

void Window::set_visible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    notify(Property::Visible);
}

void Window::set_enabled(bool v) {
    if (v == enabled_) return;
    enabled_ = v;
    notify(Property::Enabled);
}

// A counter, so that nested modal windows each block and unblock once. It never goes below 0.
void Window::block(bool on) {
    blocked_ += on ? 1 : -1;
    if (blocked_ < 0) blocked_ = 0;
    notify(Property::Enabled);
}

// A target that cannot take the focus leaves the focus unchanged, and no event is raised.
void Window::set_focus(Control* control) {
    if (control == focused_) return;
    if (control && !control->focusable()) return;
    if (focus_lent_) {
        // The control that had the keyboard raised its lost-focus when the keyboard was taken;
        // the one chosen now raises its got-focus when the keyboard comes back.
        focused_ = control;
        notify(Property::Focus);
        return;
    }
    Control* old = focused_;
    if (old) {
        // The number form is rewritten before lost-focus, so the handler reads the rewritten text.
        old->rewrite_number_form();
        old->raise(old->on_lost_focus);
        if (focused_ != old) return;  // the handler moved the focus itself
    }
    focused_ = control;
    notify(Property::Focus);
    if (control) control->raise(control->on_got_focus);
}

// The focused control stays in focused_ so that take_focus_back knows whom to give the keyboard
// to.
bool Window::lend_focus() {
    if (focus_lent_ || !focused_) return false;
    focus_lent_ = true;
    Control* lending = focused_;
    lending->rewrite_number_form();
    lending->raise(lending->on_lost_focus);
    return true;
}

void Window::take_focus_back() {
    if (!focus_lent_) return;
    focus_lent_ = false;
    Control* back = focused_;
    // The flag is cleared even when no got-focus follows, so the next modal window can lend the
    // focus again.
    if (closed_ || !visible_ || !back || !back->enabled() || !back->shown()) return;
    back->raise(back->on_got_focus);
}

// on_moved runs only on a real change, after the peer is told, and as a copy.
void Window::set_minimised(bool v) {
    if (v == minimised_) return;
    minimised_ = v;
    notify(Property::State);
    if (on_moved) {
        auto moved = on_moved;
        moved();
    }
}

// A window that takes no input, or whose on_query_close says no, stays open and returns false.
bool Window::user_close() {
    if (!accepts_input()) return false;
    if (on_query_close) {
        auto ask = on_query_close;
        if (!ask()) return false;
    }
    close();
    return true;
}

// closed_ is set before the runtime's handler runs, so a close called again from inside it does
// nothing.
void Window::close() {
    if (closed_) return;
    closed_ = true;
    if (on_close_requested) {
        auto copy = on_close_requested;
        copy(*this);
    }
}

}  // namespace corvanta

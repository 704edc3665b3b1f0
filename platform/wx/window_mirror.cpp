#include "platform/wx/window_mirror.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/html/htmlwin.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <thread>

#include "common/encoding.h"
#include "platform/services/files.h"
#include "platform/services/http.h"
#include "platform/services/processes.h"
#include "platform/ui/runtime.h"
#include "platform/wx/core.h"
#include "platform/wx/html_page.h"
#include "platform/wx/key_codes.h"
#include "platform/wx/text.h"
#include "platform/wx/text_fit.h"
#include "platform/wx/toolkit.h"
#include "platform/wx/views.h"
#include "platform/wx/wx_runtime.h"

namespace corvanta::wx {
namespace {

bool is_container(ControlKind k) {
    return k == ControlKind::TabControl || k == ControlKind::GroupBox || k == ControlKind::ShapeBox;
}

// A list's columns each as wide as its header at least, so no header is cut: the room a column
// takes comes from the last column where that one is wider than its own header needs (it then
// reaches as far as before), else the list grows wider and scrolls. A column the form hides (no
// width) stays hidden.
void fit_column_headers(wxListCtrl* list, const std::vector<std::string>& headers,
                        std::vector<int>& widths) {
    if (widths.empty()) return;
    wxMemoryDC dc;
    dc.SetFont(list->GetFont());
    auto needs = [&](std::size_t i) {
        return dc.GetTextExtent(wx_text(headers[i])).GetWidth() + 2 * kColumnHeaderMargin;
    };
    int more = 0;
    for (std::size_t i = 0; i + 1 < widths.size(); ++i) {
        if (widths[i] <= 0 || needs(i) <= widths[i]) continue;
        more += needs(i) - widths[i];
        widths[i] = needs(i);
    }
    int& last = widths.back();
    if (last <= 0) return;
    last = std::max({last - more, needs(widths.size() - 1), 0});
}

bool is_drawn(ControlKind k) {
    switch (k) {
        case ControlKind::Label:
        case ControlKind::TransparentLabel:
        case ControlKind::PictureBox:
        case ControlKind::ShapeBox:
        case ControlKind::GroupBox:
        case ControlKind::PictureButton:
        case ControlKind::TabControl:
        case ControlKind::DrawingBoard:
        // Check and radio boxes are drawn too: the forms give them Windows-sized boxes, in which
        // GTK's own buttons do not fit their captions.
        case ControlKind::CheckBox:
        case ControlKind::RadioBox:
            return true;
        default:
            return false;
    }
}

// Date boxes hold their date as "YYYY-MM-DD" in the model.
std::string date_text(const wxDateTime& d) {
    return d.IsValid() ? utf8_of(d.Format("%Y-%m-%d")) : std::string();
}
wxDateTime parse_date(const std::string& text) {
    wxDateTime d;
    wxString::const_iterator end;
    const wxString s = wx_text(text);
    if (!s.empty() && d.ParseFormat(s, "%Y-%m-%d", &end)) return d;
    return wxDateTime();
}

// A web page's bytes as UTF-8 text: pages that name a Chinese code page (in the reply's content
// type or the page's head) are converted from GBK, every other page is taken as UTF-8.
std::string page_text(const std::string& bytes, const std::string& content_type = {}) {
    std::string head = content_type + bytes.substr(0, 1024);
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (head.find("gb2312") != std::string::npos || head.find("gbk") != std::string::npos ||
        head.find("gb18030") != std::string::npos)
        return gbk_to_utf8(bytes);
    return sanitize_utf8(bytes);
}

std::uint32_t little_endian(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// The two colours of a stripe picture (a 24-bit bitmap file): its top row and the first row of its
// lower half. None when the file is not such a picture or has fewer than two rows.
std::optional<std::pair<Colour, Colour>> stripe_colours(const std::string& bmp) {
    if (bmp.size() < 54 || bmp.compare(0, 2, "BM") != 0) return std::nullopt;
    const std::uint32_t data = little_endian(bmp, 10, 4);
    const auto width = static_cast<std::int32_t>(little_endian(bmp, 18, 4));
    const auto height = static_cast<std::int32_t>(little_endian(bmp, 22, 4));
    if (little_endian(bmp, 28, 2) != 24 || little_endian(bmp, 30, 4) != 0 || width < 1)
        return std::nullopt;
    const std::int64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
    if (rows < 2) return std::nullopt;
    const std::uint64_t row_bytes = (static_cast<std::uint64_t>(width) * 3 + 3) & ~std::uint64_t{3};
    auto pixel = [&](std::int64_t row_from_top) -> std::optional<Colour> {
        // Rows are stored from the bottom up unless the height is negative.
        const std::int64_t stored = height < 0 ? row_from_top : rows - 1 - row_from_top;
        const std::uint64_t at = data + static_cast<std::uint64_t>(stored) * row_bytes;
        if (at + 3 > bmp.size()) return std::nullopt;
        const auto byte = [&](std::uint64_t i) {
            return static_cast<Colour>(static_cast<unsigned char>(bmp[i]));
        };
        return byte(at + 2) | (byte(at + 1) << 8) | (byte(at) << 16);  // blue, green, red
    };
    const auto first = pixel(0), second = pixel(rows / 2);
    if (!first || !second) return std::nullopt;
    return std::make_pair(*first, *second);
}

// An edit box's text kept to its input mode and character limit.
wxString within_rules(const Control& c, const wxString& text) {
    // An amount is taken as it came or not at all: cut to its limit, a pasted amount would read
    // as another number.
    if (c.input_mode() == InputMode::Decimal)
        return c.max_length() > 0 && static_cast<int>(text.length()) > c.max_length()
                   ? wx_text(c.text())
                   : text;
    wxString out;
    for (wxUniChar ch : text) {
        if (c.max_length() > 0 && static_cast<int>(out.length()) >= c.max_length()) break;
        const bool digit = ch >= '0' && ch <= '9';
        switch (c.input_mode()) {
            case InputMode::Integer:
            case InputMode::WholeNumber:
                if (!digit && ch != '-') continue;
                break;
            case InputMode::Digits:
                if (!digit) continue;
                break;
            default:
                break;
        }
        out += ch;
    }
    return out;
}

// A text the program puts in a box of several lines is read from its first line, as a page is: the
// cursor and the view go to the top (the toolkit would leave them at the end, the top line cut).
void show_first_line(wxTextCtrl* box) {
    box->SetInsertionPoint(0);
    box->ShowPosition(0);
}

// Binds on a control and every native part of it (the list's rows, the date box's text).
template <class Event, class Handler>
void bind_tree(wxWindow* w, const wxEventTypeTag<Event>& type, const Handler& h) {
    w->Bind(type, h);
    for (wxWindow* child : w->GetChildren()) bind_tree(child, type, h);
}

long text_align_style(Align align) {
    return align == Align::Centre ? wxTE_CENTRE : align == Align::Right ? wxTE_RIGHT : wxTE_LEFT;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// FormFrame

FormFrame::FormFrame(WindowMirror* mirror, const wxString& title, long style)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, style), mirror_(mirror) {
    // The window's back view paints all of the client area: the frame itself paints nothing, and
    // so needs no drawing context at every repaint of a control (50 a second while the notice
    // line moves).
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

FormFrame::~FormFrame() {
    if (mirror_) mirror_->frame_destroyed();
}

// ---------------------------------------------------------------------------------------------
// WindowMirror: building

WindowMirror::WindowMirror(Core& core, Window& window, Window* owner)
    : core_(core), window_(window) {
    const FormDef& def = window.definition();
    long style = def.frameless
                     ? (wxBORDER_NONE | wxCLIP_CHILDREN)
                     : (wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxCLIP_CHILDREN);
    frame_ = new FormFrame(this, wx_text(window.title()), style);
    frame_->SetClientSize(window.width(), window.height());
    root_ = new RootView(frame_, *this, wxSize(window.width(), window.height()));
    key_sink_ = new KeySink(root_, *this);

    // A window the program has not placed opens centred on the primary screen.
    if (window.left() == 0 && window.top() == 0) {
        const wxRect screen = wxDisplay().GetClientArea();
        const wxSize outer = frame_->GetSize();
        window.move(screen.x + (screen.width - outer.GetWidth()) / 2,
                    screen.y + (screen.height - outer.GetHeight()) / 2, window.width(),
                    window.height());
    }
    apply_window_geometry();

    for (const auto& c : window.controls()) create(*c);

    frame_->Bind(wxEVT_CLOSE_WINDOW, &WindowMirror::on_close, this);
    frame_->Bind(wxEVT_MOVE, &WindowMirror::on_move, this);
    frame_->Bind(wxEVT_CHAR_HOOK, &WindowMirror::on_char_hook, this);
    frame_->Bind(wxEVT_ICONIZE, [this](wxIconizeEvent& e) {
        e.Skip();
        if (detached_) return;
        const bool minimised = e.IsIconized();
        if (expected_minimised_) {
            // Until the toolkit reports the state the program asked for, a report of the other one
            // is the window manager still busy with an earlier request, not the person.
            const bool late =
                minimised != *expected_minimised_ && core_.steady_ms() - expected_since_ms_ < 2000;
            if (!late) expected_minimised_.reset();
            if (late) return;
        }
        if (minimised == window_.minimised()) return;
        reporting_state_ = true;
        core_.enter("minimising a window", [&] { window_.set_minimised(minimised); });
        reporting_state_ = false;
    });
    key_sink_->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        e.Skip();
        on_native_focus(nullptr);
    });
    key_sink_->Bind(wxEVT_CHAR, [this](wxKeyEvent& e) { on_char(nullptr, e); });
    if (owner)
        if (WindowMirror* o = core_.mirror_of(*owner); o && o->frame_)
            set_transient_for(frame_, o->frame_);
    frame_->Enable(window.enabled());
}

WindowMirror::~WindowMirror() {
    if (frame_) {
        frame_->forget_mirror();
        frame_->Destroy();
    }
}

ControlView* WindowMirror::view_of(const Control& c) const {
    auto it = views_.find(&c);
    return it == views_.end() ? nullptr : it->second.get();
}

wxWindow* WindowMirror::container_for(const Control& c) {
    if (c.parent_name().empty()) return root_;
    Control* parent = window_.find(c.parent_name());
    if (!parent || parent == &c || !is_container(parent->kind())) return root_;
    ControlView& pv = create(*parent);
    return pv.native ? pv.native : root_;
}

ControlView& WindowMirror::create(Control& c) {
    if (ControlView* existing = view_of(c)) return *existing;
    auto owned = std::make_unique<ControlView>();
    ControlView& cv = *owned;
    cv.model = &c;
    views_.emplace(&c, std::move(owned));
    wxWindow* parent = container_for(c);
    cv.native = make_native(cv, parent);
    if (cv.native && !cv.drawn) native_layout_changed();
    if (cv.native) {
        apply_all(cv);
        bind_common(cv);
    }
    return cv;
}

wxWindow* WindowMirror::make_native(ControlView& cv, wxWindow* parent) {
    Control& c = *cv.model;
    const wxPoint pos(c.left(), c.top());
    const wxSize size(c.width(), c.height());
    if (is_drawn(c.kind())) {
        cv.drawn = true;
        return new DrawnControl(parent, *this, cv, wxRect(pos, size));
    }
    switch (c.kind()) {
        case ControlKind::EditBox: {
            long style = 0;
            if (c.input_mode() == InputMode::Password) style |= wxTE_PASSWORD;
            if (c.multiline()) style |= wxTE_MULTILINE;
            style |= text_align_style(c.align());
            // No native length limit: a full GTK entry swallows keys before the program's key-down
            // handlers see them. Typed characters are checked on their way in (on_char); pasted or
            // composed text is brought within the box's rules here.
            auto* box = new wxTextCtrl(parent, wxID_ANY, wx_text(c.text()), pos, size, style);
            if (c.input_mode() == InputMode::Password) set_password_character(box, U'*');
            if (c.multiline()) {
                pad_multiline_box(box);
                // The toolkit scrolls a new box to the end of its text once it is laid out.
                box->CallAfter([box] { show_first_line(box); });
            } else {
                paste_first_line_only(box);
                use_narrow_side_margins(box);
            }
            box->Bind(wxEVT_TEXT, [this, &cv, box](wxCommandEvent&) {
                if (detached_) return;
                const wxString native = box->GetValue();
                const wxString allowed = within_rules(*cv.model, native);
                if (allowed != native) {
                    box->ChangeValue(allowed);
                    box->SetInsertionPointEnd();
                }
                std::string text = utf8_of(allowed);
                if (text == cv.model->text()) return;
                core_.enter("typing", [&] { cv.model->user_text(std::move(text)); });
            });
            return box;
        }
        case ControlKind::Button: {
            auto* button = new wxButton(parent, wxID_ANY,
                                        wxControl::EscapeMnemonics(wx_text(c.text())), pos, size);
            button->Bind(wxEVT_BUTTON, [this, &cv](wxCommandEvent&) { clicked(cv); });
            return button;
        }
        case ControlKind::ComboBox: {
            auto* choice = new wxChoice(parent, wxID_ANY, pos, size);
            choice->Bind(wxEVT_CHOICE, [this, &cv, choice](wxCommandEvent&) {
                if (detached_) return;
                const int chosen = choice->GetSelection();
                core_.enter("a choice", [&] {
                    if (!takes_input(*cv.model)) return;
                    cv.model->set_value(chosen);
                    cv.model->user_click();
                });
                if (!detached_) apply_value(cv);
            });
            return choice;
        }
        case ControlKind::ProgressBar:
            return new wxGauge(parent, wxID_ANY, 100, pos, size, wxGA_HORIZONTAL | wxGA_SMOOTH);
        case ControlKind::DateBox: {
            auto* date = new wxDatePickerCtrl(parent, wxID_ANY, wxDefaultDateTime, pos, size,
                                              wxDP_DROPDOWN | wxDP_SHOWCENTURY);
            // The box opens on a date of its own (today) when the form gives none; the model learns
            // it.
            if (!parse_date(c.text()).IsValid()) c.user_text(date_text(date->GetValue()));
            date->Bind(wxEVT_DATE_CHANGED, [this, &cv, date](wxDateEvent&) {
                if (detached_) return;
                std::string text = date_text(date->GetValue());
                core_.enter("a date", [&] {
                    if (takes_input(*cv.model)) cv.model->user_text(std::move(text));
                });
                if (!detached_) apply_text(cv);
            });
            return date;
        }
        case ControlKind::ListView: {
            auto* list = new wxListCtrl(parent, wxID_ANY, pos, size,
                                        wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_THEME);
            if (c.row_check_boxes()) {
                list->EnableCheckBoxes(true);
                // The list also reports the ticks the model made: only a change is the person's.
                auto tick = [this, &cv](wxListEvent& e, bool ticked) {
                    const int row = static_cast<int>(e.GetIndex());
                    if (detached_ || cv.model->row_ticked(row) == ticked) return;
                    core_.enter("a tick", [&] {
                        if (takes_input(*cv.model)) cv.model->user_tick_row(row, ticked);
                    });
                    if (!detached_) apply_rows(cv);
                };
                list->Bind(wxEVT_LIST_ITEM_CHECKED, [tick](wxListEvent& e) { tick(e, true); });
                list->Bind(wxEVT_LIST_ITEM_UNCHECKED, [tick](wxListEvent& e) { tick(e, false); });
            }
            // The point of a mouse event in the list's client area. The rows' window hands its
            // mouse events on to the list, in its own coordinates: that repeat is not the person's,
            // false.
            auto list_point = [list](wxMouseEvent& e, wxPoint& at) {
                auto* source = static_cast<wxWindow*>(e.GetEventObject());
                if (source == list && !list->GetChildren().empty()) return false;
                at = list->ScreenToClient(source->ClientToScreen(e.GetPosition()));
                return true;
            };
            auto mouse = [this, &cv, list, list_point](wxMouseEvent& e) {
                e.Skip();  // the list still selects the row
                wxPoint at;
                if (detached_ || !list_point(e, at)) return;
                const int button = e.RightDown() ? 2 : 1;
                mouse_down(cv, button, at);
                if (button == 1) {
                    std::weak_ptr<bool> alive = alive_;
                    list->CallAfter([this, alive, &cv] {
                        if (!alive.expired() && !detached_) clicked(cv);
                    });
                }
            };
            bind_tree(list, wxEVT_LEFT_DOWN, mouse);
            bind_tree(list, wxEVT_RIGHT_DOWN, mouse);
            bind_tree(list, wxEVT_LEFT_DCLICK, [this, &cv, list, list_point](wxMouseEvent& e) {
                e.Skip();
                wxPoint at;
                if (detached_ || !list_point(e, at)) return;
                // The rows' origin, as the runtime's row positions count (under the header).
                wxRect top_row;
                if (list->GetItemCount() > 0 &&
                    list->GetItemRect(std::max(list->GetTopItem(), 0L), top_row))
                    at.y -= top_row.y;
                MouseEvent click{1, at.x, at.y};
                core_.enter("a double click", [&] { cv.model->user_double_click(click); });
            });
            return list;
        }
        case ControlKind::WebBrowser: {
            auto* html = new HtmlPage(parent, pos, size);
            html->Bind(wxEVT_HTML_LINK_CLICKED, [](wxHtmlLinkEvent& e) {
                // Links leave the notice for the person's browser; only web addresses go.
                const std::string href = utf8_of(e.GetLinkInfo().GetHref());
                if (is_web_address(href)) open_in_browser(href);
            });
            return html;
        }
        case ControlKind::Timer:
        case ControlKind::Menu:
        default:
            return nullptr;
    }
}

void WindowMirror::bind_common(ControlView& cv) {
    if (cv.drawn) return;  // drawn controls never hold the focus; their mouse is their own
    bind_tree(cv.native, wxEVT_SET_FOCUS, [this, &cv](wxFocusEvent& e) {
        e.Skip();
        on_native_focus(&cv);
    });
    bind_tree(cv.native, wxEVT_CHAR, [this, &cv](wxKeyEvent& e) { on_char(&cv, e); });
}

// ---------------------------------------------------------------------------------------------
// WindowMirror: model -> native

void WindowMirror::apply_all(ControlView& cv) {
    apply_geometry(cv);
    apply_font(cv);
    apply_colours(cv);
    apply_items(cv);
    apply_text(cv);
    apply_checked(cv);
    apply_value(cv);
    apply_rows(cv);
    apply_background(cv);
    apply_enabled(cv);
    apply_visible(cv);
}

void WindowMirror::control_changed(Control& control, Property what) {
    if (std::this_thread::get_id() != core_.ui_thread) {
        // The model was touched off the UI thread (a program fault the toolkit must not see):
        // show the change from the UI thread instead.
        Window* w = &window_;
        Core* core = &core_;
        const std::string name = control.name();
        runtime().post_to_ui([core, w, name, what] {
            if (WindowMirror* m = core->mirror_of(*w))
                if (Control* c = w->find(name)) m->control_changed(*c, what);
        });
        return;
    }
    if (detached_) return;
    if (control.kind() == ControlKind::Timer &&
        (what == Property::Interval || what == Property::Enabled))
        core_.control_timer_changed(control);
    ControlView* cv = view_of(control);
    if (!cv || !cv->native) return;
    // A native control may leave work for the toolkit's idle time (a list lays out its rows
    // there); drawn controls only repaint. Timer ticks do not start idle time of their own.
    if (!cv->drawn || what == Property::Focus) wxWakeUpIdle();
    switch (what) {
        case Property::Text:
            apply_text(*cv);
            break;
        case Property::Geometry:
            apply_geometry(*cv);
            break;
        case Property::Visible:
            apply_visible(*cv);
            break;
        case Property::Enabled:
            apply_enabled(*cv);
            break;
        case Property::Checked:
            apply_checked(*cv);
            break;
        case Property::Value:
            apply_value(*cv);
            break;
        case Property::Items:
            apply_items(*cv);
            break;
        case Property::Rows:
            apply_rows(*cv);
            break;
        case Property::Pictures:
            if (cv->drawn) static_cast<View*>(cv->native)->refresh_stack();
            break;
        case Property::Colours:
            apply_colours(*cv);
            break;
        case Property::Font:
            apply_font(*cv);
            break;
        case Property::Focus:
            sync_focus();
            break;
        case Property::Interval:
        case Property::State:
            break;
        case Property::Background:
            apply_background(*cv);
            break;
        // A board's drawing is not shown: its window stays hidden while the program draws on it.
        case Property::Picture:
            break;
    }
}

void WindowMirror::window_changed(Property what) {
    if (std::this_thread::get_id() != core_.ui_thread) {
        Window* w = &window_;
        Core* core = &core_;
        runtime().post_to_ui([core, w, what] {
            if (WindowMirror* m = core->mirror_of(*w)) m->window_changed(what);
        });
        return;
    }
    if (detached_ || !frame_) return;
    wxWakeUpIdle();
    switch (what) {
        case Property::Text:
            frame_->SetTitle(wx_text(window_.title()));
            break;
        case Property::Geometry:
            apply_window_geometry();
            break;
        case Property::Visible:
            if (window_.visible()) {
                // Shown once the handler is done, in the state the model has then: a handler that
                // shows a minimised window and restores it (back from the tray) maps it normal at
                // once, not minimised first.
                std::weak_ptr<bool> alive = alive_;
                wxTheApp->CallAfter([this, alive] {
                    if (!alive.expired()) show_if_visible();
                });
            } else {
                frame_->Hide();
            }
            break;
        case Property::Enabled:
            // A window blocked by a modal one is held off by GTK's modality, not greyed out.
            frame_->Enable(window_.enabled());
            break;
        case Property::Focus:
            refresh_focus_marks();
            sync_focus();
            break;
        case Property::State:
            // Not asked back of a window that has just reported that state itself.
            if (!reporting_state_ || frame_->IsIconized() != window_.minimised()) apply_state();
            break;
        default:
            break;
    }
}

void WindowMirror::apply_state() {
    // Asked each time rather than compared with IsIconized(): the toolkit learns the state from the
    // window manager late, or never without one, and a hidden window keeps a request for its next
    // showing.
    const bool minimised = window_.minimised();
    if (minimised || frame_->IsIconized()) {
        expected_minimised_ = minimised;
        expected_since_ms_ = core_.steady_ms();
    } else {
        expected_minimised_.reset();
    }
    frame_->Iconize(minimised);
}

void WindowMirror::refresh_focus_marks() {
    Control* now = window_.focused();
    for (Control* c : {marked_focus_, now}) {
        ControlView* cv = c ? view_of(*c) : nullptr;
        if (cv && cv->drawn) static_cast<View*>(cv->native)->Refresh();
        if (cv && !cv->drawn) fit_box_text(*cv);
    }
    marked_focus_ = now;
}

void WindowMirror::apply_window_geometry() {
    applying_geometry_ = true;
    const wxPoint position(window_.left(), window_.top());
    frame_->Move(position);
    frame_->SetClientSize(window_.width(), window_.height());
    root_->SetSize(0, 0, window_.width(), window_.height());
    root_->Refresh();
    place_drawn_controls_in(root_);
    last_applied_position_ = position;
    last_applied_ms_ = core_.steady_ms();
    applying_geometry_ = false;
}

bool WindowMirror::native_visible(const Control& c) const {
    if (!c.visible()) return false;
    if (c.parent_name().empty() || c.page() < 0) return true;
    Control* parent = window_.find(c.parent_name());
    return !parent || parent->kind() != ControlKind::TabControl || parent->value() == c.page();
}

void WindowMirror::apply_text(ControlView& cv) {
    Control& c = *cv.model;
    const wxString text = wx_text(c.text());
    switch (c.kind()) {
        case ControlKind::EditBox: {
            auto* box = static_cast<wxTextCtrl*>(cv.native);
            if (box->GetValue() != text) {
                box->ChangeValue(text);
                // A text of several lines the program shows is read from its top (a long message,
                // a receipt); a line is typed on at its end.
                if (c.multiline())
                    show_first_line(box);
                else
                    box->SetInsertionPointEnd();
            }
            fit_box_text(cv);
            break;
        }
        case ControlKind::Button:
            cv.native->SetLabel(wxControl::EscapeMnemonics(text));
            break;
        case ControlKind::DateBox: {
            wxDateTime d = parse_date(c.text());
            auto* date = static_cast<wxDatePickerCtrl*>(cv.native);
            if (d.IsValid() && !d.IsSameDate(date->GetValue())) date->SetValue(d);
            break;
        }
        case ControlKind::WebBrowser:
            load_page(cv);
            break;
        default:
            if (cv.drawn) {
                // A label's caption is fitted to the room it has anew, with the caption it
                // stands in and the labels beside it there.
                if (c.kind() == ControlKind::Label || c.kind() == ControlKind::TransparentLabel) {
                    apply_geometry(cv);
                    for (const Control* other : caption_row(window_, c)) {
                        ControlView* ov = view_of(*other);
                        if (other == &c || !ov || !ov->native || !ov->drawn) continue;
                        apply_geometry(*ov);
                        static_cast<View*>(ov->native)->refresh_stack();
                    }
                }
                static_cast<View*>(cv.native)->refresh_stack();
            }
            break;
    }
}

void WindowMirror::apply_geometry(ControlView& cv) {
    Control& c = *cv.model;
    // The model may hold a negative size (a board measured on a list too short): natively none.
    wxRect after(c.left(), c.top(), std::max(c.width(), 0), std::max(c.height(), 0));
    if (cv.drawn && (c.kind() == ControlKind::Label || c.kind() == ControlKind::TransparentLabel)) {
        CaptionFit fit = fit_caption(window_, c);
        cv.caption_points = fit.points;
        cv.caption_gaps = std::move(fit.gaps);
        after.x = fit.left;
        after.width = std::max(fit.width, 0);
    }
    if (!cv.drawn) {
        if (cv.native->GetRect() == after) return;
        cv.native->SetSize(after);
        native_layout_changed();
        return;
    }
    // Containers keep their whole rectangle: their controls are placed in it.
    const bool container = is_container(c.kind());
    static_cast<View*>(cv.native)->place(after, !container);
    if (container) place_drawn_controls_in(cv.native);
}

void WindowMirror::place_drawn_controls_in(wxWindow* container) {
    for (auto& [model, child] : views_)
        if (child->drawn && child->native && child->native->GetParent() == container &&
            !is_container(model->kind()))
            apply_geometry(*child);
}

void WindowMirror::apply_visible(ControlView& cv) {
    const bool show = native_visible(*cv.model);
    if (cv.native->IsShown() != show) {
        if (!show && cv.drawn) static_cast<DrawnControl*>(cv.native)->reset_mouse();
        cv.native->Show(show);
        if (show && cv.drawn) static_cast<View*>(cv.native)->update_input_area();
        input_areas_over(cv.native, cv.native->GetRect());
    }
}

void WindowMirror::apply_enabled(ControlView& cv) {
    const bool enabled = cv.model->enabled();
    if (!enabled && cv.drawn) static_cast<DrawnControl*>(cv.native)->reset_mouse();
    if (cv.native->IsThisEnabled() != enabled) cv.native->Enable(enabled);
    if (cv.drawn) static_cast<View*>(cv.native)->refresh_stack();
}

void WindowMirror::apply_checked(ControlView& cv) {
    if (cv.drawn &&
        (cv.model->kind() == ControlKind::CheckBox || cv.model->kind() == ControlKind::RadioBox))
        static_cast<View*>(cv.native)->refresh_stack();
}

void WindowMirror::apply_value(ControlView& cv) {
    Control& c = *cv.model;
    switch (c.kind()) {
        case ControlKind::ComboBox: {
            auto* choice = static_cast<wxChoice*>(cv.native);
            const int index = c.value() >= 0 && c.value() < static_cast<int>(choice->GetCount())
                                  ? c.value()
                                  : wxNOT_FOUND;
            if (choice->GetSelection() != index) choice->SetSelection(index);
            break;
        }
        case ControlKind::ProgressBar: {
            auto* gauge = static_cast<wxGauge*>(cv.native);
            const int range = std::max(c.maximum(), 1);
            if (gauge->GetRange() != range) gauge->SetRange(range);
            gauge->SetValue(std::clamp(c.value(), 0, range));
            break;
        }
        case ControlKind::TabControl:
            // The program switches pages with its own buttons; the tab control shows the page's
            // controls. Each one shown comes up over those shown before it, so they are shown in
            // the form's order: a box stays over the frame picture defined before it.
            for (const auto& model : window_.controls()) {
                if (model->parent_name() != c.name()) continue;
                ControlView* child = view_of(*model);
                if (child && child->native) apply_visible(*child);
            }
            break;
        default:
            break;
    }
}

void WindowMirror::apply_items(ControlView& cv) {
    Control& c = *cv.model;
    if (c.kind() == ControlKind::ComboBox) {
        auto* choice = static_cast<wxChoice*>(cv.native);
        choice->Clear();
        for (const auto& item : c.items()) choice->Append(wx_text(item));
        apply_value(cv);
    } else if (c.kind() == ControlKind::ListView) {
        auto* list = static_cast<wxListCtrl*>(cv.native);
        list->ClearAll();
        cv.rows_shown.clear();
        std::vector<int> widths = c.column_widths();
        widths.resize(c.items().size(), 80);
        fit_column_headers(list, c.items(), widths);
        for (std::size_t i = 0; i < c.items().size(); ++i)
            list->InsertColumn(static_cast<long>(i), wx_text(c.items()[i]), wxLIST_FORMAT_LEFT,
                               widths[i]);
        apply_rows(cv);
    }
}

void WindowMirror::apply_rows(ControlView& cv) {
    Control& c = *cv.model;
    if (c.kind() != ControlKind::ListView) return;
    auto* list = static_cast<wxListCtrl*>(cv.native);
    const auto& rows = c.rows();
    const int columns = std::max(1, list->GetColumnCount());
    auto& shown = cv.rows_shown;
    while (shown.size() > rows.size()) {
        list->DeleteItem(static_cast<long>(shown.size()) - 1);
        shown.pop_back();
    }
    const std::size_t kept = shown.size();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const long row = static_cast<long>(r);
        if (r >= shown.size()) {
            list->InsertItem(row, rows[r].empty() ? wxString() : wx_text(rows[r][0]));
            shown.emplace_back(rows[r].empty() ? 0 : 1,
                               rows[r].empty() ? std::string() : rows[r][0]);
        }
        for (int col = 0; col < columns; ++col) {
            const std::string& cell =
                col < static_cast<int>(rows[r].size()) ? rows[r][col] : std::string();
            auto& was = shown[r];
            if (col < static_cast<int>(was.size()) && was[col] == cell) continue;
            list->SetItem(row, col, wx_text(cell));
            if (col >= static_cast<int>(was.size())) was.resize(col + 1);
            was[col] = cell;
        }
    }
    if (c.row_check_boxes())
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const long row = static_cast<long>(r);
            if (list->IsItemChecked(row) != c.row_ticked(static_cast<int>(r)))
                list->CheckItem(row, c.row_ticked(static_cast<int>(r)));
        }
    colour_rows(cv, kept);
}

void WindowMirror::apply_background(ControlView& cv) {
    Control& c = *cv.model;
    if (c.kind() != ControlKind::ListView) return;
    // The picture is a stripe one row pair high, tiled down the list: its upper half is the colour
    // of the first row, its lower half that of the second. Each row gets its colour instead.
    const bool was_striped = cv.striped;
    cv.striped = false;
    if (!c.background_picture().empty()) {
        const std::string bytes = read_whole_file(c.background_picture()).value_or(std::string());
        if (auto colours = stripe_colours(bytes)) {
            cv.stripe_first = to_wx_colour(colours->first);
            cv.stripe_second = to_wx_colour(colours->second);
            cv.striped = true;
        }
    }
    if (cv.striped) {
        colour_rows(cv, 0);
    } else if (was_striped) {
        // Rows keep a colour once given one; the plain look needs them made again.
        static_cast<wxListCtrl*>(cv.native)->DeleteAllItems();
        cv.rows_shown.clear();
        apply_rows(cv);
    }
}

void WindowMirror::colour_rows(ControlView& cv, std::size_t from) {
    if (!cv.striped) return;
    auto* list = static_cast<wxListCtrl*>(cv.native);
    for (long row = static_cast<long>(from); row < list->GetItemCount(); ++row)
        list->SetItemBackgroundColour(row, row % 2 == 0 ? cv.stripe_first : cv.stripe_second);
}

void WindowMirror::apply_colours(ControlView& cv) {
    Control& c = *cv.model;
    if (cv.drawn) {
        static_cast<View*>(cv.native)->refresh_stack();
        return;
    }
    cv.native->SetForegroundColour(c.text_colour() == kNoColour ? wxNullColour
                                                                : to_wx_colour(c.text_colour()));
    cv.native->SetBackgroundColour(c.back_colour() == kNoColour ? wxNullColour
                                                                : to_wx_colour(c.back_colour()));
    // A multi-line box keeps the colour its text was written in (GTK tags it with the colour of
    // that moment): text written while the box was black stays black when the box turns red.
    auto* box = dynamic_cast<wxTextCtrl*>(cv.native);
    if (box && box->IsMultiLine() && c.text_colour() != kNoColour)
        box->SetStyle(0, box->GetLastPosition(), wxTextAttr(to_wx_colour(c.text_colour())));
    cv.native->Refresh();
}

void WindowMirror::apply_font(ControlView& cv) {
    if (cv.drawn) {
        static_cast<View*>(cv.native)->refresh_stack();
        return;
    }
    cv.native->SetFont(font_of(*cv.model));
    if (auto* box = dynamic_cast<wxTextCtrl*>(cv.native)) {
        const long style = box->GetWindowStyleFlag() & ~(wxTE_LEFT | wxTE_CENTRE | wxTE_RIGHT);
        box->SetWindowStyleFlag(style | text_align_style(cv.model->align()));
        fit_box_text(cv);
    }
}

void WindowMirror::fit_box_text(ControlView& cv) {
    const Control& c = *cv.model;
    auto* box = dynamic_cast<wxTextCtrl*>(cv.native);
    if (!box || c.multiline()) return;
    // A text the box shows while the keyboard is elsewhere (a hint of what to type, a number
    // typed before) is drawn smaller where that shows it whole; one being typed keeps the box's
    // own size, and scrolls.
    wxFont font = font_of(c);
    if (window_.focused() != &c && !c.text().empty())
        font = font_fitting(font, wx_text(c.text()), c.width() - 2 * kBoxTextMargin);
    if (box->GetFont() != font) box->SetFont(font);
}

void WindowMirror::load_page(ControlView& cv) {
    auto* html = static_cast<wxHtmlWindow*>(cv.native);
    const std::string address = cv.model->text();
    const unsigned generation = ++cv.web_generation;
    if (address.empty()) {
        html->SetPage(wxString());
        return;
    }
    if (!is_web_address(address)) {
        html->SetPage(wx_text(page_text(read_whole_file(address).value_or(std::string()))));
        return;
    }
    // Fetched away from the UI thread by the program's one HTTP client; only the latest load shows.
    html->SetPage(wxString());
    std::weak_ptr<bool> alive = alive_;
    Control* control = cv.model;
    Runtime& rt = core_.runtime;
    rt.run_in_background([this, alive, control, generation, address, &rt] {
        const HttpResult reply = http_get(address);
        std::string page = page_text(reply.body, reply.content_type);
        rt.post_to_ui([this, alive, control, generation, page = std::move(page)] {
            if (alive.expired() || detached_) return;
            ControlView* v = view_of(*control);
            if (v && v->native && v->web_generation == generation)
                static_cast<wxHtmlWindow*>(v->native)->SetPage(wx_text(page));
        });
    });
}

// ---------------------------------------------------------------------------------------------
// WindowMirror: showing, modality, closing

void WindowMirror::show_if_visible() {
    if (detached_ || !frame_ || !window_.visible()) return;
    // wx marks a frame shown when the X server reports it mapped; a report that comes in after the
    // frame was hidden again marks a hidden frame shown, and it would never be shown.
    if (frame_->IsShown() && !gtk_shows(frame_)) frame_->wxWindowBase::Show(false);
    if (!frame_->IsShown()) {
        // A window hidden while minimised would come back minimised: it shows in the model's state.
        apply_state();
        if (shown_before_) {
            // Without a window manager that says which windows it hides, the toolkit takes the
            // late unmapping of the hidden window for minimising: that report is not the person's.
            expected_minimised_ = window_.minimised();
            expected_since_ms_ = core_.steady_ms();
        }
        if (window_.definition().shown_inactive && !modal_)
            frame_->ShowWithoutActivating();
        else
            frame_->Show();
        shown_before_ = true;
        // The window's handlers are set after its views were made: a view the mouse seemed to do
        // nothing on may take clicks now.
        root_->look_beneath_again();
        root_->update_input_area();
    }
    if (modal_) frame_->Raise();
    sync_focus();
}

void WindowMirror::set_modal(bool modal) {
    modal_ = modal;
    if (frame_) wx::set_modal(frame_, modal);
}

void WindowMirror::detach() {
    if (detached_) return;
    detached_ = true;
    window_.peer = nullptr;
    if (!frame_) return;
    if (modal_) set_modal(false);
    if (root_ && root_->HasCapture()) root_->ReleaseMouse();
    frame_->Hide();
}

void WindowMirror::destroy_native() {
    if (destroy_requested_) return;
    destroy_requested_ = true;
    if (frame_) frame_->Destroy();
}

void WindowMirror::on_close(wxCloseEvent& e) {
    if (e.CanVeto()) e.Veto();
    if (detached_) return;
    // The title bar's close button: the model closes the window (a blocked or disabled window
    // refuses, as its other controls do).
    core_.enter("closing a window", [&] {
        if (e.CanVeto())
            window_.user_close();
        else
            window_.close();
    });
}

void WindowMirror::on_move(wxMoveEvent& e) {
    e.Skip();
    if (detached_ || applying_geometry_ || !frame_) return;
    // The toolkit reports our own moves late; only a move the person made (by the title bar) is
    // written back, so the model's position stays the program's unless the person moved it.
    const wxPoint at = frame_->GetPosition();
    if (at == last_applied_position_ || core_.steady_ms() - last_applied_ms_ < 500) return;
    if (at.x == window_.left() && at.y == window_.top()) return;
    core_.enter("moving a window",
                [&] { window_.move(at.x, at.y, window_.width(), window_.height()); });
}

// ---------------------------------------------------------------------------------------------
// WindowMirror: native input -> model

bool WindowMirror::takes_input(const Control& c) const {
    return window_.accepts_input() && c.enabled() && c.shown();
}

void WindowMirror::mouse_down(ControlView& cv, int button, wxPoint at) {
    if (detached_) return;
    MouseEvent e{button, at.x, at.y};
    core_.enter("a mouse press", [&] { cv.model->user_mouse_down(e); });
}

void WindowMirror::clicked(ControlView& cv) {
    if (detached_) return;
    core_.enter("a click", [&] { cv.model->user_click(); });
    if (detached_) return;
    // A refused click (blocked window) must not leave the native check mark changed.
    if (cv.native) apply_checked(cv);
}

bool WindowMirror::drags_window(const ControlView& cv) const {
    return window_.definition().frameless && window_.accepts_input() && mouse_inert(cv);
}

bool WindowMirror::mouse_inert(const ControlView& cv) const {
    const Control& c = *cv.model;
    if (!cv.drawn || c.kind() == ControlKind::PictureButton || c.kind() == ControlKind::CheckBox ||
        c.kind() == ControlKind::RadioBox)
        return false;
    return !c.on_click && !c.on_mouse_down;
}

bool WindowMirror::key_down_swallowed(Control* c, const KeyEvent& k) {
    if (!window_.accepts_input()) return true;
    if (c && (!c->enabled() || !c->shown())) return true;
    if (window_.on_key_down) {
        auto preview = window_.on_key_down;
        if (preview(k)) return true;
    }
    if (window_.closed()) return true;
    if (c && c->on_key_down) {
        auto handler = c->on_key_down;
        if (handler(k)) return true;
    }
    return window_.closed();
}

bool WindowMirror::reported_before(const wxKeyEvent& e, std::optional<PressReport>& last) {
    const auto* at = dynamic_cast<const wxWindow*>(e.GetEventObject());
    const auto time = static_cast<std::uint32_t>(e.GetTimestamp());
    if (last && at && last->time == time && last->keyval == e.GetRawKeyCode() &&
        last->keycode == e.GetRawKeyFlags() && last->modifiers == e.GetModifiers() &&
        last->way_up.size() > 1 &&
        std::find(last->way_up.begin() + 1, last->way_up.end(), at) != last->way_up.end())
        return true;
    PressReport report{time, e.GetRawKeyCode(), e.GetRawKeyFlags(), e.GetModifiers(), {}};
    for (const wxWindow* w = at; w; w = w->IsTopLevel() ? nullptr : w->GetParent())
        report.way_up.push_back(w);
    last = std::move(report);
    return false;
}

void WindowMirror::on_char_hook(wxKeyEvent& e) {
    if (detached_) {
        e.Skip();
        return;
    }
    // GTK offers a key that the focused control leaves alone to each of its containers in turn,
    // and the toolkit reports it to the window's preview again from each of them when the key's
    // handler ran a nested loop that saw other keys (a message closed with Enter): the handlers
    // have seen this press.
    if (reported_before(e, hook_report_)) {
        e.Skip();
        return;
    }
    // The autorepeat of a key held since its press went elsewhere (the Enter that closed a modal
    // window) reaches neither the handlers nor the native control.
    if (!core_.key_press_may_pass(e.GetRawKeyFlags(), static_cast<std::uint32_t>(e.GetTimestamp()),
                                  window_, window_.focused()))
        return;
    // Timed when typed: while the program is busy keys wait, and a scanner's burst would otherwise
    // look typed by hand.
    KeyEvent k{virtual_key_code(e), 0, core_.input_time(e.GetTimestamp())};
    if (types_a_character(e)) {
        // Handed to the program once, with its character, when the character event arrives.
        key_pending_ = true;
        pending_key_ = k;
        e.Skip();
        return;
    }
    key_pending_ = false;
    bool swallowed = true;
    core_.enter("a key", [&] { swallowed = key_down_swallowed(window_.focused(), k); });
    if (swallowed || detached_) return;
    if (k.key_code == keys::kTab) {
        core_.enter("a key", [&] { move_focus_by_tab(!e.ShiftDown()); });
        // Held, Tab goes on moving the keyboard from the control it moved it to.
        if (!detached_) core_.key_moved_on(e.GetRawKeyFlags(), window_, window_.focused());
        return;
    }
    e.Skip();
}

void WindowMirror::on_char(ControlView* cv, wxKeyEvent& e) {
    const wxChar ch = e.GetUnicodeKey();
    if (detached_ || ch == WXK_NONE || ch < 32 || ch == 127 || e.ControlDown() || e.AltDown()) {
        e.Skip();  // control keys were handed over at key-down
        return;
    }
    // A character a native part of a control left alone comes again from the control around it.
    if (reported_before(e, char_report_)) {
        e.Skip();
        return;
    }
    KeyEvent k = key_pending_ ? pending_key_ : KeyEvent{0, 0, core_.input_time(e.GetTimestamp())};
    key_pending_ = false;
    k.character = static_cast<char32_t>(ch);
    if (k.key_code == 0) k.key_code = keys::key_for_character(k.character);
    Control* c = cv ? cv->model : window_.focused();
    bool pass = false;
    core_.enter("a key", [&] {
        if (key_down_swallowed(c, k)) return;
        if (!c || c->kind() != ControlKind::EditBox) {
            pass = true;
            return;
        }
        if (c->on_char) {
            auto handler = c->on_char;
            if (handler(k)) return;
        }
        if (window_.closed()) return;
        pass = c->accepts_character(k.character);
    });
    if (pass && !detached_) e.Skip();  // the native box takes the character; its text comes back
}

void WindowMirror::queue_key_press(int key_code, std::function<bool()> still_due) {
    std::weak_ptr<bool> alive = alive_;
    wxTheApp->CallAfter([this, alive, key_code, still_due = std::move(still_due)] {
        if (!alive.expired() && !detached_ && (!still_due || still_due()))
            type_queued_key(key_code);
    });
}

void WindowMirror::type_queued_key(int key_code) {
    const KeyEvent k{key_code, keys::character_of_key(key_code), core_.steady_ms()};
    Control* c = window_.focused();
    core_.enter("a key", [&] {
        if (key_down_swallowed(c, k)) return;
        if (!c || c->kind() != ControlKind::EditBox) return;
        ControlView* cv = view_of(*c);
        auto* box = cv ? dynamic_cast<wxTextCtrl*>(cv->native) : nullptr;
        if (!box) return;
        // What the native box does with the key itself when it is typed: the change comes back to
        // the model through the box's text event.
        if (k.key_code == keys::kBackspace) {
            if (box->HasSelection()) {
                long from = 0, to = 0;
                box->GetSelection(&from, &to);
                box->Remove(from, to);
            } else if (const long at = box->GetInsertionPoint(); at > 0) {
                box->Remove(at - 1, at);
            }
            return;
        }
        if (k.character == 0) return;
        if (c->on_char) {
            auto handler = c->on_char;
            if (handler(k)) return;
        }
        if (window_.closed() || !c->accepts_character(k.character)) return;
        box->WriteText(wxString(wxUniChar(static_cast<unsigned>(k.character))));
    });
}

void WindowMirror::move_focus_by_tab(bool forward) {
    std::vector<Control*> order;
    for (const auto& c : window_.controls())
        if (c->focusable() && c->kind() != ControlKind::TabControl) order.push_back(c.get());
    if (order.empty()) return;
    auto it = std::find(order.begin(), order.end(), window_.focused());
    std::size_t next = 0;
    if (it != order.end()) {
        const std::size_t at = static_cast<std::size_t>(it - order.begin());
        next = forward ? (at + 1) % order.size() : (at + order.size() - 1) % order.size();
    } else if (!forward) {
        next = order.size() - 1;
    }
    window_.set_focus(order[next]);
}

void WindowMirror::on_native_focus(ControlView* cv) {
    if (detached_) return;
    Control* target = cv ? cv->model : nullptr;
    if (target == window_.focused()) return;
    if (!target) {
        sync_focus_later();  // the sink took the keyboard while a native control should hold it
        return;
    }
    focus_after_native_ = false;
    core_.enter("a focus change", [&] {
        in_native_focus_ = true;
        window_.set_focus(target);
        in_native_focus_ = false;
    });
    if (!detached_ && (window_.focused() != target || focus_after_native_)) sync_focus_later();
    focus_after_native_ = false;
}

void WindowMirror::sync_focus() {
    if (detached_ || !frame_ || !frame_->IsShown()) return;
    if (in_native_focus_) {
        // Not from inside the toolkit's own focus change, but once it is over. Posted now, it would
        // come back at every turn of a loop that a got-focus handler waits in (a captcha fetched
        // when the code box gains the focus): posted again and again, it never lets the loop see
        // that the exchange has ended.
        focus_after_native_ = true;
        return;
    }
    // The toolkit gives a control of an inactive window the keyboard by activating and raising its
    // window: one held off by a modal window would come up over the modal window and take the
    // clicks meant for it. The focus follows once the modal window is gone.
    if (window_.blocked()) {
        focus_held_ = true;
        return;
    }
    focus_held_ = false;
    Control* focused = window_.focused();
    // A window shown for someone else to look at leaves the keyboard where it is.
    if (!focused && window_.definition().shown_inactive) return;
    ControlView* cv = focused ? view_of(*focused) : nullptr;
    wxWindow* target = cv && cv->native && !cv->drawn ? cv->native : key_sink_;
    wxWindow* current = wxWindow::FindFocus();
    if (current && (current == target || target->IsDescendant(current))) return;
    target->SetFocus();
}

void WindowMirror::unblocked() {
    if (focus_held_ && !window_.blocked()) sync_focus();
}

void WindowMirror::sync_focus_later() {
    std::weak_ptr<bool> alive = alive_;
    wxTheApp->CallAfter([this, alive] {
        if (!alive.expired()) sync_focus();
    });
}

}  // namespace corvanta::wx

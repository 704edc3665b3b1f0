#include "platform/wx/views.h"

#include <wx/dcclient.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include <algorithm>
#include <vector>

#include "platform/wx/core.h"
#include "platform/wx/window_mirror.h"

namespace corvanta::wx {
namespace {

// The forms were laid out in a font whose spaces are half as wide as a Chinese character, and some
// captions use runs of spaces as gaps for the figures placed over them (the statistics rows). Drawn
// captions keep those widths: each space advances half the width of a Chinese character.
int design_space(wxDC& dc) {
    return std::max(1, dc.GetTextExtent(wxString::FromUTF8("中")).GetWidth() / 2);
}

// Where each character of `text` ends, from its start, with design-width spaces.
void caption_extents(wxDC& dc, const wxString& text, wxArrayInt& extents) {
    extents.clear();
    const int space = design_space(dc);
    int x = 0;
    std::size_t i = 0;
    while (i < text.length()) {
        if (text[i] == ' ') {
            x += space;
            extents.push_back(x);
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.length() && text[end] != ' ') ++end;
        wxArrayInt run;
        dc.GetPartialTextExtents(text.Mid(i, end - i), run);
        for (int e : run) extents.push_back(x + e);
        x += run.empty() ? 0 : run.back();
        i = end;
    }
}

int caption_width(wxDC& dc, const wxString& text) {
    wxArrayInt extents;
    caption_extents(dc, text, extents);
    return extents.empty() ? 0 : extents.back();
}

void draw_caption(wxDC& dc, const wxString& text, int x, int y) {
    const int space = design_space(dc);
    std::size_t i = 0;
    while (i < text.length()) {
        if (text[i] == ' ') {
            x += space;
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.length() && text[end] != ' ') ++end;
        const wxString run = text.Mid(i, end - i);
        dc.DrawText(run, x, y);
        x += dc.GetTextExtent(run).GetWidth();
        i = end;
    }
}

// Lines of a caption: CR LF, CR and LF break lines; with `wrap` a line wider than `width` breaks
// before the character that does not fit (after the last space when the line has one).
std::vector<wxString> layout_lines(wxDC& dc, const wxString& text, int width, bool wrap) {
    std::vector<wxString> paragraphs;
    wxString current;
    for (std::size_t i = 0; i < text.length(); ++i) {
        wxUniChar ch = text[i];
        if (ch == '\r' || ch == '\n') {
            paragraphs.push_back(current);
            current.clear();
            if (ch == '\r' && i + 1 < text.length() && text[i + 1] == '\n') ++i;
        } else {
            current += ch;
        }
    }
    paragraphs.push_back(current);
    if (!wrap || width <= 0) return paragraphs;

    std::vector<wxString> lines;
    for (wxString rest : paragraphs) {
        for (;;) {
            wxArrayInt extents;
            if (!rest.empty()) caption_extents(dc, rest, extents);
            if (rest.empty() || extents.empty() || extents.back() <= width) {
                lines.push_back(rest);
                break;
            }
            std::size_t fit = 0;
            while (fit < extents.size() && extents[fit] <= width) ++fit;
            if (fit == 0) fit = 1;  // one character wider than the label still takes a line
            std::size_t cut = fit;
            int space = rest.Mid(0, fit).Find(' ', true);
            if (space > 0) cut = static_cast<std::size_t>(space);
            lines.push_back(rest.Mid(0, cut));
            rest = rest.Mid(cut);
            if (!rest.empty() && rest[0] == ' ') rest = rest.Mid(1);
        }
    }
    return lines;
}

// Everything beneath `view` in its window, painted into `dc` where `view`'s corner is `origin`:
// the containers' backgrounds down to the window's back, then the drawn controls below it.
void paint_beneath(View& view, wxDC& dc, wxPoint origin) {
    auto* parent = dynamic_cast<View*>(view.GetParent());
    if (!parent) return;
    const wxPoint parent_origin = origin - view.GetPosition();
    if (!parent->opaque()) paint_beneath(*parent, dc, parent_origin);
    parent->paint_content(dc, parent_origin);
    const wxRect area = view.GetRect();
    for (wxWindow* sibling : parent->GetChildren()) {
        if (sibling == &view) break;
        auto* below = dynamic_cast<View*>(sibling);
        if (!below || !below->IsShown() || !below->GetRect().Intersects(area)) continue;
        below->paint_content(dc, parent_origin + below->GetPosition());
    }
}

void fill(wxDC& dc, const wxRect& rect, const wxColour& colour) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colour));
    dc.DrawRectangle(rect);
}

void draw_picture(WindowMirror& mirror, wxDC& dc, const std::string& name, const wxRect& rect) {
    if (name.empty()) return;
    wxBitmap bitmap = mirror.core().pictures.scaled(name, rect.width, rect.height);
    if (bitmap.IsOk()) dc.DrawBitmap(bitmap, rect.x, rect.y, true);
}

}  // namespace

wxColour to_wx_colour(Colour c) {
    return wxColour(static_cast<unsigned char>(c & 0xFF),
                    static_cast<unsigned char>((c >> 8) & 0xFF),
                    static_cast<unsigned char>((c >> 16) & 0xFF));
}

wxFont font_of(const Control& c) {
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetPointSize(c.font_size() > 0 ? c.font_size() : kDefaultPointSize);
    if (c.bold()) font.SetWeight(wxFONTWEIGHT_BOLD);
    return font;
}

// ---------------------------------------------------------------------------------------------
// View

View::View(wxWindow* parent, WindowMirror& mirror, ControlView* control, const wxRect& rect)
    : mirror_(mirror), control_(control) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, wxID_ANY, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE | wxWANTS_CHARS);
    Bind(wxEVT_PAINT, &View::on_paint, this);
}

void View::on_paint(wxPaintEvent&) {
    wxPaintDC dc(this);
    if (!opaque()) paint_beneath(*this, dc, wxPoint(0, 0));
    paint_content(dc, wxPoint(0, 0));
}

void View::refresh_stack() {
    Refresh();
    wxWindow* parent = GetParent();
    if (!parent) return;
    bool above = false;
    const wxRect area = GetRect();
    for (wxWindow* sibling : parent->GetChildren()) {
        if (sibling == this) {
            above = true;
            continue;
        }
        if (above && dynamic_cast<View*>(sibling) && sibling->GetRect().Intersects(area))
            sibling->Refresh();
    }
}

// ---------------------------------------------------------------------------------------------
// RootView

RootView::RootView(wxWindow* frame, WindowMirror& mirror, const wxSize& size)
    : View(frame, mirror, nullptr, wxRect(wxPoint(0, 0), size)) {
    Bind(wxEVT_LEFT_DOWN, &RootView::on_left_down, this);
    Bind(wxEVT_MOTION, &RootView::on_motion, this);
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { end_drag(); });
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { dragging_ = false; });
}

void RootView::paint_content(wxDC& dc, wxPoint origin) {
    const FormDef& def = mirror_.window().definition();
    const wxRect rect(origin, GetClientSize());
    fill(dc, rect,
         def.back_colour == kNoColour ? wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)
                                      : to_wx_colour(def.back_colour));
    draw_picture(mirror_, dc, def.background, rect);
}

void RootView::on_left_down(wxMouseEvent& e) {
    e.Skip();
    if (mirror_.window().definition().frameless && mirror_.window().accepts_input()) begin_drag();
}

void RootView::begin_drag() {
    dragging_ = true;
    drag_mouse_ = wxGetMousePosition();
    drag_window_ = wxPoint(mirror_.window().left(), mirror_.window().top());
    if (!HasCapture()) CaptureMouse();
}

void RootView::on_motion(wxMouseEvent& e) {
    e.Skip();
    if (!dragging_ || mirror_.detached()) return;
    const wxPoint to = drag_window_ + (wxGetMousePosition() - drag_mouse_);
    Window& w = mirror_.window();
    mirror_.core().enter("moving a window", [&] { w.move(to.x, to.y, w.width(), w.height()); });
}

void RootView::end_drag() {
    dragging_ = false;
    if (HasCapture()) ReleaseMouse();
}

// ---------------------------------------------------------------------------------------------
// KeySink

KeySink::KeySink(wxWindow* root, WindowMirror& mirror)
    : View(root, mirror, nullptr, wxRect(0, 0, 1, 1)) {}

// ---------------------------------------------------------------------------------------------
// DrawnControl

DrawnControl::DrawnControl(wxWindow* parent, WindowMirror& mirror, ControlView& control,
                           const wxRect& rect)
    : View(parent, mirror, &control, rect) {
    Bind(wxEVT_LEFT_DOWN, &DrawnControl::on_left_down, this);
    Bind(wxEVT_LEFT_DCLICK, &DrawnControl::on_left_down, this);
    Bind(wxEVT_LEFT_UP, &DrawnControl::on_left_up, this);
    Bind(wxEVT_RIGHT_DOWN, &DrawnControl::on_right_down, this);
    Bind(wxEVT_ENTER_WINDOW, &DrawnControl::on_enter, this);
    Bind(wxEVT_LEAVE_WINDOW, &DrawnControl::on_leave, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &DrawnControl::on_capture_lost, this);
}

bool DrawnControl::opaque() const {
    const Control& c = *control_->model;
    switch (c.kind()) {
        case ControlKind::DrawingBoard:
            return true;
        case ControlKind::Label:
        case ControlKind::PictureBox:
        case ControlKind::TabControl:
        case ControlKind::ShapeBox:
        case ControlKind::GroupBox:
        case ControlKind::CheckBox:
        case ControlKind::RadioBox:
            return c.back_colour() != kNoColour;
        default:
            return false;
    }
}

const std::string& DrawnControl::current_picture() const {
    const Control& c = *control_->model;
    const Pictures& p = c.pictures();
    if (c.kind() != ControlKind::PictureButton) return p.normal;
    if (!c.enabled()) return p.disabled.empty() ? p.normal : p.disabled;
    if (pressed_ && hover_) return p.pressed.empty() ? p.normal : p.pressed;
    if (hover_ || pressed_) return p.hover.empty() ? p.normal : p.hover;
    return p.normal;
}

bool DrawnControl::shows_checked() const {
    return control_->model->checked();
}

void DrawnControl::reset_mouse() {
    hover_ = pressed_ = false;
    if (HasCapture()) ReleaseMouse();
}

void DrawnControl::paint_text(wxDC& dc, const wxRect& rect, bool centre_vertically) const {
    const Control& c = *control_->model;
    if (c.text().empty()) return;
    dc.SetFont(font_of(c));
    wxColour colour = !c.enabled() ? wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT)
                      : c.text_colour() == kNoColour
                          ? wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)
                          : to_wx_colour(c.text_colour());
    dc.SetTextForeground(colour);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    wxDCClipper clip(dc, rect);
    const bool wrap = c.multiline() && c.kind() != ControlKind::PictureButton;
    const std::vector<wxString> lines =
        layout_lines(dc, wxString::FromUTF8(c.text()), rect.width, wrap);
    const int line_height = dc.GetCharHeight();
    const int total = line_height * static_cast<int>(lines.size());
    int y = rect.y;
    if (centre_vertically || (lines.size() == 1 && total <= rect.height))
        y = rect.y + (rect.height - total) / 2;
    const Align align = c.kind() == ControlKind::PictureButton ? Align::Centre : c.align();
    for (const wxString& line : lines) {
        const int width = caption_width(dc, line);
        int x = rect.x;
        if (align == Align::Centre) x = rect.x + (rect.width - width) / 2;
        if (align == Align::Right) x = rect.GetRight() + 1 - width;
        draw_caption(dc, line, x, y);
        y += line_height;
    }
}

void DrawnControl::paint_group(wxDC& dc, const wxRect& rect) const {
    const Control& c = *control_->model;
    dc.SetFont(font_of(c));
    const wxString caption = wxString::FromUTF8(c.text());
    const wxSize extent =
        caption.empty() ? wxSize(0, dc.GetCharHeight()) : dc.GetTextExtent(caption);
    const int line_y = rect.y + extent.GetHeight() / 2;
    const int caption_left = rect.x + 8;
    const int caption_right = caption.empty() ? caption_left : caption_left + extent.GetWidth() + 4;
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW)));
    const int right = rect.GetRight(), bottom = rect.GetBottom();
    dc.DrawLine(rect.x, line_y, rect.x, bottom);
    dc.DrawLine(rect.x, bottom, right, bottom);
    dc.DrawLine(right, bottom, right, line_y);
    dc.DrawLine(right, line_y, caption_right, line_y);
    dc.DrawLine(caption_left - 2, line_y, rect.x, line_y);
    if (caption.empty()) return;
    dc.SetTextForeground(c.text_colour() == kNoColour
                             ? wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)
                             : to_wx_colour(c.text_colour()));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.DrawText(caption, caption_left + 2, rect.y);
}

wxRect DrawnControl::indicator_place(const wxRect& rect) const {
    wxSize box = wxRendererNative::Get().GetCheckBoxSize(const_cast<DrawnControl*>(this));
    box.SetWidth(std::min(box.GetWidth(), rect.height));
    box.SetHeight(std::min(box.GetHeight(), rect.height));
    return wxRect(rect.x, rect.y + (rect.height - box.GetHeight()) / 2, box.GetWidth(),
                  box.GetHeight());
}

bool DrawnControl::draws_indicator() const {
    // A form may show a box's state with a picture of its own placed where the box's indicator
    // goes (the cashier's mode radios): the toolkit's indicator would then show it twice.
    wxRect place = indicator_place(wxRect(GetClientSize()));
    place.Offset(GetPosition());
    for (wxWindow* sibling : GetParent()->GetChildren()) {
        auto* other = dynamic_cast<DrawnControl*>(sibling);
        if (!other || other == this || !other->IsShown()) continue;
        const ControlKind kind = other->control_->model->kind();
        if (kind != ControlKind::Label && kind != ControlKind::PictureBox) continue;
        if (!other->current_picture().empty() && other->GetRect().Intersects(place)) return false;
    }
    return true;
}

void DrawnControl::paint_check(wxDC& dc, const wxRect& rect) {
    const Control& c = *control_->model;
    int flags = 0;
    if (c.checked()) flags |= wxCONTROL_CHECKED;
    if (!c.enabled()) flags |= wxCONTROL_DISABLED;
    if (hover_) flags |= wxCONTROL_CURRENT;
    if (pressed_ && hover_) flags |= wxCONTROL_PRESSED;
    wxRendererNative& renderer = wxRendererNative::Get();
    const wxRect mark = indicator_place(rect);
    const wxSize box = mark.GetSize();
    if (draws_indicator()) {
        if (c.kind() == ControlKind::RadioBox)
            renderer.DrawRadioBitmap(this, dc, mark, flags);
        else
            renderer.DrawCheckBox(this, dc, mark, flags);
    }  // otherwise the form's picture shows the state in the indicator's place
    const int gap = 4;
    const wxRect caption(mark.GetRight() + 1 + gap, rect.y, rect.width - box.GetWidth() - gap,
                         rect.height);
    paint_text(dc, caption, true);
    if (c.has_focus() && !c.text().empty()) {
        dc.SetFont(font_of(c));
        const wxSize extent(caption_width(dc, wxString::FromUTF8(c.text())), dc.GetCharHeight());
        const int width = std::min(extent.GetWidth() + 2, caption.width);
        renderer.DrawFocusRect(
            this, dc,
            wxRect(caption.x - 1, caption.y + (caption.height - extent.GetHeight()) / 2 - 1, width,
                   extent.GetHeight() + 2));
    }
}

void DrawnControl::paint_content(wxDC& dc, wxPoint origin) {
    const Control& c = *control_->model;
    const wxRect rect(origin, GetClientSize());
    if (c.back_colour() != kNoColour && c.kind() != ControlKind::TransparentLabel &&
        c.kind() != ControlKind::PictureButton)
        fill(dc, rect, to_wx_colour(c.back_colour()));

    switch (c.kind()) {
        case ControlKind::Label:
        case ControlKind::TransparentLabel:
            draw_picture(mirror_, dc, c.pictures().normal, rect);
            paint_text(dc, rect, false);
            break;
        case ControlKind::PictureBox:
        case ControlKind::TabControl:
            draw_picture(mirror_, dc, c.pictures().normal, rect);
            break;
        case ControlKind::PictureButton: {
            const std::string& picture = current_picture();
            if (!picture.empty()) {
                draw_picture(mirror_, dc, picture, rect);
            } else {
                int flags = 0;
                if (!c.enabled()) flags |= wxCONTROL_DISABLED;
                if (pressed_ && hover_) flags |= wxCONTROL_PRESSED;
                if (hover_) flags |= wxCONTROL_CURRENT;
                wxRendererNative::Get().DrawPushButton(this, dc, rect, flags);
            }
            paint_text(dc, rect, true);
            break;
        }
        case ControlKind::ShapeBox:
            dc.SetPen(
                wxPen(c.text_colour() == kNoColour ? *wxBLACK : to_wx_colour(c.text_colour())));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(rect);
            break;
        case ControlKind::GroupBox:
            paint_group(dc, rect);
            break;
        case ControlKind::CheckBox:
        case ControlKind::RadioBox:
            paint_check(dc, rect);
            break;
        case ControlKind::DrawingBoard:
            if (c.back_colour() == kNoColour) fill(dc, rect, *wxWHITE);
            break;
        default:
            break;
    }
}

void DrawnControl::on_left_down(wxMouseEvent& e) {
    ControlView& cv = *control_;
    if (mirror_.drags_window(cv)) {
        if (auto* root = mirror_.root()) root->begin_drag();
        return;
    }
    const ControlKind kind = cv.model->kind();
    if (kind == ControlKind::PictureButton || kind == ControlKind::CheckBox ||
        kind == ControlKind::RadioBox) {
        pressed_ = true;
        if (!HasCapture()) CaptureMouse();
        Refresh();
    }
    mirror_.mouse_down(cv, 1, e.GetPosition());
}

void DrawnControl::on_left_up(wxMouseEvent& e) {
    const bool was_pressed = pressed_;
    pressed_ = false;
    if (HasCapture()) ReleaseMouse();
    Refresh();
    const bool inside = wxRect(GetClientSize()).Contains(e.GetPosition());
    ControlView& cv = *control_;
    // Buttons and boxes click when pressed and released on them; other drawn controls on release.
    const ControlKind kind = cv.model->kind();
    const bool button_like = kind == ControlKind::PictureButton || kind == ControlKind::CheckBox ||
                             kind == ControlKind::RadioBox;
    if (inside && (was_pressed || !button_like)) mirror_.clicked(cv);
}

void DrawnControl::on_right_down(wxMouseEvent& e) {
    mirror_.mouse_down(*control_, 2, e.GetPosition());
}

void DrawnControl::on_enter(wxMouseEvent&) {
    hover_ = true;
    if (follows_mouse()) Refresh();
}

void DrawnControl::on_leave(wxMouseEvent&) {
    hover_ = false;
    if (follows_mouse()) Refresh();
}

bool DrawnControl::follows_mouse() const {
    const ControlKind kind = control_->model->kind();
    return kind == ControlKind::PictureButton || kind == ControlKind::CheckBox ||
           kind == ControlKind::RadioBox;
}

void DrawnControl::on_capture_lost(wxMouseCaptureLostEvent&) {
    pressed_ = false;
    Refresh();
}

}  // namespace corvanta::wx

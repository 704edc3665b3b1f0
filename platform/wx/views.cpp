#include "platform/wx/views.h"

#include <cairo.h>
#include <pango/pango.h>
#include <wx/dcclient.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/wx/core.h"
#include "platform/wx/text_fit.h"
#include "platform/wx/toolkit.h"
#include "platform/wx/window_mirror.h"

namespace corvanta::wx {
namespace {

// Lines of a caption: CR LF, CR and LF break lines; with `wrap` a line wider than `width` breaks
// at the last place the toolkit's line-breaking rules allow before the character that does not
// fit, or before that character when the line has no such place (a long number in a narrow box).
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
            // A space that does not fit still ends the line it follows.
            while (fit < rest.length() && rest[fit] == ' ') ++fit;
            const std::vector<bool> breaks = line_breaks(rest);
            std::size_t cut = fit;
            while (cut > 0 && !breaks[cut]) --cut;
            if (cut == 0) cut = fit;
            std::size_t end = cut;
            while (end > 0 && rest[end - 1] == ' ') --end;  // spaces at a line's end show nothing
            lines.push_back(rest.Mid(0, end));
            rest = rest.Mid(cut);
            while (!rest.empty() && rest[0] == ' ') rest = rest.Mid(1);
        }
    }
    return lines;
}

cairo_t* cairo_of(wxDC& dc);

// Everything beneath `view` in its window, painted into `dc` where `view`'s corner is `origin`:
// the containers' backgrounds down to the window's back, then the controls below it (the drawn
// ones and the toolkit's own that show through views).
void paint_beneath(View& view, wxDC& dc, wxPoint origin) {
    auto* parent = dynamic_cast<View*>(view.GetParent());
    if (!parent) return;
    const wxPoint parent_origin = origin - view.GetPosition();
    if (!parent->opaque()) paint_beneath(*parent, dc, parent_origin);
    parent->paint_content(dc, parent_origin);
    const wxRect area = view.GetRect();
    for (wxWindow* sibling : parent->GetChildren()) {
        if (sibling == &view) break;
        if (!sibling->IsShown() || !sibling->GetRect().Intersects(area)) continue;
        if (auto* below = dynamic_cast<View*>(sibling)) {
            below->paint_content(dc, parent_origin + below->GetPosition());
        } else if (shows_through_views(*sibling)) {
            // The toolkit draws it again into the view, as it draws it on the window; a change
            // of it repaints the views over it with it.
            if (cairo_t* cr = cairo_of(dc)) {
                const wxPoint at = parent_origin + sibling->GetPosition();
                cairo_save(cr);
                cairo_translate(cr, at.x, at.y);
                draw_widget(sibling, cr);
                cairo_restore(cr);
            }
        }
    }
}

void fill(wxDC& dc, const wxRect& rect, const wxColour& colour) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colour));
    dc.DrawRectangle(rect);
}

// The cairo context a drawing context draws with; none for one that draws otherwise.
cairo_t* cairo_of(wxDC& dc) {
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    return gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
}

// Where `dc` draws at all (its clip), in its coordinates.
wxRect clip_box(wxDC& dc) {
    if (cairo_t* cr = cairo_of(dc)) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
        const wxPoint from(static_cast<int>(std::floor(x1)), static_cast<int>(std::floor(y1)));
        const wxPoint to(static_cast<int>(std::ceil(x2)), static_cast<int>(std::ceil(y2)));
        return wxRect(from, wxSize(to.x - from.x, to.y - from.y));
    }
    wxRect box;
    if (!dc.GetClippingBox(box)) box = wxRect(dc.GetSize());
    return box;
}

void draw_picture(WindowMirror& mirror, wxDC& dc, const std::string& name, const wxRect& rect) {
    if (name.empty()) return;
    wxBitmap bitmap = mirror.core().pictures.scaled(name, rect.width, rect.height);
    if (!bitmap.IsOk()) return;
    // Drawn from the surface the bitmap keeps, as the toolkit's own drawing contexts do: a context
    // made over a cairo context of our own would convert the whole picture each time.
    if (cairo_t* cr = cairo_of(dc)) {
        cairo_save(cr);
        bitmap.Draw(cr, rect.x, rect.y, true);
        cairo_restore(cr);
        return;
    }
    dc.DrawBitmap(bitmap, rect.x, rect.y, true);
}

// Counts the times native controls were made, moved or resized (see native_layout_changed).
std::uint64_t g_native_layout = 0;

// The window of a drawn control in `container`: what the container shows of it. A control the
// container cuts at its left or right (the notice line, wider than its window, which the marquee
// moves along) gets a window across the container's whole width, so moving along that band changes
// no window, only what is painted in it. Where such a window shows none of the control, the mouse
// reaches what lies beneath; the eye does not: the band paints the container's back over the native
// boxes and lists beneath it (they have no see-through part). So a band that would reach over one
// of them is not taken, and the window is the part of the control that shows.
//
// Whether a band is clear of native controls is kept in `kept` until a native control is made,
// moved or resized: the marquee asks 50 times a second, and the container holds a whole window's
// controls.
wxRect window_over(const wxRect& rect, const wxWindow& container, BandLook& kept) {
    const wxRect area(container.GetClientSize());
    const wxRect shown = rect.Intersect(area);
    if (rect.x >= area.x && rect.GetRight() <= area.GetRight())
        return shown.IsEmpty() ? rect : shown;
    const wxRect band = wxRect(area.x, rect.y, area.width, rect.height).Intersect(area);
    if (band.IsEmpty()) return rect;
    if (kept.band != band || kept.layout != g_native_layout) {
        kept.band = band;
        kept.layout = g_native_layout;
        kept.clear = true;
        for (const wxWindow* sibling : container.GetChildren())
            if (sibling->GetRect().Intersects(band) && !dynamic_cast<const View*>(sibling)) {
                kept.clear = false;
                break;
            }
    }
    if (!kept.clear) return shown.IsEmpty() ? rect : shown;
    return band;
}

}  // namespace

void native_layout_changed() {
    ++g_native_layout;
}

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

const CaptionGaps* gaps_of(const ControlView& cv) {
    return cv.caption_gaps.empty() ? nullptr : &cv.caption_gaps;
}

wxFont caption_font(const ControlView& cv) {
    wxFont font = font_of(*cv.model);
    if (cv.caption_points > 0) font.SetFractionalPointSize(cv.caption_points);
    return font;
}

int caption_height(const Control& c, const std::string& text, int width) {
    wxMemoryDC dc;
    dc.SetFont(font_of(c));
    const bool wrap = c.multiline() && c.kind() != ControlKind::PictureButton;
    const auto lines = layout_lines(dc, wxString::FromUTF8(text), width, wrap);
    return dc.GetCharHeight() * static_cast<int>(lines.size());
}

std::vector<wxString> wrapped_lines(const wxFont& font, const wxString& text, int width) {
    wxMemoryDC dc;
    dc.SetFont(font);
    return layout_lines(dc, text, width, true);
}

std::vector<bool> line_breaks(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    const int characters = static_cast<int>(text.length());
    std::vector<PangoLogAttr> attrs(static_cast<std::size_t>(characters) + 1);
    pango_get_log_attrs(utf8.data(), static_cast<int>(utf8.length()), -1, nullptr, attrs.data(),
                        characters + 1);
    std::vector<bool> breaks(attrs.size());
    for (std::size_t i = 0; i < attrs.size(); ++i) breaks[i] = attrs[i].is_line_break;
    return breaks;
}

bool shows_through_views(const wxWindow& native) {
    // A window of the toolkit's own draws itself whole when asked; one wx makes of generic parts
    // (a list, a web page, a date box) draws through its own paint handlers, which are not asked
    // from inside another window's painting.
    return !dynamic_cast<const View*>(&native) && native.IsOfStandardClass();
}

// ---------------------------------------------------------------------------------------------
// View

View::View(wxWindow* parent, WindowMirror& mirror, ControlView* control, const wxRect& rect)
    : mirror_(mirror), control_(control) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, wxID_ANY, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE | wxWANTS_CHARS);
    Bind(wxEVT_PAINT, &View::on_paint, this);
}

wxVisualAttributes View::GetDefaultAttributes() const {
    static const wxVisualAttributes attributes = wxWindow::GetDefaultAttributes();
    return attributes;
}

void View::on_paint(wxPaintEvent&) {
    // The toolkit repaints after whatever changed, beneath the view too.
    beneath_.reset();
    if (covered_by_views_over(GetUpdateRegion())) return;
    wxPaintDC dc(this);
    if (!opaque()) paint_beneath(*this, dc, wxPoint(0, 0));
    paint_content(dc, wxPoint(0, 0));
}

bool View::covered_by_views_over(wxRegion region) const {
    // Every view paints all of its area, what lies beneath it included, and the toolkit paints the
    // views over this one after it: what they cover is left to them. (A repaint of the notice line
    // would otherwise also paint the window's back and the frame under it, each in full.)
    const wxRect box = region.GetBox();
    auto leave = [&](const wxWindow* over, wxPoint offset) {
        if (!over->IsShown() || !dynamic_cast<const View*>(over)) return;
        wxRect rect = over->GetRect();
        rect.Offset(offset);
        if (rect.Intersects(box)) region.Subtract(rect);
    };
    for (const wxWindow* child : GetChildren()) leave(child, wxPoint());
    if (const wxWindow* parent = GetParent()) {
        const wxPoint offset = -GetPosition();
        bool above = false;
        for (const wxWindow* sibling : parent->GetChildren()) {
            if (above) leave(sibling, offset);
            above = above || sibling == this;
        }
    }
    return region.IsEmpty();
}

wxRect View::content_rect() const {
    if (content_size_.x < 0) return wxRect(GetClientSize());
    return wxRect(content_offset_, content_size_);
}

void View::place(const wxRect& rect, bool clip) {
    const wxRect native = clip ? window_over(rect, *GetParent(), band_look_) : rect;
    const wxRect native_before = GetRect();
    const wxRect content_before = content_rect();
    wxRect painted_before = painted_area();
    painted_before.Offset(content_before.GetPosition());
    content_offset_ = rect.GetPosition() - native.GetPosition();
    content_size_ = rect.GetSize();
    if (native != native_before) {
        SetSize(native);
        over_inert_views_ = -1;
        choose_input_area();
        update_input_area();
        input_areas_over(this, native.Union(native_before));
        // What the view covered, and what it covers now, is painted again beneath and above it.
        GetParent()->RefreshRect(native_before.Union(native));
        Refresh();
        return;
    }
    choose_input_area();
    update_input_area();
    const wxRect content = content_rect();
    if (content == content_before) return;
    if (content.GetSize() != content_before.GetSize()) {
        refresh_stack();
        return;
    }
    // Only the content moved inside a window that stayed: what it painted there before and what
    // it paints now, nothing else.
    wxRect painted = painted_area();
    painted.Offset(content.GetPosition());
    const wxRect changed = painted_before.Union(painted).Intersect(wxRect(GetClientSize()));
    if (!changed.IsEmpty() && !paint_now(changed)) refresh_stack(changed);
}

bool View::paint_now(const wxRect& area) {
    // Drawn views over it show it through and repaint with it; views inside it are drawn by the
    // toolkit only: those go the toolkit's way.
    if (!GetChildren().empty()) return false;
    if (const wxWindow* parent = GetParent()) {
        wxRect in_parent = area;
        in_parent.Offset(GetPosition());
        bool above = false;
        for (const wxWindow* sibling : parent->GetChildren()) {
            if (above && sibling->IsShown() && dynamic_cast<const View*>(sibling) &&
                sibling->GetRect().Intersects(in_parent))
                return false;
            above = above || sibling == this;
        }
    }
    if (!IsShownOnScreen()) return true;  // painted in full when it shows
    return draw_directly(this, area, [this](cairo_t* cr) {
        if (!opaque()) paint_beneath_kept(cr);
        if (paint_kept_content(cr)) return;
        wxGCDC dc(drawing_context(cr));
        paint_content(dc, wxPoint(0, 0));
    });
}

wxGraphicsContext* View::drawing_context(cairo_t* cr) {
    wxGraphicsContext* gc =
        wxGraphicsRenderer::GetDefaultRenderer()->CreateContextFromNativeContext(cr);
    gc->EnableOffset(true);  // lines on pixels, as the toolkit's own repaints draw them
    return gc;
}

void View::paint_beneath_kept(cairo_t* cr) {
    if (!beneath_) {
        const wxSize size = GetClientSize();
        cairo_surface_t* surface = cairo_surface_create_similar(
            cairo_get_target(cr), CAIRO_CONTENT_COLOR, std::max(size.x, 1), std::max(size.y, 1));
        beneath_.reset(surface, cairo_surface_destroy);
        cairo_t* on_picture = cairo_create(surface);
        {
            wxGCDC dc(drawing_context(on_picture));
            paint_beneath(*this, dc, wxPoint(0, 0));
        }
        cairo_destroy(on_picture);
    }
    cairo_save(cr);
    cairo_set_source_surface(cr, beneath_.get(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

void input_areas_over(wxWindow* window, const wxRect& area) {
    wxWindow* parent = window->GetParent();
    if (!parent) return;
    bool above = false;
    for (wxWindow* sibling : parent->GetChildren()) {
        auto* view = above ? dynamic_cast<View*>(sibling) : nullptr;
        above = above || sibling == window;
        if (!view || !sibling->GetRect().Intersects(area)) continue;
        view->look_beneath_again();
        view->update_input_area();
    }
}

void View::look_beneath_again() {
    over_inert_views_ = -1;
    choose_input_area();
    for (wxWindow* child : GetChildren())
        if (auto* view = dynamic_cast<View*>(child)) view->look_beneath_again();
}

void View::choose_input_area() {
    const wxRect all(GetClientSize());
    const wxRect input = content_rect().Intersect(all);
    bool everywhere = input == all;
    if (!everywhere && mouse_inert()) {
        if (over_inert_views_ < 0) {
            const auto* container = dynamic_cast<const View*>(GetParent());
            bool inert = container && container->mouse_inert();
            const wxRect area = GetRect();
            for (const wxWindow* sibling : GetParent()->GetChildren()) {
                if (!inert || sibling == this) break;
                const auto* view = dynamic_cast<const View*>(sibling);
                if (sibling->IsShown() && sibling->GetRect().Intersects(area))
                    inert = view && view->mouse_inert();
            }
            over_inert_views_ = inert ? 1 : 0;
        }
        everywhere = over_inert_views_ == 1;
    }
    if (everywhere == input_everywhere_ && (everywhere || input == input_area_)) return;
    input_everywhere_ = everywhere;
    input_area_ = input;
    input_area_applied_ = false;
}

void View::update_input_area() {
    if (!IsShownOnScreen()) return;
    if (!input_area_applied_)
        input_area_applied_ = set_input_area(this, input_everywhere_ ? nullptr : &input_area_);
    for (wxWindow* child : GetChildren())
        if (auto* view = dynamic_cast<View*>(child)) view->update_input_area();
}

void View::refresh_stack() {
    refresh_stack(wxRect(GetClientSize()));
}

void View::refresh_stack(const wxRect& area) {
    RefreshRect(area);
    wxWindow* parent = GetParent();
    if (!parent) return;
    wxRect in_parent = area;
    in_parent.Offset(GetPosition());
    bool above = false;
    for (wxWindow* sibling : parent->GetChildren()) {
        if (sibling == this) {
            above = true;
            continue;
        }
        if (!above || !dynamic_cast<View*>(sibling)) continue;
        wxRect overlap = in_parent.Intersect(sibling->GetRect());
        if (overlap.IsEmpty()) continue;
        overlap.Offset(-sibling->GetPosition());
        sibling->RefreshRect(overlap);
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

bool DrawnControl::mouse_inert() const {
    return mirror_.mouse_inert(*control_);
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

bool DrawnControl::caption_laid_out_for(wxSize size, bool centre_vertically) const {
    const Control& c = *control_->model;
    const CaptionLook& look = caption_.look;
    return caption_.laid_out && look.size == size && look.centre_vertically == centre_vertically &&
           look.text == c.text() && look.font_size == c.font_size() &&
           look.fitted_points == control_->caption_points && look.gaps == control_->caption_gaps &&
           look.bold == c.bold() && look.enabled == c.enabled() && look.colour == c.text_colour();
}

DrawnControl::Caption& DrawnControl::caption(wxDC& dc, wxSize size, bool centre_vertically) {
    if (caption_laid_out_for(size, centre_vertically)) return caption_;
    const Control& c = *control_->model;
    caption_ = Caption{
        CaptionLook{c.text(), c.font_size(), control_->caption_points, control_->caption_gaps,
                    c.bold(), c.enabled(), centre_vertically, c.text_colour(), size},
        true,
        {},
        wxRect(),
        nullptr};
    if (c.text().empty() || size.x <= 0 || size.y <= 0) return caption_;
    dc.SetFont(caption_font(*control_));
    const bool wrap = c.multiline() && c.kind() != ControlKind::PictureButton;
    const std::vector<wxString> lines =
        layout_lines(dc, wxString::FromUTF8(c.text()), size.x, wrap);
    const int line_height = dc.GetCharHeight();
    const int total = line_height * static_cast<int>(lines.size());
    int y = 0;
    if (centre_vertically || (lines.size() == 1 && total <= size.y)) y = (size.y - total) / 2;
    const Align align = c.kind() == ControlKind::PictureButton ? Align::Centre : c.align();
    for (const wxString& line : lines) {
        const int width = caption_width(dc, line, gaps_of(*control_));
        int x = 0;
        if (align == Align::Centre) x = (size.x - width) / 2;
        if (align == Align::Right) x = size.x - width;
        caption_.lines.push_back({line, wxPoint(x, y)});
        caption_.area.Union(wxRect(x, y, width, line_height));
        y += line_height;
    }
    // A glyph may reach a little past its advance, and below its line (an underscore in some
    // fonts); the control's rectangle still clips it.
    caption_.area.Inflate(2, std::max(2, line_height / 4));
    caption_.area.Intersect(wxRect(size));
    return caption_;
}

void DrawnControl::paint_text(wxDC& dc, const wxRect& rect, bool centre_vertically) {
    Caption& caption = this->caption(dc, rect.GetSize(), centre_vertically);
    if (caption.area.IsEmpty()) return;
    const Control& c = *control_->model;
    const wxColour colour = !c.enabled() ? wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT)
                            : c.text_colour() == kNoColour
                                ? wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)
                                : to_wx_colour(c.text_colour());
    auto draw_lines = [&](wxDC& to, wxPoint origin) {
        to.SetFont(caption_font(*control_));
        to.SetTextForeground(colour);
        to.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        for (const CaptionLine& line : caption.lines)
            draw_caption(to, line.text, origin.x + line.at.x, origin.y + line.at.y,
                         gaps_of(*control_));
    };
    cairo_t* cr = cairo_of(dc);
    if (!cr) {
        wxDCClipper clip(dc, rect);
        draw_lines(dc, rect.GetPosition());
        return;
    }
    const wxRect area = caption.area;
    if (!caption.picture) {
        cairo_surface_t* surface = cairo_surface_create_similar(
            cairo_get_target(cr), CAIRO_CONTENT_COLOR_ALPHA, area.width, area.height);
        caption.picture.reset(surface, cairo_surface_destroy);
        cairo_t* on_picture = cairo_create(surface);
        {
            wxGCDC picture_dc(
                wxGraphicsRenderer::GetDefaultRenderer()->CreateContextFromNativeContext(
                    on_picture));
            draw_lines(picture_dc, -area.GetPosition());
        }
        cairo_destroy(on_picture);
    }
    cairo_save(cr);
    const double x = rect.x + area.x, y = rect.y + area.y;
    cairo_set_source_surface(cr, caption.picture.get(), x, y);
    cairo_rectangle(cr, x, y, area.width, area.height);
    cairo_fill(cr);
    cairo_restore(cr);
}

bool DrawnControl::paint_kept_content(cairo_t* cr) {
    const Control& c = *control_->model;
    const wxRect rect = content_rect();
    const bool caption_only =
        (c.kind() == ControlKind::Label || c.kind() == ControlKind::TransparentLabel) &&
        !opaque() && c.pictures().normal.empty();
    if (!caption_only || !caption_laid_out_for(rect.GetSize(), false)) return false;
    if (caption_.area.IsEmpty()) return true;
    if (!caption_.picture) return false;
    const double x = rect.x + caption_.area.x, y = rect.y + caption_.area.y;
    cairo_save(cr);
    cairo_set_source_surface(cr, caption_.picture.get(), x, y);
    cairo_rectangle(cr, x, y, caption_.area.width, caption_.area.height);
    cairo_fill(cr);
    cairo_restore(cr);
    return true;
}

wxRect DrawnControl::painted_area() const {
    const Control& c = *control_->model;
    const wxRect all(content_rect().GetSize());
    const bool caption_only =
        (c.kind() == ControlKind::Label || c.kind() == ControlKind::TransparentLabel) &&
        !opaque() && c.pictures().normal.empty();
    // Known once the caption has been laid out for the control as it is now.
    if (caption_only && caption_laid_out_for(all.GetSize(), false)) return caption_.area;
    return all;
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
    wxRect place = indicator_place(content_rect());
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
    wxRect rect = content_rect();
    rect.Offset(origin);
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
        case ControlKind::ShapeBox: {
            // A frame round the whole window is repainted under every control that repaints: not
            // stroked where the repaint lies inside it, clear of its border.
            wxRect inside = rect;
            if (inside.Deflate(1).Contains(clip_box(dc))) break;
            dc.SetPen(
                wxPen(c.text_colour() == kNoColour ? *wxBLACK : to_wx_colour(c.text_colour())));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(rect);
            break;
        }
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
    mirror_.mouse_down(cv, 1, in_control(e.GetPosition()));
}

void DrawnControl::on_left_up(wxMouseEvent& e) {
    const bool was_pressed = pressed_;
    pressed_ = false;
    if (HasCapture()) ReleaseMouse();
    Refresh();
    const bool inside = content_rect().Intersect(wxRect(GetClientSize())).Contains(e.GetPosition());
    ControlView& cv = *control_;
    // Buttons and boxes click when pressed and released on them; other drawn controls on release.
    const ControlKind kind = cv.model->kind();
    const bool button_like = kind == ControlKind::PictureButton || kind == ControlKind::CheckBox ||
                             kind == ControlKind::RadioBox;
    if (inside && (was_pressed || !button_like)) mirror_.clicked(cv);
}

void DrawnControl::on_right_down(wxMouseEvent& e) {
    mirror_.mouse_down(*control_, 2, in_control(e.GetPosition()));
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

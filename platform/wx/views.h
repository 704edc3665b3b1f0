#pragma once
// Controls this backend draws itself (labels, pictures, picture buttons, shapes, groups, the tab
// control's page area, the drawing board) and the back of each window. A view without a background
// of its own shows what lies beneath it in its window: the container's background and the controls
// below it, painted again into the view (GTK has no see-through child windows here).
#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/region.h>
#include <wx/window.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/form.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;
class wxGraphicsContext;

namespace corvanta::wx {

class WindowMirror;
struct ControlView;

inline constexpr int kDefaultPointSize = 9;

wxColour to_wx_colour(Colour c);
/// A native control was made, moved or resized: the views that keep whether a band across their
/// container is clear of native controls look again.
void native_layout_changed();

/// Whether a band across a container was found clear of native controls, and when.
struct BandLook {
    wxRect band;
    std::uint64_t layout = ~std::uint64_t{0};
    bool clear = false;
};
/// The font a control's properties ask for (the toolkit's face, 9 points unless set).
wxFont font_of(const Control& c);
/// The font a drawn control's caption is drawn in: its own, or the smaller one it was fitted to.
wxFont caption_font(const ControlView& cv);
/// The widths of a drawn control's caption gaps where they differ from the design's, else none.
const std::vector<int>* gaps_of(const ControlView& cv);
/// The height `text` takes as the caption of `c` laid out `width` wide (lines as it paints them).
int caption_height(const Control& c, const std::string& text, int width);
/// Whether a native control beneath a view without a background of its own shows through it
/// (the view paints it again); otherwise the view hides what it covers of it.
bool shows_through_views(const wxWindow& native);
/// Where the text layout of the toolkit may break a line of `text`: before character i when
/// element i is set. Its rules keep a word, a number or an address whole and never start a line
/// with a closing mark ("。", "，", "）") nor end one with an opening mark, as text wrapped in the
/// toolkit's own dialogs breaks.
std::vector<bool> line_breaks(const wxString& text);
/// `text` in `font` broken into lines no wider than `width` where a caption would break it.
std::vector<wxString> wrapped_lines(const wxFont& font, const wxString& text, int width);

class View : public wxWindow {
  public:
    View(wxWindow* parent, WindowMirror& mirror, ControlView* control, const wxRect& rect);

    /// Draws this view's own content; `origin` is where the view's top-left corner lies in `dc`.
    virtual void paint_content(wxDC& dc, wxPoint origin) = 0;
    /// Whether the content covers the whole view, so nothing beneath needs painting.
    virtual bool opaque() const = 0;
    /// The part of the control's rectangle its painting covers, in the rectangle's own
    /// coordinates: what has to be painted again when only the content moves.
    virtual wxRect painted_area() const { return wxRect(content_rect().GetSize()); }
    /// Paints the content into `cr` (view coordinates) from what an earlier paint kept, when the
    /// content is all such: a caption moved along by the marquee. False: paint it the usual way.
    virtual bool paint_kept_content(cairo_t*) { return false; }
    /// Whether the mouse does nothing on this view but what it does on the window's back (nothing,
    /// or moving a frameless window).
    virtual bool mouse_inert() const { return false; }

    ControlView* control_view() const { return control_; }
    /// Where the control's own rectangle lies in this view's coordinates: a control its container
    /// shows only in part has a view that differs from it (see `place`).
    wxRect content_rect() const;
    /// Puts the control's rectangle at `rect` of the container. With `clip`, the native window
    /// covers what the container shows of it, across the container's whole width for a control
    /// the container cuts at its left or right, so the notice line that the marquee moves along
    /// keeps its native window still while its content moves inside; the mouse passes where it
    /// shows none of the control. No such band reaches over a native control of the container (it
    /// would hide it). Paints again only what changed.
    void place(const wxRect& rect, bool clip);
    /// Repaints this view and the drawn views above it that show it through.
    void refresh_stack();
    /// The same for `area` of this view only.
    void refresh_stack(const wxRect& area);

    /// The input area for the view as it is placed now: where it shows the control, unless
    /// nothing that takes the mouse otherwise lies beneath the rest (the notice line over the
    /// window's frame): then all of it, and nothing to change as the control moves along.
    void choose_input_area();
    /// What lies beneath the view, or what the mouse does on the views there, may have changed:
    /// its input area and those of the views inside it are chosen again, looking at them anew.
    void look_beneath_again();
    /// Gives the native window the input area set by `place` if it has not got it yet: the view
    /// was not shown then (the login window's notice line moves on while the cashier works). The
    /// same for the views inside it.
    void update_input_area();

    /// The toolkit's font and colours for a view, looked up once: asked of the theme on every
    /// paint, they cost more than the painting of a label.
    wxVisualAttributes GetDefaultAttributes() const override;

  protected:
    void on_paint(wxPaintEvent& e);
    /// Whether the views over this one cover all of `region` (in this view's coordinates).
    bool covered_by_views_over(wxRegion region) const;

    WindowMirror& mirror_;
    ControlView* control_;

  private:
    /// Paints `area` of the view at once, straight onto the screen, instead of asking the toolkit
    /// for a repaint of the window: the marquee moves the notice line 50 times a second, and the
    /// toolkit's repaint walks every control of the window each time. False where that cannot be
    /// done (views over it show it through; views inside it): then the toolkit repaints.
    bool paint_now(const wxRect& area);
    /// Paints what lies beneath the view into `cr` (clipped to what is painted) from a picture of
    /// it taken at the first such paint after the toolkit last repainted the view: the notice line
    /// moves over the same window back 50 times a second, and painting that back again each time
    /// costs more than the line itself.
    void paint_beneath_kept(cairo_t* cr);
    static wxGraphicsContext* drawing_context(cairo_t* cr);

    wxPoint content_offset_{0, 0};
    wxSize content_size_{-1, -1};  // none: the content is the whole view
    bool input_everywhere_ = true;
    wxRect input_area_;
    bool input_area_applied_ = true;
    // Whether only views the mouse does nothing on lie beneath this one (-1: not looked at since
    // that may have changed). Kept, as looking walks the container's views, and the marquee
    // chooses the notice line's input area 50 times a second.
    int over_inert_views_ = -1;
    std::shared_ptr<cairo_surface_t> beneath_;
    BandLook band_look_;
};

/// The client area of a window: its colour and background picture; frameless windows can be
/// dragged by it.
/// The views over `window` in its container whose `area` it covers (or covered) choose their input
/// areas again: what lies beneath them changed.
void input_areas_over(wxWindow* window, const wxRect& area);

class RootView : public View {
  public:
    RootView(wxWindow* frame, WindowMirror& mirror, const wxSize& size);
    void paint_content(wxDC& dc, wxPoint origin) override;
    bool opaque() const override { return true; }
    bool mouse_inert() const override { return true; }
    // A click on an empty spot leaves the keyboard where it is.
    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }

    /// Starts moving the window with the mouse (frameless windows).
    void begin_drag();

  private:
    void on_left_down(wxMouseEvent& e);
    void on_motion(wxMouseEvent& e);
    void end_drag();

    bool dragging_ = false;
    wxPoint drag_mouse_, drag_window_;
};

/// Holds the keyboard while no native control of the window should: no control focused, or a
/// drawn box focused. One pixel in the corner of the window's back, showing what lies beneath.
class KeySink : public View {
  public:
    KeySink(wxWindow* root, WindowMirror& mirror);
    void paint_content(wxDC&, wxPoint) override {}
    bool opaque() const override { return false; }
    bool AcceptsFocus() const override { return true; }
    bool AcceptsFocusFromKeyboard() const override { return false; }
};

class DrawnControl : public View {
  public:
    DrawnControl(wxWindow* parent, WindowMirror& mirror, ControlView& control, const wxRect& rect);
    void paint_content(wxDC& dc, wxPoint origin) override;
    bool opaque() const override;
    wxRect painted_area() const override;
    bool paint_kept_content(cairo_t* cr) override;
    bool mouse_inert() const override;
    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }

    /// The picture drawn now (picture buttons follow the mouse; others show their normal picture).
    const std::string& current_picture() const;
    /// Check and radio boxes: whether the box is drawn checked.
    bool shows_checked() const;
    /// Check and radio boxes: whether the toolkit's indicator is drawn (not where a picture of the
    /// form already shows the state).
    bool draws_indicator() const;
    /// Forgets the mouse (the control was disabled or hidden).
    void reset_mouse();

  private:
    // A caption is laid out and drawn once, on a see-through picture of the part of the control it
    // covers, made like the window's own surface so the glyphs come out as if drawn there. Painting
    // it again (the notice line repaints 50 times a second while it moves) copies the picture.
    struct CaptionLook {
        std::string text;
        int font_size = 0;
        double fitted_points = 0;
        std::vector<int> gaps;
        bool bold = false, enabled = true, centre_vertically = false;
        Colour colour = kNoColour;
        wxSize size;
    };
    struct CaptionLine {
        wxString text;
        wxPoint at;  // in the caption's rectangle
    };
    struct Caption {
        CaptionLook look;
        bool laid_out = false;
        std::vector<CaptionLine> lines;
        wxRect area;  // what the lines cover, in the caption's rectangle
        std::shared_ptr<cairo_surface_t> picture;
    };

    void on_left_down(wxMouseEvent& e);
    void on_left_up(wxMouseEvent& e);
    void on_right_down(wxMouseEvent& e);
    void on_enter(wxMouseEvent& e);
    void on_leave(wxMouseEvent& e);
    void on_capture_lost(wxMouseCaptureLostEvent& e);

    bool caption_laid_out_for(wxSize size, bool centre_vertically) const;
    /// The caption for a rectangle of `size`, laid out again with `dc` when the control's text or
    /// looks changed.
    Caption& caption(wxDC& dc, wxSize size, bool centre_vertically);
    void paint_text(wxDC& dc, const wxRect& rect, bool centre_vertically);
    void paint_group(wxDC& dc, const wxRect& rect) const;
    void paint_check(wxDC& dc, const wxRect& rect);
    wxRect indicator_place(const wxRect& rect) const;
    /// Buttons and boxes show the pointer over them and the press.
    bool follows_mouse() const;
    /// A mouse position of the view as a position in the control's rectangle.
    wxPoint in_control(wxPoint at) const { return at - content_rect().GetPosition(); }

    bool hover_ = false;
    bool pressed_ = false;
    Caption caption_;
};

}  // namespace corvanta::wx

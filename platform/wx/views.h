#pragma once
// Controls this backend draws itself (labels, pictures, picture buttons, shapes, groups, the tab
// control's page area, the drawing board) and the back of each window. A view without a background
// of its own shows what lies beneath it in its window: the container's background and the drawn
// controls below it, painted again into the view (GTK has no see-through child windows here).
#include <wx/dc.h>
#include <wx/window.h>

#include <string>

#include "platform/ui/form.h"

namespace corvanta::wx {

class WindowMirror;
struct ControlView;

inline constexpr int kDefaultPointSize = 9;

wxColour to_wx_colour(Colour c);
/// The font a control's properties ask for (the toolkit's face, 9 points unless set).
wxFont font_of(const Control& c);

class View : public wxWindow {
  public:
    View(wxWindow* parent, WindowMirror& mirror, ControlView* control, const wxRect& rect);

    /// Draws this view's own content with its top-left corner at `origin` of `dc`.
    virtual void paint_content(wxDC& dc, wxPoint origin) = 0;
    /// Whether the content covers the whole view, so nothing beneath needs painting.
    virtual bool opaque() const = 0;

    ControlView* control_view() const { return control_; }
    /// Repaints this view and the drawn views above it that show it through.
    void refresh_stack();

  protected:
    void on_paint(wxPaintEvent& e);

    WindowMirror& mirror_;
    ControlView* control_;
};

/// The client area of a window: its colour and background picture; frameless windows can be
/// dragged by it.
class RootView : public View {
  public:
    RootView(wxWindow* frame, WindowMirror& mirror, const wxSize& size);
    void paint_content(wxDC& dc, wxPoint origin) override;
    bool opaque() const override { return true; }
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
    void on_left_down(wxMouseEvent& e);
    void on_left_up(wxMouseEvent& e);
    void on_right_down(wxMouseEvent& e);
    void on_enter(wxMouseEvent& e);
    void on_leave(wxMouseEvent& e);
    void on_capture_lost(wxMouseCaptureLostEvent& e);

    void paint_text(wxDC& dc, const wxRect& rect, bool centre_vertically) const;
    void paint_group(wxDC& dc, const wxRect& rect) const;
    void paint_check(wxDC& dc, const wxRect& rect);
    wxRect indicator_place(const wxRect& rect) const;
    /// Buttons and boxes show the pointer over them and the press.
    bool follows_mouse() const;

    bool hover_ = false;
    bool pressed_ = false;
};

}  // namespace corvanta::wx

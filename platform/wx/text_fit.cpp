#include "platform/wx/text_fit.h"

#include <wx/dcmemory.h>

#include <algorithm>
#include <limits>

#include "platform/wx/views.h"

namespace corvanta::wx {
namespace {

// Half a point at a time: the sizes a person tells apart.
constexpr double kPointStep = 0.5;
// A glyph's ink stops short of its advance: a control may cover this much of a character's
// advance on either side without touching what it shows (the wide colon's right half is blank).
constexpr int kInkMargin = 2;
// Glyphs may reach a pixel past their advance: a caption running on keeps that much room.
constexpr int kOverhang = 2;

// Controls that leave a caption beneath them readable: they draw a frame, or text of their own
// with nothing behind it.
bool see_through(const Control& c) {
    switch (c.kind()) {
        case ControlKind::ShapeBox:
        case ControlKind::GroupBox:
        case ControlKind::TabControl:
        case ControlKind::Timer:
        case ControlKind::Menu:
        case ControlKind::TransparentLabel:
            return true;
        case ControlKind::Label:
            return c.back_colour() == kNoColour && c.pictures().normal.empty();
        default:
            return false;
    }
}

// Controls drawn beneath a caption that are only its ground: frames, pictures, empty labels.
bool ground(const Control& c) {
    switch (c.kind()) {
        case ControlKind::ShapeBox:
        case ControlKind::GroupBox:
        case ControlKind::TabControl:
        case ControlKind::PictureBox:
        case ControlKind::Timer:
        case ControlKind::Menu:
            return true;
        case ControlKind::Label:
        case ControlKind::TransparentLabel:
            return c.text().empty();
        default:
            return false;
    }
}

bool one_line(const Control& c) {
    return !c.multiline() && c.text().find_first_of("\r\n") == std::string::npos;
}

wxFont sized(const wxFont& font, double points) {
    wxFont f = font;
    f.SetFractionalPointSize(points);
    return f;
}

}  // namespace

int design_space(wxDC& dc) {
    return std::max(1, dc.GetTextExtent(wxString::FromUTF8("中")).GetWidth() / 2);
}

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

wxFont font_fitting(const wxFont& font, const wxString& text, int width) {
    wxMemoryDC dc;
    const double own = font.GetFractionalPointSize();
    for (double points = own; points >= kSmallestPoints; points -= kPointStep) {
        const wxFont f = sized(font, points);
        dc.SetFont(f);
        if (dc.GetTextExtent(text).GetWidth() <= width) return f;
    }
    return own > kSmallestPoints ? sized(font, kSmallestPoints) : font;
}

CaptionFit fit_caption(const Window& w, const Control& label) {
    CaptionFit fit{0, label.width()};
    if (label.text().empty() || !one_line(label) || !label.pictures().normal.empty()) return fit;
    const Control* container = label.parent_name().empty() ? nullptr : w.find(label.parent_name());
    const int container_width = container ? container->width() : w.width();
    // A caption that moves along a band wider than its window (the notice line) is not fitted.
    if (label.left() < 0 || label.left() + label.width() > container_width) return fit;

    // The others of the same container and page that share the label's rows, beneath it (made
    // before it) or over it.
    struct Neighbour {
        const Control* control;
        bool over;
    };
    std::vector<Neighbour> neighbours;
    bool over = false;
    for (const auto& owned : w.controls()) {
        const Control& c = *owned;
        if (&c == &label) {
            over = true;
            continue;
        }
        if (c.parent_name() != label.parent_name() || c.page() != label.page()) continue;
        if (c.top() >= label.top() + label.height() || c.top() + c.height() <= label.top())
            continue;
        if (c.left() + c.width() <= label.left()) continue;
        neighbours.push_back({&c, over});
    }

    // How far right the caption may run: a caption aligned left runs on over free room.
    const int own_right = label.left() + label.width();
    int right = label.align() == Align::Left ? container_width - 1 : own_right;
    for (const Neighbour& n : neighbours) {
        const Control& c = *n.control;
        if (n.over ? see_through(c) : ground(c)) continue;
        if (c.left() > label.left())
            right = std::min(right, std::max(c.left(), own_right));
        else
            right = std::min(right, own_right);  // a caption it is drawn on (the figures' rows)
    }

    wxMemoryDC dc;
    const wxFont own_font = font_of(label);
    const wxString text = wxString::FromUTF8(label.text());
    const double own = own_font.GetFractionalPointSize();
    for (double points = own;; points -= kPointStep) {
        const bool last = points - kPointStep < kSmallestPoints;
        dc.SetFont(sized(own_font, points));
        wxArrayInt ends;
        caption_extents(dc, text, ends);
        const int natural = ends.empty() ? 0 : ends.back();
        int origin = label.left();
        if (label.align() == Align::Centre) origin += (label.width() - natural) / 2;
        if (label.align() == Align::Right) origin += label.width() - natural;
        bool fits = origin + natural <= right;
        for (const Neighbour& n : neighbours) {
            if (!fits) break;
            if (!n.over || see_through(*n.control)) continue;
            const Control& c = *n.control;
            int from = 0;
            for (std::size_t i = 0; i < ends.size() && fits; from = ends[i], ++i)
                fits = text[i] == ' ' || c.left() >= origin + ends[i] - kInkMargin ||
                       c.left() + c.width() <= origin + from + kInkMargin;
        }
        if (fits || last) {
            fit.points = points == own ? 0 : points;
            if (label.align() == Align::Left)
                fit.width =
                    std::max(label.width(), std::min(natural + kOverhang, right - label.left()));
            return fit;
        }
    }
}

}  // namespace corvanta::wx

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

bool is_label(const Control& c) {
    return c.kind() == ControlKind::Label || c.kind() == ControlKind::TransparentLabel;
}

int container_width_of(const Window& w, const Control& c) {
    const Control* container = c.parent_name().empty() ? nullptr : w.find(c.parent_name());
    return container ? container->width() : w.width();
}

// Calls `visit` with each other control of the container and tab page of `label`, and whether it
// was made after `label` (so lies over it).
template <typename Visit>
void for_each_beside(const Window& w, const Control& label, Visit visit) {
    bool after = false;
    for (const auto& owned : w.controls()) {
        const Control& c = *owned;
        if (&c == &label)
            after = true;
        else if (c.parent_name() == label.parent_name() && c.page() == label.page())
            visit(c, after);
    }
}

// A run of spaces in a caption: its first character and how many.
struct Gap {
    std::size_t first = 0, count = 0;
};

std::vector<Gap> gaps_of(const wxString& text) {
    std::vector<Gap> gaps;
    for (std::size_t i = 0; i < text.length();) {
        if (text[i] != ' ') {
            ++i;
            continue;
        }
        Gap g{i, 0};
        while (i < text.length() && text[i] == ' ') ++i, ++g.count;
        gaps.push_back(g);
    }
    return gaps;
}

// A caption and the labels standing in its gaps of two or more spaces, each with its gap's index.
struct Row {
    const Control* caption = nullptr;
    std::vector<std::pair<const Control*, std::size_t>> labels;
};

bool can_hold_a_row(const Window& w, const Control& c) {
    return is_label(c) && !c.text().empty() && one_line(c) && c.pictures().normal.empty() &&
           c.left() >= 0 && c.left() + c.width() <= container_width_of(w, c);
}

// The row `caption` makes with the labels made after it, in its rectangle, whose left lies in one
// of its gaps as the caption is laid out in its own size.
Row row_of(const Window& w, const Control& caption) {
    Row row;
    if (!can_hold_a_row(w, caption)) return row;
    const wxString text = wxString::FromUTF8(caption.text());
    const std::vector<Gap> gaps = gaps_of(text);
    if (std::none_of(gaps.begin(), gaps.end(), [](const Gap& g) { return g.count >= 2; }))
        return row;
    wxMemoryDC dc;
    dc.SetFont(font_of(caption));
    wxArrayInt ends;
    caption_extents(dc, text, ends);
    for_each_beside(w, caption, [&](const Control& c, bool over) {
        if (!over || !is_label(c) || c.top() < caption.top() ||
            c.top() + c.height() > caption.top() + caption.height() || c.left() < caption.left() ||
            c.left() >= caption.left() + caption.width())
            return;
        const int at = c.left() - caption.left();
        for (std::size_t g = 0; g < gaps.size(); ++g) {
            const int from = gaps[g].first == 0 ? 0 : ends[gaps[g].first - 1];
            const int to = ends[gaps[g].first + gaps[g].count - 1];
            if (gaps[g].count >= 2 && at >= from - kInkMargin && at < to) {
                row.labels.push_back({&c, g});
                return;
            }
        }
    });
    if (!row.labels.empty()) row.caption = &caption;
    return row;
}

// The row `label` is the caption of or stands in.
Row row_with(const Window& w, const Control& label) {
    if (!is_label(label) || label.left() < 0 ||
        label.left() + label.width() > container_width_of(w, label))
        return {};
    Row own = row_of(w, label);
    if (own.caption) return own;
    for (const auto& owned : w.controls()) {
        const Control& c = *owned;
        if (&c == &label) break;
        if (!can_hold_a_row(w, c) || c.parent_name() != label.parent_name() ||
            c.page() != label.page() || c.left() > label.left() || c.top() > label.top() ||
            c.left() + c.width() <= label.left() ||
            c.top() + c.height() < label.top() + label.height())
            continue;
        Row row = row_of(w, c);
        for (const auto& [standing, gap] : row.labels)
            if (standing == &label) return row;
    }
    return {};
}

// How a row is laid out where one of its labels does not fit its own width.
struct RowLayout {
    bool widened = false;
    double points = 0;  // the caption's size (0: its own)
    CaptionGaps gaps;
    int width = 0;  // the caption's
    struct Place {
        double points = 0;
        int left = 0, width = 0;
    };
    std::vector<std::pair<const Control*, Place>> labels;
};

RowLayout layout_row(const Window& w, const Row& row) {
    const Control& caption = *row.caption;
    RowLayout layout;
    wxMemoryDC dc;
    const double own = font_of(caption).GetFractionalPointSize();
    // A label keeps its size relative to the caption's.
    auto label_points = [&](const Control& c, double points) {
        return font_of(c).GetFractionalPointSize() * points / own;
    };
    auto natural = [&](const Control& c, double points) {
        dc.SetFont(sized(font_of(c), label_points(c, points)));
        return caption_width(dc, wxString::FromUTF8(c.text()));
    };
    for (const auto& [c, gap] : row.labels)
        if (natural(*c, own) > c->width()) layout.widened = true;
    if (!layout.widened) return layout;

    const wxString text = wxString::FromUTF8(caption.text());
    const std::vector<Gap> gaps = gaps_of(text);
    const int right = container_width_of(w, caption) - 1;
    for (double points = own;; points -= kPointStep) {
        const bool last = points - kPointStep < kSmallestPoints;
        CaptionGaps widths;
        for (std::size_t g = 0; g < gaps.size(); ++g) {
            dc.SetFont(sized(font_of(caption), points));
            int width = static_cast<int>(gaps[g].count) * design_space(dc);
            for (const auto& [c, in] : row.labels)
                if (in == g) width = std::max(width, natural(*c, points) + kOverhang);
            widths.push_back(width);
        }
        dc.SetFont(sized(font_of(caption), points));
        wxArrayInt ends;
        caption_extents(dc, text, ends, &widths);
        const int total = ends.empty() ? 0 : ends.back();
        if (caption.left() + total + kOverhang <= right || last) {
            layout.points = points == own ? 0 : points;
            layout.gaps = widths;
            layout.width = std::max(caption.width(), total + kOverhang);
            for (const auto& [c, g] : row.labels) {
                const int start = gaps[g].first == 0 ? 0 : ends[gaps[g].first - 1];
                layout.labels.push_back(
                    {c,
                     {points == own ? 0 : label_points(*c, points), caption.left() + start,
                      std::max(widths[g], natural(*c, points) + kOverhang)}});
            }
            return layout;
        }
    }
}

}  // namespace

int design_space(wxDC& dc) {
    return std::max(1, dc.GetTextExtent(wxString::FromUTF8("中")).GetWidth() / 2);
}

void caption_extents(wxDC& dc, const wxString& text, wxArrayInt& extents, const CaptionGaps* gaps) {
    extents.clear();
    const int space = design_space(dc);
    int x = 0;
    std::size_t i = 0, gap = 0;
    while (i < text.length()) {
        std::size_t end = i;
        if (text[i] == ' ') {
            while (end < text.length() && text[end] == ' ') ++end;
            const int count = static_cast<int>(end - i);
            const int width = gaps && gap < gaps->size() ? (*gaps)[gap] : count * space;
            for (int k = 1; k <= count; ++k) extents.push_back(x + width * k / count);
            x += width;
            ++gap;
            i = end;
            continue;
        }
        while (end < text.length() && text[end] != ' ') ++end;
        wxArrayInt run;
        dc.GetPartialTextExtents(text.Mid(i, end - i), run);
        for (int e : run) extents.push_back(x + e);
        x += run.empty() ? 0 : run.back();
        i = end;
    }
}

int caption_width(wxDC& dc, const wxString& text, const CaptionGaps* gaps) {
    wxArrayInt extents;
    caption_extents(dc, text, extents, gaps);
    return extents.empty() ? 0 : extents.back();
}

void draw_caption(wxDC& dc, const wxString& text, int x, int y, const CaptionGaps* gaps) {
    wxArrayInt extents;
    caption_extents(dc, text, extents, gaps);
    std::size_t i = 0;
    while (i < text.length()) {
        std::size_t end = i;
        if (text[i] == ' ') {
            while (end < text.length() && text[end] == ' ') ++end;
            i = end;
            continue;
        }
        while (end < text.length() && text[end] != ' ') ++end;
        dc.DrawText(text.Mid(i, end - i), x + (i == 0 ? 0 : extents[i - 1]), y);
        i = end;
    }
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

std::vector<const Control*> caption_row(const Window& w, const Control& label) {
    const Row row = row_with(w, label);
    std::vector<const Control*> all;
    if (!row.caption) return all;
    all.push_back(row.caption);
    for (const auto& [c, gap] : row.labels) all.push_back(c);
    return all;
}

CaptionFit fit_caption(const Window& w, const Control& label) {
    CaptionFit fit{0, label.left(), label.width(), {}};
    if (const Row row = row_with(w, label); row.caption) {
        const RowLayout layout = layout_row(w, row);
        if (layout.widened && &label == row.caption)
            return {layout.points, label.left(), layout.width, layout.gaps};
        for (const auto& [c, place] : layout.labels)
            if (c == &label) return {place.points, place.left, place.width, {}};
    }
    if (label.text().empty() || !one_line(label) || !label.pictures().normal.empty()) return fit;
    const int container_width = container_width_of(w, label);
    // A caption that moves along a band wider than its window (the notice line) is not fitted.
    if (label.left() < 0 || label.left() + label.width() > container_width) return fit;

    // The others of the same container and page that share the label's rows, beneath it (made
    // before it) or over it.
    struct Neighbour {
        const Control* control;
        bool over;
    };
    std::vector<Neighbour> neighbours;
    for_each_beside(w, label, [&](const Control& c, bool over) {
        if (c.top() < label.top() + label.height() && c.top() + c.height() > label.top() &&
            c.left() + c.width() > label.left())
            neighbours.push_back({&c, over});
    });

    // How far right the caption may run: a caption aligned left runs on over free room.
    const int own_right = label.left() + label.width();
    int right = label.align() == Align::Left ? container_width - 1 : own_right;
    for (const Neighbour& n : neighbours) {
        const Control& c = *n.control;
        // A text over it is no room to run on into, see-through or not: the two would mingle.
        const bool text_over = n.over && is_label(c) && !c.text().empty();
        if (!text_over && (n.over ? see_through(c) : ground(c))) continue;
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

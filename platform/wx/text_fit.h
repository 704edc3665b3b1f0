#pragma once
// The forms were laid out for another platform's font, whose texts are a little narrower than this
// toolkit's. Where a text would be cut, it is fitted here, the same way in every window: a drawn
// label's caption takes free room to its right, or else a smaller size; a box draws a text it
// shows (not one being typed) smaller; a list column is as wide as its header.
#include <wx/dc.h>
#include <wx/dynarray.h>
#include <wx/font.h>
#include <wx/string.h>

#include <vector>

#include "platform/ui/form.h"

namespace corvanta::wx {

/// Smaller than this a text is no longer read at a glance at the counter: a text is never fitted
/// below it (it is then cut, as before).
inline constexpr double kSmallestPoints = 7;

/// Room a single-line box's frame and inner margin take from its text, per side.
inline constexpr int kBoxTextMargin = 4;

/// Room a list column's header takes beside its text, per side.
inline constexpr int kColumnHeaderMargin = 8;

/// Runs of spaces a caption leaves as gaps, each its own width (see caption_extents); empty: each
/// space the design width.
using CaptionGaps = std::vector<int>;

struct CaptionFit {
    double points = 0;  // the size the caption is drawn in; 0: the control's own
    int left = 0;       // where the label lies: its own left, or along the gap it stands in
    int width = 0;      // the width the label takes: its own, or more where free room lies
    CaptionGaps gaps;   // a caption whose gaps widen for the labels in them
};

/// How the drawn label `label` of `w` shows its caption whole. A caption of one line wider than
/// its label runs on to its right where no other control lies (up to the container's edge), when
/// the label is aligned left; where a control lies over a character of the caption (a box placed
/// in a gap of spaces the caption leaves for it, a box beside a caption), or the room is still too
/// small, the caption takes a smaller size, by half points down to kSmallestPoints.
///
/// Labels standing in the gaps of spaces of a caption beneath them (the figures of the statistics
/// rows, each in the gap before its unit) are laid out with it: a gap widens to hold what stands
/// in it, the caption's text after it moves on, and each label moves with its gap; caption and
/// labels take a smaller size together where the row would not fit its container.
CaptionFit fit_caption(const Window& w, const Control& label);

/// The caption `label` stands in the gaps of, and the labels standing in them, when a gap is
/// widened for them: every label whose place changes with `label`'s text. Empty otherwise.
std::vector<const Control*> caption_row(const Window& w, const Control& label);

/// The font `font` shrunk, by half points down to kSmallestPoints, until `text` (one line) is no
/// wider than `width`; `font` itself when the text fits it.
wxFont font_fitting(const wxFont& font, const wxString& text, int width);

/// The forms were laid out in a font whose spaces are half as wide as a Chinese character, and
/// some captions use runs of spaces as gaps for the controls placed over them (the statistics rows,
/// a box in a caption). Drawn captions keep those widths: each space advances this far.
int design_space(wxDC& dc);
/// Where each character of a drawn caption ends, from its start, in the font of `dc` (with
/// design-width spaces).
/// With `gaps`, the n-th run of spaces takes gaps[n] in all (a run beyond them, the design width).
void caption_extents(wxDC& dc, const wxString& text, wxArrayInt& extents,
                     const CaptionGaps* gaps = nullptr);
/// The width of a drawn caption's line in the font of `dc`.
int caption_width(wxDC& dc, const wxString& text, const CaptionGaps* gaps = nullptr);
/// Draws a caption's line with its top-left corner at (x, y).
void draw_caption(wxDC& dc, const wxString& text, int x, int y, const CaptionGaps* gaps = nullptr);

}  // namespace corvanta::wx

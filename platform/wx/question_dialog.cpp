#include "platform/wx/question_dialog.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <algorithm>
#include <vector>

#include "platform/wx/views.h"

namespace corvanta::wx {
namespace {

// The widest a line of the question runs before it wraps.
constexpr int kWrapWidth = 420;
constexpr int kGap = 12;
constexpr int kIconSize = 48;
constexpr int kMinWidth = 240;
constexpr int kTitleBarButtons = 100;  // the window manager's close button and margins

// The toolkit's question icon; where the icon theme has none, a drawn one of the same meaning.
wxBitmap question_icon() {
    wxBitmap icon =
        wxArtProvider::GetBitmap(wxART_QUESTION, wxART_MESSAGE_BOX, wxSize(kIconSize, kIconSize));
    if (icon.IsOk()) return icon;
    icon.Create(kIconSize, kIconSize, 32);
    icon.UseAlpha();
    {
        wxMemoryDC dc(icon);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxColour(0x35, 0x84, 0xE4)));
        dc.DrawCircle(kIconSize / 2, kIconSize / 2, kIconSize / 2 - 2);
        wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
        font.SetPixelSize(wxSize(0, kIconSize * 2 / 3));
        font.SetWeight(wxFONTWEIGHT_BOLD);
        dc.SetFont(font);
        dc.SetTextForeground(*wxWHITE);
        const wxSize mark = dc.GetTextExtent("?");
        dc.DrawText("?", (kIconSize - mark.x) / 2, (kIconSize - mark.y) / 2);
    }
    return icon;
}

struct Answer {
    int id;
    const char* label;
};

// Shows `text` under `title`, with the question icon if `icon`, above the `answers` (left to
// right); Enter presses `answers[default_answer]`, Escape and the title bar's close the last
// answer. The id of the answer given.
int ask(wxWindow* owner, const wxString& text, const wxString& title, bool icon_shown,
        const std::vector<Answer>& answers, std::size_t default_answer) {
    wxDialog dialog(owner, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                    wxDEFAULT_DIALOG_STYLE, kQuestionDialogName);
    const wxFont font = dialog.GetFont();
    // Laid out here, not by the label: a label breaks lines only at spaces, which Chinese has not.
    wxString lines;
    const std::vector<wxString> wrapped = wrapped_lines(font, text, kWrapWidth);
    for (std::size_t i = 0; i < wrapped.size(); ++i) lines += (i ? "\n" : "") + wrapped[i];

    wxStaticBitmap* icon =
        icon_shown ? new wxStaticBitmap(&dialog, wxID_ANY, question_icon()) : nullptr;
    auto* area = new wxScrolledWindow(&dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                      wxVSCROLL | wxBORDER_NONE);
    auto* label = new wxStaticText(area, wxID_ANY, lines);
    auto* area_sizer = new wxBoxSizer(wxVERTICAL);
    area_sizer->Add(label);
    area->SetSizer(area_sizer);
    // The label's own size and the lines' extents drawn in its font round line heights apart:
    // the larger of the two holds the text whichever way it is measured.
    wxSize extent = label->GetBestSize();
    {
        wxMemoryDC dc;
        dc.SetFont(label->GetFont());
        extent.IncTo(dc.GetMultiLineTextExtent(lines));
    }
    label->SetMinSize(extent);
    area->SetVirtualSize(extent);
    area->SetScrollRate(0, std::max(1, label->GetCharHeight()));

    std::vector<wxButton*> made;
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    for (const Answer& a : answers) {
        made.push_back(new wxButton(&dialog, a.id, wxString::FromUTF8(a.label)));
        buttons->Add(made.back(), 0, &a == &answers.back() ? 0 : wxRIGHT, kGap / 2);
    }

    // The text takes what the screen leaves above the buttons; the rest of it scrolls.
    const int display = wxDisplay::GetFromWindow(owner ? owner : &dialog);
    const wxRect screen =
        wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea();
    const int title_bar = 40;  // the window manager's frame above the client area
    const int room = screen.height - title_bar - 4 * kGap - made.front()->GetBestSize().y;
    const int shown = std::max(label->GetCharHeight(), std::min(extent.y, room));
    const int scroll_bar =
        extent.y > shown ? wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, area) : 0;
    area->SetMinSize(wxSize(extent.x + std::max(scroll_bar, 0), shown));

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    if (icon) row->Add(icon, 0, wxALL, kGap);
    row->Add(area, 1, wxEXPAND | (icon ? wxTOP | wxRIGHT | wxBOTTOM : wxALL), kGap);
    auto* whole = new wxBoxSizer(wxVERTICAL);
    // A short text still leaves the window manager room to show the title above it.
    whole->SetMinSize(
        wxSize(std::max(kMinWidth, dialog.GetTextExtent(title).x + kTitleBarButtons), -1));
    whole->Add(row, 1, wxEXPAND);
    whole->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kGap);
    dialog.SetSizerAndFit(whole);

    dialog.SetAffirmativeId(answers[default_answer].id);
    dialog.SetEscapeId(answers.back().id);
    made[default_answer]->SetDefault();
    made[default_answer]->SetFocus();
    if (owner)
        dialog.CentreOnParent();
    else
        dialog.CentreOnScreen();
    return dialog.ShowModal();
}

}  // namespace

bool ask_yes_no(wxWindow* owner, const wxString& text, const wxString& title, bool yes_default) {
    return ask(owner, text, title, true, {{wxID_YES, "是"}, {wxID_NO, "否"}},
               yes_default ? 0 : 1) == wxID_YES;
}

void tell(wxWindow* owner, const wxString& text, const wxString& title) {
    ask(owner, text, title, false, {{wxID_OK, "确定"}}, 0);
}

}  // namespace corvanta::wx

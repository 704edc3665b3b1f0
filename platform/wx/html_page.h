#pragma once
// The web page control: the toolkit's HTML window, with lines that break where Chinese text breaks.
#include <wx/html/htmlwin.h>

namespace corvanta::wx {

/// An HTML window whose text wraps at its width as the toolkit's text layout wraps a caption:
/// between Chinese characters and after their punctuation, and inside a run wider than the window
/// that has no such place (a long web address), besides at spaces as the toolkit's own HTML window
/// breaks. The page's own formatting stays.
class HtmlPage : public wxHtmlWindow {
  public:
    HtmlPage(wxWindow* parent, const wxPoint& pos, const wxSize& size);
    bool SetPage(const wxString& source) override;
};

}  // namespace corvanta::wx

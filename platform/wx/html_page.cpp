#include "platform/wx/html_page.h"

#include <wx/html/htmlcell.h>
#include <wx/html/winpars.h>
#include <wx/settings.h>

#include <vector>

#include "platform/wx/views.h"

namespace corvanta::wx {
namespace {

// The toolkit's HTML window keeps this much room between its sides and the page.
constexpr int kPageBorder = 10;

bool is_blank(wxUniChar c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The toolkit glues a word to the word before it when no space lies between them; a line may still
// break before a word marked here.
struct BreakableWord : wxHtmlWordCell {
    static void allow_break_before(wxHtmlWordCell* word) {
        word->*(&BreakableWord::m_allowLinebreak) = true;
    }
};

// The toolkit's parser, handing each piece of text between two places a line may break on as
// words of its own, marked as places to break.
class WrappingParser : public wxHtmlWinParser {
  public:
    using wxHtmlWinParser::wxHtmlWinParser;

    /// The widest the page's lines may run.
    void set_width(int width) { width_ = width; }

    void InitParser(const wxString& source) override {
        last_ = ' ';
        wxHtmlWinParser::InitParser(source);
    }

  protected:
    void AddText(const wxString& text) override {
        if (text.empty() || GetWhitespaceMode() == Whitespace_Pre || !GetDC()) {
            wxHtmlWinParser::AddText(text);
            return;
        }
        // Where the text layout breaks the text, seen with the character before it, so that a
        // break between two pieces of text (a word in bold amid Chinese) counts as well.
        const std::vector<bool> layout = line_breaks(wxString(last_) + text);
        const std::size_t n = text.length();
        std::vector<bool> breaks(n + 1, false);
        for (std::size_t i = 0; i < n; ++i) {
            const wxUniChar before = i ? text[i - 1] : last_;
            breaks[i] = layout[i + 1] && !is_blank(before) && !is_blank(text[i]);
        }
        // A run with no place to break wider than the page breaks wherever the line is full.
        for (std::size_t from = 0; from < n;) {
            std::size_t to = from + 1;
            while (to < n && !breaks[to] && !is_blank(text[to])) ++to;
            if (width_ > 0 && !is_blank(text[from]) &&
                GetDC()->GetTextExtent(text.Mid(from, to - from)).GetWidth() > width_)
                for (std::size_t i = from + 1; i < to; ++i) breaks[i] = true;
            from = to;
        }
        std::size_t from = 0;
        for (std::size_t i = 1; i <= n; ++i) {
            if (i < n && !breaks[i]) continue;
            add_piece(text.Mid(from, i - from), breaks[from]);
            from = i;
        }
        last_ = text[n - 1];
    }

  private:
    void add_piece(const wxString& piece, bool breakable) {
        wxHtmlContainerCell* container = GetContainer();
        wxHtmlCell* before = container ? container->GetLastChild() : nullptr;
        wxHtmlWinParser::AddText(piece);
        if (!breakable || !container || container != GetContainer()) return;
        wxHtmlCell* first = before ? before->GetNext() : container->GetFirstChild();
        if (auto* word = dynamic_cast<wxHtmlWordCell*>(first))
            BreakableWord::allow_break_before(word);
    }

    wxUniChar last_ = ' ';
    int width_ = 0;
};

}  // namespace

HtmlPage::HtmlPage(wxWindow* parent, const wxPoint& pos, const wxSize& size)
    : wxHtmlWindow(parent, wxID_ANY, pos, size, wxHW_SCROLLBAR_AUTO) {
    auto* parser = new WrappingParser(this);
    parser->SetFS(m_FS);
    delete m_Parser;
    m_Parser = parser;
}

bool HtmlPage::SetPage(const wxString& source) {
    // The page may need a scroll bar; its lines leave room for one.
    const int scroll_bar = std::max(0, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this));
    static_cast<WrappingParser*>(m_Parser)->set_width(GetClientSize().x - 2 * kPageBorder -
                                                      scroll_bar);
    return wxHtmlWindow::SetPage(source);
}

}  // namespace corvanta::wx

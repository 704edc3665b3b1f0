#include "platform/wx/desktop_clipboard.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include "platform/ui/runtime.h"
#include "platform/wx/text.h"

namespace corvanta::wx {

void DesktopClipboard::set_text(const std::string& utf8) {
    runtime_.call_on_ui([&] {
        wxClipboardLocker open;
        if (!open) return;
        // The clipboard owns the data object from here on, and serves it to other programs.
        wxTheClipboard->SetData(new wxTextDataObject(wx_text(utf8)));
    });
}

std::string DesktopClipboard::text() {
    std::string utf8;
    runtime_.call_on_ui([&] {
        wxClipboardLocker open;
        if (!open) return;
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data)) utf8 = utf8_of(data.GetText());
    });
    return utf8;
}

}  // namespace corvanta::wx

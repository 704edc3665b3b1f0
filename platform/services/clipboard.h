#pragma once
// The clipboard: plain text in, plain text out. Each runtime installs its own: the real-window one
// the desktop's clipboard, where other programs paste from; the headless one a stand-in that keeps
// the text in this process for the tests to read back.
#include <string>

namespace corvanta {

class ClipboardService {
  public:
    virtual ~ClipboardService() = default;
    /// Replaces the clipboard's content by `utf8` as plain text.
    virtual void set_text(const std::string& utf8) = 0;
    /// The clipboard's plain text; empty when it holds none.
    virtual std::string text() = 0;
};

/// The clipboard the runtime installed; throws std::logic_error when none is (there is no desktop
/// to copy to, and a copy that vanished without a word would hide it).
ClipboardService& clipboard_service();
/// The clipboard installed now, or nullptr.
ClipboardService* installed_clipboard_service();
/// Installs `service` for this process; nullptr removes it.
void set_clipboard_service(ClipboardService* service);

/// Puts `utf8` on the clipboard as plain text.
void set_clipboard_text(const std::string& utf8);
/// The clipboard's plain text.
std::string clipboard_text();

}  // namespace corvanta

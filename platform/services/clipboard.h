#pragma once
// The clipboard: plain text in, plain text out. Until a backend installs the desktop's clipboard
// the text lives in this process (the headless runtime and the tests read it back from there).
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

/// The clipboard of this process: the one a backend installed, else a process-wide text.
ClipboardService& clipboard_service();
/// Installs `service` for this process; nullptr goes back to the process-wide text.
void set_clipboard_service(ClipboardService* service);

/// Puts `utf8` on the clipboard as plain text.
void set_clipboard_text(const std::string& utf8);
/// The clipboard's plain text.
std::string clipboard_text();

}  // namespace corvanta

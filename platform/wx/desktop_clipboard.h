#pragma once
// The desktop's clipboard (the X selection CLIPBOARD) behind the clipboard service: what the
// cashier copies is there for any other program to paste. Includes no toolkit header.
#include <string>

#include "platform/services/clipboard.h"

namespace corvanta {
class Runtime;
}

namespace corvanta::wx {

/// Plain text on the desktop's clipboard through the toolkit. GTK serves the text from this
/// process while its loop turns. An empty text still takes the clipboard, with nothing on it: a
/// paste elsewhere inserts nothing. A clipboard that cannot be opened keeps what it held and reads
/// empty.
class DesktopClipboard final : public ClipboardService {
  public:
    /// `runtime` carries calls from other threads to the UI thread, where the toolkit lives.
    explicit DesktopClipboard(Runtime& runtime) : runtime_(runtime) {}
    void set_text(const std::string& utf8) override;
    std::string text() override;

  private:
    Runtime& runtime_;
};

}  // namespace corvanta::wx

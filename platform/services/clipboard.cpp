#include "platform/services/clipboard.h"

namespace corvanta {
namespace {

// Handlers run on the UI thread only, so the process-wide text needs no lock.
class ProcessClipboard : public ClipboardService {
  public:
    void set_text(const std::string& utf8) override { text_ = utf8; }
    std::string text() override { return text_; }

  private:
    std::string text_;
};

ClipboardService* g_service = nullptr;

ClipboardService& process_clipboard() {
    static ProcessClipboard clipboard;
    return clipboard;
}

}  // namespace

ClipboardService& clipboard_service() {
    return g_service ? *g_service : process_clipboard();
}

void set_clipboard_service(ClipboardService* service) {
    g_service = service;
}

void set_clipboard_text(const std::string& utf8) {
    clipboard_service().set_text(utf8);
}

std::string clipboard_text() {
    return clipboard_service().text();
}

}  // namespace corvanta

/*
 * Keeps one process-wide pointer to the installed clipboard and forwards the text helpers to it,
 * so every helper throws std::logic_error while none is installed.
 */
#include "platform/services/clipboard.h"

#include <stdexcept>

namespace corvanta {
namespace {

// Not owned: the installer keeps the service alive while it is set.
ClipboardService* g_service = nullptr;

}  // namespace

ClipboardService& clipboard_service() {
    if (!g_service) throw std::logic_error("no clipboard installed");
    return *g_service;
}

ClipboardService* installed_clipboard_service() {
    return g_service;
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

#include "platform/wx/tray_icons.h"

#include <wx/menu.h>

#include "platform/wx/core.h"

namespace corvanta::wx {

TrayIcon::TrayIcon(Core& core, Window& window) : core_(core), window_(window) {
    // GTK reports a left click as an activation (LEFT_DOWN; unhandled, it tries a double click) and
    // a right click as the icon's menu request (CLICK).
    Bind(wxEVT_TASKBAR_LEFT_DOWN, [this](wxTaskBarIconEvent&) { used(1); });
    Bind(wxEVT_TASKBAR_LEFT_DCLICK, [this](wxTaskBarIconEvent&) { used(2); });
    Bind(wxEVT_TASKBAR_CLICK, [this](wxTaskBarIconEvent&) { used(3); });
}

void TrayIcon::set(const wxBitmap& bitmap, std::string picture, std::string tip) {
    picture_ = std::move(picture);
    tip_ = std::move(tip);
    SetIcon(wxBitmapBundle(bitmap), wxString::FromUTF8(tip_));
}

void TrayIcon::used(int event) {
    if (window_.closed() || !window_.on_tray) return;
    auto handler = window_.on_tray;
    core_.enter("the tray icon", [&] { handler(event); });
}

TrayIcons::TrayIcons(Core& core) : core_(core) {}

TrayIcons::~TrayIcons() {
    for (auto& [window, icon] : icons_) icon->RemoveIcon();
}

bool TrayIcons::show(Window& w, const std::string& picture, const std::string& tip) {
    if (!wxTaskBarIcon::IsAvailable()) return false;
    wxBitmap bitmap = core_.pictures.picture(picture);
    if (!bitmap.IsOk()) {
        // Without its picture the icon must still be there: it is the way back to the window.
        wxImage blank(16, 16);
        blank.SetRGB(wxRect(0, 0, 16, 16), 0x2B, 0xA3, 0x9B);
        bitmap = wxBitmap(blank);
    }
    auto& icon = icons_[&w];
    if (!icon) icon = std::make_unique<TrayIcon>(core_, w);
    icon->set(bitmap, picture, tip);
    return true;
}

void TrayIcons::remove(const Window& w) {
    auto it = icons_.find(&w);
    if (it == icons_.end()) return;
    it->second->RemoveIcon();
    // Freed later: this may run inside the icon's own event or menu.
    removed_.push_back(std::move(it->second));
    icons_.erase(it);
}

void TrayIcons::collect() {
    if (popups_running_ == 0) removed_.clear();
}

TrayIcon* TrayIcons::icon_of(const Window& w) const {
    auto it = icons_.find(&w);
    return it == icons_.end() ? nullptr : it->second.get();
}

int TrayIcons::popup(const Window& w, wxMenu& menu) {
    TrayIcon* icon = icon_of(w);
    if (!icon) return wxID_NONE;
    int chosen = wxID_NONE;
    auto choose = [&chosen](wxCommandEvent& e) { chosen = e.GetId(); };
    icon->Bind(wxEVT_MENU, choose);
    ++popups_running_;
    icon->PopupMenu(&menu);
    --popups_running_;
    icon->Unbind(wxEVT_MENU, choose);  // still alive: removed icons wait for the popups to end
    return chosen;
}

}  // namespace corvanta::wx

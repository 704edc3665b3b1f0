#pragma once
// The windows' icons in the notification area (the tray), one per window at most.
#include <wx/taskbar.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/form.h"

class wxMenu;

namespace corvanta::wx {

class Core;

/// One window's icon: its clicks reach the window's on_tray (1 left click, 2 double click, 3 right
/// click).
class TrayIcon : public wxTaskBarIcon {
  public:
    TrayIcon(Core& core, Window& window);
    const std::string& tip() const { return tip_; }
    const std::string& picture() const { return picture_; }
    void set(const wxBitmap& bitmap, std::string picture, std::string tip);
    /// Hands one use of the icon to the window's on_tray.
    void used(int event);

  private:
    Core& core_;
    Window& window_;
    std::string picture_, tip_;
};

class TrayIcons {
  public:
    explicit TrayIcons(Core& core);
    ~TrayIcons();
    TrayIcons(const TrayIcons&) = delete;
    TrayIcons& operator=(const TrayIcons&) = delete;

    /// Puts (or updates) the window's icon; false where the desktop has no notification area.
    bool show(Window& w, const std::string& picture, const std::string& tip);
    void remove(const Window& w);
    /// The window's icon now in the notification area, if any.
    TrayIcon* icon_of(const Window& w) const;
    /// Pops `menu` up at the window's icon; the chosen item's id, or wxID_NONE.
    int popup(const Window& w, wxMenu& menu);
    /// Frees removed icons (when none of their events or menus can be running).
    void collect();

  private:
    Core& core_;
    std::map<const Window*, std::unique_ptr<TrayIcon>> icons_;
    std::vector<std::unique_ptr<TrayIcon>> removed_;
    int popups_running_ = 0;
};

}  // namespace corvanta::wx

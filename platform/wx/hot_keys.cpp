#include "platform/wx/hot_keys.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>

#include <algorithm>

#include "platform/wx/core.h"

// After the toolkit: X11 defines names the toolkit uses.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace corvanta::wx {
namespace {

// The X key symbol of a virtual key the program may register; NoSymbol for others.
KeySym key_symbol(int vk) {
    if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
    if (vk >= 112 && vk <= 135) return XK_F1 + (vk - 112);
    if (vk >= 96 && vk <= 105) return XK_KP_0 + (vk - 96);
    switch (vk) {
        case 8:
            return XK_BackSpace;
        case 9:
            return XK_Tab;
        case 13:
            return XK_Return;
        case 19:
            return XK_Pause;
        case 27:
            return XK_Escape;
        case 32:
            return XK_space;
        case 33:
            return XK_Prior;
        case 34:
            return XK_Next;
        case 35:
            return XK_End;
        case 36:
            return XK_Home;
        case 37:
            return XK_Left;
        case 38:
            return XK_Up;
        case 39:
            return XK_Right;
        case 40:
            return XK_Down;
        case 45:
            return XK_Insert;
        case 46:
            return XK_Delete;
        default:
            return NoSymbol;
    }
}

// The error of a grab arrives asynchronously; while a grab is checked, errors on our connection
// are noted here instead of reaching the toolkit's handler (which would end the program).
Display* g_checked = nullptr;
int g_error = 0;
XErrorHandler g_previous = nullptr;

int note_error(Display* display, XErrorEvent* e) {
    if (display == g_checked) {
        if (g_error == 0) g_error = e->error_code;
        return 0;
    }
    return g_previous ? g_previous(display, e) : 0;
}

}  // namespace

struct HotKeys::Connection {
    Display* display = nullptr;
    ::Window root = 0;
    // The lock modifiers a press may carry: a key works with Caps Lock and Num Lock on as well.
    std::vector<unsigned> lock_masks;
};

class HotKeys::Source : public wxEventLoopSourceHandler {
  public:
    explicit Source(HotKeys& keys) : keys_(keys) {}
    void OnReadWaiting() override { keys_.read_events(); }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {}

  private:
    HotKeys& keys_;
};

HotKeys::HotKeys(Core& core) : core_(core), x_(std::make_unique<Connection>()) {}

HotKeys::~HotKeys() {
    release_all();
    delete source_;
    if (x_->display) XCloseDisplay(x_->display);
}

int HotKeys::add(Control& receiver, int key_code) {
    const int id = next_id_++;
    for (const Grab& g : grabs_)
        if (g.key_code == key_code) return 0;
    const KeySym symbol = key_symbol(key_code);
    if (symbol == NoSymbol) return 0;

    if (!x_->display) {
        // Opened on first use: a program that registers no key holds no second connection.
        x_->display = XOpenDisplay(nullptr);
        if (!x_->display) return 0;
        x_->root = DefaultRootWindow(x_->display);
        unsigned num_lock = 0;
        const KeyCode num_lock_key = XKeysymToKeycode(x_->display, XK_Num_Lock);
        if (XModifierKeymap* map = XGetModifierMapping(x_->display)) {
            for (int m = 0; m < 8 && num_lock_key; ++m)
                for (int k = 0; k < map->max_keypermod; ++k)
                    if (map->modifiermap[m * map->max_keypermod + k] == num_lock_key)
                        num_lock = 1u << m;
            XFreeModifiermap(map);
        }
        x_->lock_masks = {0, LockMask};
        if (num_lock) x_->lock_masks.insert(x_->lock_masks.end(), {num_lock, num_lock | LockMask});
        handler_ = std::make_unique<Source>(*this);
        source_ = wxEventLoopBase::AddSourceForFD(ConnectionNumber(x_->display), handler_.get(),
                                                  wxEVENT_SOURCE_INPUT);
    }
    Display* d = x_->display;
    const KeyCode keycode = XKeysymToKeycode(d, symbol);
    if (keycode == 0) return 0;

    XSync(d, False);
    g_checked = d;
    g_error = 0;
    g_previous = XSetErrorHandler(note_error);
    for (unsigned mask : x_->lock_masks)
        XGrabKey(d, keycode, mask, x_->root, False, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
    XSetErrorHandler(g_previous);
    g_checked = nullptr;
    const Grab grab{key_code, keycode, id, &receiver};
    if (g_error != 0) {
        // Another client holds the key (BadAccess): give back whatever part of it we did get.
        ungrab(grab);
        XSync(d, False);
        read_events();
        return 0;
    }
    grabs_.push_back(grab);
    read_events();  // the syncs may have queued events that the descriptor no longer announces
    return id;
}

void HotKeys::ungrab(const Grab& g) {
    for (unsigned mask : x_->lock_masks)
        XUngrabKey(x_->display, static_cast<int>(g.keycode), mask, x_->root);
}

void HotKeys::forget_window(const Window& w) {
    auto gone = [&w](const Grab& g) { return &g.receiver->window() == &w; };
    for (const Grab& g : grabs_)
        if (gone(g)) ungrab(g);
    grabs_.erase(std::remove_if(grabs_.begin(), grabs_.end(), gone), grabs_.end());
    if (x_->display) XFlush(x_->display);
}

void HotKeys::release_all() {
    if (!x_->display) return;
    for (const Grab& g : grabs_) ungrab(g);
    grabs_.clear();
    XSync(x_->display, False);
}

void HotKeys::read_events() {
    Display* d = x_->display;
    if (!d) return;
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type != KeyPress) continue;
        for (const Grab& g : grabs_) {
            if (g.keycode != e.xkey.keycode) continue;
            // Handed over as posted work: it runs in whatever loop turns next, nested waits too.
            const int id = g.id;
            wxTheApp->CallAfter([this, alive = std::weak_ptr<bool>(alive_), id] {
                if (alive.expired()) return;
                auto it = std::find_if(grabs_.begin(), grabs_.end(),
                                       [id](const Grab& x) { return x.id == id; });
                if (it == grabs_.end() || !it->receiver->on_hot_key) return;
                auto handler = it->receiver->on_hot_key;
                core_.enter("a hot key", [&] { handler(id); });
            });
            break;
        }
    }
}

}  // namespace corvanta::wx

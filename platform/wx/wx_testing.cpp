/*
 * Test helpers for the real-window runtime: start makes one global runtime, and the others reach
 * the native widget of a model control or window through its Core, WindowMirror and ControlView.
 * The inspect functions copy what the toolkit and the X server show into plain structs. Input is
 * made through the toolkit's simulator, XTest fake keys or events sent straight to a tray icon.
 * Screen reads go to the X server after pending events are handled, so they see what has been
 * drawn. Most lookups that find no runtime, mirror or native window return an empty result, but
 * runtime(), click and the screen reads need start to have succeeded.
 */
#include "platform/wx/wx_testing.h"

#include <dlfcn.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/html/htmlcell.h>
#include <wx/html/htmlwin.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/renderer.h>
#include <wx/scrolwin.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <memory>

#include "platform/wx/core.h"
#include "platform/wx/question_dialog.h"
#include "platform/wx/text.h"
#include "platform/wx/text_fit.h"
#include "platform/wx/toolkit.h"
#include "platform/wx/tray_icons.h"
#include "platform/wx/views.h"
#include "platform/wx/window_mirror.h"

// After the toolkit: X11 defines names the toolkit uses.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace corvanta::wx_testing {
namespace {

// Null until start succeeds; view lookups then find nothing.
std::unique_ptr<WxRuntime> g_runtime;

using wx::utf8_of;

// Packs red into the low byte, green into the next and blue into the third, so (0x12, 0x34, 0x56)
// gives 0x563412; a colour that is not ok gives kNoColour.
Colour colour_of(const wxColour& c) {
    if (!c.IsOk()) return kNoColour;
    return static_cast<Colour>(c.Red()) | (static_cast<Colour>(c.Green()) << 8) |
           (static_cast<Colour>(c.Blue()) << 16);
}

// Null when there is no runtime, no mirror for the control's window, or no view of the control.
wx::ControlView* view_of(const Control& c) {
    wx::WindowMirror* m = g_runtime ? g_runtime->core().mirror_of(c.window()) : nullptr;
    return m ? m->view_of(c) : nullptr;
}

// Letters and digits pass as they are, 112 to 135 become consecutive function keys (115 gives
// WXK_F1 + 3), the listed codes map to their keys, and any other code passes unchanged.
int wx_key_for(int vk) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return vk;
    if (vk >= 112 && vk <= 135) return WXK_F1 + (vk - 112);
    switch (vk) {
        case 8:
            return WXK_BACK;
        case 9:
            return WXK_TAB;
        case 13:
            return WXK_RETURN;
        case 27:
            return WXK_ESCAPE;
        case 32:
            return WXK_SPACE;
        case 37:
            return WXK_LEFT;
        case 38:
            return WXK_UP;
        case 39:
            return WXK_RIGHT;
        case 40:
            return WXK_DOWN;
        case 46:
            return WXK_DELETE;
        case 189:
            return '-';
        case 190:
            return '.';
        default:
            return vk;
    }
}

}  // namespace

// Fails without a usable display or when the toolkit does not start, and then makes no runtime; on
// success the runtime is built on this thread and installed.
bool start(int& argc, char** argv) {
    if (!wx::display_problem().empty() || !wx::start_toolkit(argc, argv)) return false;
    g_runtime = std::make_unique<WxRuntime>();
    set_runtime(g_runtime.get());
    return true;
}

// g_runtime is dereferenced without a check, so this needs a successful start.
WxRuntime& runtime() {
    return *g_runtime;
}

namespace {
// How far right the page's cells reach, from `left`, where `cell`'s container starts.
int page_width(const wxHtmlCell* cell, int left) {
    // Siblings at one level are linked by GetNext and each position is relative to its container,
    // so `left` accumulates down the tree: a leaf at x 10 with width 30 inside a container at x 20
    // reaches 60.
    int right = 0;
    for (const wxHtmlCell* at = cell; at; at = at->GetNext()) {
        const int x = left + at->GetPosX();
        if (const wxHtmlCell* inner = at->GetFirstChild())
            right = std::max(right, page_width(inner, x));
        else
            right = std::max(right, x + at->GetWidth());
    }
    return right;
}
}  // namespace

NativeControl inspect(const Control& c) {
    NativeControl n;
    wx::ControlView* cv = view_of(c);
    // A control without a view or a native window reads as not existing, with every other field at
    // its default.
    if (!cv || !cv->native) return n;
    wxWindow* w = cv->native;
    n.exists = true;
    n.shown = w->IsShownOnScreen();
    n.enabled = w->IsEnabled();
    wxRect r = w->GetRect();
    if (cv->drawn) {
        // A drawn control's window covers only what its container shows of it.
        const wxRect content = static_cast<wx::View*>(w)->content_rect();
        r = wxRect(r.GetPosition() + content.GetPosition(), content.GetSize());
    }
    n.left = r.x, n.top = r.y, n.width = r.width, n.height = r.height;
    // Focused when the focus is on the control's window itself or on any window inside it.
    n.focused = wxWindow::FindFocus() &&
                (wxWindow::FindFocus() == w || w->IsDescendant(wxWindow::FindFocus()));
    const wxFont font = w->GetFont();
    n.font_points = font.GetPointSize();
    n.bold = font.GetWeight() >= wxFONTWEIGHT_BOLD;
    // A control inside a drawn control names that drawn control's model as its container.
    if (auto* parent = dynamic_cast<wx::DrawnControl*>(w->GetParent()))
        n.container = parent->control_view()->model->name();
    // Drawn controls report their picture, check state and, for check and radio boxes, whether an
    // indicator is drawn; colour, text and the rest stay at their defaults.
    if (cv->drawn) {
        auto* drawn = static_cast<wx::DrawnControl*>(w);
        n.picture = drawn->current_picture();
        n.checked = drawn->shows_checked();
        if (c.kind() == ControlKind::CheckBox || c.kind() == ControlKind::RadioBox)
            n.indicator = drawn->draws_indicator();
        return n;
    }
    // The back colour counts only when one was set on the window; otherwise it reads as kNoColour.
    n.back_colour = w->UseBgCol() ? colour_of(w->GetBackgroundColour()) : kNoColour;
    if (auto* box = dynamic_cast<wxTextCtrl*>(w)) {
        n.text = utf8_of(box->GetValue());
        // A multi-line box reports its vertical scroll position; a single-line box reports the
        // horizontal offset held by its GTK widget's scroll-offset property.
        if (box->IsMultiLine()) {
            n.scrolled = box->GetScrollPos(wxVERTICAL);
        } else {
            using Get = void (*)(void*, const char*, ...);
            // Looked up by name once in the loaded libraries; when it is absent, or the box has no
            // native handle, scrolled keeps its default.
            static const Get get = reinterpret_cast<Get>(::dlsym(RTLD_DEFAULT, "g_object_get"));
            if (get && box->GetHandle())
                get(box->GetHandle(), "scroll-offset", &n.scrolled, nullptr);
        }
    } else if (auto* choice = dynamic_cast<wxChoice*>(w)) {
        // value is the selected index and items hold every entry in order.
        n.value = choice->GetSelection();
        for (unsigned i = 0; i < choice->GetCount(); ++i)
            n.items.push_back(utf8_of(choice->GetString(i)));
    } else if (auto* gauge = dynamic_cast<wxGauge*>(w)) {
        n.value = gauge->GetValue();
    } else if (auto* date = dynamic_cast<wxDatePickerCtrl*>(w)) {
        n.text = utf8_of(date->GetValue().Format("%Y-%m-%d"));
    } else if (auto* list = dynamic_cast<wxListCtrl*>(w)) {
        // Column headers go to items, with each column's width at the same index in column_widths.
        for (int col = 0; col < list->GetColumnCount(); ++col) {
            wxListItem item;
            item.SetMask(wxLIST_MASK_TEXT);
            list->GetColumn(col, item);
            n.items.push_back(utf8_of(item.GetText()));
            n.column_widths.push_back(list->GetColumnWidth(col));
        }
        // The list draws each row's tick box with a margin either side, then the first cell.
        constexpr int kTickMargin = 5;
        // Without tick boxes tick_width keeps its default; with them it is the renderer's box
        // width plus 5 on each side, so a 13 pixel box gives 23.
        if (list->HasCheckBoxes())
            n.tick_width =
                wxRendererNative::Get().GetCheckBoxSize(list).GetWidth() + 2 * kTickMargin;
        // Each row is read cell by cell across every column, and its background colour goes to
        // row_colours at the same index.
        for (long row = 0; row < list->GetItemCount(); ++row) {
            std::vector<std::string> cells;
            for (int col = 0; col < list->GetColumnCount(); ++col)
                cells.push_back(utf8_of(list->GetItemText(row, col)));
            n.rows.push_back(std::move(cells));
            n.row_colours.push_back(colour_of(list->GetItemBackgroundColour(row)));
        }
    } else if (auto* html = dynamic_cast<wxHtmlWindow*>(w)) {
        n.text = utf8_of(html->ToText());
        // page_room is the width the window gives the page and page_width how far its laid-out
        // cells reach; comparing them tells whether the page is wider than its room.
        n.page_room = html->GetClientSize().x;
        if (const wxHtmlContainerCell* page = html->GetInternalRepresentation())
            n.page_width = page_width(page, 0);
    } else if (auto* control = dynamic_cast<wxControl*>(w)) {
        // Any other native control reports its label without mnemonic markers.
        n.text = utf8_of(control->GetLabelText());
    }
    return n;
}

std::vector<std::string> caption_lines(const Control& c, const std::string& text, int width) {
    std::vector<std::string> lines;
    // One UTF-8 string per line, wrapped as the control's font wraps at `width`.
    for (const wxString& line : wx::wrapped_lines(wx::font_of(c), wxString::FromUTF8(text), width))
        lines.push_back(line.utf8_string());
    return lines;
}

NativeQuestion inspect_question() {
    NativeQuestion q;
    wxDialog* dialog = nullptr;
    // With several shown dialogs of that name, the last in the top-level list is inspected.
    for (wxWindow* top : wxTopLevelWindows)
        if (top->GetName() == wx::kQuestionDialogName && top->IsShown())
            dialog = dynamic_cast<wxDialog*>(top);
    if (!dialog) return q;
    q.exists = true;
    q.title = dialog->GetTitle().utf8_string();
    const wxRect screen = wxDisplay(0u).GetGeometry();
    const wxRect inside = dialog->GetScreenRect();
    // Each button must be shown and lie wholly on the first display and inside the dialog; one
    // that fails any test clears buttons_on_screen.
    q.buttons_on_screen = true;
    std::vector<std::pair<int, wxButton*>> buttons;
    for (wxWindow* child : dialog->GetChildren()) {
        if (auto* button = dynamic_cast<wxButton*>(child)) {
            buttons.push_back({button->GetPosition().x, button});
            const wxRect at = button->GetScreenRect();
            if (!button->IsShown() || !screen.Contains(at) || !inside.Contains(at))
                q.buttons_on_screen = false;
        } else if (auto* picture = dynamic_cast<wxStaticBitmap*>(child)) {
            q.icon = picture->IsShown() && picture->GetBitmap().IsOk();
        } else if (auto* area = dynamic_cast<wxScrolledWindow*>(child)) {
            for (wxWindow* inner : area->GetChildren()) {
                auto* label = dynamic_cast<wxStaticText*>(inner);
                if (!label) continue;
                q.text = label->GetLabel().utf8_string();
                wxClientDC dc(label);
                dc.SetFont(label->GetFont());
                // Measured with the label's own font, all its lines together.
                const wxSize needed = dc.GetMultiLineTextExtent(label->GetLabel());
                const wxSize shown = area->GetClientSize();
                int units_x = 0, units_y = 0;
                area->GetScrollPixelsPerUnit(&units_x, &units_y);
                q.scrolls = needed.y > shown.y && units_y > 0 &&
                            area->GetVirtualSize().y >= needed.y && area->HasScrollbar(wxVERTICAL);
                q.text_fits = needed.x <= shown.x && (needed.y <= shown.y || q.scrolls);
            }
        }
    }
    // Sorting by x puts the labels left to right.
    std::sort(buttons.begin(), buttons.end());
    for (const auto& [x, button] : buttons) {
        q.buttons.push_back(button->GetLabel().utf8_string());
        // default_button stays empty when the dialog's default item is none of these buttons.
        if (dialog->GetDefaultItem() == button) q.default_button = q.buttons.back();
    }
    return q;
}

std::vector<std::string> file_dialog_buttons() {
    return wx::file_chooser_buttons();
}

void cancel_file_dialog() {
    wx::cancel_file_chooser();
}

NativeWindow inspect(const Window& w) {
    NativeWindow n;
    wx::WindowMirror* m = g_runtime ? g_runtime->core().any_mirror_of(w) : nullptr;
    if (!m || !m->frame()) return n;
    wxFrame* f = m->frame();
    n.exists = true;
    n.shown = f->IsShown();
    n.enabled = f->IsEnabled();
    n.modal = g_runtime->core().is_modal(w);
    n.title = utf8_of(f->GetTitle());
    // The map state comes over a connection of its own to the X server; IsViewable means the
    // window and all its ancestors are mapped.
    const ::Window xid = wx::x11_window(f);
    Display* display = xid ? XOpenDisplay(nullptr) : nullptr;
    if (display) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, xid, &attributes))
            n.viewable = attributes.map_state == IsViewable;
        XCloseDisplay(display);
    }
    const wxPoint at = f->GetPosition();
    const wxSize size = f->GetClientSize();
    // The position is the frame's while the size is its client area's.
    n.left = at.x, n.top = at.y, n.width = size.GetWidth(), n.height = size.GetHeight();
    return n;
}

void request_close(const Window& w) {
    wx::WindowMirror* m = g_runtime ? g_runtime->core().mirror_of(w) : nullptr;
    // Closing the frame sends its close event, so the window's own close handling runs.
    if (m && m->frame()) m->frame()->Close();
}

void close_all_windows() {
    if (!g_runtime) return;
    std::vector<Window*> open;
    // The open windows are copied first, since closing one may change the list being walked.
    for (const auto& slot : g_runtime->core().open_windows()) open.push_back(slot.window.get());
    for (Window* w : open) w->close();
    // A short turn of the loop lets the closes take effect.
    g_runtime->wait_processing_events(20);
}

void activate(const Window& w) {
    wx::WindowMirror* m = g_runtime ? g_runtime->core().mirror_of(w) : nullptr;
    if (!m || !m->frame()) return;
    m->frame()->Raise();
    m->frame()->SetFocus();
}

void move_pointer_to(const Control& c, int x, int y) {
    wx::ControlView* cv = view_of(c);
    if (!cv || !cv->native) return;
    const wxSize size = cv->native->GetClientSize();
    // A point given in a drawn control's rectangle, of which its window may show only a part.
    const wxPoint corner =
        cv->drawn ? static_cast<wx::View*>(cv->native)->content_rect().GetPosition() : wxPoint();
    // Negative coordinates aim at the middle of the client area; others count from the top-left,
    // for a drawn control from its content corner. With a 100 by 40 control, (-1, -1) goes to (50,
    // 20).
    const wxPoint at = cv->native->ClientToScreen(wxPoint(
        x >= 0 ? corner.x + x : size.GetWidth() / 2, y >= 0 ? corner.y + y : size.GetHeight() / 2));
    wxUIActionSimulator().MouseMove(at);
}

void click(const Control& c, int button) {
    move_pointer_to(c);
    // 50 ms of events let the window take the pointer's move before the click; button 2 is the
    // right button, any other the left.
    g_runtime->wait_processing_events(50);
    wxUIActionSimulator().MouseClick(button == 2 ? wxMOUSE_BTN_RIGHT : wxMOUSE_BTN_LEFT);
}

void double_click() {
    // Double-clicks wherever the pointer already is.
    wxUIActionSimulator().MouseDblClick(wxMOUSE_BTN_LEFT);
}

int list_row_at(const Control& list, int x, int y) {
    wx::ControlView* cv = view_of(list);
    auto* native = cv ? dynamic_cast<wxListCtrl*>(cv->native) : nullptr;
    if (!native) return -1;
    // The toolkit's hit test counts in its rows' window, under the header.
    wxWindow* rows = native;
    // The rows' window is taken as the tallest child with a positive height; with none, the list
    // itself.
    for (wxWindow* child : native->GetChildren())
        if (child->GetSize().GetHeight() > (rows == native ? 0 : rows->GetSize().GetHeight()))
            rows = child;
    // The point, in the list's client coordinates, is carried through screen coordinates into the
    // rows' window.
    const wxPoint at = rows->ScreenToClient(native->ClientToScreen(wxPoint(x, y)));
    int flags = 0;
    const long row = native->HitTest(at, flags);
    return row == wxNOT_FOUND ? -1 : static_cast<int>(row);
}

void mouse_down(int button) {
    wxUIActionSimulator().MouseDown(button == 2 ? wxMOUSE_BTN_RIGHT : wxMOUSE_BTN_LEFT);
}

void mouse_up(int button) {
    wxUIActionSimulator().MouseUp(button == 2 ? wxMOUSE_BTN_RIGHT : wxMOUSE_BTN_LEFT);
}

void type(std::string_view ascii) {
    wxUIActionSimulator().Text(std::string(ascii).c_str());
}

void press_key(int virtual_key) {
    wxUIActionSimulator().Char(wx_key_for(virtual_key));
}

namespace {
// The keyboard of the tests' own connection to the X server (its events go where the server sends
// any keyboard's: to the window with the keyboard focus).
Display* keyboard() {
    // One connection opened at first use and kept; when it cannot open, every fake key is dropped.
    static Display* const display = XOpenDisplay(nullptr);
    return display;
}

void fake_key(const std::string& x_key_name, bool down) {
    Display* d = keyboard();
    // An unknown name, or a keysym no key of this keyboard makes, gives code 0 and nothing is
    // sent; XSync then waits until the server has taken the event.
    const KeyCode code = d ? XKeysymToKeycode(d, XStringToKeysym(x_key_name.c_str())) : 0;
    if (!code) return;
    XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
    XSync(d, False);
}
}  // namespace

void key_down(const std::string& x_key_name) {
    fake_key(x_key_name, true);
}

void key_up(const std::string& x_key_name) {
    fake_key(x_key_name, false);
}

int key_repeat_delay_ms() {
    unsigned delay = 0, interval = 0;
    Display* d = keyboard();
    // Only the delay before auto-repeat starts is returned, in milliseconds; 0 when it cannot be
    // read.
    if (!d || !XkbGetAutoRepeatRate(d, XkbUseCoreKbd, &delay, &interval)) return 0;
    return static_cast<int>(delay);
}

NotificationArea::NotificationArea() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    display_ = d;
    // Claims the screen's system tray selection with a 1 by 1 window of its own, giving tray icons
    // a notification area; ok_ records whether the claim held.
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(d));
    const ::Window owner = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom(d, name.c_str(), False);
    XSetSelectionOwner(d, selection, owner, CurrentTime);
    ok_ = XGetSelectionOwner(d, selection) == owner;
    XSync(d, False);
}

NotificationArea::~NotificationArea() {
    if (display_) XCloseDisplay(static_cast<Display*>(display_));  // the selection goes with it
}

NativeTrayIcon inspect_tray_icon(const Window& w) {
    NativeTrayIcon n;
    const wx::TrayIcon* icon = g_runtime ? g_runtime->core().trays->icon_of(w) : nullptr;
    // An icon object that is not installed reads as not existing.
    if (!icon || !icon->IsIconInstalled()) return n;
    n.exists = true;
    n.picture = icon->picture();
    n.tip = icon->tip();
    return n;
}

void use_tray_icon(const Window& w, int event) {
    wx::TrayIcon* icon = g_runtime ? g_runtime->core().trays->icon_of(w) : nullptr;
    if (!icon) return;
    // Event 1 is a left press, 2 a left double click and any other value a click, processed
    // straight by the icon's handlers.
    const wxEventType type = event == 1   ? wxEVT_TASKBAR_LEFT_DOWN
                             : event == 2 ? wxEVT_TASKBAR_LEFT_DCLICK
                                          : wxEVT_TASKBAR_CLICK;
    wxTaskBarIconEvent e(type, icon);
    icon->SafelyProcessEvent(e);
}

namespace {
Display* g_holder = nullptr;
}

bool hold_key_elsewhere(int virtual_key) {
    if (!g_holder) g_holder = XOpenDisplay(nullptr);
    if (!g_holder) return false;
    // Only 112 to 135 name a key here, as function keys; any other code gives no symbol, no
    // keycode and false.
    const KeySym symbol =
        virtual_key >= 112 && virtual_key <= 135 ? XK_F1 + (virtual_key - 112) : NoSymbol;
    const KeyCode code = XKeysymToKeycode(g_holder, symbol);
    if (!code) return false;
    // Grabbed on the root window with no modifiers from a second connection, and held while that
    // connection stays open.
    XGrabKey(g_holder, code, 0, DefaultRootWindow(g_holder), False, GrabModeAsync, GrabModeAsync);
    XSync(g_holder, False);
    return true;
}

void release_keys_held_elsewhere() {
    // Closing the connection releases every grab it made.
    if (g_holder) XCloseDisplay(g_holder);
    g_holder = nullptr;
}

namespace {

// A part of the screen as the X server holds it (what a person sees), after everything drawn so
// far got there; the whole screen when `area` is empty. Not ok when it cannot be read.
wxImage screen_image(wxRect area = {}) {
    g_runtime->do_events();
    Display* display = XOpenDisplay(nullptr);
    if (!display) return {};
    const ::Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    const wxRect screen(0, 0, attributes.width, attributes.height);
    // An empty area means the whole screen; any other is clipped to the screen, and one wholly off
    // it becomes empty, reads nothing and gives an image that is not ok.
    area = area.IsEmpty() ? screen : area.Intersect(screen);
    XImage* shot = area.IsEmpty()
                       ? nullptr
                       : XGetImage(display, root, area.x, area.y, static_cast<unsigned>(area.width),
                                   static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    wxImage image;
    if (shot) {
        image.Create(area.width, area.height, false);
        unsigned char* rgb = image.GetData();
        for (int y = 0; y < area.height; ++y) {
            for (int x = 0; x < area.width; ++x) {
                // Each channel is masked and shifted down by its mask's trailing zero bits: with
                // red mask 0xff0000, pixel 0x123456 gives red 0x12.
                const unsigned long pixel = XGetPixel(shot, x, y);
                *rgb++ = static_cast<unsigned char>((pixel & shot->red_mask) >>
                                                    __builtin_ctzl(shot->red_mask));
                *rgb++ = static_cast<unsigned char>((pixel & shot->green_mask) >>
                                                    __builtin_ctzl(shot->green_mask));
                *rgb++ = static_cast<unsigned char>((pixel & shot->blue_mask) >>
                                                    __builtin_ctzl(shot->blue_mask));
            }
        }
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    return image;
}

}  // namespace

bool save_screenshot(const std::string& png_path, int left, int top, int width, int height) {
    wxImage image =
        screen_image(width > 0 && height > 0 ? wxRect(left, top, width, height) : wxRect());
    return image.IsOk() && image.SaveFile(wxString::FromUTF8(png_path), wxBITMAP_TYPE_PNG);
}

std::vector<Colour> screen_pixels(const Control& c) {
    wx::ControlView* cv = view_of(c);
    if (!cv || !cv->native) return {};
    // The shot is clipped to the screen, so a partly off-screen control gives fewer pixels than
    // its size; they run row by row from the top-left, each packed as colour_of packs it.
    const wxImage image =
        screen_image(wxRect(cv->native->GetScreenPosition(), cv->native->GetSize()));
    if (!image.IsOk()) return {};
    std::vector<Colour> pixels;
    const unsigned char* rgb = image.GetData();
    const std::size_t count = static_cast<std::size_t>(image.GetWidth()) * image.GetHeight();
    pixels.reserve(count);
    for (std::size_t i = 0; i < count; ++i, rgb += 3)
        pixels.push_back(colour_of(wxColour(rgb[0], rgb[1], rgb[2])));
    return pixels;
}

void paint_now(const Window& w) {
    wx::WindowMirror* m = g_runtime ? g_runtime->core().mirror_of(w) : nullptr;
    if (!m || !m->frame()) return;
    g_runtime->do_events();
    // Update paints at once what Refresh marked; handling events on each side lets work queued
    // before and by the paint run.
    m->frame()->Refresh();
    m->frame()->Update();
    wxTheApp->ProcessPendingEvents();
    g_runtime->do_events();
}

bool save_window_screenshot(const Window& w, const std::string& png_path) {
    wx::WindowMirror* m = g_runtime ? g_runtime->core().mirror_of(w) : nullptr;
    if (!m || !m->frame()) return false;
    wxTopLevelWindow* frame = m->frame();
    // Only the client area is captured, from its top-left corner on screen.
    const wxRect area(frame->ClientToScreen(wxPoint(0, 0)), frame->GetClientSize());
    wxImage image = screen_image(area);
    return image.IsOk() && image.SaveFile(wxString::FromUTF8(png_path), wxBITMAP_TYPE_PNG);
}

TextExtent measure_text(const Control& c, const std::string& text, int wrap_width) {
    TextExtent extent;
    wx::ControlView* cv = view_of(c);
    const bool native = cv && cv->native && !cv->drawn;
    if (!native) {
        // Drawn controls lay their captions out as the view paints them.
        extent.height = wx::caption_height(c, text, wrap_width);
    }
    wxMemoryDC dc;
    // The font is the native window's, else the drawn view's caption font, else the model
    // control's own when it has no view.
    dc.SetFont(native ? cv->native->GetFont() : cv ? wx::caption_font(*cv) : wx::font_of(c));
    const wxString all = wxString::FromUTF8(text);
    wxString line;
    int lines = 0;
    // Closes one line: keeps the widest width so far, counts the line and starts the next.
    auto measure = [&] {
        // Drawn captions lay their spaces out at the width the forms were designed with.
        const int width = native ? dc.GetTextExtent(line).GetWidth()
                                 : wx::caption_width(dc, line, cv ? wx::gaps_of(*cv) : nullptr);
        extent.width = std::max(extent.width, width);
        ++lines;
        line.clear();
    };
    for (std::size_t i = 0; i < all.length(); ++i) {
        const wxUniChar ch = all[i];
        if (ch == '\r' || ch == '\n') {
            measure();
            // A \r\n pair ends one line, not two, so "a\r\nb" counts two lines.
            if (ch == '\r' && i + 1 < all.length() && all[i + 1] == '\n') ++i;
        } else {
            line += ch;
        }
    }
    // The text after the last break is measured too, so an empty text counts one line and a
    // trailing break adds an empty last line.
    measure();
    const bool wraps = !native && c.multiline() && c.kind() != ControlKind::PictureButton;
    // Only drawn multi-line captions other than picture buttons are capped at a positive wrap
    // width; their height came from caption_height above.
    if (wraps && wrap_width > 0) extent.width = std::min(extent.width, wrap_width);
    // Native heights are one character height per line: three lines at 15 pixels give 45.
    if (native) extent.height = dc.GetCharHeight() * lines;
    return extent;
}

std::vector<std::string> controls_over(const Control& c) {
    std::vector<std::string> over;
    wx::ControlView* cv = view_of(c);
    if (!cv || !cv->native || !cv->native->GetParent()) return over;
    wxWindow* mine = cv->native;
    const wxWindowList& siblings = mine->GetParent()->GetChildren();
    bool above = false;
    // Only shown siblings after the control in its parent's child list, whose rectangles meet its
    // own, count as over it.
    for (wxWindow* sibling : siblings) {
        if (sibling == mine) {
            above = true;
            continue;
        }
        if (!above || !sibling->IsShown() || !sibling->GetRect().Intersects(mine->GetRect()))
            continue;
        // A sibling is named through the model control whose view holds it; a sibling with no such
        // control is not listed.
        for (const auto& other : c.window().controls()) {
            wx::ControlView* ov = view_of(*other);
            if (!ov || ov->native != sibling) continue;
            // A drawn view shows what lies beneath it by painting the drawn controls there again,
            // and the toolkit's own controls that show through views; it hides any other.
            if ((cv->drawn || wx::shows_through_views(*mine)) && ov->drawn &&
                !static_cast<wx::View*>(sibling)->opaque())
                continue;
            over.push_back(other->name());
        }
    }
    return over;
}

}  // namespace corvanta::wx_testing

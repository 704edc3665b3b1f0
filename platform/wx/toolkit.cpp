#include "platform/wx/toolkit.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <cairo.h>
#include <dlfcn.h>
#include <glib.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>

namespace corvanta::wx {
namespace {

class CorvantaApp : public wxApp {
  public:
    bool OnInit() override {
        // No command line is read (the toolkit has taken its own options already).
        wxInitAllImageHandlers();
        SetExitOnFrameDelete(false);
        // The forms hold hundreds of controls and none of them listens for idle or update-UI
        // events: sending those to every control after every event (50 times a second while the
        // notice line moves) is work for nothing.
        wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
        wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
        return true;
    }
    bool OnExceptionInMainLoop() override {
        report_exception("an event handler");
        return true;  // the window stays usable; the fault is on the error output
    }
    void OnUnhandledException() override { report_exception("the program"); }
};

void print_assert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    std::fprintf(stderr, "wx assertion at %s:%d (%s): %s %s\n", file.utf8_str().data(), line,
                 func.utf8_str().data(), cond.utf8_str().data(), msg.utf8_str().data());
}

// GTK entry points looked up in the process (wx has loaded GTK already): the build needs no GTK
// development headers for a few calls.
template <class Fn>
Fn gtk_function(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_DEFAULT, name));
}

}  // namespace

namespace {
// The connection of the display check, held until the toolkit has its own: an X server that resets
// when its last client leaves (Xvfb's default) would otherwise drop the toolkit's connection made
// during that reset.
Display* g_display_check = nullptr;

void close_display_check() {
    if (g_display_check) XCloseDisplay(g_display_check);
    g_display_check = nullptr;
}
}  // namespace

std::string display_problem() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return "no display: DISPLAY is not set (start an X server or use xvfb-run)";
    close_display_check();
    g_display_check = XOpenDisplay(name);
    if (!g_display_check) return std::string("cannot open display \"") + name + "\"";
    return {};
}

bool start_toolkit(int& argc, char** argv) {
    // The hot keys and the test driver speak X11; Wayland sessions run us through XWayland.
    ::setenv("GDK_BACKEND", "x11", 0);
    // Nothing here draws with OpenGL, yet GDK would load the system's GL driver to pick its visuals
    // (with Mesa's software renderer some 48 MB of LLVM): it stays unloaded.
    ::setenv("GDK_GL", "disable", 0);
    wxApp::SetInstance(new CorvantaApp);
    const bool started = wxEntryStart(argc, argv);
    close_display_check();
    if (!started) return false;
    // The font library reads the system's font configuration on a thread of its own, started with
    // this thread's font map, and the first text measured waits for it: the windows' texts are
    // measured as soon as they are built. Made now, the map reads it while the first window is
    // built. Not earlier: the toolkit sets and removes environment variables as it starts, and
    // that thread reads them.
    using FontMap = void* (*)();
    if (const auto font_map = gtk_function<FontMap>("pango_cairo_font_map_get_default")) font_map();
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxSetAssertHandler(print_assert);
    if (!wxTheApp || !wxTheApp->CallOnInit()) {
        wxEntryCleanup();
        return false;
    }
    return true;
}

namespace {
std::mutex g_posted_mutex;
std::deque<std::function<void()>> g_posted;

// One main-loop source per post, each running the oldest work still waiting: the order holds
// whichever source runs first, and work that opens a nested loop (a modal window) leaves the
// sources of later posts free to run inside it.
int run_oldest_posted(void*) {
    std::function<void()> work;
    {
        std::lock_guard lock(g_posted_mutex);
        if (g_posted.empty()) return 0;
        work = std::move(g_posted.front());
        g_posted.pop_front();
    }
    work();
    return 0;  // the source is done
}
}  // namespace

void post_ahead_of_paint(std::function<void()> work) {
    using AddIdle = unsigned (*)(int priority, int (*)(void*), void*, void (*)(void*));
    static const AddIdle add_idle = gtk_function<AddIdle>("g_idle_add_full");
    // GLib's G_PRIORITY_HIGH_IDLE: after input and the X server's events, before GTK's resizing
    // (+10) and redrawing (+20).
    constexpr int kAheadOfLayoutAndPaint = 100;
    if (!add_idle) {
        if (wxTheApp) wxTheApp->CallAfter(std::move(work));
        return;
    }
    {
        std::lock_guard lock(g_posted_mutex);
        g_posted.push_back(std::move(work));
    }
    add_idle(kAheadOfLayoutAndPaint, run_oldest_posted, nullptr, nullptr);
}

void stop_toolkit() {
    if (wxTheApp) wxTheApp->OnExit();
    wxEntryCleanup();
}

void report_exception(const char* where) {
    try {
        throw;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Corvanta: unexpected error in %s: %s\n", where, e.what());
    } catch (...) {
        std::fprintf(stderr, "Corvanta: unexpected error in %s\n", where);
    }
    std::fflush(stderr);
}

namespace {
std::function<void(const ServerKeyPress&)> g_key_press_watch;
int g_input_extension = -1;  // the major opcode of the X input extension on this server

// A filter of GDK's for every event of the X server, run before GDK translates it for a window:
// GDK reads the keyboard through the input extension, whose events say which presses the server
// made up while a key is held. Its return value lets GDK go on with the event.
int note_key_press(void* native_event, void* /*gdk_event*/, void* /*data*/) {
    const auto* event = static_cast<const XEvent*>(native_event);
    if (!g_key_press_watch) return 0;
    if (event->type == KeyPress) {
        g_key_press_watch({event->xkey.keycode, static_cast<std::uint32_t>(event->xkey.time)});
    } else if (event->type == GenericEvent && event->xcookie.extension == g_input_extension &&
               event->xcookie.evtype == XI_KeyPress && event->xcookie.data) {
        const auto* key = static_cast<const XIDeviceEvent*>(event->xcookie.data);
        g_key_press_watch({static_cast<unsigned>(key->detail),
                           static_cast<std::uint32_t>(key->time), (key->flags & XIKeyRepeat) != 0});
    }
    return 0;
}
}  // namespace

void watch_key_presses(std::function<void(const ServerKeyPress&)> seen) {
    using Filter = int (*)(void*, void*, void*);
    using AddFilter = void (*)(void* window, Filter, void* data);
    static const AddFilter add_filter = gtk_function<AddFilter>("gdk_window_add_filter");
    static const AddFilter remove_filter = gtk_function<AddFilter>("gdk_window_remove_filter");
    using DefaultDisplay = Display* (*)();
    static const DefaultDisplay x_display =
        gtk_function<DefaultDisplay>("gdk_x11_get_default_xdisplay");
    if (!add_filter || !remove_filter) return;
    const bool watching = static_cast<bool>(g_key_press_watch);
    g_key_press_watch = std::move(seen);
    if (g_key_press_watch && !watching) {
        int first_event = 0, first_error = 0;
        Display* display = x_display ? x_display() : nullptr;
        if (!display || !XQueryExtension(display, "XInputExtension", &g_input_extension,
                                         &first_event, &first_error))
            g_input_extension = -1;
        add_filter(nullptr, note_key_press, nullptr);
    } else if (!g_key_press_watch && watching) {
        remove_filter(nullptr, note_key_press, nullptr);
    }
}

void set_modal(wxTopLevelWindow* window, bool modal) {
    using Fn = void (*)(void*, int);
    static const Fn fn = gtk_function<Fn>("gtk_window_set_modal");
    // Should GTK be missing the call, the model still refuses input to blocked windows.
    if (fn && window && window->GetHandle()) fn(window->GetHandle(), modal ? 1 : 0);
}

void set_transient_for(wxTopLevelWindow* window, wxTopLevelWindow* owner) {
    using Fn = void (*)(void*, void*);
    static const Fn fn = gtk_function<Fn>("gtk_window_set_transient_for");
    if (fn && window && window->GetHandle())
        fn(window->GetHandle(), owner ? owner->GetHandle() : nullptr);
}

bool gtk_shows(wxTopLevelWindow* window) {
    using Fn = int (*)(void*);
    static const Fn fn = gtk_function<Fn>("gtk_widget_get_visible");
    if (!fn || !window || !window->GetHandle()) return window && window->IsShown();
    return fn(window->GetHandle()) != 0;
}

void pad_multiline_box(wxTextCtrl* box) {
    // The box is a scrolled window holding the text view.
    using Child = void* (*)(void*);
    using Margin = void (*)(void*, int);
    static const Child child = gtk_function<Child>("gtk_bin_get_child");
    static const Margin top = gtk_function<Margin>("gtk_text_view_set_top_margin");
    static const Margin bottom = gtk_function<Margin>("gtk_text_view_set_bottom_margin");
    static const Margin left = gtk_function<Margin>("gtk_text_view_set_left_margin");
    static const Margin right = gtk_function<Margin>("gtk_text_view_set_right_margin");
    if (!child || !top || !bottom || !left || !right || !box || !box->GetHandle()) return;
    void* view = child(box->GetHandle());
    if (!view) return;
    constexpr int kPadding = 3;
    top(view, kPadding);
    bottom(view, kPadding);
    left(view, kPadding);
    right(view, kPadding);
}

unsigned long x11_window(wxTopLevelWindow* window) {
    using WindowOf = void* (*)(void*);
    using Xid = unsigned long (*)(void*);
    static const WindowOf window_of = gtk_function<WindowOf>("gtk_widget_get_window");
    static const Xid xid = gtk_function<Xid>("gdk_x11_window_get_xid");
    if (!window_of || !xid || !window || !window->GetHandle()) return 0;
    void* gdk_window = window_of(window->GetHandle());
    return gdk_window ? xid(gdk_window) : 0;
}

void set_password_character(wxTextCtrl* box, char32_t c) {
    using Fn = void (*)(void*, unsigned int);
    static const Fn fn = gtk_function<Fn>("gtk_entry_set_invisible_char");
    if (fn && box && box->GetHandle()) fn(box->GetHandle(), static_cast<unsigned int>(c));
}

void paste_first_line_only(wxTextCtrl* box) {
    using Fn = void (*)(void*, const char*, ...);
    static const Fn fn = gtk_function<Fn>("g_object_set");
    if (fn && box && box->GetHandle()) fn(box->GetHandle(), "truncate-multiline", 1, nullptr);
}

void use_narrow_side_margins(wxTextCtrl* box) {
    using NewProvider = void* (*)();
    using Load = int (*)(void*, const char*, long, void**);
    using StyleContext = void* (*)(void*);
    using AddProvider = void (*)(void*, void*, unsigned);
    static const StyleContext style_context =
        gtk_function<StyleContext>("gtk_widget_get_style_context");
    static const AddProvider add = gtk_function<AddProvider>("gtk_style_context_add_provider");
    // One style for every box, above the theme's and the user's (GTK's "application" priority).
    static void* const provider = [] {
        const auto make = gtk_function<NewProvider>("gtk_css_provider_new");
        const auto load = gtk_function<Load>("gtk_css_provider_load_from_data");
        if (!make || !load) return static_cast<void*>(nullptr);
        void* made = make();
        if (made) load(made, "entry { padding-left: 2px; padding-right: 2px; }", -1, nullptr);
        return made;
    }();
    constexpr unsigned kApplicationPriority = 600;
    if (provider && style_context && add && box && box->GetHandle())
        if (void* context = style_context(box->GetHandle()))
            add(context, provider, kApplicationPriority);
}

bool draw_directly(wxWindow* window, const wxRect& area,
                   const std::function<void(cairo_t*)>& draw) {
    // Straight onto the window's surface, not through the toolkit's paint of a frame: that one
    // makes a buffer of its own on the X server and frees it again at every call, 50 times a second
    // for the notice line. The drawing is put together aside on one buffer kept for the program's
    // run (never freed: the display goes first at exit) and shown in one copy.
    using Create = cairo_t* (*)(void*);
    static const Create create = gtk_function<Create>("gdk_cairo_create");
    GdkWindow* gdk_window = window ? window->GTKGetDrawingWindow() : nullptr;
    if (!create || !gdk_window || area.IsEmpty()) return false;
    cairo_t* on_screen = create(gdk_window);
    if (!on_screen) return false;
    if (cairo_status(on_screen) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(on_screen);
        return false;
    }
    static cairo_surface_t* aside = nullptr;
    static wxSize aside_size;
    if (!aside || aside_size.x < area.width || aside_size.y < area.height) {
        if (aside) cairo_surface_destroy(aside);
        aside_size =
            wxSize(std::max(area.width, aside_size.x), std::max(area.height, aside_size.y));
        aside = cairo_surface_create_similar(cairo_get_target(on_screen), CAIRO_CONTENT_COLOR,
                                             aside_size.x, aside_size.y);
    }
    cairo_t* cr = cairo_create(aside);
    cairo_rectangle(cr, 0, 0, area.width, area.height);
    cairo_clip(cr);
    cairo_translate(cr, -area.x, -area.y);
    draw(cr);
    cairo_destroy(cr);
    cairo_set_source_surface(on_screen, aside, area.x, area.y);
    cairo_rectangle(on_screen, area.x, area.y, area.width, area.height);
    cairo_fill(on_screen);
    cairo_destroy(on_screen);
    return true;
}

bool draw_widget(wxWindow* window, cairo_t* cr) {
    using Fn = void (*)(void*, cairo_t*);
    static const Fn fn = gtk_function<Fn>("gtk_widget_draw");
    if (!fn || !window || !window->GetHandle() || !cr) return false;
    fn(window->GetHandle(), cr);
    return true;
}

bool set_input_area(wxWindow* window, const wxRect* area) {
    // Kept by the widget, which gives it to its GDK window whenever it has one (made anew).
    using Fn = void (*)(void*, const cairo_region_t*);
    static const Fn fn = gtk_function<Fn>("gtk_widget_input_shape_combine_region");
    if (!fn || !window || !window->GetHandle()) return false;
    if (!area) {
        fn(window->GetHandle(), nullptr);
        return true;
    }
    const cairo_rectangle_int_t rect{area->x, area->y, area->width, area->height};
    cairo_region_t* region = cairo_region_create_rectangle(&rect);
    fn(window->GetHandle(), region);
    cairo_region_destroy(region);
    return true;
}

namespace {

// GTK's numbers for the answers (GtkResponseType).
int gtk_response(DialogResponse r) {
    return r == DialogResponse::Cancel ? -6 : -3;
}

void* dialog_button(void* dialog, DialogResponse response) {
    using Fn = void* (*)(void*, int);
    static const Fn fn = gtk_function<Fn>("gtk_dialog_get_widget_for_response");
    return fn && dialog ? fn(dialog, gtk_response(response)) : nullptr;
}

// The file chooser the toolkit shows now; none while there is none.
void* shown_file_chooser() {
    using List = GList* (*)();
    using Visible = int (*)(void*);
    using TypeName = const char* (*)(void*);
    static const List list = gtk_function<List>("gtk_window_list_toplevels");
    static const Visible visible = gtk_function<Visible>("gtk_widget_get_visible");
    static const TypeName type_name = gtk_function<TypeName>("g_type_name_from_instance");
    if (!list || !visible || !type_name) return nullptr;
    GList* windows = list();
    void* found = nullptr;
    for (GList* at = windows; at && !found; at = at->next) {
        const char* type = type_name(at->data);
        if (type && std::string(type) == "GtkFileChooserDialog" && visible(at->data))
            found = at->data;
    }
    g_list_free(windows);
    return found;
}

}  // namespace

bool label_dialog_buttons(wxWindow* dialog,
                          const std::vector<std::pair<DialogResponse, const char*>>& labels) {
    using Fn = void (*)(void*, const char*);
    static const Fn set = gtk_function<Fn>("gtk_button_set_label");
    bool all = set != nullptr;
    for (const auto& [response, label] : labels) {
        void* button = set && dialog ? dialog_button(dialog->GetHandle(), response) : nullptr;
        if (button)
            set(button, label);
        else
            all = false;
    }
    return all;
}

std::vector<std::string> file_chooser_buttons() {
    using Fn = const char* (*)(void*);
    static const Fn get = gtk_function<Fn>("gtk_button_get_label");
    void* chooser = shown_file_chooser();
    if (!chooser || !get) return {};
    std::vector<std::string> labels;
    for (DialogResponse r : {DialogResponse::Cancel, DialogResponse::Accept}) {
        void* button = dialog_button(chooser, r);
        const char* label = button ? get(button) : nullptr;
        labels.push_back(label ? label : "");
    }
    return labels;
}

void cancel_file_chooser() {
    using Fn = void (*)(void*, int);
    static const Fn respond = gtk_function<Fn>("gtk_dialog_response");
    if (void* chooser = shown_file_chooser(); chooser && respond)
        respond(chooser, gtk_response(DialogResponse::Cancel));
}

}  // namespace corvanta::wx

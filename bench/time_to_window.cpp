// Starts a program (its output thrown away) and prints the milliseconds from its start until a
// top-level window with exactly the given title (UTF-8, as the end-to-end tests read it) is shown
// on the X display, then ends it.
//
//   time_to_window [--cpu] [--settled X,Y,W,H | --settled all]... TITLE PROGRAM [ARGUMENTS...]
//
// It listens to the X server instead of asking it again and again: the moment is that of the event
// that made the window both shown and so titled, and no polling process competes with the program
// for the processor while it starts. Exits with 1 when no such window appears within 30 s.
//
// With --settled, the moment is instead the later of that one and the last change of what the
// window shows in the given rectangles (window coordinates; `all`: the whole window): the window is
// usable once its boxes are enabled and its status line drawn, which the title does not tell. The
// server reports every drawing into the window (DAMAGE); the rectangles are read after each one
// that touches them, and the window counts as settled once they have not changed for
// kSettledAfter. Whatever moves elsewhere in the window (a notice line) is left out by the
// rectangles; a blinking text cursor inside them never settles, so the caller turns blinking off
// (gtk-cursor-blink in the toolkit's settings).
//
// With --cpu, the milliseconds are followed by the CPU time (user + system, all threads) the
// program had taken at that moment: a loaded machine disturbs it less than the wall time.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kSettledAfter = std::chrono::milliseconds(1500);

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;  // width 0: the whole window
};

std::string utf8_title(Display* display, Window window) {
    static const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    static const Atom utf8_string = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8_string, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 8)
        title.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return title;
}

bool shown_with_title(Display* display, Window window, const std::string& title) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    return attributes.map_state == IsViewable && utf8_title(display, window) == title;
}

// A fingerprint of what `window` shows in `rects` (FNV-1a over the pixels); 0 when it cannot be
// read (not shown yet).
std::uint64_t shown_content(Display* display, Window window, const std::vector<Rect>& rects) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return 0;
    std::uint64_t hash = 1469598103934665603ull;
    for (Rect r : rects) {
        if (r.width == 0) r = {0, 0, attributes.width, attributes.height};
        const int width = std::min(r.width, attributes.width - r.x);
        const int height = std::min(r.height, attributes.height - r.y);
        if (width <= 0 || height <= 0) continue;
        XImage* image = XGetImage(display, window, r.x, r.y, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!image) return 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                hash ^= XGetPixel(image, x, y);
                hash *= 1099511628211ull;
            }
        XDestroyImage(image);
    }
    return hash;
}

// CPU milliseconds `pid` has taken so far (user + system).
double cpu_ms(pid_t pid) {
    static const long ticks = sysconf(_SC_CLK_TCK);
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    char text[1024] = {};
    const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    // The fields after the command name, which is in parentheses and may hold blanks.
    const char* p = std::strrchr(text, ')');
    unsigned long utime = 0, stime = 0;
    if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime,
                          &stime) != 2)
        return 0;
    return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(ticks);
}

bool touches(const XRectangle& area, const std::vector<Rect>& rects) {
    for (const Rect& r : rects) {
        if (r.width == 0) return true;
        if (area.x < r.x + r.width && r.x < area.x + area.width && area.y < r.y + r.height &&
            r.y < area.y + area.height)
            return true;
    }
    return false;
}

// Errors about windows that are gone by the time they are asked about are expected.
int ignore_error(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Rect> settled;
    int first = 1;
    bool with_cpu = false;
    if (first < argc && std::strcmp(argv[first], "--cpu") == 0) {
        with_cpu = true;
        ++first;
    }
    while (first + 1 < argc && std::strcmp(argv[first], "--settled") == 0) {
        Rect r;
        if (std::strcmp(argv[first + 1], "all") != 0 &&
            (std::sscanf(argv[first + 1], "%d,%d,%d,%d", &r.x, &r.y, &r.width, &r.height) != 4 ||
             r.width <= 0 || r.height <= 0)) {
            std::fprintf(stderr, "time_to_window: --settled takes X,Y,W,H or all\n");
            return 2;
        }
        settled.push_back(r);
        first += 2;
    }
    if (argc - first < 2) {
        std::fprintf(stderr,
                     "usage: %s [--cpu] [--settled X,Y,W,H | --settled all]... TITLE PROGRAM "
                     "[ARGUMENTS...]\n",
                     argv[0]);
        return 2;
    }
    const std::string title = argv[first];
    char** command = argv + first + 1;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "time_to_window: no X display\n");
        return 2;
    }
    int damage_event = 0, damage_error = 0;
    if (!settled.empty() && !XDamageQueryExtension(display, &damage_event, &damage_error)) {
        std::fprintf(stderr, "time_to_window: the X server reports no drawing (no DAMAGE)\n");
        return 2;
    }
    XSetErrorHandler(ignore_error);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&quiet, STDOUT_FILENO, STDERR_FILENO);
    const int spawned = posix_spawn(&child, command[0], &quiet, nullptr, command, environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        std::fprintf(stderr, "time_to_window: %s could not be started\n", command[0]);
        return 2;
    }
    const Clock::time_point deadline = start + std::chrono::seconds(30);
    // The program's top-level windows, each with what it showed last in the rectangles.
    struct Watched {
        Window window;
        std::uint64_t content = 0;
        Clock::time_point changed;
        double cpu_ms = 0;
    };
    std::vector<Watched> watched;
    Window found = None;
    Clock::time_point shown;
    double shown_cpu_ms = 0;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline) break;
        if (found != None) {
            if (settled.empty()) break;
            const Watched& w = *std::find_if(watched.begin(), watched.end(),
                                             [&](const Watched& w) { return w.window == found; });
            if (now - std::max(shown, w.changed) >= kSettledAfter) break;
        }
        if (!XPending(display)) {
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, 100);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        Window window = None;
        bool drawn = false;
        if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
            window = event.xcreatewindow.window;
            // Its title may change before it is shown; what happened before this is looked at
            // below.
            XSelectInput(display, window, PropertyChangeMask);
            if (!settled.empty()) {
                XDamageCreate(display, window, XDamageReportRawRectangles);
                watched.push_back({window, 0, Clock::now(), cpu_ms(child)});
            }
        } else if (event.type == MapNotify && event.xmap.event == root) {
            window = event.xmap.window;
            drawn = true;
        } else if (event.type == PropertyNotify) {
            window = event.xproperty.window;
        } else if (event.type == damage_event + XDamageNotify) {
            const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
            window = damage.drawable;
            drawn = touches(damage.area, settled);
        }
        if (window == None) continue;
        auto w = std::find_if(watched.begin(), watched.end(),
                              [&](const Watched& w) { return w.window == window; });
        if (drawn && w != watched.end()) {
            const std::uint64_t content = shown_content(display, window, settled);
            if (content != w->content) {
                w->content = content;
                w->changed = Clock::now();
                w->cpu_ms = cpu_ms(child);
            }
        }
        if (found == None && shown_with_title(display, window, title)) {
            shown = Clock::now();
            shown_cpu_ms = cpu_ms(child);
            found = window;
        }
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    if (found == None) {
        XCloseDisplay(display);
        std::fprintf(stderr, "time_to_window: no window titled '%s' appeared\n", title.c_str());
        return 1;
    }
    Clock::time_point usable = shown;
    double usable_cpu_ms = shown_cpu_ms;
    for (const Watched& w : watched)
        if (w.window == found && w.changed > usable) {
            usable = w.changed;
            usable_cpu_ms = w.cpu_ms;
        }
    XCloseDisplay(display);
    if (Clock::now() >= deadline) {
        std::fprintf(stderr, "time_to_window: the window titled '%s' never settled\n",
                     title.c_str());
        return 1;
    }
    std::printf("%lld",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(usable - start).count()));
    if (with_cpu) std::printf(" %.0f", usable_cpu_ms);
    std::printf("\n");
    return 0;
}

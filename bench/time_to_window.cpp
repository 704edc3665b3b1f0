// Starts a program (its output thrown away) and prints the milliseconds from its start until a
// top-level window with exactly the given title (UTF-8, as the end-to-end tests read it) is shown
// on the X display, then ends it.
//
//   time_to_window TITLE PROGRAM [ARGUMENTS...]
//
// It listens to the X server instead of asking it again and again: the moment is that of the event
// that made the window both shown and so titled, and no polling process competes with the program
// for the processor while it starts. Exits with 1 when no such window appears within 30 s.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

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

// Errors about windows that are gone by the time they are asked about are expected.
int ignore_error(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TITLE PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    const std::string title = argv[1];
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "time_to_window: no X display\n");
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
    const int spawned = posix_spawn(&child, argv[2], &quiet, nullptr, argv + 2, environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        std::fprintf(stderr, "time_to_window: %s could not be started\n", argv[2]);
        return 2;
    }
    const Clock::time_point deadline = start + std::chrono::seconds(30);
    bool found = false;
    Clock::time_point shown;
    while (!found && Clock::now() < deadline) {
        if (!XPending(display)) {
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, 100);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        Window window = None;
        if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
            window = event.xcreatewindow.window;
            // Its title may change before it is shown; what happened before this is looked at
            // below.
            XSelectInput(display, window, PropertyChangeMask);
        } else if (event.type == MapNotify && event.xmap.event == root) {
            window = event.xmap.window;
        } else if (event.type == PropertyNotify) {
            window = event.xproperty.window;
        }
        if (window != None && shown_with_title(display, window, title)) {
            shown = Clock::now();
            found = true;
        }
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    if (!found) {
        std::fprintf(stderr, "time_to_window: no window titled '%s' appeared\n", title.c_str());
        return 1;
    }
    std::printf("%lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(shown - start).count()));
    return 0;
}

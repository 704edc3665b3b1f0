// Types its argument as a barcode scanner does, to whatever has the keyboard: every key press and
// release of the burst reaches the X server in one write, so however busy the machine is, no pause
// of this program comes between two characters ("\r" is the scanner's Enter).
//   scanner_burst <characters>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: scanner_burst <characters>\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "scanner_burst: cannot open the display\n");
        return 1;
    }
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        std::fprintf(stderr, "scanner_burst: the X server has no test extension\n");
        return 1;
    }
    // Every key is looked up first: a look-up may ask the server, which would send the presses
    // queued so far on their own.
    std::vector<KeyCode> codes;
    for (const char c : std::string(argv[1])) {
        const KeySym symbol = c == '\r' ? XK_Return : XStringToKeysym(std::string(1, c).c_str());
        const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
        if (!code) {
            std::fprintf(stderr, "scanner_burst: no key types '%c'\n", c);
            return 1;
        }
        codes.push_back(code);
    }
    for (const KeyCode code : codes) {
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}

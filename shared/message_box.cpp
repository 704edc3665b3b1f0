#include "shared/message_box.h"

#include <algorithm>

#include "forms/forms.h"
#include "names/message_box_window.h"
#include "platform/ui/runtime.h"
#include "shared/shared_state.h"

namespace corvanta {
namespace {

// Room below the last line of a message's text.
constexpr int kTextMargin = 6;

std::string with_line_breaks(std::string text) {
    // The label breaks lines at LF; the program's texts use CR LF.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

void close_with(Window& w, int result) {
    shared_state().message_box.message_result = result;
    w.close();
}

void lay_out(Window& w) {
    const MessageBoxRequest& request = shared_state().message_box;
    const int extra_w = request.extra_width;
    int extra_h = request.extra_height;
    Runtime& rt = runtime();
    const std::string text = with_line_breaks(request.message_text);

    // The sizes the callers ask for were found with another platform's fonts: the box grows
    // downwards until its whole text shows, a few pixels to spare.
    Control& label = w[names::message_box::kText];
    const int needed = rt.text_height(label, text, label.width() + extra_w);
    bool scrolled = false;
    if (needed > label.height() + extra_h) {
        // Never past the screen, where the confirm button could not be reached: a text taller
        // than that is shown in a box that scrolls, above the button.
        const int most = std::max(extra_h, rt.screen_height() - w.height());
        extra_h = std::min(needed + kTextMargin - label.height(), most);
        scrolled = needed > label.height() + extra_h;
    }

    // Centred for the final size: moved first, then enlarged.
    int left = rt.screen_width() / 2 - w.width() / 2;
    left -= extra_w / 2;
    int top = rt.screen_height() / 2 - w.height() / 2;
    top -= extra_h / 2;
    w.move(left, top, w.width() + extra_w, w.height() + extra_h);

    for (const char* name : {names::message_box::kTextBackground, names::message_box::kText,
                             names::message_box::kFrame}) {
        Control& c = w[name];
        c.move(c.left(), c.top(), c.width() + extra_w, c.height() + extra_h);
    }
    Control& title = w[names::message_box::kTitle];
    title.set_width(title.width() + extra_w);
    Control& confirm = w[names::message_box::kConfirmButton];
    confirm.move((w.width() - confirm.width()) / 2, confirm.top() + extra_h, confirm.width(),
                 confirm.height());
    Control& close = w[names::message_box::kCloseButton];
    close.set_left(close.left() + extra_w);

    title.set_text(request.message_title.empty() ? "提示" : request.message_title);
    label.set_text(text);
    if (scrolled) {
        Control& box = w[names::message_box::kScrolledText];
        box.move(label.left(), label.top(), label.width(), label.height());
        box.set_text(text);
        label.set_visible(false);
        box.set_visible(true);
        w.set_focus(&box);
    }
    w.set_title(title.text());
}

}  // namespace

bool moves_through_text(int key_code) {
    constexpr int kPageUp = 33, kPageDown = 34, kEnd = 35, kHome = 36;
    switch (key_code) {
        case keys::kUp:
        case keys::kDown:
        case keys::kLeft:
        case keys::kRight:
        case keys::kTab:
        case kPageUp:
        case kPageDown:
        case kEnd:
        case kHome:
            return true;
        default:
            return false;
    }
}

void attach_message_box(Window& w) {
    w.on_created = [&w] { lay_out(w); };
    w[names::message_box::kConfirmButton].on_click = [&w] { close_with(w, 1); };
    w[names::message_box::kCloseButton].on_click = [&w] { close_with(w, 0); };
    w.on_key_down = [&w](const KeyEvent& e) {
        if (e.key_code == keys::kEnter) {
            close_with(w, 1);
            return true;
        }
        // The scrolled message is read, not edited: a key typed there (a scanner's digits) is
        // dropped, while the keys that move through it scroll it.
        if (w[names::message_box::kScrolledText].shown()) return !moves_through_text(e.key_code);
        return false;
    };
}

}  // namespace corvanta

/*
 * Builder helpers that each take a ControlDef by value, set a few fields and return it, so calls
 * nest, as in hidden(on_page(control(...), ...)). control() fills the kind, name, geometry and
 * text, and the other helpers add a parent page, colours, pictures, visibility or edit-box input
 * limits on top of that.
 */
#pragma once
// Small helpers that keep the window definitions readable: one line per control.
#include <string>

#include "platform/ui/form.h"

namespace corvanta::forms {

inline ControlDef control(ControlKind kind, std::string name, int left, int top, int width,
                          int height, std::string text = {}) {
    ControlDef c;
    c.kind = kind;
    c.name = std::move(name);
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = height;
    c.text = std::move(text);
    return c;
}

// The parent is named by string and page is its page index; the cashier window uses this to put
// controls on the pages of its page area.
inline ControlDef on_page(ControlDef c, std::string parent, int page) {
    c.parent = std::move(parent);
    c.page = page;
    return c;
}

// Passing only a text colour also resets the back colour to kNoColour, which overwrites any back
// colour set before.
inline ControlDef coloured(ControlDef c, Colour text, Colour back = kNoColour) {
    c.text_colour = text;
    c.back_colour = back;
    return c;
}

inline ControlDef with_pictures(ControlDef c, Pictures p) {
    c.pictures = std::move(p);
    return c;
}

inline ControlDef hidden(ControlDef c) {
    c.visible = false;
    return c;
}

inline ControlDef edit_box(std::string name, int left, int top, int width, int height,
                           InputMode mode = InputMode::Text, int max_length = 0) {
    ControlDef c = control(ControlKind::EditBox, std::move(name), left, top, width, height);
    c.input_mode = mode;
    c.max_length = max_length;
    return c;
}

}  // namespace corvanta::forms

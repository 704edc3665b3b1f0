/*
 * Builds the message box once: a frameless 280 by 130 window drawn inside a coloured shape box
 * that covers all of it. It has an icon parented to that frame, a bold title, and a white label
 * behind the text. The text itself has two controls in the same rectangle, a multiline label and a
 * hidden multiline edit box, so only one of them is visible at a time. Below them are a confirm
 * button and a close button.
 */
#include "names/message_box_window.h"

#include "forms/form_builder.h"
#include "forms/forms.h"

namespace corvanta::forms {

const FormDef& message_box_window() {
    // The lambda runs once, on the first call, and initialises the static that every caller then
    // shares.
    static const FormDef def = [] {
        FormDef f;
        f.name = names::message_box::kWindow;
        f.title = "提示";
        f.width = 280;
        f.height = 130;
        f.frameless = true;
        f.back_colour = 0xF6F6F4;

        ControlDef title =
            control(ControlKind::TransparentLabel, names::message_box::kTitle, 37, 7, 202, 24);
        title.text_colour = 0x606060;
        title.bold = true;
        ControlDef text = control(ControlKind::Label, names::message_box::kText, 16, 46, 248, 32);
        text.multiline = true;
        text.back_colour = 0xFFFFFF;
        text.text_colour = 0x303030;
        // This box has the same rectangle as the label (16, 46, 248, 32) and starts hidden, so
        // showing one of the two means hiding the other.
        ControlDef scrolled = hidden(edit_box(names::message_box::kScrolledText, 16, 46, 248, 32));
        scrolled.multiline = true;
        scrolled.back_colour = 0xFFFFFF;
        scrolled.text_colour = 0x303030;
        ControlDef icon = control(ControlKind::PictureBox, names::message_box::kIcon, 5, 5, 28, 28);
        // The icon is parented to the frame, by the frame's name, so its 5, 5 position is given
        // within that shape box.
        icon.parent = names::message_box::kFrame;
        icon.pictures.normal = "msgbox_icon.png";
        // The confirm button is centred: 108 + 64 / 2 = 140, which is half of 280. It has three
        // pictures (normal, hover, pressed) and leaves the fourth slot empty.
        ControlDef confirm =
            with_pictures(control(ControlKind::PictureButton, names::message_box::kConfirmButton,
                                  108, 94, 64, 28, "确定"),
                          {"confirm_normal.png", "confirm_hover.png", "confirm_pressed.png", ""});
        confirm.text_colour = 0xFFFFFF;

        f.controls = {
            coloured(control(ControlKind::ShapeBox, names::message_box::kFrame, 0, 0, 280, 130),
                     0x9BA32B),
            icon,
            title,
            coloured(
                control(ControlKind::Label, names::message_box::kTextBackground, 5, 37, 270, 50),
                kNoColour, 0xFFFFFF),
            text,
            scrolled,
            confirm,
            with_pictures(control(ControlKind::PictureButton, names::message_box::kCloseButton, 247,
                                  5, 28, 28),
                          {"msgbox_close_normal.png", "msgbox_close_hover.png",
                           "msgbox_close_pressed.png", ""}),
        };
        return f;
    }();
    return def;
}

}  // namespace corvanta::forms

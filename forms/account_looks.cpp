/*
 * Builds the pieces the account windows share from the colours and pictures in the header.
 * framed_form gives a frameless form whose control list holds a teal frame shape covering the
 * whole form, a bold teal title label and a close picture button. teal_button and grey_label each
 * make one styled control.
 */
#include "forms/account_looks.h"

#include "forms/forms.h"

namespace corvanta::forms::account {

FormDef framed_form(const char* name, const char* title, int width, int height,
                    const char* frame_name, const char* title_name, const char* close_name) {
    FormDef f;
    f.name = name;
    f.title = title;
    f.width = width;
    f.height = height;
    f.frameless = true;  // drawn by its own frame, title row and close button, as the message box
    f.back_colour = kBody;

    // The title leaves 60 pixels on the right for the close button, which is 28 wide and sits 33
    // from the right edge. On a 400-wide form the title spans 14 to 354 and the button 367 to 395.
    ControlDef caption =
        control(ControlKind::TransparentLabel, title_name, 14, 9, width - 60, 24, title);
    caption.text_colour = kTeal;
    caption.bold = true;
    caption.font_size = 11;
    f.controls = {
        coloured(control(ControlKind::ShapeBox, frame_name, 0, 0, width, height), kTeal),
        caption,
        with_pictures(control(ControlKind::PictureButton, close_name, width - 33, 5, 28, 28),
                      kClose),
    };
    return f;
}

ControlDef teal_button(const char* name, int left, int top, std::string caption) {
    // The fixed 120 x 30 size matches the button pictures, which are drawn at that size.
    ControlDef c = with_pictures(
        control(ControlKind::PictureButton, name, left, top, 120, 30, std::move(caption)), kButton);
    c.text_colour = kWhite;
    return c;
}

ControlDef grey_label(const char* name, int left, int top, int width, int height,
                      std::string caption) {
    return coloured(control(ControlKind::Label, name, left, top, width, height, std::move(caption)),
                    kGreyText);
}

}  // namespace corvanta::forms::account

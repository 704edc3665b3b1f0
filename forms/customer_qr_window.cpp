/*
 * Defines, once, the window that shows the customer a QR picture to scan: a centred white caption
 * across the top and a 450 x 450 picture box, placed at x 175 so it sits centred in the 800-wide
 * window ((800 - 450) / 2 = 175).
 */
#include "names/customer_qr_window.h"

#include "forms/form_builder.h"
#include "forms/forms.h"

namespace corvanta::forms {

const FormDef& customer_qr_window() {
    // The lambda runs only at the first call; every later call returns the same definition.
    static const FormDef def = [] {
        FormDef f;
        f.name = names::customer_qr::kWindow;
        f.title = "扫码付款";
        f.width = 800;
        f.height = 600;
        f.background = "customer_qr_background.png";
        f.shown_inactive = true;  // the cashier keeps typing in CashierWindow
        ControlDef caption = control(ControlKind::TransparentLabel, names::customer_qr::kCaption, 0,
                                     26, 800, 32, "请扫描以下二维码以完成付款，谢谢！");
        caption.align = Align::Centre;
        caption.text_colour = 0xFFFFFF;
        caption.font_size = 18;
        caption.bold = true;
        f.controls = {
            caption,
            control(ControlKind::PictureBox, names::customer_qr::kPicture, 175, 123, 450, 450),
        };
        return f;
    }();
    return def;
}

}  // namespace corvanta::forms

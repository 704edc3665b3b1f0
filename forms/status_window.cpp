/*
 * Builds the start-up status strip once: a frameless 236 by 63 window with a background picture
 * and no title. It holds one centred grey label that spans its full width, so a message of any
 * length is centred.
 */
#include "names/status_window.h"

#include "forms/form_builder.h"
#include "forms/forms.h"

namespace corvanta::forms {

const FormDef& status_window() {
    static const FormDef def = [] {
        FormDef f;
        f.name = names::status::kWindow;
        f.title = "";
        f.width = 236;
        f.height = 63;
        f.frameless = true;
        f.background = "status_background.png";
        ControlDef label = control(ControlKind::TransparentLabel, names::status::kStatus, 0, 22,
                                   236, 20, "程序正在初始化,请稍等......");
        label.align = Align::Centre;
        label.text_colour = 0x606060;
        f.controls = {label};
        return f;
    }();
    return def;
}

}  // namespace corvanta::forms

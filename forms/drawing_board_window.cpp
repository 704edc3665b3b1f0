/*
 * Defines a hidden, frameless 26 x 71 window that holds only a 5 x 50 drawing board, the board the
 * cashier window's lists are striped with.
 */
#include "names/drawing_board_window.h"

#include "forms/form_builder.h"
#include "forms/forms.h"

namespace corvanta::forms {

const FormDef& drawing_board_window() {
    static const FormDef def = [] {
        FormDef f;
        f.name = names::drawing_board::kWindow;
        f.width = 26;
        f.height = 71;
        f.visible = false;
        f.frameless = true;
        f.controls = {
            control(ControlKind::DrawingBoard, names::drawing_board::kBoard, 8, 8, 5, 50)};
        return f;
    }();
    return def;
}

}  // namespace corvanta::forms

/*
 * Defines the export progress window, titled to ask the user to wait, with a progress bar and a
 * label under it.
 */
#include "names/export_progress_window.h"

#include "forms/form_builder.h"
#include "forms/forms.h"

namespace corvanta::forms {

const FormDef& export_progress_window() {
    static const FormDef def = [] {
        FormDef f;
        f.name = names::export_progress::kWindow;
        f.title = "正在导出，请稍候......";
        f.width = 419;
        f.height = 45;
        // The bar and the label share left edge 9 and width 400, filling the 419-wide window less
        // its margins.
        ControlDef bar =
            control(ControlKind::ProgressBar, names::export_progress::kBar, 9, 2, 400, 24);
        // The bar starts empty.
        bar.value = 0;
        f.controls = {bar,
                      control(ControlKind::Label, names::export_progress::kLabel, 9, 27, 400, 16)};
        return f;
    }();
    return def;
}

}  // namespace corvanta::forms

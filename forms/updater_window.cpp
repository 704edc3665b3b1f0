/*
 * Builds the updater window once: 380 by 76 with no title, holding a progress bar, a centred
 * transparent label laid over the bar's middle, and a timer set to an interval of 100.
 */
#include "names/updater_window.h"

#include "forms/form_builder.h"
#include "forms/forms.h"

namespace corvanta::forms {

const FormDef& updater_window() {
    static const FormDef def = [] {
        namespace n = names::updater;
        FormDef f;
        f.name = n::kWindow;
        f.title = "";
        f.width = 380;
        f.height = 76;
        ControlDef bar = control(ControlKind::ProgressBar, n::kProgress, 8, 8, 360, 24);
        ControlDef text = control(ControlKind::TransparentLabel, n::kProgressText, 152, 8, 100, 24);
        text.align = Align::Centre;
        ControlDef timer = control(ControlKind::Timer, n::kProgressTimer, 0, 0, 0, 0);
        timer.interval = 100;
        f.controls = {bar, text, timer};
        return f;
    }();
    return def;
}

}  // namespace corvanta::forms

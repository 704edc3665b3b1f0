// The permission window: one password box and its confirm button.
#include "names/permission_window.h"

#include "forms/account_looks.h"
#include "forms/forms.h"

namespace corvanta::forms {

// Built once, on framed_form, which supplies the frame, the title and the close button.
const FormDef& permission_window() {
    static const FormDef def = [] {
        namespace n = names::permission;
        using namespace account;
        FormDef f =
            framed_form(n::kWindow, "权限验证", 420, 130, n::kFrame, n::kTitle, n::kCloseButton);
        // Inserting at the end keeps the controls that framed_form has already added. The caption
        // at 68 and the button at 63 line up against the 28-high box at 64.
        f.controls.insert(f.controls.end(),
                          {
                              grey_label(n::kCaption, 20, 68, 116, 24, "请输入权限密码："),
                              edit_box(n::kPassword, 138, 64, 140, 28, InputMode::Password),
                              teal_button(n::kConfirmButton, 288, 63, "确定"),
                          });
        return f;
    }();
    return def;
}

}  // namespace corvanta::forms

// The account window: the shop's name and status, the program's name and versions, the update
// button and the parameter button. Its handlers fill the texts when it opens.
#include "names/user_info_window.h"

#include "forms/account_looks.h"
#include "forms/forms.h"

namespace corvanta::forms {

// Built once on framed_form, which already holds the frame, the title and the close button. The
// inserted controls follow those.
const FormDef& user_info_window() {
    static const FormDef def = [] {
        namespace n = names::user_info;
        using namespace account;
        FormDef f =
            framed_form(n::kWindow, "Corvanta", 380, 500, n::kFrame, n::kTitle, n::kCloseButton);

        // A control's parent is set by the group's name string, so each group must carry exactly
        // the name that its children give here.
        auto in = [](ControlDef c, const char* group) {
            c.parent = group;
            return c;
        };
        // The children's positions are given inside their group's box: a label at 20, 74 falls
        // within the shop group's 340 by 120 area.
        ControlDef shop =
            control(ControlKind::GroupBox, n::kShopGroup, 20, 56, 340, 120, "用户基本信息");
        shop.text_colour = kGreyText;
        ControlDef program =
            control(ControlKind::GroupBox, n::kProgramGroup, 20, 196, 340, 270, "软件基本信息");
        program.text_colour = kGreyText;
        ControlDef update = teal_button(n::kUpdateButton, 34, 200, "无需更新");
        update.enabled = false;  // until the window knows the versions differ

        // Each group is listed just before its children.
        f.controls.insert(
            f.controls.end(),
            {
                shop,
                in(grey_label(n::kMerchantName, 20, 36, 300, 24, "用户名称："), n::kShopGroup),
                in(grey_label(n::kMerchantStatus, 20, 74, 300, 24, "使用状态："), n::kShopGroup),
                program,
                in(coloured(control(ControlKind::TransparentLabel, n::kProgramName, 20, 36, 300, 24,
                                    "软件名称："),
                            kDarkText),
                   n::kProgramGroup),
                in(coloured(control(ControlKind::TransparentLabel, n::kRunningVersion, 20, 80, 300,
                                    24, "软件版本："),
                            kDarkText),
                   n::kProgramGroup),
                in(coloured(control(ControlKind::TransparentLabel, n::kLatestVersion, 20, 124, 300,
                                    24, "最新版本："),
                            kDarkText),
                   n::kProgramGroup),
                in(update, n::kProgramGroup),
                in(teal_button(n::kParameterButton, 186, 200, "参数配置"), n::kProgramGroup),
            });
        return f;
    }();
    return def;
}

}  // namespace corvanta::forms

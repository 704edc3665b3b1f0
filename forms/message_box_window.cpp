#include "forms/form_builder.h"
#include "forms/forms.h"

namespace corvanta::forms {

const FormDef& message_box_window() {
    static const FormDef def = [] {
        FormDef f;
        f.name = "MessageBoxWindow";
        f.title = "提示";
        f.width = 280;
        f.height = 130;
        f.frameless = true;
        f.back_colour = 0xF6F6F4;

        ControlDef title = control(ControlKind::TransparentLabel, "标签_标题", 37, 7, 202, 24);
        title.text_colour = 0x606060;
        title.bold = true;
        ControlDef text = control(ControlKind::Label, "标签_文本", 16, 46, 248, 32);
        text.multiline = true;
        text.back_colour = 0xFFFFFF;
        text.text_colour = 0x303030;
        ControlDef icon = control(ControlKind::PictureBox, "图片框1", 5, 5, 28, 28);
        icon.parent = "外形框1";
        icon.pictures.normal = "msgbox_icon.png";
        ControlDef confirm = with_pictures(
            control(ControlKind::PictureButton, "扁平_确认按钮", 108, 94, 64, 28, "确定"),
            {"confirm_normal.png", "confirm_hover.png", "confirm_pressed.png", ""});
        confirm.text_colour = 0xFFFFFF;

        f.controls = {
            coloured(control(ControlKind::ShapeBox, "外形框1", 0, 0, 280, 130), 0x9BA32B),
            icon,
            title,
            coloured(control(ControlKind::Label, "标签_背景", 5, 37, 270, 50), kNoColour, 0xFFFFFF),
            text,
            confirm,
            with_pictures(control(ControlKind::PictureButton, "扁平_关闭按钮", 247, 5, 28, 28),
                          {"msgbox_close_normal.png", "msgbox_close_hover.png",
                           "msgbox_close_pressed.png", ""}),
        };
        return f;
    }();
    return def;
}

}  // namespace corvanta::forms

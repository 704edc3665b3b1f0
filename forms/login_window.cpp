#include "forms/form_builder.h"
#include "forms/forms.h"

namespace corvanta::forms {
namespace {

constexpr Colour kGreyText = 0x606060;
constexpr Colour kGreyBox = 0xE1E1E1;
constexpr Colour kWhite = 0xFFFFFF;
constexpr Colour kLinkBlue = 0xC07020;

ControlDef field_label(std::string name, int left, int top, std::string caption) {
    ControlDef c =
        control(ControlKind::Label, std::move(name), left, top, 62, 24, std::move(caption));
    c.pictures.normal = pictures::kFieldLabel;
    c.text_colour = kGreyText;
    c.align = Align::Centre;
    return c;
}

ControlDef input_box(std::string name, int left, int top, InputMode mode = InputMode::Text,
                     int width = 200, int max_length = 64) {
    return coloured(edit_box(std::move(name), left, top, width, 24, mode, max_length), kGreyText,
                    kGreyBox);
}

ControlDef tab_button(std::string name, int left, bool selected, std::string caption) {
    ControlDef c = control(ControlKind::PictureButton, std::move(name), left, selected ? 40 : 60,
                           120, selected ? 58 : 38, std::move(caption));
    c.pictures = selected ? pictures::kTabSelected : pictures::kTab;
    c.text_colour = selected ? 0x9BA32B : kWhite;
    return c;
}

FormDef make() {
    FormDef f;
    f.name = "LoginWindow";
    f.title = "Corvanta";
    f.width = 460;
    f.height = 336;
    f.visible = true;
    f.enabled = false;  // the start-up task enables it
    f.background = "login_background.png";

    const std::string tabs = "选择夹1";
    ControlDef tab_control = control(ControlKind::TabControl, tabs, 0, 98, 460, 194);
    tab_control.items = {"用户登录", "", "", "修改密码"};
    tab_control.value = 0;

    ControlDef title = coloured(
        control(ControlKind::TransparentLabel, "bq_软件名称", 16, 10, 330, 26, "Corvanta"), kWhite);
    title.font_size = 13;
    title.bold = true;

    ControlDef notice =
        coloured(control(ControlKind::TransparentLabel, "公告", 460, 294, 600, 16), kGreyText);

    ControlDef sign_in =
        with_pictures(control(ControlKind::PictureButton, "登录", 152, 124, 200, 32, "登 录"),
                      pictures::kActionButton);
    sign_in.text_colour = kWhite;
    ControlDef change = with_pictures(
        control(ControlKind::PictureButton, "修改密码_按钮", 152, 158, 200, 30, "确认修改"),
        pictures::kActionButton);
    change.text_colour = kWhite;

    ControlDef captcha_box = input_box("修改密码_验证码", 152, 128, InputMode::Text, 140, 4);

    f.controls = {
        tab_control,
        title,
        with_pictures(control(ControlKind::PictureButton, "btn_shutdown", 426, 6, 28, 28),
                      pictures::kClose),
        tab_button("btn_用户登录", 20, true, "用户登录"),
        tab_button("btn_修改密码", 146, false, "修改密码"),
        notice,
        control(ControlKind::Timer, "时钟1", 0, 0, 0, 0),
        coloured(control(ControlKind::TransparentLabel, "初始化状态", 10, 314, 250, 18), kGreyText),
        coloured(control(ControlKind::TransparentLabel, "最新版本", 262, 314, 110, 18), 0x0000FF),
        coloured(control(ControlKind::TransparentLabel, "标签_联系软件商", 380, 314, 72, 18,
                         "联系软件商"),
                 kLinkBlue),

        // Page 0: sign-in.
        on_page(field_label("标签2", 90, 24, "账 号"), tabs, 0),
        on_page(input_box("编辑框_账号", 152, 24), tabs, 0),
        on_page(field_label("标签3", 90, 58, "密 码"), tabs, 0),
        on_page(input_box("编辑框_密码", 152, 58, InputMode::Password), tabs, 0),
        on_page(control(ControlKind::CheckBox, "选择框_记住账号", 152, 92, 96, 20, "记住账号"),
                tabs, 0),
        on_page(control(ControlKind::CheckBox, "选择框_记住密码", 256, 92, 96, 20, "记住密码"),
                tabs, 0),
        on_page(sign_in, tabs, 0),

        // Page 3: password change.
        on_page(field_label("标签19", 90, 8, "账 号"), tabs, 3),
        on_page(input_box("修改密码_账号", 152, 8), tabs, 3),
        on_page(field_label("标签18", 90, 38, "旧密码"), tabs, 3),
        on_page(input_box("修改密码_旧密码", 152, 38, InputMode::Password), tabs, 3),
        on_page(field_label("标签17", 90, 68, "新密码"), tabs, 3),
        on_page(input_box("修改密码_新密码", 152, 68, InputMode::Password), tabs, 3),
        on_page(input_box("修改密码_新密码_2", 152, 98, InputMode::Password), tabs, 3),
        on_page(field_label("标签1", 90, 128, "验证码"), tabs, 3),
        on_page(captcha_box, tabs, 3),
        on_page(hidden(control(ControlKind::PictureBox, "图片框3", 300, 128, 50, 24)), tabs, 3),
        on_page(change, tabs, 3),
    };
    return f;
}

}  // namespace

const FormDef& login_window() {
    static const FormDef def = make();
    return def;
}

}  // namespace corvanta::forms

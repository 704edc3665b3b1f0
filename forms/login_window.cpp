/*
 * Builds the login window's definition once and hands the same copy to every caller. The window is
 * a tab control with four pages: page 0 holds the sign-in fields and page 3 the password change,
 * and the other two pages carry empty captions. Two picture buttons above the tab control stand in
 * for its tabs. A title, a close button, a notice line with its timer, and a bottom row of status,
 * version and contact labels sit on the window itself. Three local helpers give labels, edit boxes
 * and tab buttons their shared size, pictures and colours.
 */
#include "names/login_window.h"

#include "forms/form_builder.h"
#include "forms/forms.h"

namespace corvanta::forms {
namespace {

namespace n = names::login;

// Colours keep red in the low byte, so 0xC07020 below is red 32, green 112, blue 192.
constexpr Colour kGreyText = 0x606060;
constexpr Colour kGreyBox = 0xE1E1E1;
constexpr Colour kWhite = 0xFFFFFF;
constexpr Colour kLinkBlue = 0xC07020;

// Each field caption is 62 by 24, with centred grey text on the field-label picture. It sits to
// the left of its box: 90 + 62 = 152, which is where every input box starts.
ControlDef field_label(std::string name, int left, int top, std::string caption) {
    ControlDef c =
        control(ControlKind::Label, std::move(name), left, top, 62, 24, std::move(caption));
    c.pictures.normal = pictures::kFieldLabel;
    c.text_colour = kGreyText;
    c.align = Align::Centre;
    return c;
}

// Every input box is 24 high, with grey text on a grey background. Callers vary only the mode, the
// width and the length cap; by default a text box is 200 wide and holds 64 characters.
ControlDef input_box(std::string name, int left, int top, InputMode mode = InputMode::Text,
                     int width = 200, int max_length = 64) {
    return coloured(edit_box(std::move(name), left, top, width, 24, mode, max_length), kGreyText,
                    kGreyBox);
}

// The selected tab is placed at top 40 and is 58 high, while an unselected one is placed at 60 and
// is 38 high. Both end at 98, which is the tab control's top, so the taller selected tab rises
// above the other.
ControlDef tab_button(std::string name, int left, bool selected, std::string caption) {
    ControlDef c = control(ControlKind::PictureButton, std::move(name), left, selected ? 40 : 60,
                           120, selected ? 58 : 38, std::move(caption));
    c.pictures = selected ? pictures::kTabSelected : pictures::kTab;
    c.text_colour = selected ? 0x9BA32B : kWhite;
    return c;
}

// Controls placed with on_page(…, tabs, page) belong to that page of the tab control, so only the
// page being shown displays them.
FormDef make() {
    FormDef f;
    f.name = n::kWindow;
    f.title = "Corvanta";
    f.width = 460;
    f.height = 336;
    f.visible = true;
    f.enabled = false;  // the start-up task enables it
    f.background = "login_background.png";

    const std::string tabs = n::kPages;
    ControlDef tab_control = control(ControlKind::TabControl, tabs, 0, 98, 460, 194);
    // There are four items, so page 3 exists for the password-change controls. Items 1 and 2 stay
    // empty.
    tab_control.items = {"用户登录", "", "", "修改密码"};
    // Page 0 is shown first, which matches the sign-in tab button being the one built as selected.
    tab_control.value = 0;

    ControlDef title = coloured(
        control(ControlKind::TransparentLabel, n::kTitle, 16, 10, 330, 26, "Corvanta"), kWhite);
    title.font_size = 13;
    title.bold = true;

    // The notice line starts at x 460, which is the form's own width, so it begins at the right
    // edge outside the visible area.
    ControlDef notice = coloured(
        control(ControlKind::TransparentLabel, n::kNoticeLine, 460, 294, 600, 16), kGreyText);

    ControlDef sign_in =
        with_pictures(control(ControlKind::PictureButton, n::kSignIn, 152, 124, 200, 32, "登 录"),
                      pictures::kActionButton);
    sign_in.text_colour = kWhite;
    ControlDef change = with_pictures(
        control(ControlKind::PictureButton, n::kChangePassword, 152, 158, 200, 30, "确认修改"),
        pictures::kActionButton);
    change.text_colour = kWhite;

    // The captcha box takes at most 4 characters and is 140 wide, ending at 292. The hidden
    // picture box at 300 sits 8 pixels to its right.
    ControlDef captcha_box = input_box(n::kCaptcha, 152, 128, InputMode::Text, 140, 4);

    f.controls = {
        tab_control,
        title,
        with_pictures(control(ControlKind::PictureButton, n::kCloseButton, 426, 6, 28, 28),
                      pictures::kClose),
        tab_button(n::kSignInTab, 20, true, "用户登录"),
        tab_button(n::kChangePasswordTab, 146, false, "修改密码"),
        notice,
        control(ControlKind::Timer, n::kNoticeTimer, 0, 0, 0, 0),
        coloured(control(ControlKind::TransparentLabel, n::kStatus, 10, 314, 250, 18), kGreyText),
        coloured(control(ControlKind::TransparentLabel, n::kLatestVersion, 262, 314, 110, 18),
                 0x0000FF),
        coloured(control(ControlKind::TransparentLabel, n::kContactMaker, 380, 314, 72, 18,
                         "联系软件商"),
                 kLinkBlue),

        // Page 0: sign-in.
        on_page(field_label(n::kAccountCaption, 90, 24, "账 号"), tabs, 0),
        on_page(input_box(n::kAccount, 152, 24), tabs, 0),
        on_page(field_label(n::kPasswordCaption, 90, 58, "密 码"), tabs, 0),
        on_page(input_box(n::kPassword, 152, 58, InputMode::Password), tabs, 0),
        on_page(control(ControlKind::CheckBox, n::kRememberAccount, 152, 92, 96, 20, "记住账号"),
                tabs, 0),
        on_page(control(ControlKind::CheckBox, n::kRememberPassword, 256, 92, 96, 20, "记住密码"),
                tabs, 0),
        on_page(sign_in, tabs, 0),

        // Page 3: password change.
        on_page(field_label(n::kChangeAccountCaption, 90, 8, "账 号"), tabs, 3),
        on_page(input_box(n::kChangeAccount, 152, 8), tabs, 3),
        on_page(field_label(n::kOldPasswordCaption, 90, 38, "旧密码"), tabs, 3),
        on_page(input_box(n::kOldPassword, 152, 38, InputMode::Password), tabs, 3),
        on_page(field_label(n::kNewPasswordCaption, 90, 68, "新密码"), tabs, 3),
        on_page(input_box(n::kNewPassword, 152, 68, InputMode::Password), tabs, 3),
        on_page(input_box(n::kNewPasswordAgain, 152, 98, InputMode::Password), tabs, 3),
        on_page(field_label(n::kCaptchaCaption, 90, 128, "验证码"), tabs, 3),
        on_page(captcha_box, tabs, 3),
        on_page(hidden(control(ControlKind::PictureBox, n::kCaptchaPicture, 300, 128, 50, 24)),
                tabs, 3),
        on_page(change, tabs, 3),
    };
    return f;
}

}  // namespace

// make() runs on the first call only; the function-local static then returns the same definition
// to every later caller.
const FormDef& login_window() {
    static const FormDef def = make();
    return def;
}

}  // namespace corvanta::forms

// The red-envelope window: the envelope itself, the followers in a list with a check box a row, the
// single look-up, and the choices of a sending.
#include "names/red_envelope_window.h"

#include "forms/form_builder.h"
#include "forms/forms.h"

namespace corvanta::forms {
namespace {

// As the RGB notes show, each colour holds red in its low byte and blue in its high byte.
constexpr Colour kLightYellow = 0x80FFFF;  // RGB 255, 255, 128
constexpr Colour kEnvelopeRed = 0x0E17CF;  // RGB 207, 23, 14
constexpr Colour kGrey = 0xC0C0C0;
constexpr Colour kCaptionRed = 0x0A12B0;  // the gold buttons' captions

// The two gold picture sets match the two button sizes used below, 60 by 27 and 90 by 37. The
// fourth picture slot stays empty in both.
const Pictures kSmallButton{"gold_button_60x27_normal.png", "gold_button_60x27_hover.png",
                            "gold_button_60x27_pressed.png", ""};
const Pictures kLargeButton{"gold_button_90x37_normal.png", "gold_button_90x37_hover.png",
                            "gold_button_90x37_pressed.png", ""};
const Pictures kHelp{"envelope_help_normal.png", "envelope_help_hover.png",
                     "envelope_help_pressed.png", ""};

// Captions are transparent labels in light yellow, drawn straight on the envelope background.
ControlDef caption(const char* name, int left, int top, int width, int height, const char* text) {
    return coloured(control(ControlKind::TransparentLabel, name, left, top, width, height, text),
                    kLightYellow);
}

// Every gold button gets a bold red caption, whatever picture set it is given.
ControlDef button(const char* name, int left, int top, int width, int height, const char* text,
                  const Pictures& pictures) {
    ControlDef c = with_pictures(
        control(ControlKind::PictureButton, name, left, top, width, height, text), pictures);
    c.text_colour = kCaptionRed;
    c.bold = true;
    return c;
}

// The radio box shows its own name as its caption and is always 24 high.
ControlDef radio(const char* name, int left, int top, int width, bool checked) {
    ControlDef c =
        coloured(control(ControlKind::RadioBox, name, left, top, width, 24, name), kLightYellow);
    c.checked = checked;
    return c;
}

}  // namespace

// Built once on the first call; the static then returns the same definition.
const FormDef& red_envelope_window() {
    static const FormDef def = [] {
        namespace n = names::red_envelope;
        FormDef f;
        f.name = n::kWindow;
        f.title = "让红包飞";  // shows nowhere (no title bar); the desktop's window list names it
        f.width = 700;
        f.height = 400;
        f.frameless = true;  // the envelope is the window
        f.background = "envelope_background.png";

        // The box holds at most 32 characters and starts with its text filled in, in grey.
        ControlDef openid =
            coloured(edit_box(n::kOpenid, 250, 43, 180, 24, InputMode::Text, 32), kGrey);
        openid.text = "微信用户openid";

        // The two columns, 190 + 113 = 303, fit inside the list's 320 width. Each row carries a
        // check box, and the list uses yellow text on the envelope red.
        ControlDef followers = control(ControlKind::ListView, n::kFollowers, 356, 160, 320, 187);
        followers.items = {"openid", "微信名"};
        followers.column_widths = {190, 113};
        followers.row_check_boxes = true;
        followers.text_colour = kLightYellow;
        followers.back_colour = kEnvelopeRed;

        // The count box starts at 5 and takes whole numbers only. Both it and its caption start
        // hidden.
        ControlDef number = hidden(edit_box(n::kNumber, 296, 167, 25, 18, InputMode::WholeNumber));
        number.text = "5";
        // The amount box starts at 1 and takes at most three digits. This definition caps only the
        // length, not the range of values.
        ControlDef amount = edit_box(n::kAmount, 113, 201, 30, 20, InputMode::WholeNumber, 3);
        amount.text = "1";
        ControlDef wishing = edit_box(n::kWishing, 113, 233, 184, 20, InputMode::Text, 128);
        wishing.text = "Varnok收银助手敬祝新年快乐!";

        f.controls = {
            openid,
            button(n::kLookUp, 434, 43, 60, 27, "查询", kSmallButton),
            followers,
            caption(n::kOptionsCaption, 55, 164, 108, 24, "红包选项："),
            radio(n::kCash, 110, 165, 80, true),
            radio(n::kFission, 186, 165, 73, false),
            hidden(caption(n::kNumberCaption, 264, 164, 79, 24, "数量：    个")),
            number,
            caption(n::kAmountCaption, 55, 198, 242, 24, "红包金额：      元  * 1-200元之间"),
            amount,
            caption(n::kWishingCaption, 55, 231, 64, 24, "红包祝词："),
            wishing,
            caption(n::kReceiversCaption, 55, 267, 64, 24, "发送对象："),
            button(n::kRefresh, 113, 270, 60, 27, "刷新", kSmallButton),
            hidden(button(n::kTickAll, 175, 270, 60, 27, "全选", kSmallButton)),
            hidden(button(n::kUntickAll, 238, 270, 60, 27, "不选", kSmallButton)),
            button(n::kSend, 113, 314, 90, 37, "发送红包", kLargeButton),
            button(n::kExit, 208, 314, 90, 37, "退出红包", kLargeButton),
            caption(n::kNote, 4, 378, 362, 24,
                    "注：发放现金红包将扣除微信商户平台的可用余额,请确保余额充足"),
            with_pictures(control(ControlKind::PictureButton, n::kOpenidHelp, 675, 375, 24, 24),
                          kHelp),
        };
        return f;
    }();
    return def;
}

}  // namespace corvanta::forms

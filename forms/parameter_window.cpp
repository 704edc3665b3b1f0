// The parameter window: the shop's eight payment parameters in password boxes, each with its
// caption and hint, the note on the Alipay key, and the save button that uploads them.
#include "names/parameter_window.h"

#include <iterator>

#include "forms/account_looks.h"
#include "forms/forms.h"

namespace corvanta::forms {

// The lambda runs once; every call returns the same definition.
const FormDef& parameter_window() {
    static const FormDef def = [] {
        namespace n = names::parameter;
        using namespace account;
        // A max_length of 0 is passed to edit_box unchanged. The Key and sub_mch_id rows are
        // capped at 32.
        struct Row {
            const char* caption;
            const char* hint;
            int max_length;
        };
        // Row i pairs with n::kBoxCaptions[i], n::kBoxes[i] and n::kBoxHints[i], so each of those
        // arrays needs at least as many names as there are rows, which is eight.
        static constexpr Row kRows[] = {
            {"AppSecret：", "在微信商户平台后台查看", 0},
            {"Appid：", "微信分配的，在微信商户平台后台查看", 0},
            {"Mch_id：", "微信商户平台登录的账号名", 0},
            {"Key：", "在微信商户平台后台自己配置的32位KEY", 32},
            {"sub_appid：", "特约商户的appid", 0},
            {"sub_mch_id：", "特约商户的商户号", 32},
            {"zfb_Appid：", "与支付宝成功签约当面付后自动分配", 0},
            {"zfb_zh：", "收款支付宝的账号名称", 0},
        };
        FormDef f =
            framed_form(n::kWindow, "参数配置", 645, 400, n::kFrame, n::kTitle, n::kCloseButton);

        // Captions run from 16 to 128 and are right-aligned, so their text ends just before the
        // boxes at 132. They sit 4 below the box top so they line up with the 26-high box.
        auto caption = [](const char* name, int top, const char* text) {
            ControlDef c = grey_label(name, 16, top + 4, 112, 22, text);
            c.align = Align::Right;
            return c;
        };
        for (std::size_t i = 0; i < std::size(kRows); ++i) {
            // The rows are 32 apart: row 0 is at 48 and row 7 at 48 + 224 = 272.
            const int top = 48 + 32 * static_cast<int>(i);
            f.controls.push_back(caption(n::kBoxCaptions[i], top, kRows[i].caption));
            f.controls.push_back(edit_box(n::kBoxes[i], 132, top, 210, 26, InputMode::Password,
                                          kRows[i].max_length));
            f.controls.push_back(grey_label(n::kBoxHints[i], 352, top + 4, 280, 22, kRows[i].hint));
        }
        // The Alipay key caption at 304 continues the same 32-pixel spacing as a ninth row, but it
        // has no box of its own, only the red hint beside it.
        f.controls.push_back(caption(n::kAlipayKeyCaption, 304, "alipaykey："));
        ControlDef key_hint = grey_label(n::kAlipayKeyHint, 132, 306, 500, 40,
                                         "需开通支付宝收款的商户还需要在支付宝的后台上传一串加密秘"
                                         "钥，秘钥索取请联系平台服务人员。");
        key_hint.multiline = true;
        key_hint.text_colour = kRed;
        f.controls.push_back(key_hint);
        // The save button at 354 sits below the two-line key hint, which ends at 306 + 40 = 346.
        // The save note is placed to its right.
        f.controls.push_back(teal_button(n::kSaveButton, 132, 354, "保存并上传"));
        ControlDef note = grey_label(
            n::kSaveNote, 262, 350, 370, 40,
            "(为安全起见，明文都以星号代替，如果你怕输入错误，请在别处复制好后直接粘贴)");
        note.multiline = true;
        f.controls.push_back(note);
        return f;
    }();
    return def;
}

}  // namespace corvanta::forms

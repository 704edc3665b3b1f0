// The red-envelope window's form: each control the handlers name, at its place, in its starting
// state, and the pictures it carries.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "forms/forms.h"
#include "names/red_envelope_window.h"
#include "platform/ui/form.h"

namespace corvanta {
namespace {

using K = ControlKind;
namespace n = names::red_envelope;

// Builds a live Window from the red-envelope form and checks each named control against its
// expected row, then checks the settings that only some kinds carry.
TEST(RedEnvelopeWindowForm, ControlsPlacesAndStartingState) {
    const FormDef& form = forms::red_envelope_window();
    EXPECT_EQ(form.width, 700);
    EXPECT_EQ(form.height, 400);
    EXPECT_TRUE(form.frameless);
    // CORVANTA_PICTURES_DIR is a path set by the build; the form's background and every
    // picture-button picture are resolved under it and must exist as regular files.
    const std::filesystem::path pictures = CORVANTA_PICTURES_DIR;
    EXPECT_TRUE(std::filesystem::is_regular_file(pictures / form.background));

    struct Expected {
        const char* name;
        K kind;
        int left, top, width, height;
        bool visible;
        std::string text;
    };
    // Four controls start hidden: the number caption, the number box, and the tick-all and
    // untick-all buttons. Every other row starts visible.
    const std::vector<Expected> expected = {
        {n::kOpenid, K::EditBox, 250, 43, 180, 24, true, "微信用户openid"},
        {n::kLookUp, K::PictureButton, 434, 43, 60, 27, true, "查询"},
        {n::kFollowers, K::ListView, 356, 160, 320, 187, true, ""},
        {n::kOptionsCaption, K::TransparentLabel, 55, 164, 108, 24, true, "红包选项："},
        {n::kCash, K::RadioBox, 110, 165, 80, 24, true, "现金红包"},
        {n::kFission, K::RadioBox, 186, 165, 73, 24, true, "裂变红包"},
        {n::kNumberCaption, K::TransparentLabel, 264, 164, 79, 24, false, "数量：    个"},
        {n::kNumber, K::EditBox, 296, 167, 25, 18, false, "5"},
        {n::kAmountCaption, K::TransparentLabel, 55, 198, 242, 24, true,
         "红包金额：      元  * 1-200元之间"},
        {n::kAmount, K::EditBox, 113, 201, 30, 20, true, "1"},
        {n::kWishingCaption, K::TransparentLabel, 55, 231, 64, 24, true, "红包祝词："},
        {n::kWishing, K::EditBox, 113, 233, 184, 20, true, "Varnok收银助手敬祝新年快乐!"},
        {n::kReceiversCaption, K::TransparentLabel, 55, 267, 64, 24, true, "发送对象："},
        {n::kRefresh, K::PictureButton, 113, 270, 60, 27, true, "刷新"},
        {n::kTickAll, K::PictureButton, 175, 270, 60, 27, false, "全选"},
        {n::kUntickAll, K::PictureButton, 238, 270, 60, 27, false, "不选"},
        {n::kSend, K::PictureButton, 113, 314, 90, 37, true, "发送红包"},
        {n::kExit, K::PictureButton, 208, 314, 90, 37, true, "退出红包"},
        {n::kNote, K::TransparentLabel, 4, 378, 362, 24, true,
         "注：发放现金红包将扣除微信商户平台的可用余额,请确保余额充足"},
        {n::kOpenidHelp, K::PictureButton, 675, 375, 24, 24, true, ""},
    };
    Window window(form);
    for (const Expected& e : expected) {
        // Tags every failure in this pass with the name of the control that caused it.
        SCOPED_TRACE(e.name);
        Control& c = window[e.name];
        EXPECT_EQ(c.kind(), e.kind);
        EXPECT_EQ(c.left(), e.left);
        EXPECT_EQ(c.top(), e.top);
        EXPECT_EQ(c.width(), e.width);
        EXPECT_EQ(c.height(), e.height);
        EXPECT_EQ(c.visible(), e.visible);
        EXPECT_EQ(c.text(), e.text);
        // Only picture buttons carry the normal, hover and pressed pictures, so other kinds skip
        // the file checks.
        if (e.kind != K::PictureButton) continue;
        for (const std::string* picture :
             {&c.pictures().normal, &c.pictures().hover, &c.pictures().pressed}) {
            EXPECT_TRUE(std::filesystem::is_regular_file(pictures / *picture)) << *picture;
        }
    }
    // Every expected name was found above, so with distinct names an equal count means the form
    // holds no control beyond the twenty listed.
    EXPECT_EQ(window.controls().size(), expected.size());

    // Of the two radio boxes, cash starts chosen and fission does not.
    EXPECT_TRUE(window[n::kCash].checked());
    EXPECT_FALSE(window[n::kFission].checked());
    EXPECT_EQ(window[n::kOpenid].max_length(), 32);
    // The amount box takes at most three characters, and both it and the number box accept whole
    // numbers only.
    EXPECT_EQ(window[n::kAmount].max_length(), 3);
    EXPECT_EQ(window[n::kAmount].input_mode(), InputMode::WholeNumber);
    EXPECT_EQ(window[n::kNumber].input_mode(), InputMode::WholeNumber);
    EXPECT_EQ(window[n::kWishing].max_length(), 128);
    Control& list = window[n::kFollowers];
    // Each follower row gets a tick box, and the two columns take 190 + 113 = 303 px of the list's
    // 320 px width.
    EXPECT_TRUE(list.row_check_boxes());
    EXPECT_EQ(list.items(), (std::vector<std::string>{"openid", "微信名"}));
    EXPECT_EQ(list.column_widths(), (std::vector<int>{190, 113}));
    EXPECT_EQ(list.text_colour(), 0x80FFFFu);  // RGB 255, 255, 128
    EXPECT_EQ(list.back_colour(), 0x0E17CFu);  // RGB 207, 23, 14
}

}  // namespace
}  // namespace corvanta

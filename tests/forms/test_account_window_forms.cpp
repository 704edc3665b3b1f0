// The forms of the account, permission and parameter windows: every control their handlers name
// is there with its kind, and every picture they name is carried.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "forms/forms.h"
#include "names/parameter_window.h"
#include "names/permission_window.h"
#include "names/user_info_window.h"
#include "platform/ui/form.h"

namespace corvanta {
namespace {

using K = ControlKind;

// Linear search by control name, returning the first match, or nullptr when the form has no such
// control.
const ControlDef* find(const FormDef& form, const std::string& name) {
    for (const ControlDef& c : form.controls)
        if (c.name == name) return &c;
    return nullptr;
}

// Pairs a form with the controls its handlers name and the kind each control must have.
struct Expected {
    const FormDef& form;
    std::vector<std::pair<const char*, K>> controls;
};

std::vector<Expected> expected_forms() {
    namespace info = names::user_info;
    namespace perm = names::permission;
    namespace param = names::parameter;
    // The parameter window's fixed controls; its repeated boxes are added below.
    std::vector<std::pair<const char*, K>> parameter_controls = {
        {param::kTitle, K::TransparentLabel},   {param::kCloseButton, K::PictureButton},
        {param::kAlipayKeyCaption, K::Label},   {param::kAlipayKeyHint, K::Label},
        {param::kSaveButton, K::PictureButton}, {param::kSaveNote, K::Label},
    };
    // Each entry of kBoxes brings an edit box, a caption and a hint, read from three arrays by the
    // same index, so the caption and hint arrays must be at least as long as kBoxes.
    for (std::size_t i = 0; i < param::kBoxes.size(); ++i) {
        parameter_controls.push_back({param::kBoxes[i], K::EditBox});
        parameter_controls.push_back({param::kBoxCaptions[i], K::Label});
        parameter_controls.push_back({param::kBoxHints[i], K::Label});
    }
    return {
        {forms::user_info_window(),
         {{info::kTitle, K::TransparentLabel},
          {info::kCloseButton, K::PictureButton},
          {info::kShopGroup, K::GroupBox},
          {info::kMerchantName, K::Label},
          {info::kMerchantStatus, K::Label},
          {info::kProgramGroup, K::GroupBox},
          {info::kProgramName, K::TransparentLabel},
          {info::kRunningVersion, K::TransparentLabel},
          {info::kLatestVersion, K::TransparentLabel},
          {info::kUpdateButton, K::PictureButton},
          {info::kParameterButton, K::PictureButton}}},
        {forms::permission_window(),
         {{perm::kTitle, K::TransparentLabel},
          {perm::kCloseButton, K::PictureButton},
          {perm::kCaption, K::Label},
          {perm::kPassword, K::EditBox},
          {perm::kConfirmButton, K::PictureButton}}},
        {forms::parameter_window(), parameter_controls},
    };
}

// sizes holds width and height in the same order in which expected_forms returns the three forms.
TEST(AccountWindowForms, SizesControlsAndPictures) {
    const std::filesystem::path folder = CORVANTA_PICTURES_DIR;
    const std::pair<int, int> sizes[] = {{380, 500}, {420, 130}, {645, 400}};
    const std::vector<Expected> forms = expected_forms();
    for (std::size_t f = 0; f < forms.size(); ++f) {
        const FormDef& form = forms[f].form;
        // Every failure inside this pass of the loop carries the form's name.
        SCOPED_TRACE(form.name);
        EXPECT_EQ(std::make_pair(form.width, form.height), sizes[f]);
        for (const auto& [name, kind] : forms[f].controls) {
            const ControlDef* c = find(form, name);
            // ASSERT ends the test at the first missing control, because the kind check below
            // would dereference null.
            ASSERT_NE(c, nullptr) << name;
            EXPECT_EQ(c->kind, kind) << name;
        }
        for (const ControlDef& c : form.controls) {
            for (const std::string* picture : {&c.pictures.normal, &c.pictures.hover,
                                               &c.pictures.pressed, &c.pictures.disabled}) {
                // An empty picture name means that state has no picture, so nothing is looked up
                // for it.
                if (picture->empty()) continue;
                EXPECT_TRUE(std::filesystem::is_regular_file(folder / *picture)) << *picture;
            }
        }
        // Building a Window from the definition must keep one runtime control for each defined
        // control.
        Window window(form);  // the model takes the definition as it stands
        EXPECT_EQ(window.controls().size(), form.controls.size());
    }
    // The update button starts disabled, showing its grey picture, until the versions are known.
    const ControlDef* update = find(forms::user_info_window(), names::user_info::kUpdateButton);
    ASSERT_NE(update, nullptr);
    EXPECT_FALSE(update->enabled);
    EXPECT_EQ(find(forms::permission_window(), names::permission::kPassword)->input_mode,
              InputMode::Password);
}

}  // namespace
}  // namespace corvanta

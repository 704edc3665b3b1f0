// The form model's semantics: change events, focus order, input modes and limits, number rewrite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/form.h"

namespace corvanta {
namespace {

// The sample form's controls, named where the form is defined and where they are looked up.
constexpr const char* kText = "text";
constexpr const char* kAmount = "amount";
constexpr const char* kCode = "code";
constexpr const char* kCount = "count";
constexpr const char* kCheck = "check";
constexpr const char* kPictureButton = "picture_button";
constexpr const char* kCombo = "combo";
constexpr const char* kTabs = "tabs";
constexpr const char* kPageOneBox = "page_one_box";
// A name the sample form lacks.
constexpr const char* kNoSuchBox = "no_such_box";

FormDef sample_form() {
    FormDef f;
    f.name = "Sample";
    f.width = 300;
    f.height = 200;
    auto add = [&](ControlKind kind, const std::string& name, InputMode mode = InputMode::Text,
                   int limit = 0) {
        ControlDef c;
        c.kind = kind;
        c.name = name;
        c.input_mode = mode;
        c.max_length = limit;
        f.controls.push_back(c);
    };
    add(ControlKind::EditBox, kText);
    add(ControlKind::EditBox, kAmount, InputMode::Decimal, 9);
    add(ControlKind::EditBox, kCode, InputMode::WholeNumber, 18);
    add(ControlKind::EditBox, kCount, InputMode::Integer);
    add(ControlKind::CheckBox, kCheck);
    add(ControlKind::PictureButton, kPictureButton);
    add(ControlKind::ComboBox, kCombo);
    ControlDef tabs;
    tabs.kind = ControlKind::TabControl;
    tabs.name = kTabs;
    f.controls.push_back(tabs);
    ControlDef on_page_one;
    on_page_one.kind = ControlKind::EditBox;
    on_page_one.name = kPageOneBox;
    on_page_one.parent = kTabs;
    on_page_one.page = 1;
    f.controls.push_back(on_page_one);
    return f;
}

KeyEvent char_key(char32_t c) {
    return KeyEvent{static_cast<int>(c), c, 0};
}

void type(Control& c, std::u32string text) {
    for (char32_t ch : text) c.user_key(char_key(ch));
}

TEST(FormModel, ProgramTextRaisesChangeButCheckAndIndexRaiseNoClick) {
    Window w(sample_form());
    int changes = 0, clicks = 0;
    w[kText].on_change = [&] { ++changes; };
    w[kCheck].on_click = [&] { ++clicks; };
    w[kCombo].on_click = [&] { ++clicks; };

    w[kText].set_text("a");
    w[kText].set_text("a");  // same text: nothing changed
    w[kCheck].set_checked(true);
    w[kCombo].set_value(2);

    EXPECT_EQ(changes, 1);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(w[kCheck].checked());

    w[kCheck].user_click();  // the person's click toggles and raises the click
    EXPECT_FALSE(w[kCheck].checked());
    EXPECT_EQ(clicks, 1);
}

TEST(FormModel, MissingControlFailsLoudly) {
    Window w(sample_form());
    EXPECT_THROW(w[kNoSuchBox], MissingControl);
    EXPECT_EQ(w.find(kNoSuchBox), nullptr);
}

TEST(FormModel, FocusMoveRewritesNumberBoxThenLostThenGotFocus) {
    Window w(sample_form());
    std::vector<std::string> order;
    Control& code = w[kCode];
    code.on_change = [&] { order.push_back("change:" + code.text()); };
    code.on_lost_focus = [&] { order.push_back("lost:" + code.text()); };
    w[kText].on_got_focus = [&] { order.push_back("got"); };

    w.set_focus(&code);
    code.set_text("0012");
    order.clear();
    w.set_focus(&w[kText]);

    EXPECT_EQ(order, (std::vector<std::string>{"change:12", "lost:12", "got"}));
}

TEST(FormModel, NumberFormRewrite) {
    struct Case {
        const char* box;
        const char* typed;
        const char* after;
    } cases[] = {
        // An amount box writes a numeral in its shortest form and keeps any other text as typed:
        // read as a number it would become another amount.
        {kAmount, "012.50", "12.5"},
        {kAmount, "0.5", "0.5"},
        {kAmount, "0.00", "0.00"},
        {kAmount, "12.", "12."},
        {kAmount, "1.2.3", "1.2.3"},
        {kAmount, "-", "-"},
        {kAmount, "1e9", "1e9"},
        {kCode, "0", ""},  // a whole number of 0 empties the box
        {kCode, "-", ""},
        {kCode, "0001234", "1234"},
        {kCode, "134567890123456789", "134567890123456789"},  // 64-bit, no float rounding
        {kText, "0.00", "0.00"},                              // plain text boxes are left alone
        {kCount, "007", "007"},  // integer text boxes are not rewritten
    };
    for (const auto& c : cases) {
        Window w(sample_form());
        Control& box = w[c.box];
        w.set_focus(&box);
        box.set_text(c.typed);
        w.set_focus(&w[kCheck]);
        EXPECT_EQ(box.text(), c.after) << c.box << " " << c.typed;
    }
}

TEST(FormModel, InputModesAndLimits) {
    Window w(sample_form());
    w.set_focus(&w[kAmount]);
    type(w[kAmount], U"1e9 ab.5-x9999");
    EXPECT_EQ(w[kAmount].text(), "1e9 ab.5-");  // every character, as typed; 9 characters

    w.set_focus(&w[kCode]);
    type(w[kCode], U"13.4x5");
    EXPECT_EQ(w[kCode].text(), "1345");

    w.set_focus(&w[kText]);
    type(w[kText], U"收银 ok");
    EXPECT_EQ(w[kText].text(), "收银 ok");
    w[kText].user_key(KeyEvent{keys::kBackspace, 0, 0});
    w[kText].user_key(KeyEvent{keys::kBackspace, 0, 0});
    w[kText].user_key(KeyEvent{keys::kBackspace, 0, 0});
    w[kText].user_key(KeyEvent{keys::kBackspace, 0, 0});
    EXPECT_EQ(w[kText].text(), "收");  // a whole character at a time
}

TEST(FormModel, KeyHandlersSeeKeysFirstAndMaySwallowThem) {
    Window w(sample_form());
    Control& box = w[kText];
    std::vector<int> seen;
    w.on_key_down = [&](const KeyEvent& e) {
        seen.push_back(-e.key_code);
        return e.character == U'w';
    };
    box.on_key_down = [&](const KeyEvent& e) {
        seen.push_back(e.key_code);
        return e.character == U'b';
    };
    w.set_focus(&box);
    type(box, U"abwc");
    EXPECT_EQ(box.text(), "ac");
    EXPECT_EQ(seen, (std::vector<int>{-'a', 'a', -'b', 'b', -'w', -'c', 'c'}));
}

TEST(FormModel, PictureButtonsNeverTakeTheFocus) {
    Window w(sample_form());
    w.set_focus(&w[kText]);
    int clicks = 0;
    w[kPictureButton].on_click = [&] { ++clicks; };
    EXPECT_TRUE(w[kPictureButton].user_click());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(w.focused(), &w[kText]);
}

TEST(FormModel, DisabledOrHiddenControlsTakeNoInput) {
    Window w(sample_form());
    int clicks = 0;
    w[kCheck].on_click = [&] { ++clicks; };
    w[kCheck].set_enabled(false);
    EXPECT_FALSE(w[kCheck].user_click());
    w[kCheck].set_enabled(true);
    w.set_enabled(false);
    EXPECT_FALSE(w[kCheck].user_click());
    w.set_enabled(true);
    w.block(true);  // a modal window is open over it
    EXPECT_FALSE(w[kCheck].user_click());
    w.block(false);
    EXPECT_TRUE(w[kCheck].user_click());
    EXPECT_EQ(clicks, 1);

    // Controls on a tab page that is not shown cannot be reached.
    EXPECT_FALSE(w[kPageOneBox].shown());
    w[kTabs].set_value(1);
    EXPECT_TRUE(w[kPageOneBox].shown());
}

TEST(FormModel, DisablingTheFocusedControlDropsTheFocus) {
    Window w(sample_form());
    int lost = 0;
    w[kAmount].on_lost_focus = [&] { ++lost; };
    w.set_focus(&w[kAmount]);
    w[kAmount].set_enabled(false);
    EXPECT_EQ(w.focused(), nullptr);
    EXPECT_EQ(lost, 1);
}

}  // namespace
}  // namespace corvanta

// The form model's semantics: change events, focus order, input modes and limits, number rewrite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/form.h"

namespace corvanta {
namespace {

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
    add(ControlKind::EditBox, "text");
    add(ControlKind::EditBox, "amount", InputMode::Decimal, 9);
    add(ControlKind::EditBox, "code", InputMode::WholeNumber, 18);
    add(ControlKind::EditBox, "count", InputMode::Integer);
    add(ControlKind::CheckBox, "check");
    add(ControlKind::PictureButton, "picture_button");
    add(ControlKind::ComboBox, "combo");
    ControlDef tabs;
    tabs.kind = ControlKind::TabControl;
    tabs.name = "tabs";
    f.controls.push_back(tabs);
    ControlDef on_page_one;
    on_page_one.kind = ControlKind::EditBox;
    on_page_one.name = "page_one_box";
    on_page_one.parent = "tabs";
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
    w["text"].on_change = [&] { ++changes; };
    w["check"].on_click = [&] { ++clicks; };
    w["combo"].on_click = [&] { ++clicks; };

    w["text"].set_text("a");
    w["text"].set_text("a");  // same text: nothing changed
    w["check"].set_checked(true);
    w["combo"].set_value(2);

    EXPECT_EQ(changes, 1);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(w["check"].checked());

    w["check"].user_click();  // the person's click toggles and raises the click
    EXPECT_FALSE(w["check"].checked());
    EXPECT_EQ(clicks, 1);
}

TEST(FormModel, MissingControlFailsLoudly) {
    Window w(sample_form());
    EXPECT_THROW(w["no_such_box"], MissingControl);
    EXPECT_EQ(w.find("no_such_box"), nullptr);
}

TEST(FormModel, FocusMoveRewritesNumberBoxThenLostThenGotFocus) {
    Window w(sample_form());
    std::vector<std::string> order;
    Control& amount = w["amount"];
    amount.on_change = [&] { order.push_back("change:" + amount.text()); };
    amount.on_lost_focus = [&] { order.push_back("lost:" + amount.text()); };
    w["text"].on_got_focus = [&] { order.push_back("got"); };

    w.set_focus(&amount);
    amount.set_text("012.50");
    order.clear();
    w.set_focus(&w["text"]);

    EXPECT_EQ(order, (std::vector<std::string>{"change:12.5", "lost:12.5", "got"}));
}

TEST(FormModel, NumberFormRewrite) {
    struct Case {
        const char* box;
        const char* typed;
        const char* after;
    } cases[] = {
        {"amount", "0.00", ""},      // a number of 0 empties the box
        {"amount", "1.2.3", "1.2"},  // the leading number
        {"amount", "-5", "-5"},
        {"amount", "-", ""},
        {"amount", "999999999", "999999999"},
        {"code", "0001234", "1234"},
        {"code", "134567890123456789", "134567890123456789"},  // 64-bit, no float rounding
        {"text", "0.00", "0.00"},                              // plain text boxes are left alone
        {"count", "007", "007"},  // integer text boxes are not rewritten
    };
    for (const auto& c : cases) {
        Window w(sample_form());
        Control& box = w[c.box];
        w.set_focus(&box);
        box.set_text(c.typed);
        w.set_focus(&w["check"]);
        EXPECT_EQ(box.text(), c.after) << c.box << " " << c.typed;
    }
}

TEST(FormModel, InputModesAndLimits) {
    Window w(sample_form());
    w.set_focus(&w["amount"]);
    type(w["amount"], U"12a.5-x9999999");
    EXPECT_EQ(w["amount"].text(), "12.5-9999");  // digits, point and minus only; 9 characters

    w.set_focus(&w["code"]);
    type(w["code"], U"13.4x5");
    EXPECT_EQ(w["code"].text(), "1345");

    w.set_focus(&w["text"]);
    type(w["text"], U"收银 ok");
    EXPECT_EQ(w["text"].text(), "收银 ok");
    w["text"].user_key(KeyEvent{keys::kBackspace, 0, 0});
    w["text"].user_key(KeyEvent{keys::kBackspace, 0, 0});
    w["text"].user_key(KeyEvent{keys::kBackspace, 0, 0});
    w["text"].user_key(KeyEvent{keys::kBackspace, 0, 0});
    EXPECT_EQ(w["text"].text(), "收");  // a whole character at a time
}

TEST(FormModel, KeyHandlersSeeKeysFirstAndMaySwallowThem) {
    Window w(sample_form());
    Control& box = w["text"];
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
    w.set_focus(&w["text"]);
    int clicks = 0;
    w["picture_button"].on_click = [&] { ++clicks; };
    EXPECT_TRUE(w["picture_button"].user_click());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(w.focused(), &w["text"]);
}

TEST(FormModel, DisabledOrHiddenControlsTakeNoInput) {
    Window w(sample_form());
    int clicks = 0;
    w["check"].on_click = [&] { ++clicks; };
    w["check"].set_enabled(false);
    EXPECT_FALSE(w["check"].user_click());
    w["check"].set_enabled(true);
    w.set_enabled(false);
    EXPECT_FALSE(w["check"].user_click());
    w.set_enabled(true);
    w.block(true);  // a modal window is open over it
    EXPECT_FALSE(w["check"].user_click());
    w.block(false);
    EXPECT_TRUE(w["check"].user_click());
    EXPECT_EQ(clicks, 1);

    // Controls on a tab page that is not shown cannot be reached.
    EXPECT_FALSE(w["page_one_box"].shown());
    w["tabs"].set_value(1);
    EXPECT_TRUE(w["page_one_box"].shown());
}

TEST(FormModel, DisablingTheFocusedControlDropsTheFocus) {
    Window w(sample_form());
    int lost = 0;
    w["amount"].on_lost_focus = [&] { ++lost; };
    w.set_focus(&w["amount"]);
    w["amount"].set_enabled(false);
    EXPECT_EQ(w.focused(), nullptr);
    EXPECT_EQ(lost, 1);
}

}  // namespace
}  // namespace corvanta

// The program's message box: layout from the request, grown to its text, the default title, and
// how it closes.
#include <string>
#include <vector>

#include "names/message_box_window.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"
#include "shell_fixture.h"

namespace corvanta::testing {
namespace {

// Shared state is created and the screen set to 1366x768, so every position below can be computed.
class MessageBoxTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        create_shared_state();
        rt->set_screen(1366, 768);
    }
};

// show_message(text, title, extra width, extra height) returns 1 when confirmed. The design box is
// 280x130 and centred. An extra 100 makes it 380 wide and moves it 50 left, so its centre stays,
// and the 64-wide button sits at (380-64)/2 = 158. The text and title widen by the same 100, and
// the close button moves right with the box. An empty title gives 提示.
TEST_F(MessageBoxTest, ExtraWidthEnlargesAroundTheCentreAndKeepsTheButtonCentred) {
    rt->arm(names::message_box::kWindow, [&](Window& w) {
        EXPECT_EQ(w.width(), 380);
        EXPECT_EQ(w.height(), 130);
        EXPECT_EQ(w.left(), (1366 / 2 - 280 / 2) - 50);
        EXPECT_EQ(w.top(), 768 / 2 - 130 / 2);
        EXPECT_EQ(w[names::message_box::kConfirmButton].left(), (380 - 64) / 2);
        EXPECT_EQ(w[names::message_box::kConfirmButton].top(), 94);
        EXPECT_EQ(w[names::message_box::kCloseButton].left(), 347);
        EXPECT_EQ(w[names::message_box::kText].width(), 348);
        EXPECT_EQ(w[names::message_box::kTitle].width(), 302);
        EXPECT_EQ(w[names::message_box::kTitle].text(), "提示");  // empty title
        rt->click(w[names::message_box::kConfirmButton]);
    });
    EXPECT_EQ(show_message("友情提醒：抱歉，密码错误", "", 100, 0), 1);
}

// An extra height of 40 makes the box 170 high and raises it by 20. The button moves from 94 to
// 134, and the frame follows. The close button returns 0.
TEST_F(MessageBoxTest, ExtraHeightMovesTheConfirmButtonDown) {
    rt->arm(names::message_box::kWindow, [&](Window& w) {
        EXPECT_EQ(w.height(), 170);
        EXPECT_EQ(w.top(), (768 / 2 - 130 / 2) - 20);
        EXPECT_EQ(w[names::message_box::kConfirmButton].top(), 134);
        EXPECT_EQ(w[names::message_box::kFrame].height(), 170);
        EXPECT_EQ(w[names::message_box::kText].text(), "第一行\n第二行");  // CR LF breaks the line
        EXPECT_EQ(w[names::message_box::kTitle].text(), "警告");
        rt->click(w[names::message_box::kCloseButton]);
    });
    EXPECT_EQ(show_message("第一行\r\n第二行", "警告", 0, 40), 0);
}

TEST_F(MessageBoxTest, TheBoxGrowsDownwardsUntilItsWholeTextShows) {
    // Text measured as 10 pixels a character and 16 a line: the label, 248 wide and 32 high at
    // design, holds 24 characters a line and two lines.
    rt->set_text_metrics(10, 16);
    struct Case {
        const char* name;
        std::string text;
        int extra_width, extra_height;
        int height;  // of the box shown
    };
    const std::string line(24, 'x');
    // The label holds two lines of 32 pixels. Five lines need 5 × 16 = 80 plus a margin of 6,
    // which replace the label's 32: 130 + 80 + 6 - 32 = 184. The 49 characters of two full lines
    // and a "y" wrap onto a third line (48 + 6 - 32). A box 100 wider fits them in two lines. 200
    // lines stop at the screen's 768.
    const std::vector<Case> cases = {
        {"two short lines fit the design", "a\r\nb", 0, 0, 130},
        {"the caller's size is kept when the text fits it", "a", 0, 40, 170},
        {"five lines: 80 pixels and the margin", "1\r\n2\r\n3\r\n4\r\n5", 0, 0, 130 + 80 + 6 - 32},
        {"a line wider than the label wraps", line + line + "y", 0, 0, 130 + 48 + 6 - 32},
        {"a wider box wraps later: two lines fit", line + line + "y", 100, 0, 130},
        {"never past the screen", std::string(200, '\n'), 0, 0, 768},
        {"nearly a screen high: grown, not scrolled", std::string(40, '\n'), 0, 0,
         130 + 41 * 16 + 6 - 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rt->arm(names::message_box::kWindow, [&](Window& w) {
            EXPECT_EQ(w.height(), c.height);
            // The box grows evenly up and down. For a height of 184: 384 - 65 - 27 = 292.
            EXPECT_EQ(w.top(), 768 / 2 - 130 / 2 - (c.height - 130) / 2) << "still centred";
            Control& text = w[names::message_box::kText];
            // The label and the button move down by exactly the growth.
            EXPECT_EQ(text.height(), 32 + c.height - 130);
            EXPECT_EQ(w[names::message_box::kConfirmButton].top(), 94 + c.height - 130)
                << "the button below the text";
            EXPECT_GE(w.width(), 280 + c.extra_width) << "never smaller than asked";
            EXPECT_GE(w.height(), 130 + c.extra_height) << "never smaller than asked";
            rt->click(w[names::message_box::kConfirmButton]);
        });
        show_message(c.text, "", c.extra_width, c.extra_height);
    }
}

// 61 lines of 16 pixels need 976, more than the 768 screen. The box is therefore capped at the
// screen, with its top at 0, and the text moves into a multiline scrolled box in the label's
// place.
TEST_F(MessageBoxTest, ATextTallerThanTheScreenScrollsAboveTheButton) {
    rt->set_text_metrics(10, 16);
    std::string text;
    for (int i = 1; i <= 60; ++i) text += "第" + std::to_string(i) + "行\r\n";
    text += "注意事项：最后一行";
    rt->arm(names::message_box::kWindow, [&](Window& w) {
        EXPECT_EQ(w.height(), 768);
        EXPECT_EQ(w.top(), 0);
        Control& label = w[names::message_box::kText];
        Control& box = w[names::message_box::kScrolledText];
        EXPECT_FALSE(label.shown());
        ASSERT_TRUE(box.shown()) << "the text is shown where it can scroll";
        EXPECT_TRUE(box.multiline());
        // The last line is nine CJK characters of 3 UTF-8 bytes each, hence 27.
        EXPECT_EQ(box.text().substr(box.text().size() - 27), "注意事项：最后一行");
        EXPECT_EQ(box.left(), label.left());
        EXPECT_EQ(box.top(), label.top());
        EXPECT_EQ(box.width(), label.width());
        EXPECT_EQ(box.height(), label.height());
        Control& confirm = w[names::message_box::kConfirmButton];
        EXPECT_GE(confirm.top(), box.top() + box.height()) << "the button below the text";
        EXPECT_LE(confirm.top() + confirm.height(), w.height()) << "and on the screen";
        // Read, not edited: a scanner's digits and a backspace leave it as it is; Enter still
        // confirms.
        const std::string shown = box.text();
        rt->press_key(w, '1', U'1');
        rt->press_key(w, keys::kBackspace);
        EXPECT_EQ(box.text(), shown);
        EXPECT_FALSE(w.closed());
        rt->press_key(w, keys::kEnter);
        EXPECT_TRUE(w.closed());
    });
    // The extra 50 and 250 are still capped by the screen's height.
    EXPECT_EQ(show_message(text, "是否卡券核销？", 50, 250), 1);

    // A text that fits leaves the scrolled box hidden, and keys pass on as before.
    rt->arm(names::message_box::kWindow, [&](Window& w) {
        EXPECT_TRUE(w[names::message_box::kText].shown());
        EXPECT_FALSE(w[names::message_box::kScrolledText].shown());
        // press_key gives false when the box lets the key pass on.
        EXPECT_FALSE(rt->press_key(w, '1', U'1'));
        rt->press_key(w, keys::kEnter);
    });
    EXPECT_EQ(show_message("退款成功"), 1);
}

// Enter returns 1. A close through the system's command returns 0, as the close button does.
TEST_F(MessageBoxTest, EnterConfirmsAndOtherWaysOfClosingGiveZero) {
    rt->arm(names::message_box::kWindow, [&](Window& w) {
        EXPECT_FALSE(rt->press_key(w, 'A', U'a'));  // other keys pass on
        EXPECT_FALSE(w.closed());
        rt->press_key(w, keys::kEnter);
    });
    EXPECT_EQ(show_message("a"), 1);
    rt->arm(names::message_box::kWindow,
            [](Window& w) { w.close(); });  // the system's close command
    EXPECT_EQ(show_message("b"), 0);
}

}  // namespace
}  // namespace corvanta::testing

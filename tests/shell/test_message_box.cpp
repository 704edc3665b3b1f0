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

class MessageBoxTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        create_shared_state();
        rt->set_screen(1366, 768);
    }
};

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
    const std::vector<Case> cases = {
        {"two short lines fit the design", "a\r\nb", 0, 0, 130},
        {"the caller's size is kept when the text fits it", "a", 0, 40, 170},
        {"five lines: 80 pixels and the margin", "1\r\n2\r\n3\r\n4\r\n5", 0, 0, 130 + 80 + 6 - 32},
        {"a line wider than the label wraps", line + line + "y", 0, 0, 130 + 48 + 6 - 32},
        {"a wider box wraps later: two lines fit", line + line + "y", 100, 0, 130},
        {"never past the screen", std::string(200, '\n'), 0, 0, 768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rt->arm(names::message_box::kWindow, [&](Window& w) {
            EXPECT_EQ(w.height(), c.height);
            EXPECT_EQ(w.top(), 768 / 2 - 130 / 2 - (c.height - 130) / 2) << "still centred";
            Control& text = w[names::message_box::kText];
            EXPECT_EQ(text.height(), 32 + c.height - 130);
            EXPECT_EQ(w[names::message_box::kConfirmButton].top(), 94 + c.height - 130)
                << "the button below the text";
            rt->click(w[names::message_box::kConfirmButton]);
        });
        show_message(c.text, "", c.extra_width, c.extra_height);
    }
}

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

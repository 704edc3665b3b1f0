// The program's message box: layout from the request, the default title, and how it closes.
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

// The Baidu wallet page: its collect key only asks for parameters, Enter in the amount does so
// unless the box is empty or exactly "-", its cancel key changes nothing, its amount box empties
// and lights its frame when entered, and its picture button opens the wallet page of the build.
#include <cstdlib>
#include <string>
#include <vector>

#include "forms/cashier_pictures.h"
#include "names/cashier_window.h"
#include "payments/baidu_page.h"
#include "test_wechat_fixture.h"

namespace corvanta::testing {
namespace {

namespace pictures = forms::pictures;
namespace bd = names::cashier;

constexpr const char* kAskForParameters = "请先配置百度支付参数";

class BaiduPageTest : public WeChatPageTest {
  public:
    void SetUp() override {
        WeChatPageTest::SetUp();
        attach_baidu_page(cashier());
        box(bd::kPages).set_value(2);
        rt->focus(box(bd::kBaiduPage.amount));
    }

    /// Every control's text, check, enabled and picture, and the focus: the whole page as it is.
    std::string snapshot() {
        std::string out;
        for (const auto& c : cashier().controls())
            out += c->name() + "=" + c->text() + "|" + std::to_string(c->checked()) +
                   std::to_string(c->enabled()) + "|" + c->pictures().normal + "\n";
        return out + "focus=" + (cashier().focused() ? cashier().focused()->name() : "");
    }
};

TEST_F(BaiduPageTest, EnterAsksForParametersUnlessTheAmountIsEmptyOrAMinusAlone) {
    struct Case {
        const char* typed;
        bool asks;
    };
    for (const Case& c : {Case{"12", true}, Case{"1-2", true}, Case{"-1", true}, Case{"0.5", true},
                          Case{"-", false}, Case{"", false}}) {
        SCOPED_TRACE(c.typed);
        rt->focus(box(bd::kBaiduPage.amount));
        rt->type_text(cashier(), c.typed);
        answer_messages();
        rt->press_key(cashier(), keys::kEnter);
        if (c.asks) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, kAskForParameters);
            EXPECT_EQ(messages[0].title, "");
            EXPECT_EQ(messages[0].extra_width, 0);
            EXPECT_EQ(messages[0].extra_height, 0);
        } else {
            EXPECT_TRUE(messages.empty());
        }
        // The program leaves the amount as it is; its message takes the focus from the box and
        // gives it back, and the box empties when it gets the focus.
        EXPECT_EQ(box(bd::kBaiduPage.amount).text(), c.asks ? "" : c.typed);
        EXPECT_TRUE(server->requests().empty());
        fresh();
    }
}

TEST_F(BaiduPageTest, TheCollectKeyAsksForParametersWhateverTheAmount) {
    for (const char* typed : {"", "-", "12"}) {
        SCOPED_TRACE(typed);
        rt->focus(box(bd::kBaiduPage.amount));
        rt->type_text(cashier(), typed);
        answer_messages();
        rt->click(box(bd::kBaiduPage.collect_key));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, kAskForParameters);
        messages.clear();
    }
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(BaiduPageTest, TheCancelKeyAndEscLeaveThePageExactlyAsItWas) {
    rt->type_text(cashier(), "12");
    const std::string before = snapshot();
    rt->press_key(cashier(), keys::kEscape);
    EXPECT_EQ(snapshot(), before);
    rt->click(box(bd::kBaiduPage.cancel_key));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(box(bd::kBaiduPage.amount).text(), "12");
}

TEST_F(BaiduPageTest, TheAmountBoxEmptiesWhenEnteredAndItsFrameFollowsTheFocus) {
    Control& amount = box(bd::kBaiduPage.amount);
    Control& frame = box(bd::kBaiduPage.amount_frame);
    EXPECT_EQ(frame.pictures().normal, pictures::kAmountFrameBdFocus);
    rt->type_text(cashier(), "12.5");
    rt->focus(box(bd::kBaiduPage.goods));
    EXPECT_EQ(frame.pictures().normal, pictures::kAmountFrameBd);
    EXPECT_EQ(amount.text(), "12.5") << "leaving the box keeps its text";
    rt->focus(amount);
    EXPECT_EQ(amount.text(), "");
    EXPECT_EQ(frame.pictures().normal, pictures::kAmountFrameBdFocus);
}

TEST_F(BaiduPageTest, TheWalletButtonOpensTheAddressOfTheBuild) {
    setenv("CORVANTA_BAIDU_WALLET_PAGE_URL", "https://wallet.example.com/?shop=1", 1);
    rt->click(box(bd::kBaiduPage.page_button));
    unsetenv("CORVANTA_BAIDU_WALLET_PAGE_URL");
    ASSERT_EQ(rt->opened_addresses().size(), 1u);
    EXPECT_EQ(rt->opened_addresses()[0].url, "https://wallet.example.com/?shop=1");
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace corvanta::testing

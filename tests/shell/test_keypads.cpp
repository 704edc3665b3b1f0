// The on-screen keypads of the WeChat and Alipay pages: a button focuses its page's amount box when
// the focus is elsewhere (which empties the box) and presses a key that the box takes at the next
// event turn as a typed one; the point button presses what the box's text calls for. The Baidu
// keypad does nothing. Over the WeChat page's fixture with the other pages and the keypads bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../payments/test_wechat_fixture.h"
#include "names/cashier_window.h"
#include "payments/alipay_page.h"
#include "payments/baidu_page.h"
#include "shared/exchange_guard.h"
#include "shell/keypads.h"

namespace corvanta::testing {
namespace {

using names::cashier::PaymentPage;

struct KeypadPage {
    const char* label;
    const PaymentPage& names;
    int index;  // its page of 选择夹1
};
const KeypadPage kKeypadPages[] = {{"WeChat", names::cashier::kWechatPage, 0},
                                   {"Alipay", names::cashier::kAlipayPage, 1}};

// A keypad button by what it shows: a digit, "." for the point, "<" for the delete button.
const char* button(const PaymentPage& page, char shown) {
    if (shown == '.') return page.point_key;
    if (shown == '<') return page.erase_key;
    return page.digit_keys[shown - '0'];
}

class KeypadTest : public WeChatPageTest {
  public:
    void SetUp() override {
        WeChatPageTest::SetUp();
        attach_alipay_page(cashier());
        attach_baidu_page(cashier());
        attach_keypads(cashier());
    }

    void show_page(int index) { box(names::cashier::kPages).set_value(index); }

    /// Clicks the buttons one by one, each followed by the event turn that lets its keys arrive.
    void click_keys(const PaymentPage& page, const std::string& shown) {
        for (char c : shown) {
            ASSERT_TRUE(rt->click(box(button(page, c)))) << c;
            rt->do_events();
        }
    }
};

struct KeypadCase {
    bool focus_elsewhere;  // the goods box has the focus, the amount keeps what was typed
    const char* typed;     // into the amount box beforehand
    char shown;            // the button clicked
    const char* result;    // the amount box once the keys arrived
};

TEST_F(KeypadTest, AButtonTypesItsKeyIntoThePagesAmountAsTheBoxTakesTypedKeys) {
    const std::vector<KeypadCase> cases = {
        {false, "", '.', "0."},
        {false, "0", '.', "0."},
        {false, "00", '.', "00."},
        {false, "000", '.', "000"},  // its integer is 0 and it is not "0" or "00"
        {false, "12", '.', "12."},
        {false, "12.", '.', "12."},
        {false, "-", '.', "-"},
        {false, "-", '7', "-7"},
        {false, "123456789", '.', "123456789"},  // nine characters: the limit refuses more
        {false, "123456789", '5', "123456789"},
        {false, "123456789", '<', "12345678"},
        {false, "12", '5', "125"},
        {false, "12.", '0', "12.0"},
        {false, "", '<', ""},
        {true, "12", '7', "7"},  // the focus arriving empties the box first
        {true, "12", '.', "0."},
        {true, "12", '<', ""},
    };
    for (const KeypadPage& page : kKeypadPages) {
        for (const KeypadCase& c : cases) {
            SCOPED_TRACE(std::string(page.label) + " typed \"" + c.typed + "\", button " + c.shown +
                         (c.focus_elsewhere ? ", focus elsewhere" : ""));
            show_page(page.index);
            Control& amount = box(page.names.amount);
            Control& goods = box(page.names.goods);
            ASSERT_TRUE(rt->focus(goods));
            ASSERT_TRUE(rt->focus(amount));
            rt->type_text(cashier(), c.typed);
            ASSERT_EQ(amount.text(), c.typed);
            if (c.focus_elsewhere) {
                ASSERT_TRUE(rt->focus(goods));
            }

            ASSERT_TRUE(rt->click(box(button(page.names, c.shown))));
            EXPECT_TRUE(amount.has_focus());
            // The keys wait for the event turn after the click.
            EXPECT_EQ(amount.text(), c.focus_elsewhere ? "" : c.typed);
            rt->do_events();
            EXPECT_EQ(amount.text(), c.result);
            EXPECT_TRUE(amount.has_focus());
        }
    }
}

TEST_F(KeypadTest, AnAmountClickedInFullIsCollected) {
    // A second point adds nothing; the amount typed on the keypad is what the payment charges.
    click_keys(names::cashier::kWechatPage, "12.5.");
    EXPECT_EQ(box(names::cashier::kWechatPage.amount).text(), "12.5");
    ASSERT_TRUE(rt->click(box(names::cashier::kWechatPage.collect_key)));
    scan(kPaidCode);
    ASSERT_EQ(bill_rows().size(), 1u);
    EXPECT_EQ(bill_rows()[0].amount, "12.5");
    EXPECT_EQ(bill_rows()[0].state, "成功");

    show_page(1);
    ASSERT_TRUE(rt->focus(box(names::cashier::kAlipayPage.goods)));
    click_keys(names::cashier::kAlipayPage, "8.<<3.05");
    EXPECT_EQ(box(names::cashier::kAlipayPage.amount).text(), "3.05");
}

// The keypad only types: an amount it types that is no charge is refused at the collect key like
// a typed one, and stays in the box as clicked.
TEST_F(KeypadTest, AnAmountClickedThatIsNoChargeIsRefusedAtTheCollectKey) {
    for (const std::string clicked : {"0.001", "0.00", "0"}) {
        SCOPED_TRACE(clicked);
        ASSERT_TRUE(rt->focus(box(names::cashier::kWechatPage.goods)));
        click_keys(names::cashier::kWechatPage, clicked);
        ASSERT_EQ(box(names::cashier::kWechatPage.amount).text(), clicked);
        answer_messages();
        ASSERT_TRUE(rt->click(box(names::cashier::kWechatPage.collect_key)));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text,
                  "收款金额须是0.01至21474836.47元之间的数字，最多两位小数，请重新输入！");
        // The message takes the focus from the amount box the keypad typed in and gives it
        // back: the box empties when it gets the focus.
        EXPECT_EQ(box(names::cashier::kWechatPage.amount).text(), "");
        EXPECT_FALSE(box(names::cashier::kWechatPage.scan).enabled());
        messages.clear();
    }
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(KeypadTest, TheBaiduKeypadChangesNothing) {
    show_page(2);
    Control& amount = box(names::cashier::kBaiduPage.amount);
    ASSERT_TRUE(rt->focus(amount));
    rt->type_text(cashier(), "12");
    click_keys(names::cashier::kBaiduPage, "0123456789.<");
    EXPECT_EQ(amount.text(), "12");
    EXPECT_TRUE(amount.has_focus());
    EXPECT_EQ(box(names::cashier::kWechatPage.amount).text(), "");
    EXPECT_EQ(box(names::cashier::kAlipayPage.amount).text(), "");
}

TEST_F(KeypadTest, KeysClickedDuringAPaymentsPollArriveThereAndLeaveThePaymentAlone) {
    sandbox::WeChatPayScript s = script_for(kPaidCode);
    s.micropay = sandbox::MicropayOutcome::UserPaying;
    s.pending_queries = 2;
    set_scripts({s});
    Control& amount = box(names::cashier::kWechatPage.amount);
    bool polling = false;
    std::string during_poll;
    // Inside the micropay exchange: its reply starts the poll, whose first wait runs 3000 ms.
    rt->during_exchange([&] {
        const std::int64_t t = rt->steady_ms();
        rt->schedule_at(t + 1500, [&] {
            polling = exchange_under_way();
            rt->click(box(names::cashier::kWechatPage.digit_keys[8]));
        });
        rt->schedule_at(t + 1600, [&] { rt->click(box(names::cashier::kWechatPage.point_key)); });
        rt->schedule_at(t + 1700, [&] { during_poll = amount.text(); });
    });

    pay("12.5");

    EXPECT_TRUE(polling);
    EXPECT_EQ(during_poll, "8.");
    EXPECT_EQ(posts("pay/micropay").size(), 1u);
    EXPECT_EQ(posts("pay/orderquery").size(), 3u);
    ASSERT_EQ(bill_rows().size(), 1u);
    EXPECT_EQ(bill_rows()[0].amount, "12.5");  // the amount asked for, not the one typed meanwhile
    EXPECT_EQ(bill_rows()[0].state, "成功");
    // The payment's closing steps leave the box ready for the next amount.
    EXPECT_EQ(amount.text(), "");
    EXPECT_TRUE(amount.has_focus());
}

}  // namespace
}  // namespace corvanta::testing

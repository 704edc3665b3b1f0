// Signing the shop in: the two requests, what a good sign-in fills and opens, every refusal, the
// remember boxes and the login page's keys.
#include <filesystem>

#include "common/field_cipher.h"
#include "names/cashier_window.h"
#include "names/login_window.h"
#include "names/message_box_window.h"
#include "shared/shared_state.h"
#include "shell/remembered_sign_in.h"
#include "shell/sign_in.h"
#include "shell_fixture.h"

namespace corvanta::testing {
namespace {

using sandbox::FaultKind;

class SignInTest : public ShellTest {
  protected:
    // Every test begins with the program started without error and the login window enabled.
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_EQ(start(), nullptr);
        ASSERT_TRUE(login().enabled());
    }
    // Setting these texts unticks the remember boxes (see RememberBoxRules), so tests tick the
    // boxes only after calling this.
    void type_sign_in(const std::string& account, const std::string& password) {
        login()[names::login::kAccount].set_text(account);
        login()[names::login::kPassword].set_text(password);
    }
    // Config.ini is read with the key number of kFieldKey, so the test sees the remembered fields
    // already deciphered.
    RememberedSignIn remembered() {
        return read_remembered_sign_in(program_folder() + "/Config.ini", key_number(kFieldKey));
    }
    // The cashier window exists only after a good sign-in, so finding it by name is the test's
    // sign of success.
    bool cashier_open() { return rt->find_window(names::cashier::kWindow) != nullptr; }
};

// The merchant name carries an emoji so the test can show that the shared state keeps UTF-8 text.
// A good sign-in makes exactly one login request and one account request.
TEST_F(SignInTest, AcceptedSignInFillsTheRecordsHidesLoginAndOpensTheCashierWindow) {
    config().accounts["demo"].info.merchant_name = "好再来小卖部😀";
    apply_config();
    type_sign_in("demo", "demo123");
    confirm_messages();
    // The checks right after this click rely on the whole sign-in, message box included, having
    // run inside it.
    rt->click(login()[names::login::kSignIn]);

    expect_single_message("友情提醒", "友情提醒：恭喜您登陆成功");
    EXPECT_FALSE(login().visible());
    EXPECT_TRUE(cashier_open());
    const SharedState& s = shared_state();
    const AccountInfoReply& sent = config().accounts["demo"].info;
    EXPECT_EQ(s.shop.account, "demo");
    EXPECT_EQ(s.shop.login_password, "demo123");
    EXPECT_EQ(s.shop.login_result, "登陆成功");
    EXPECT_EQ(s.shop.merchant_name,
              "好再来小卖部😀");  // a UTF-8 field keeps what GBK could not hold
    EXPECT_EQ(s.payment.wechat_appid, sent.wechat_appid);
    EXPECT_EQ(s.payment.wechat_api_key, sent.wechat_api_key);
    EXPECT_EQ(s.payment.alipay_account, sent.alipay_account);
    EXPECT_EQ(s.payment.wechat_sub_mch_id, sent.wechat_sub_mch_id);
    EXPECT_EQ(s.shop.merchant_status, sent.merchant_status);
    EXPECT_EQ(server_->http().requests_for("/login.php").size(), 1u);
    EXPECT_EQ(server_->http().requests_for("/queryinfo.php").size(), 1u);
}

TEST_F(SignInTest, RefusalShakesThenShowsTheServersReasonWiderAndKeepsTheWindow) {
    type_sign_in("demo", "wrong");
    const int left = login().left();
    std::vector<int> lefts;
    for (int t : {10, 90, 130, 210, 250, 330}) {
        rt->schedule_at(rt->steady_ms() + t, [&] { lefts.push_back(login().left()); });
    }
    const std::int64_t clicked_at = rt->steady_ms();
    // The handler is armed by hand rather than through confirm_messages, so it can record the time
    // and check the width before confirming.
    rt->arm(names::message_box::kWindow, [&](Window& box) {
        messages.push_back({box[names::message_box::kTitle].text(),
                            box[names::message_box::kText].text(), rt->steady_ms()});
        EXPECT_EQ(box.width(), 380);
        rt->click(box[names::message_box::kConfirmButton]);
    });
    rt->click(login()[names::login::kSignIn]);

    EXPECT_EQ(lefts, (std::vector<int>{left + 10, left, left + 10, left, left + 10, left}));
    expect_single_message("友情提醒", "友情提醒：抱歉，用户名或密码错误");
    // 360 ms after the click is after the last shake sample at 330, so the box comes only once the
    // shake has ended.
    EXPECT_EQ(messages[0].at_ms, clicked_at + 360);
    EXPECT_EQ(login()[names::login::kStatus].text(), "状态：登录失败...");
    EXPECT_TRUE(login().visible());
    EXPECT_FALSE(cashier_open());
    EXPECT_TRUE(server_->http().requests_for("/queryinfo.php").empty());
    EXPECT_FALSE(std::filesystem::exists(program_folder() + "/Config.ini"));
}

// A refused sign-in leaves the login window in sight with its notice line moving; once signed in,
// the login window is hidden for good and only the cashier window's line goes on.
TEST_F(SignInTest, OnlyTheNoticeLineInSightMovesAfterTheSignIn) {
    // The login line is held across both sign-ins. A refusal leaves it moving 10 pixels per 200
    // ms, but once signed in it stops while the cashier line moves instead.
    Control& login_line = login()[names::login::kNoticeLine];
    confirm_messages();
    type_sign_in("demo", "wrong");
    rt->click(login()[names::login::kSignIn]);
    int left = login_line.left();
    rt->advance(200);
    EXPECT_EQ(login_line.left(), left - 10);

    type_sign_in("demo", "demo123");
    confirm_messages();
    rt->click(login()[names::login::kSignIn]);
    ASSERT_TRUE(cashier_open());
    ASSERT_FALSE(login().visible());
    Control& cashier_line =
        (*rt->find_window(names::cashier::kWindow))[names::cashier::kNoticeLine];
    left = login_line.left();
    const int cashier_left = cashier_line.left();
    rt->advance(200);
    EXPECT_EQ(login_line.left(), left);
    EXPECT_EQ(cashier_line.left(), cashier_left - 10);
}

// The reply is compared exactly: a trailing space makes the success text a refusal. Its text is
// shown after the usual prefix.
TEST_F(SignInTest, AnyOtherTextThanTheSuccessTextIsARefusal) {
    config().accounts["demo"].refusal_reason = "登陆成功 ";
    apply_config();
    type_sign_in("demo", "wrong");
    confirm_messages();
    rt->click(login()[names::login::kSignIn]);
    expect_single_message("友情提醒", "友情提醒：抱歉，登陆成功 ");
    EXPECT_FALSE(cashier_open());
}

// A reply with only 16 fields is too short. It gives an error box and a failed status, stores no
// payment data and still keeps the login window.
TEST_F(SignInTest, ShortAccountReplyFailsTheSignInButKeepsTheLoginWindow) {
    config().account_field_count = 16;
    apply_config();
    type_sign_in("demo", "demo123");
    login()[names::login::kRememberAccount].set_checked(true);
    confirm_messages();
    rt->click(login()[names::login::kSignIn]);
    expect_single_message("错误", "数据获取失败");
    EXPECT_EQ(login()[names::login::kStatus].text(), "状态：登录失败...");
    EXPECT_TRUE(login().visible());
    EXPECT_FALSE(cashier_open());
    EXPECT_EQ(shared_state().payment.wechat_appid, "");
    EXPECT_EQ(remembered().account, "demo");  // remembered before the account request
}

// Each fault gets a fresh program. Unlike a short account reply, a login reply without its markers
// shows the error box and then ends the program, seen as ProgramEnded thrown out of the click.
TEST_F(SignInTest, LoginReplyWithoutItsMarkersEndsTheProgram) {
    for (FaultKind fault : {FaultKind::EmptyBody, FaultKind::Garbage, FaultKind::Status500,
                            FaultKind::ResetConnection}) {
        fresh();
        ASSERT_EQ(start(), nullptr);
        server_->http().set_fault("/login.php", fault);
        type_sign_in("demo", "demo123");
        confirm_messages();
        EXPECT_THROW(rt->click(login()[names::login::kSignIn]), ProgramEnded);
        expect_single_message("错误", "数据获取失败");
    }
}

// Spaces are stripped from both fields in the login query. The account request carries the typed
// account with its space percent-encoded, and Config.ini keeps both values as typed.
TEST_F(SignInTest, SpacesAreRemovedForTheLoginButKeptWhereTheyAreTyped) {
    type_sign_in("de mo", "demo 123");
    login()[names::login::kRememberPassword].user_click();  // ticks both
    confirm_messages(2);
    rt->click(login()[names::login::kSignIn]);
    auto logins = server_->http().requests_for("/login.php");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].query, "u_user=demo&u_pass=demo123");
    auto infos = server_->http().requests_for("/queryinfo.php");
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].query, "u_user=de%20mo");
    EXPECT_EQ(remembered().account, "de mo");
    EXPECT_EQ(remembered().password, "demo 123");
}

// The &, = and # characters are percent-encoded, so a typed value can neither add a parameter nor
// cut off the rest of the query.
TEST_F(SignInTest, QueryValuesCannotChangeTheRequest) {
    type_sign_in("demo&u_pass=x", "a#b");
    confirm_messages();
    rt->click(login()[names::login::kSignIn]);
    auto logins = server_->http().requests_for("/login.php");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].query, "u_user=demo%26u_pass%3Dx&u_pass=a%23b");
}

// A password without its account is not a case, because ticking the password box also ticks the
// account box.
TEST_F(SignInTest, RememberBoxesDecideWhatConfigIniKeeps) {
    struct Case {
        bool account, password;
        const char* kept_account;
        const char* kept_password;
    } cases[] = {
        {false, false, "", ""},
        {true, false, "demo", ""},
        {true, true, "demo", "demo123"},
    };
    for (const auto& c : cases) {
        fresh();
        ASSERT_EQ(start(), nullptr);
        type_sign_in("demo", "demo123");
        login()[names::login::kRememberAccount].set_checked(c.account);
        login()[names::login::kRememberPassword].set_checked(c.password);
        confirm_messages();
        rt->click(login()[names::login::kSignIn]);
        EXPECT_EQ(remembered().account, c.kept_account);
        EXPECT_EQ(remembered().password, c.kept_password);
    }
}

// Ticking the password ticks the account, and unticking the account unticks both. Editing the
// password unticks only its own box, while editing the account unticks both.
TEST_F(SignInTest, RememberBoxRules) {
    Window& w = login();
    Control& keep_account = w[names::login::kRememberAccount];
    Control& keep_password = w[names::login::kRememberPassword];
    rt->click(keep_password);
    EXPECT_TRUE(keep_password.checked());
    EXPECT_TRUE(keep_account.checked());  // a password is only remembered with its account
    rt->click(keep_account);
    EXPECT_FALSE(keep_account.checked());
    EXPECT_FALSE(keep_password.checked());

    rt->click(keep_password);
    w[names::login::kPassword].set_text("x");  // editing a remembered password forgets it
    EXPECT_FALSE(keep_password.checked());
    EXPECT_TRUE(keep_account.checked());
    rt->click(keep_password);
    w[names::login::kAccount].set_text("y");  // editing a remembered account forgets both
    EXPECT_FALSE(keep_account.checked());
    EXPECT_FALSE(keep_password.checked());
}

// Enter in the account box sends nothing; Tab moves focus to the password box, and Enter there
// sends one login request.
TEST_F(SignInTest, EnterSignsInOnlyFromThePasswordBoxAndTabMovesThere) {
    Window& w = login();
    type_sign_in("demo", "demo123");
    ASSERT_TRUE(rt->focus(w[names::login::kAccount]));
    rt->press_key(w, keys::kEnter);
    EXPECT_TRUE(server_->http().requests_for("/login.php").empty());
    rt->press_key(w, keys::kTab);
    EXPECT_EQ(w.focused(), &w[names::login::kPassword]);
    confirm_messages();
    rt->press_key(w, keys::kEnter);
    EXPECT_EQ(server_->http().requests_for("/login.php").size(), 1u);
}

// The focused box and its label take the focus colours and label picture. When focus moves on, the
// first pair goes back to the normal look.
TEST_F(SignInTest, FocusLookOfTheBoxesAndTheirLabels) {
    Window& w = login();
    rt->focus(w[names::login::kAccount]);
    EXPECT_EQ(w[names::login::kAccount].back_colour(), 0xAAB258u);
    EXPECT_EQ(w[names::login::kAccount].text_colour(), 0xFFFFFFu);
    EXPECT_EQ(w[names::login::kAccountCaption].pictures().normal, "field_label_focus.png");
    EXPECT_EQ(w[names::login::kAccountCaption].text_colour(), 0xFFFFFFu);
    rt->focus(w[names::login::kPassword]);
    EXPECT_EQ(w[names::login::kAccount].back_colour(), 0xE1E1E1u);
    EXPECT_EQ(w[names::login::kAccount].text_colour(), 0x606060u);
    EXPECT_EQ(w[names::login::kAccountCaption].pictures().normal, "field_label_normal.png");
    EXPECT_EQ(w[names::login::kPasswordCaption].pictures().normal, "field_label_focus.png");
}

// The second click at 100 ms lands inside the shake, before the reason box at 360 ms. It adds
// neither a request nor a message.
TEST_F(SignInTest, SecondSignInDuringTheFirstIsIgnored) {
    type_sign_in("demo", "wrong");
    rt->schedule_at(rt->steady_ms() + 100,
                    [&] { rt->click(login()[names::login::kSignIn]); });  // during the shake
    confirm_messages();
    rt->click(login()[names::login::kSignIn]);
    EXPECT_EQ(server_->http().requests_for("/login.php").size(), 1u);
    EXPECT_EQ(messages.size(), 1u);
}

// Clicking the tab of the page already shown (page 0) moves neither the tab nor the page.
TEST_F(SignInTest, TabButtonOfTheShownPageChangesNothing) {
    Window& w = login();
    int top = w[names::login::kSignInTab].top();
    rt->click(w[names::login::kSignInTab]);
    EXPECT_EQ(w[names::login::kSignInTab].top(), top);
    EXPECT_EQ(w[names::login::kPages].value(), 0);
}

}  // namespace
}  // namespace corvanta::testing

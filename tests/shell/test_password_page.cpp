// The password page of LoginWindow: the captcha, the local checks, the post the maker's server
// decodes, every reply it knows and the ones it does not.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/encoding.h"
#include "names/login_window.h"
#include "names/message_box_window.h"
#include "platform/services/files.h"
#include "platform/services/http_testing.h"
#include "shell/password_page.h"
#include "shell_fixture.h"

namespace corvanta::testing {
namespace {

namespace n = names::login;
using sandbox::FaultKind;
using sandbox::HttpRequest;
using sandbox::HttpResponse;

constexpr const char* kPage = "/changcepaw.php";

std::string alert(const std::string& text) {
    return "<script>alert('" + text + "');history.back();</script>";
}

class PasswordPageTest : public ShellTest {
  protected:
    // Every test starts on the password page. start() must return nullptr, the login window must
    // be enabled and the change-password tab must take the click. A failed ASSERT here ends the
    // test before its body runs.
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_EQ(start(), nullptr);
        ASSERT_TRUE(login().enabled());
        ASSERT_TRUE(rt->click(login()[n::kChangePasswordTab]));
    }

    /// Fills the five boxes; the code box gets its picture first, as when the shop clicks into it.
    void fill(const std::string& account, const std::string& old_password,
              const std::string& new_password, const std::string& again, std::string code = {}) {
        // Focus moves to the code box before its text is set, because focusing it is what fetches
        // a picture and a fresh code. An empty code argument then takes that code, so a plain fill
        // passes both the local check and the server's.
        Window& w = login();
        w[n::kChangeAccount].set_text(account);
        w[n::kOldPassword].set_text(old_password);
        w[n::kNewPassword].set_text(new_password);
        w[n::kNewPasswordAgain].set_text(again);
        rt->focus(w[n::kCaptcha]);
        w[n::kCaptcha].set_text(code.empty() ? account_pages_->last_captcha_code() : code);
    }

    /// The maker's page answers `body` (GBK bytes as sent) whatever it is asked.
    void answer_with(std::string body, std::string content_type = "text/html") {
        // body and content_type are captured by value, so the route keeps answering the same bytes
        // after answer_with returns. A later call replaces the route for kPage.
        server_->http().route(kPage, [body, content_type](const HttpRequest&) {
            HttpResponse response;
            response.body = body;
            response.content_type = content_type;
            return response;
        });
    }

    // A fresh copy of the recorded requests to kPage on each call, so its size counts every post
    // made up to that moment.
    std::vector<HttpRequest> posts() { return server_->http().requests_for(kPage); }

    /// Records the window's left edge at each step of a shake that would start now.
    void watch_shake() {
        // The vector is shared between the fixture and the scheduled callbacks, so it outlives
        // this call. A second watch_shake points shake_ at a new vector, and the earlier callbacks
        // go on filling the old one.
        auto lefts = std::make_shared<std::vector<int>>();
        shake_ = lefts;
        // The six samples fall inside the six phases full_shake expects: out, back, out, back,
        // out, back. watch_shake must therefore run just before the click that starts the shake,
        // or the samples miss their phases.
        for (int t : {10, 90, 130, 210, 250, 330})
            rt->schedule_at(rt->steady_ms() + t,
                            [this, lefts] { lefts->push_back(login().left()); });
    }
    // Empty when watch_shake was never called, which is the value the no-shake rows compare
    // against.
    std::vector<int> shake_seen() const { return shake_ ? *shake_ : std::vector<int>{}; }
    // Built from the left edge at the time of the call, after the shake has ended and the window
    // is back in place. Example: a left edge of 200 gives {210, 200, 210, 200, 210, 200}.
    std::vector<int> full_shake() {
        const int left = login().left();
        return {left + 10, left, left + 10, left, left + 10, left};
    }

    // Success is read as the login window being hidden after the click. A caller that tries a
    // wrong password and then the right one must do it in that order: a success first would hide
    // the window before the second try.
    bool sign_in_with(const std::string& account, const std::string& password) {
        rt->click(login()[n::kSignInTab]);
        login()[n::kAccount].set_text(account);
        login()[n::kPassword].set_text(password);
        confirm_messages();
        rt->click(login()[n::kSignIn]);
        return !login().visible();
    }

  private:
    // Null until the first watch_shake.
    std::shared_ptr<std::vector<int>> shake_;
};

// The selected tab button sits higher and is taller (top 40, height 58) than the unselected one
// (top 60, height 38), and the page index is 3 while the password page shows.
TEST_F(PasswordPageTest, TabButtonShowsThePageInTheSelectedLook) {
    Window& w = login();
    EXPECT_EQ(w[n::kPages].value(), 3);
    EXPECT_EQ(w[n::kChangePasswordTab].top(), 40);
    EXPECT_EQ(w[n::kChangePasswordTab].height(), 58);
    EXPECT_EQ(w[n::kSignInTab].top(), 60);
    EXPECT_EQ(w[n::kSignInTab].height(), 38);
}

TEST_F(PasswordPageTest, ChangedPasswordSignsInAndTheOldOneNoLonger) {
    fill("demo", "demo123", "new-pass", "new-pass");
    confirm_messages();
    // Taken just before the click. A message stamped with this same time shows there was no 360 ms
    // shake before it.
    const std::int64_t clicked_at = rt->steady_ms();
    rt->click(login()[n::kChangePassword]);

    expect_single_message("成功", "修改成功!");
    EXPECT_EQ(messages[0].at_ms, clicked_at);  // no shake
    Window& w = login();
    EXPECT_EQ(w[n::kStatus].text(), "状态：密码修改成功...");
    // A success leaves the password page: the index drops to 0. Every box keeps what was typed.
    EXPECT_EQ(w[n::kPages].value(), 0);
    EXPECT_EQ(w[n::kChangePasswordTab].top(), 40);  // the tab buttons keep their look
    for (const char* box :
         {n::kChangeAccount, n::kOldPassword, n::kNewPassword, n::kNewPasswordAgain, n::kCaptcha})
        EXPECT_FALSE(w[box].text().empty()) << box;

    // The old password is tried first. If the new one went first, its success would hide the
    // window and the second attempt would not be a real sign-in.
    EXPECT_FALSE(sign_in_with("demo", "demo123"));
    EXPECT_TRUE(sign_in_with("demo", "new-pass"));
}

// The sandbox decodes the form as PHP does; what it stores is what the next sign-in must send.
TEST_F(PasswordPageTest, TheFormArrivesWithSpacesRemovedAndEveryValueIntact) {
    // The demo account is copied under a Chinese name so the server knows it, with an old password
    // made of characters that form encoding has to escape.
    config().accounts["店铺一"] = config().accounts["demo"];
    config().accounts["店铺一"].password = "o&=+%#";
    apply_config();
    // The account holds a full-width space and the old password has spaces around it. The post
    // below shows that spaces are removed from every value before sending.
    fill("店铺　一", " o&=+%# ", "n &=+%#中", "n &=+%#中");
    // Read after fill, because fill's focus is what fetched this code.
    const std::string code = account_pages_->last_captcha_code();
    confirm_messages();
    rt->click(login()[n::kChangePassword]);
    expect_single_message("成功", "修改成功!");

    ASSERT_EQ(posts().size(), 1u);
    // Each of &, =, +, % and # is percent-escaped, the Chinese text goes as percent-escaped GBK
    // bytes, and the code is appended as the picture gave it.
    EXPECT_EQ(posts()[0].body,
              "username=%B5%EA%C6%CC%D2%BB&password=o%26%3D%2B%25%23&newpw=n%26%3D%2B%25%23%D6%D0"
              "&renewpw=n%26%3D%2B%25%23%D6%D0&checkcode=" +
                  code);
    // The server stores the decoded password without its space, and that is the text the following
    // sign-in must send.
    EXPECT_EQ(server_->config().accounts.at("店铺一").password, "n&=+%#中");
    EXPECT_TRUE(sign_in_with("店铺一", "n&=+%#中"));
}

TEST_F(PasswordPageTest, LocalRefusalsShakeAndSendNothing) {
    // Each row gives the two new-password texts, the code to type, the expected message and
    // whether the two new-password boxes end up empty. The rows show the rules: length is counted
    // in GBK bytes as typed and checked before the two texts are compared, the texts are compared
    // as typed (so "12 3456" does not match "123456"), and the code must be exactly 4 GBK bytes.
    const struct Case {
        const char* new_password;
        const char* again;
        const char* code;  // nullptr: the picture's code
        const char* message;
        bool new_boxes_emptied;
    } cases[] = {
        {"12345", "12345", nullptr, "密码长度必须大于6位数。", false},
        {"123456", "12345", nullptr, "密码长度必须大于6位数。", false},
        {"1 2 3", "1 2 3", nullptr, "密码长度必须大于6位数。", false},  // 5 bytes as typed
        {"😀😀😀😀😀", "😀😀😀😀😀", nullptr, "密码长度必须大于6位数。", false},
        {"123456", "123457", nullptr, "2次密码输入不一致，请重新输入。", true},
        {"123456", "12 3456", nullptr, "2次密码输入不一致，请重新输入。", true},
        {"123456", "123456", "123", "请输入4位数验证码", false},
        {"123456", "123456", "12345", "请输入4位数验证码", false},
        {"123456", "123456", "中文字", "请输入4位数验证码", false},
        {"123456", "123456", "", "请输入4位数验证码", false},
    };
    // The boxes are not cleared between rows; fill overwrites every one of them.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.new_password) + " / " + c.again + " / " +
                     (c.code ? c.code : "picture"));
        messages.clear();
        fill("demo", "demo123", c.new_password, c.again, c.code ? c.code : "");
        // fill replaces an empty code with the picture's, so the empty-code row clears the box
        // again afterwards.
        if (c.code && !*c.code) login()[n::kCaptcha].set_text("");
        confirm_messages();
        watch_shake();
        const std::int64_t clicked_at = rt->steady_ms();
        rt->click(login()[n::kChangePassword]);

        EXPECT_EQ(shake_seen(), full_shake());
        expect_single_message("提示", c.message);
        // A local refusal shows its message only after the 360 ms shake.
        EXPECT_EQ(messages[0].at_ms, clicked_at + 360);
        EXPECT_EQ(login()[n::kNewPassword].text().empty(), c.new_boxes_emptied);
        EXPECT_EQ(login()[n::kNewPasswordAgain].text().empty(), c.new_boxes_emptied);
        // No refusal in the table reaches the server.
        EXPECT_TRUE(posts().empty());
    }
}

// Rows on the passing side of each limit: 6 GBK bytes, emoji that each become one "?" byte in GBK,
// and a code of two Chinese characters making 4 bytes.
TEST_F(PasswordPageTest, BorderCasesOfTheLocalChecksPass) {
    const struct Case {
        const char* new_password;
        const char* code;
    } cases[] = {
        {"123456", nullptr},  // exactly 6 bytes
        {"中文中", nullptr},  // 6 GBK bytes
        {"12 345", nullptr},  // 6 bytes as typed, sent as 5
        {"😀😀😀😀😀😀", nullptr},  // each is "?" at the GBK boundary
        {"123456", "中文"},   // a code of 4 GBK bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.new_password);
        // Posts pile up across rows, so they are cleared first for the count to be one per row.
        server_->http().clear_requests();
        // An unknown account and a one-letter old password still go out, because the local checks
        // look only at the new passwords and the code.
        fill("nobody", "x", c.new_password, c.new_password, c.code ? c.code : "");
        confirm_messages();
        rt->click(login()[n::kChangePassword]);
        EXPECT_EQ(posts().size(), 1u);
    }
}

// Each row pairs a server alert with the title, message and status text the page shows, the boxes
// it empties and whether it shakes. The message is not always the alert text: two rows gain a "!".
TEST_F(PasswordPageTest, EveryKnownReplyShakesShowsAndEmptiesAsItSays) {
    const struct Row {
        const char* alert;
        const char* message;
        const char* title;
        const char* status;
        std::vector<const char*> emptied;
        bool shake;
    } rows[] = {
        {"请输入正确的密码!",
         "请输入正确的密码!",
         "提示",
         "请输入正确的密码...",
         {n::kOldPassword},
         true},
        {"验证码错误!", "验证码错误!", "提示", "状态：验证码错误...", {n::kCaptcha}, true},
        {"两次输入密码不一致",
         "两次输入密码不一致!",
         "提示",
         "状态：两次输入密码不一致...",
         {n::kCaptcha, n::kNewPassword, n::kNewPasswordAgain},
         true},
        {"用户不存在",
         "用户不存在!",
         "提示",
         "状态：用户不存在...",
         {n::kChangeAccount, n::kCaptcha, n::kNewPassword, n::kNewPasswordAgain},
         true},
        {"修改失败!",
         "修改失败!",
         "提示",
         "状态：修改失败...",
         {n::kChangeAccount, n::kOldPassword, n::kNewPassword, n::kNewPasswordAgain, n::kCaptcha},
         true},
        {"修改成功!", "修改成功!", "成功", "状态：密码修改成功...", {}, false},
    };
    const char* const boxes[] = {n::kChangeAccount, n::kOldPassword, n::kNewPassword,
                                 n::kNewPasswordAgain, n::kCaptcha};
    for (const Row& row : rows) {
        // Each reply is tried as GBK with no charset and as UTF-8 that declares its charset; both
        // must be understood the same way.
        for (bool utf8 : {false, true}) {
            SCOPED_TRACE(std::string(row.alert) + (utf8 ? " in UTF-8" : " in GBK"));
            messages.clear();
            // A success moves to page 0, so the page is reset to 3 at the start of every round.
            login()[n::kPages].set_value(3);
            if (utf8)
                answer_with(alert(row.alert), "text/html; charset=utf-8");
            else
                answer_with(utf8_to_gbk(alert(row.alert)));
            // The fixed code "1234" is enough here, because the canned route answers the same
            // whatever is posted.
            fill("demo", "demo123", "abcdef", "abcdef", "1234");
            confirm_messages();
            watch_shake();
            const std::int64_t clicked_at = rt->steady_ms();
            rt->click(login()[n::kChangePassword]);

            expect_single_message(row.title, row.message);
            // A refusal's message follows its 360 ms shake, while the success message appears at
            // the moment of the click.
            EXPECT_EQ(messages[0].at_ms, clicked_at + (row.shake ? 360 : 0));
            EXPECT_EQ(shake_seen(), row.shake ? full_shake() : std::vector<int>{});
            EXPECT_EQ(login()[n::kStatus].text(), row.status);
            for (const char* box : boxes) {
                // row.emptied holds const char*, so each entry is compared with the box name
                // through string_view as text, not as a pointer.
                const bool emptied = std::find(row.emptied.begin(), row.emptied.end(),
                                               std::string_view(box)) != row.emptied.end();
                EXPECT_EQ(login()[box].text().empty(), emptied) << box;
            }
            // Only the success leaves the password page.
            EXPECT_EQ(login()[n::kPages].value(), row.shake ? 3 : 0);
        }
    }
}

// No message box is armed: one showing would fail the case.
TEST_F(PasswordPageTest, AnyOtherReplyShowsNothingAndKeepsTheBoxes) {
    // Built once and reused as the body of the fault rows, so in those rows only the fault keeps
    // the reply from being understood.
    const std::string success = utf8_to_gbk(alert("修改成功!"));
    const struct Case {
        const char* name;
        std::string body;
        std::string content_type;
        FaultKind fault;
        bool faulty;
    } cases[] = {
        {"line break after it", success + "\r\n", "text/html", FaultKind::EmptyBody, false},
        {"byte-order mark", "\xEF\xBB\xBF" + alert("修改成功!"), "text/html; charset=utf-8",
         FaultKind::EmptyBody, false},
        {"an HTML error page", "<html><body>Fatal error</body></html>", "text/html",
         FaultKind::EmptyBody, false},
        {"empty", "", "text/html", FaultKind::EmptyBody, false},
        {"HTTP 500", success, "text/html", FaultKind::Status500, true},
        {"reset", success, "text/html", FaultKind::ResetConnection, true},
        {"past the time-out", success, "text/html", FaultKind::Delay, true},
    };
    // The rows show that the reply must match exactly: a trailing line break, a byte-order mark,
    // another page or an empty body is treated as unknown, the same as a 500, a reset connection
    // or a reply past the time-out.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer_with(c.body, c.content_type);
        // Faults set by an earlier row would otherwise carry over into this one.
        server_->http().clear_faults();
        if (c.faulty) server_->http().set_fault(kPage, c.fault, 3000);
        // A known status text, so any change the reply made would show.
        login()[n::kStatus].set_text("状态：正在初始化...");
        fill("demo", "demo123", "abcdef", "abcdef", "1234");
        // No confirm_messages before this click, so a message box appearing would fail the row.
        rt->click(login()[n::kChangePassword]);
        EXPECT_EQ(login()[n::kStatus].text(), "状态：正在初始化...");
        EXPECT_EQ(login()[n::kNewPassword].text(), "abcdef");
        EXPECT_EQ(login()[n::kCaptcha].text(), "1234");
        EXPECT_EQ(login()[n::kPages].value(), 3);
    }
}

// The cookie jar is emptied after fill, so the session the picture opened is gone before the post.
TEST_F(PasswordPageTest, TheServerRefusesTheCodeWithoutTheSessionCookie) {
    fill("demo", "demo123", "abcdef", "abcdef");
    http_reset_cookies();  // the picture's session is lost
    confirm_messages();
    rt->click(login()[n::kChangePassword]);
    expect_single_message("提示", "验证码错误!");
    EXPECT_EQ(posts().size(), 1u);
    // The post goes out without any Cookie header, and the server answers as if the code were
    // wrong, leaving the password unchanged.
    EXPECT_FALSE(posts()[0].has_header("Cookie"));
    EXPECT_EQ(server_->config().accounts.at("demo").password, "demo123");
}

// Each row is refused by the server itself: a wrong code, an unknown account, a wrong old
// password, or a store that fails.
TEST_F(PasswordPageTest, TheServersOwnRefusals) {
    const struct Case {
        const char* account;
        const char* old_password;
        bool wrong_code;
        bool store_fails;
        const char* message;
    } cases[] = {
        {"demo", "demo123", true, false, "验证码错误!"},
        {"nobody", "demo123", false, false, "用户不存在!"},
        {"demo", "wrong", false, false, "请输入正确的密码!"},
        {"demo", "demo123", false, true, "修改失败!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        messages.clear();
        // Only the first knob is varied from row to row; it makes the server's store fail.
        account_pages_->set_knobs({c.store_fails, false, false});
        fill(c.account, c.old_password, "abcdef", "abcdef");
        // Any code other than the picture's will do. "1111" is used when the picture's code is
        // "0000", and "0000" otherwise.
        if (c.wrong_code)
            login()[n::kCaptcha].set_text(account_pages_->last_captcha_code() == "0000" ? "1111"
                                                                                        : "0000");
        confirm_messages();
        rt->click(login()[n::kChangePassword]);
        expect_single_message("提示", c.message);
        // The demo password is unchanged after every row, including the failed store.
        EXPECT_EQ(server_->config().accounts.at("demo").password, "demo123");
    }
}

// A click while the post is in flight, one during the shake, and a direct change_password from
// inside the message box must all be ignored.
TEST_F(PasswordPageTest, ClicksDuringThePostTheShakeOrTheMessageAreIgnored) {
    answer_with(utf8_to_gbk(alert("验证码错误!")));
    fill("demo", "demo123", "abcdef", "abcdef", "1234");
    rt->during_exchange([&] { rt->click(login()[n::kChangePassword]); });
    // 100 ms after the first click falls inside the 360 ms shake that the refusal starts.
    rt->schedule_at(rt->steady_ms() + 100, [&] { rt->click(login()[n::kChangePassword]); });
    rt->arm(names::message_box::kWindow, [&](Window& box) {
        messages.push_back({box[names::message_box::kTitle].text(),
                            box[names::message_box::kText].text(), rt->steady_ms()});
        change_password();  // what a click that reached the button now would do
        rt->click(box[names::message_box::kConfirmButton]);
    });
    rt->click(login()[n::kChangePassword]);
    // Exactly one post went out, and one message was shown.
    EXPECT_EQ(posts().size(), 1u);
    expect_single_message("提示", "验证码错误!");
}

TEST_F(PasswordPageTest, TheCodeBoxShowsAFreshPictureWhenTheFocusArrives) {
    Window& w = login();
    Control& picture = w[n::kCaptchaPicture];
    // The picture stays hidden until the code box gets the focus.
    EXPECT_FALSE(picture.visible());
    rt->focus(w[n::kCaptcha]);
    EXPECT_TRUE(picture.visible());
    EXPECT_EQ(w[n::kCaptcha].back_colour(), 0xAAB258u);
    EXPECT_EQ(w[n::kCaptchaCaption].pictures().normal, "field_label_focus.png");
    // The picture's file holds exactly the PNG drawn for the code the server last issued. Bytes 1
    // to 3 of a PNG file spell "PNG".
    const std::string first = read_whole_file(picture.pictures().normal).value_or("");
    EXPECT_EQ(first, sandbox::draw_captcha_png(account_pages_->last_captcha_code()));
    EXPECT_EQ(first.substr(1, 3), "PNG");

    // A left press draws a new code for the same session.
    const auto gets = server_->http().requests_for("/images/gb2.php");
    // The left button (1). It fetches once more, this time sending the session cookie the first
    // fetch received, so the new code belongs to the same session.
    ASSERT_TRUE(picture.user_mouse_down({1, 5, 5}));
    const auto again = server_->http().requests_for("/images/gb2.php");
    ASSERT_EQ(again.size(), gets.size() + 1);
    EXPECT_FALSE(gets[0].has_header("Cookie"));
    EXPECT_TRUE(again.back().has_header("Cookie"));
    EXPECT_EQ(read_whole_file(picture.pictures().normal).value_or(""),
              sandbox::draw_captcha_png(account_pages_->last_captcha_code()));
    picture.user_mouse_down({2, 5, 5});  // the right button draws nothing new
    EXPECT_EQ(server_->http().requests_for("/images/gb2.php").size(), again.size());
}

TEST_F(PasswordPageTest, APictureThatIsNoPictureIsKeptAsItCameAndAFailedOneShowsNothing) {
    Window& w = login();
    Control& picture = w[n::kCaptchaPicture];
    const std::string html = "<html>Warning: session_start()</html>";
    // The route captures html by reference. That is fine here because html lives until the end of
    // the test.
    server_->http().route("/images/gb2.php", [&](const HttpRequest&) {
        HttpResponse response;
        response.body = html;
        return response;
    });
    rt->focus(w[n::kCaptcha]);
    // A body that is not an image is stored byte for byte as the picture.
    EXPECT_EQ(read_whole_file(picture.pictures().normal).value_or(""), html);

    server_->http().set_fault("/images/gb2.php", FaultKind::Status500);
    picture.user_mouse_down({1, 5, 5});
    // When the fetch fails, the picture is emptied rather than left showing the previous one.
    EXPECT_EQ(picture.pictures().normal, "");
}

TEST_F(PasswordPageTest, TabWalksTheFirstFourBoxesAndTheLookFollowsTheFocus) {
    Window& w = login();
    const char* const order[] = {n::kChangeAccount, n::kOldPassword, n::kNewPassword,
                                 n::kNewPasswordAgain, n::kCaptcha};
    rt->focus(w[order[0]]);
    // Each Tab moves the focus one box on. The box that loses the focus takes the normal colours,
    // and the box that gains it takes the focused ones.
    for (int i = 1; i < 5; ++i) {
        rt->press_key(w, keys::kTab);
        EXPECT_EQ(w.focused(), &w[order[i]]) << order[i];
        EXPECT_EQ(w[order[i - 1]].back_colour(), 0xE1E1E1u);
        EXPECT_EQ(w[order[i - 1]].text_colour(), 0x606060u);
        EXPECT_EQ(w[order[i]].back_colour(), 0xAAB258u);
        EXPECT_EQ(w[order[i]].text_colour(), 0xFFFFFFu);
    }
    EXPECT_EQ(w[n::kNewPasswordCaption].pictures().normal, "field_label_normal.png");
    EXPECT_EQ(w[n::kCaptchaCaption].text_colour(), 0xFFFFFFu);
    // Tab from the code box does not wrap round to the account box.
    rt->press_key(w, keys::kTab);  // the code box has no Tab of its own
    EXPECT_NE(w.focused(), &w[n::kChangeAccount]);
}

}  // namespace
}  // namespace corvanta::testing

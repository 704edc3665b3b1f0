// The feedback board of CashierWindow: the two lists from the maker's server, the post with its
// captcha and its counter, and the hint text of the message box.
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/encoding.h"
#include "common/url_codec.h"
#include "names/cashier_window.h"
#include "names/login_window.h"
#include "names/message_box_window.h"
#include "platform/services/files.h"
#include "sandbox/wechat_pay.h"
#include "shared/exchange_guard.h"
#include "shared/shared_state.h"
#include "shell/guestbook_page.h"
#include "shell_fixture.h"

namespace corvanta::testing {
namespace {

namespace n = names::cashier;
using sandbox::FaultKind;
using sandbox::GuestbookEntry;
using sandbox::HttpRequest;
using sandbox::HttpResponse;
using Rows = std::vector<std::vector<std::string>>;

constexpr const char* kHint = "\r\n\r\n\r\n\r\n请注意您的言辞，不要发布违规留言。";
constexpr std::int64_t k20160126 = 1453766400;  // 2016-01-26 08:00 in Beijing

// Fixture for every test below: it starts the shell with a WeChat Pay sandbox and four guestbook
// entries on the maker's pages, signs in as demo and opens the guestbook tab. Each test therefore
// begins with one list load already made.
class GuestbookTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The sandbox is made and its base URL exported before start(), so the program sees it
        // when it starts; the tests that poll a real payment rely on it.
        wechat_pay_ = std::make_unique<sandbox::WeChatPay>(
            server_->http(), sandbox::default_wechat_pay_config(config()), "/wechat-pay/");
        setenv("CORVANTA_WECHAT_PAY_API_BASE", wechat_pay_->base_url().c_str(), 1);
        // Fields: id, account, text, reply, time, published. Three entries are published and one
        // of demo's is still under review, so the public list must show three and demo's own list
        // must also show the fourth. The entries are spaced a day apart so that order and date can
        // be checked.
        account_pages_->set_entries({
            {1, "xiaomai", "扫码枪扫不出来？", "设为回车结尾。", k20160126, true},
            {2, "demo", "小票加电话？", "票尾可写。", k20160126 + 86400, true},
            {3, "laowang", "好用", "", k20160126 + 2 * 86400, true},
            {4, "demo", "还在审核", "", k20160126 + 3 * 86400, false},
        });
        // start() gives null when the shell came up; otherwise the failure is reported here.
        ASSERT_EQ(start(), nullptr);
        login()[names::login::kAccount].set_text("demo");
        login()[names::login::kPassword].set_text("demo123");
        confirm_messages();
        rt->click(login()[names::login::kSignIn]);
        ASSERT_NE(rt->find_window(n::kWindow), nullptr);
        // Drops whatever the sign-in showed, so each test counts only its own message boxes.
        messages.clear();
        rt->click(cashier()[n::kGuestbookTab]);  // the page is reached by its tab, which loads
    }
    Window& cashier() { return *rt->find_window(n::kWindow); }
    Control& list() { return cashier()[n::kGuestbookList]; }
    // Lists what the sandbox HTTP server recorded for one path; tests call clear_requests first
    // when only later requests should count.
    std::vector<HttpRequest> requests(const char* path) {
        return server_->http().requests_for(path);
    }

    /// Types a message and the code of a fresh picture, as the shop does.
    void write(const std::string& text, std::string code = {}) {
        // Each box gets the focus before its text is set, as a typist would, so the message box's
        // hint logic runs as it does in the shop. With no code given, the last captcha code the
        // maker's pages drew is typed, so the server accepts the post.
        Window& w = cashier();
        rt->focus(w[n::kGuestbookMessage]);
        w[n::kGuestbookMessage].set_text(text);
        rt->focus(w[n::kGuestbookCaptcha]);
        w[n::kGuestbookCaptcha].set_text(code.empty() ? account_pages_->last_captcha_code() : code);
    }
    // Replaces the maker's post handler with a fixed reply. The body goes out as given, so callers
    // convert Chinese replies to GBK themselves.
    void answer_posts_with(std::string body) {
        server_->http().route("/guestbook_up.php", [body](const HttpRequest&) {
            HttpResponse response;
            response.body = body;
            return response;
        });
    }
    std::unique_ptr<sandbox::WeChatPay> wechat_pay_;

    // The resting state of the message box: the hint text, in blue (0x0000FF), centred.
    void expect_hint(Control& message) {
        EXPECT_EQ(message.text(), kHint);
        EXPECT_EQ(message.text_colour(), 0x0000FFu);
        EXPECT_EQ(message.align(), Align::Centre);
    }
};

// Page 4 of kPages is the guestbook. The first load asks for 100 entries, and only the three
// published ones come back, newest first. Each row holds id, text, reply, date and account, and
// the date is printed without leading zeros.
TEST_F(GuestbookTest, TheTabLoadsThePublishedEntriesNewestFirst) {
    EXPECT_EQ(cashier()[n::kPages].value(), 4);
    EXPECT_EQ(list().rows(),
              (Rows{{"3", "好用", "", "2016-1-28", "laowang"},
                    {"2", "小票加电话？", "票尾可写。", "2016-1-27", "demo"},
                    {"1", "扫码枪扫不出来？", "设为回车结尾。", "2016-1-26", "xiaomai"}}));
    ASSERT_EQ(requests("/listguest.php").size(), 1u);
    EXPECT_EQ(requests("/listguest.php")[0].query, "count=100");
}

// The count box goes out as count, and the own list adds u_user with the signed-in account; entry
// 4, unpublished, shows there. The following all-list load still sends the count of 1, so it gets
// only the newest entry, 3.
TEST_F(GuestbookTest, TheShopsOwnEntriesIncludeThoseUnderReview) {
    cashier()[n::kMessageCount].set_text("1");
    rt->click(cashier()[n::kShowMyMessages]);
    EXPECT_EQ(list().rows(), (Rows{{"4", "还在审核", "", "2016-1-29", "demo"}}));
    ASSERT_EQ(requests("/listguest_my.php").size(), 1u);
    EXPECT_EQ(requests("/listguest_my.php")[0].query, "u_user=demo&count=1");
    rt->click(cashier()[n::kShowAllMessages]);
    EXPECT_EQ(list().rows().size(), 1u);
    EXPECT_EQ(list().cell(0, 0), "3");
}

// Each case first adds a stale row, so a reply without entries must empty the list rather than
// leave it. The count is sent as typed but percent-encoded: "1&u_user=x" arrives as one count
// value rather than a second parameter, and it yields one row. "" and "abc" yield none and a
// notice.
TEST_F(GuestbookTest, CountsThatAreNoNumberTravelEncodedAndNoEntriesSaySo) {
    const struct Case {
        const char* count;
        const char* query;
        std::size_t rows;
    } cases[] = {
        {"", "count=", 0},
        {"abc", "count=abc", 0},
        {"1&u_user=x", "count=1%26u_user%3Dx", 1},
        {"2", "count=2", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        messages.clear();
        server_->http().clear_requests();
        list().add_row({"stale"});
        cashier()[n::kMessageCount].set_text(c.count);
        // The notice box is confirmed only in the cases that expect one.
        if (c.rows == 0) confirm_messages();
        rt->click(cashier()[n::kShowAllMessages]);
        EXPECT_EQ(requests("/listguest.php").at(0).query, c.query);
        EXPECT_EQ(list().rows().size(), c.rows);
        if (c.rows == 0) expect_single_message("提示", "没有任何留言信息");
    }
}

// A till must survive a blip of the maker's server: the list says so once and stays empty, the
// page and the program stay, and the next load, with the server back, fills the list.
TEST_F(GuestbookTest, AListWithoutItsMarkersSaysSoAndTheTillStays) {
    // A case without a body turns the load's path into that fault. A case with a body answers
    // normally, but with text that lacks the list's markers.
    const struct Case {
        const char* name;
        FaultKind fault;
        const char* body;  // nullptr: the fault
    } cases[] = {
        {"empty", FaultKind::EmptyBody, nullptr},
        {"HTTP 500", FaultKind::Status500, nullptr},
        {"reset", FaultKind::ResetConnection, nullptr},
        {"past the time-out", FaultKind::Delay, nullptr},
        {"an HTML error page", FaultKind::EmptyBody, "<html><b>Fatal error</b>: mysql</html>"},
        {"the closing marker only", FaultKind::EmptyBody, "1|a[/$$]"},
    };
    // How the shop asks for a list: opening the page by its tab, or one of the page's two buttons.
    const struct Load {
        const char* name;
        const char* path;
        std::function<void()> ask;
    } loads[] = {
        {"the tab", "/listguest.php",
         [&] {
             rt->click(cashier()[n::kWechatTab]);
             rt->click(cashier()[n::kGuestbookTab]);
         }},
        {"查看全部留言", "/listguest.php", [&] { rt->click(cashier()[n::kShowAllMessages]); }},
        {"查看我的留言", "/listguest_my.php", [&] { rt->click(cashier()[n::kShowMyMessages]); }},
    };
    // Each fault meets one of the three, in turn.
    std::size_t next = 0;
    for (const Case& c : cases) {
        // Six cases cycle through the three loads, so each load meets two of them: the tab, then
        // all, then mine.
        const Load& load = loads[next++ % std::size(loads)];
        SCOPED_TRACE(std::string(c.name) + " / " + load.name);
        messages.clear();
        if (c.body) {
            std::string body = c.body;
            server_->http().route(load.path, [body](const HttpRequest&) {
                HttpResponse response;
                response.body = body;
                return response;
            });
        } else {
            server_->http().set_fault(load.path, c.fault, 3000);
        }
        // A stale row checks that a failed load leaves the list empty, not holding old rows.
        list().add_row({"stale"});
        confirm_messages();
        ASSERT_NO_THROW(load.ask());
        expect_single_message("错误", "数据获取失败");
        ASSERT_NE(rt->find_window(n::kWindow), nullptr);
        EXPECT_TRUE(cashier().visible());
        // The program stays on the guestbook page after the error.
        EXPECT_EQ(cashier()[n::kPages].value(), 4);
        EXPECT_TRUE(list().rows().empty());

        // The server back: the same request loads the list.
        messages.clear();
        server_->http().clear_fault(load.path);
        // Rebuilding the maker's pages over the same entries puts their handlers back on the
        // server, replacing the fixed-body route a case may have set.
        account_pages_ =
            std::make_unique<sandbox::MakerAccountPages>(*server_, account_pages_->entries());
        load.ask();
        // The recovered load shows no box at all.
        EXPECT_TRUE(messages.empty());
        EXPECT_FALSE(list().rows().empty());
    }
}

// A payment polling its order holds the exchange; a list reply cut short would end the program
// and lose the payment's outcome, so no load starts then.
TEST_F(GuestbookTest, NoLoadOrPostStartsWhileAnotherExchangeIsUnderWay) {
    // A message is typed first so that the submit click has something to post. Leaving for the
    // WeChat tab makes the later tab click a fresh load.
    write("一条留言");
    rt->click(cashier()[n::kWechatTab]);
    server_->http().clear_requests();
    {
        // Takes the exchange as a payment would; the assertion checks that it was free to take.
        // Every click in this scope finds it held.
        ExchangeGuard payment;
        ASSERT_TRUE(payment);
        rt->click(cashier()[n::kGuestbookTab]);
        rt->click(cashier()[n::kShowAllMessages]);
        rt->click(cashier()[n::kShowMyMessages]);
        rt->click(cashier()[n::kSubmitMessage]);
    }
    EXPECT_EQ(cashier()[n::kPages].value(), 4);  // the page shows all the same
    EXPECT_TRUE(requests("/listguest.php").empty());
    EXPECT_TRUE(requests("/listguest_my.php").empty());
    EXPECT_TRUE(requests("/guestbook_up.php").empty());
    // The refusals are silent: no box appears in the till.
    EXPECT_TRUE(messages.empty());
}

// A real payment here: 12.5 is entered, then a code that keeps the order pending, so the program
// polls it. The board's four actions are clicked 4000 ms later, after the first 3000 ms wait,
// while the poll is still going on.
TEST_F(GuestbookTest, NothingOfTheBoardRunsWhileAPaymentPolls) {
    // A code the customer confirms on the phone: the payment queries its order 3000 ms apart.
    constexpr const char* kConfirmingCode = "134567890123450000";
    Window& w = cashier();
    write("一条留言");
    rt->click(w[n::kWechatTab]);
    server_->http().clear_requests();
    rt->focus(w[n::kWechatPage.amount]);
    rt->type_text(w, "12.5\r");
    bool polling = false;
    rt->schedule_at(rt->steady_ms() + 4000, [&] {
        // Records that a query had already gone out when the clicks came, so they surely land
        // inside the poll.
        polling = !wechat_pay_->calls_for("pay/orderquery").empty();
        rt->click(w[n::kGuestbookTab]);
        rt->click(w[n::kShowAllMessages]);
        rt->click(w[n::kShowMyMessages]);
        rt->click(w[n::kSubmitMessage]);
    });
    rt->type_text(w, std::string(kConfirmingCode) + "\r", 4);
    rt->advance(1);

    EXPECT_TRUE(polling);
    EXPECT_EQ(wechat_pay_->calls_for("pay/orderquery").size(), 6u);  // the poll went on to the end
    EXPECT_TRUE(requests("/listguest.php").empty());
    EXPECT_TRUE(requests("/listguest_my.php").empty());
    EXPECT_TRUE(requests("/guestbook_up.php").empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(w[n::kPages].value(), 4);  // the tab itself still shows its page

    rt->click(w[n::kShowAllMessages]);  // once the payment is booked, the board loads again
    EXPECT_EQ(requests("/listguest.php").size(), 1u);
}

// Each row gives the reply the server sends, the box expected, and whether the code box is
// emptied, the hint comes back, and the counter grows. Only the exact success reply counts and
// restores the hint. The same reply with CR LF added, or an empty reply, shows nothing and changes
// nothing. A refusal for missing fields keeps the code, while a wrong code or a failure empties
// it.
TEST_F(GuestbookTest, PostRepliesAndTheCounter) {
    const struct Row {
        const char* reply;
        const char* message;  // nullptr: none
        bool code_emptied, hint_back, counted;
    } rows[] = {
        {"请把信息填写完整！", "请把信息填写完整！", false, false, false},
        {"验证码错误!", "验证码错误!", true, false, false},
        {"留言失败!", "留言失败!", true, false, false},
        {"留言成功，请等待审核!", "留言成功，请等待审核，审核后将出现在留言列表中。", true, true,
         true},
        {"留言成功，请等待审核!\r\n", nullptr, false, false, false},
        {"", nullptr, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reply);
        messages.clear();
        // Reset per row, so each row's counting is seen alone.
        shared_state().cashier.guestbook_posts = 0;
        // The program reads replies as GBK, so the canned reply is converted.
        answer_posts_with(utf8_to_gbk(row.reply));
        // The canned handler checks no captcha, so any code does.
        write("留言", "1234");
        if (row.message) confirm_messages();
        rt->click(cashier()[n::kSubmitMessage]);
        Control& message = cashier()[n::kGuestbookMessage];
        if (row.message)
            expect_single_message("提示", row.message);
        else
            EXPECT_TRUE(messages.empty());
        EXPECT_EQ(cashier()[n::kGuestbookCaptcha].text().empty(), row.code_emptied);
        if (row.hint_back)
            expect_hint(message);
        else
            EXPECT_EQ(message.text(), "留言");
        EXPECT_EQ(shared_state().cashier.guestbook_posts, row.counted ? 1 : 0);
    }
}

// The second knob makes the maker's storage fail, so the first post is refused and not counted.
// Five successful posts then bring the counter to 5 over six requests. The sixth post is refused
// locally, in a box 50 wider than the default 280, and sends no request.
TEST_F(GuestbookTest, TheSixthPostOfARunIsRefusedWithoutARequest) {
    account_pages_->set_knobs({false, true, false});  // the maker's storage fails
    write("第一条");
    confirm_messages();
    rt->click(cashier()[n::kSubmitMessage]);
    expect_single_message("提示", "留言失败!");  // a failed post does not count
    account_pages_->set_knobs({});
    for (int i = 0; i < 5; ++i) {
        write("留言" + std::to_string(i));
        confirm_messages();
        rt->click(cashier()[n::kSubmitMessage]);
    }
    EXPECT_EQ(shared_state().cashier.guestbook_posts, 5);
    const std::size_t posts = requests("/guestbook_up.php").size();
    EXPECT_EQ(posts, 6u);

    messages.clear();
    write("第六条");
    int width = 0;
    // Replaces the default confirmation with one that records the message, as the fixture does,
    // and also the box's width.
    rt->arm(names::message_box::kWindow, [&](Window& box) {
        messages.push_back({box[names::message_box::kTitle].text(),
                            box[names::message_box::kText].text(), rt->steady_ms()});
        width = box.width();
        rt->click(box[names::message_box::kConfirmButton]);
    });
    rt->click(cashier()[n::kSubmitMessage]);
    expect_single_message("提示", "你今天已经成功留言5次了，你想和我搞基吗？");
    EXPECT_EQ(width, 280 + 50);
    EXPECT_EQ(requests("/guestbook_up.php").size(), posts);
}

// Checks made before any request: an empty text, or text exactly equal to the hint, asks for
// content; an empty code asks for the code. The focus is put on the count box first, so setting
// the texts does not pass through the message box's focus handling.
TEST_F(GuestbookTest, LocalRefusals) {
    Window& w = cashier();
    const struct Case {
        const char* text;
        const char* code;
        const char* message;
    } cases[] = {
        {"", "1234", "请填写留言内容"},
        {kHint, "1234", "请填写留言内容"},
        {"留言", "", "请输入验证码"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        messages.clear();
        rt->focus(w[n::kMessageCount]);
        w[n::kGuestbookMessage].set_text(c.text);
        w[n::kGuestbookCaptcha].set_text(c.code);
        confirm_messages();
        rt->click(w[n::kSubmitMessage]);
        expect_single_message("提示", c.message);
        EXPECT_TRUE(requests("/guestbook_up.php").empty());
    }
    EXPECT_EQ(w.focused(), &w[n::kGuestbookCaptcha]);  // the code is asked for where it goes

    // Only the empty text and the hint count as blank: spaces go to the server. An empty reply is
    // answered, so no box appears.
    answer_posts_with("");
    w[n::kGuestbookMessage].set_text("   ");  // spaces are a message
    w[n::kGuestbookCaptcha].set_text("1234");
    rt->click(w[n::kSubmitMessage]);
    EXPECT_EQ(requests("/guestbook_up.php").size(), 1u);
}

// Focusing the message box clears the exact hint and switches to black, left-aligned text. Leaving
// it empty brings the hint back. Any other text, even the hint plus a space, stays.
TEST_F(GuestbookTest, HintTextComesAndGoesWithTheFocus) {
    Window& w = cashier();
    Control& message = w[n::kGuestbookMessage];
    expect_hint(message);  // at rest

    rt->focus(message);
    EXPECT_EQ(message.text(), "");
    EXPECT_EQ(message.text_colour(), 0u);
    EXPECT_EQ(message.align(), Align::Left);
    rt->focus(w[n::kMessageCount]);
    expect_hint(message);  // left empty

    rt->focus(message);
    message.set_text("留言");
    rt->focus(w[n::kMessageCount]);
    EXPECT_EQ(message.text(), "留言");  // a message stays
    EXPECT_EQ(message.text_colour(), 0u);
    rt->focus(message);
    EXPECT_EQ(message.text(), "留言");

    message.set_text(kHint + std::string(" "));  // not exactly the hint: kept
    rt->focus(w[n::kMessageCount]);
    rt->focus(message);
    EXPECT_EQ(message.text(), kHint + std::string(" "));
}

// The text holds +, &, quotes, CR LF, % and an emoji. The post body must equal the encoding of
// percent_encode(text, true, true), in the field order laiyuan, neirong, checkcode, and the stored
// entry must equal the original text. The new fifth entry, unpublished, heads demo's own list and
// is absent from the public one.
TEST_F(GuestbookTest, AMessageArrivesByteForByteAndIsFoundAmongTheShopsOwn) {
    const std::string text = "价格+优惠 & \"满100减10\"\r\n第二行 100% 😀";
    write(text);
    const std::string code = account_pages_->last_captcha_code();
    confirm_messages();
    rt->click(cashier()[n::kSubmitMessage]);
    expect_single_message("提示", "留言成功，请等待审核，审核后将出现在留言列表中。");

    const auto posts = requests("/guestbook_up.php");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].body,
              "laiyuan=demo&neirong=" + percent_encode(text, true, true) + "&checkcode=" + code);
    const std::vector<GuestbookEntry> entries = account_pages_->entries();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries.back().text, text);
    EXPECT_EQ(entries.back().account, "demo");
    EXPECT_FALSE(entries.back().published);

    rt->click(cashier()[n::kShowMyMessages]);
    ASSERT_FALSE(list().rows().empty());
    EXPECT_EQ(list().cell(0, 1), text);
    rt->click(cashier()[n::kShowAllMessages]);
    for (const auto& row : list().rows()) EXPECT_NE(row[1], text);  // not published yet
}

// Focusing the code box fetches one picture, whose file must equal the PNG drawn for the last
// code. A mouse press on the picture fetches a second one.
TEST_F(GuestbookTest, TheCaptchaComesOnTheCodeBoxAndOnAPressOfThePicture) {
    Window& w = cashier();
    Control& picture = w[n::kGuestbookCaptchaPicture];
    rt->focus(w[n::kGuestbookCaptcha]);
    EXPECT_EQ(requests("/images/gb2.php").size(), 1u);
    EXPECT_EQ(read_whole_file(picture.pictures().normal).value_or(""),
              sandbox::draw_captcha_png(account_pages_->last_captcha_code()));
    picture.user_mouse_down({1, 3, 3});
    EXPECT_EQ(requests("/images/gb2.php").size(), 2u);

    // The code of a lost session is refused by the server.
    write("留言");
    account_pages_->set_entries({});
    const std::string code = account_pages_->last_captcha_code();
    // Picks a code that surely differs from the last one drawn.
    w[n::kGuestbookCaptcha].set_text(code == "0000" ? "1111" : "0000");
    confirm_messages();
    rt->click(w[n::kSubmitMessage]);
    expect_single_message("提示", "验证码错误!");
    // The refused post stores nothing.
    EXPECT_TRUE(account_pages_->entries().empty());
}

}  // namespace
}  // namespace corvanta::testing

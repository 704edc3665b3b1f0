// The maker's account pages of the sandbox, asked through the program's own client: the captcha's
// session, forms read as PHP reads them, the lists' envelope and order, and the replies' code page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/encoding.h"
#include "common/server_reply.h"
#include "common/url_codec.h"
#include "platform/services/http.h"
#include "platform/services/http_testing.h"
#include "sandbox/maker_account_pages.h"

namespace corvanta {
namespace {

using sandbox::GuestbookEntry;

// Each test gets its own simulated server and an emptied cookie store, so every test starts
// without a session.
class MakerAccountPagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("CORVANTA_HTTP_TOTAL_TIMEOUT_MS", "2000", 1);
        http_reset_cookies();
    }
    std::string url(const std::string& page) const { return server.base_url() + page; }
    /// A picture for this client's session; its code.
    std::string picture() {
        // Fetching the picture starts or continues this client's session through the cookie store;
        // last_captcha_code returns the code drawn most recently.
        http_get(url("images/gb2.php"));
        return pages.last_captcha_code();
    }

    // pages is built on server, so server must stay declared first for the members to be
    // constructed in that order.
    sandbox::MakerServer server{sandbox::default_maker_config("240615")};
    sandbox::MakerAccountPages pages{server};
};

TEST_F(MakerAccountPagesTest, ThePictureStartsASessionOnceAndDrawsANewCodeEachTime) {
    const HttpResult first = http_get(url("images/gb2.php"));
    EXPECT_EQ(first.content_type, "image/png");
    // The body starts with the PNG signature.
    EXPECT_EQ(first.body.substr(0, 8), "\x89PNG\r\n\x1a\n");
    const std::string first_code = pages.last_captcha_code();
    ASSERT_EQ(first_code.size(), 4u);
    EXPECT_EQ(first_code.find_first_not_of("0123456789"), std::string::npos);
    http_get(url("images/gb2.php"));

    const auto requests = server.http().requests_for("/images/gb2.php");
    ASSERT_EQ(requests.size(), 2u);
    // The first request carries no cookie, and the second carries the PHPSESSID the first one set.
    EXPECT_FALSE(requests[0].has_header("Cookie"));
    const std::string cookie = requests[1].header("Cookie");
    ASSERT_EQ(cookie.rfind("PHPSESSID=", 0), 0u) << cookie;
    // substr(10) drops the 10 characters of "PHPSESSID=" to leave the session id, whose code must
    // be the one drawn last.
    EXPECT_EQ(pages.captcha_code(cookie.substr(10)), pages.last_captcha_code());

    sandbox::MakerConfig fixed = server.config();
    // A fixed captcha_code in the config replaces the random draw.
    fixed.captcha_code = "4821";
    server.set_config(fixed);
    EXPECT_EQ(picture(), "4821");
}

TEST_F(MakerAccountPagesTest, FormsAreReadAsPhpReadsThem) {
    const std::string code = picture();
    // A raw "+" is a space to PHP; "%2B" is the plus.
    const HttpResult reply = web_request(
        url("changcepaw.php"),
        "username=demo&password=demo123&newpw=a+b%2Bc%D6%D0&renewpw=a%20b%2Bc%D6%D0&checkcode=" +
            code);
    EXPECT_EQ(reply.body, "<script>alert('修改成功!');history.back();</script>");
    EXPECT_EQ(server.config().accounts.at("demo").password, "a b+c中");
}

TEST_F(MakerAccountPagesTest, AlertsGoOutInGbkOrInUtf8WithTheirCharset) {
    // The empty checkcode always draws the captcha error alert.
    const std::string form = "username=demo&password=x&newpw=abcdef&renewpw=abcdef&checkcode=";
    const std::string alert = "<script>alert('验证码错误!');history.back();</script>";
    // Read back as the bytes came: web_request's own conversion would hide the code page.
    EXPECT_EQ(http_post(url("changcepaw.php"), form, {}).body, utf8_to_gbk(alert));
    // The third knob makes alerts go out as UTF-8, with the charset named in Content-Type.
    pages.set_knobs({false, false, true});
    const HttpResult utf8 = http_post(url("changcepaw.php"), form, {});
    EXPECT_EQ(utf8.body, alert);
    EXPECT_EQ(utf8.content_type, "text/html; charset=utf-8");
}

TEST_F(MakerAccountPagesTest, ListsAreNewestFirstAtMostCountAndSayWhenEmpty) {
    pages.set_entries({
        {1, "a", "一", "", 100, true},
        {2, "b", "二|{}", "回复", 300, true},
        {3, "a", "三", "", 200, false},
    });
    auto payload = [&](const std::string& page) {
        return envelope_payload(http_get(url(page)).body).value_or("<no envelope>");
    };
    // The payload is percent-decoded, records are joined by "{}" and fields by "|", and the list
    // is ordered by the number field, 300 before 100. The general list leaves out the unpublished
    // entry 3, while the user's own list includes it.
    EXPECT_EQ(url_decode(payload("listguest.php?count=5"), true),
              "2|二|{}|回复|300|b{}1|一||100|a");
    EXPECT_EQ(url_decode(payload("listguest.php?count=1"), true), "2|二|{}|回复|300|b");
    EXPECT_EQ(url_decode(payload("listguest_my.php?u_user=a&count=9"), true),
              "3|三||200|a{}1|一||100|a");
    // An empty or non-numeric count, or an unknown user, gives the "没有留言" message as GBK bytes
    // inside the envelope.
    for (const char* empty : {"listguest.php?count=", "listguest.php?count=abc",
                              "listguest_my.php?u_user=nobody&count=9"})
        EXPECT_EQ(payload(empty), utf8_to_gbk("没有留言")) << empty;
}

TEST_F(MakerAccountPagesTest, APostNeedsEveryFieldAndTheSessionsCode) {
    const std::string code = picture();
    auto post = [&](const std::string& body) {
        return web_request(url("guestbook_up.php"), body).body;
    };
    EXPECT_EQ(post("laiyuan=demo&neirong=&checkcode=" + code), "请把信息填写完整！");
    EXPECT_EQ(post("laiyuan=demo&checkcode=" + code), "请把信息填写完整！");
    EXPECT_EQ(
        post("laiyuan=demo&neirong=x&checkcode=" + std::string(code == "0000" ? "1" : "0") + "000"),
        "验证码错误!");
    pages.set_knobs({false, true, false});
    // With the second knob set, a correct post still answers "留言失败!" and adds no entry.
    EXPECT_EQ(post("laiyuan=demo&neirong=x&checkcode=" + code), "留言失败!");
    pages.set_knobs({});
    EXPECT_TRUE(pages.entries().empty());
    // The account arrives as GBK escapes and the text as UTF-8 escapes with CRLF and %2B; both are
    // stored as UTF-8, with the CRLF and the "+" kept.
    EXPECT_EQ(post("laiyuan=%B5%EA&neirong=%F0%9F%98%80%0D%0A%2B&checkcode=" + code),
              "留言成功，请等待审核!");
    ASSERT_EQ(pages.entries().size(), 1u);
    const GuestbookEntry entry = pages.entries()[0];
    EXPECT_EQ(entry.account, "店");
    EXPECT_EQ(entry.text, "😀\r\n+");
    // A new entry awaits review, so it is not published; the first id given is 1.
    EXPECT_FALSE(entry.published);
    EXPECT_EQ(entry.id, 1);
}

}  // namespace
}  // namespace corvanta

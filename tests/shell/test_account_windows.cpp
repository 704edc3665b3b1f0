// The account button and the windows behind it: UserInfoWindow, the permission password of
// PermissionWindow, and the upload of ParameterWindow to the maker's server.
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "names/cashier_window.h"
#include "names/message_box_window.h"
#include "names/parameter_window.h"
#include "names/permission_window.h"
#include "names/user_info_window.h"
#include "platform/services/http.h"
#include "sandbox/http_server.h"
#include "shared/exchange_guard.h"
#include "shared/shared_state.h"
#include "shell_fixture.h"

namespace corvanta::testing {
namespace {

namespace info = names::user_info;
namespace permission = names::permission;
namespace param = names::parameter;
using sandbox::FaultKind;
using sandbox::HttpRequest;
using sandbox::HttpResponse;

// The runtime's clock opens the cashier window on 2023-11-14.
constexpr const char* kPermissionPassword = "demo12320231114";

class AccountWindowsTest : public ShellTest {
  protected:
    /// Signs demo in as the server is configured now; the messages of the sign-in are forgotten.
    void open_cashier() {
        cashier = &sign_in_to_cashier();
        messages.clear();
    }

    /// Clicks the account button and runs `inside` while UserInfoWindow is open; closes it with
    /// its close button afterwards when it is still open. Returns the program's end, if it ended.
    std::unique_ptr<ProgramEnded> with_user_info(const std::function<void(Window&)>& inside) {
        rt->arm(info::kWindow, [this, inside](Window& w) {
            inside(w);
            if (rt->find_window(info::kWindow)) rt->click(w[info::kCloseButton]);
        });
        try {
            rt->click((*cashier)[names::cashier::kAccountButton]);
        } catch (const ProgramEnded& end) {
            return std::make_unique<ProgramEnded>(end);
        }
        return nullptr;
    }

    /// Answers the next PermissionWindow: types `typed` into the box, then Enter or 按钮2; closes
    /// the window with its close button when it is still open afterwards.
    void answer_permission(const std::string& typed, bool by_enter,
                           const std::function<void(Window&)>& after = {}) {
        rt->arm(permission::kWindow, [this, typed, by_enter, after](Window& w) {
            EXPECT_EQ(w.focused(), &w[permission::kPassword]);
            rt->type_text(w, typed);
            if (by_enter)
                rt->press_key(w, keys::kEnter);
            else
                rt->click(w[permission::kConfirmButton]);
            if (after) after(w);
            if (rt->find_window(permission::kWindow)) rt->click(w[permission::kCloseButton]);
        });
    }

    /// Answers the next ParameterWindow with `inside`, then closes it when it is still open.
    void answer_parameters(const std::function<void(Window&)>& inside) {
        rt->arm(param::kWindow, [this, inside](Window& w) {
            inside(w);
            if (rt->find_window(param::kWindow)) rt->click(w[param::kCloseButton]);
        });
    }

    /// How many times a window of that name has been shown so far.
    int times_shown(const std::string& name) const {
        int n = 0;
        for (const auto& shown : rt->shown_windows()) n += shown.window == name;
        return n;
    }

    /// Opens ParameterWindow through the permission password, lets `fill` change its boxes, then
    /// clicks 按钮1 and confirms the message(s). Returns the end of the program, if it ended.
    std::unique_ptr<ProgramEnded> upload(const std::function<void(Window&)>& fill,
                                         int messages_expected = 1) {
        answer_permission(kPermissionPassword, false);
        answer_parameters([this, fill, messages_expected](Window& w) {
            if (fill) fill(w);
            confirm_messages(messages_expected);
            rt->click(w[param::kSaveButton]);
        });
        return with_user_info([](Window& w) { w[info::kParameterButton].user_click(); });
    }

    Window* cashier = nullptr;
};

TEST_F(AccountWindowsTest, PermissionPasswordTable) {
    open_cashier();
    struct Case {
        const char* typed;
        bool by_enter;
        bool accepted;
    } cases[] = {
        {kPermissionPassword, false, true},
        {kPermissionPassword, true, true},  // Enter in the box is the confirm button
        {"demo123", false, false},          // the login password alone
        {"20231114", true, false},          // the date alone
        {"DEMO12320231114", false, false},  // compared case-sensitively
        {"demo12320231114 ", true, false},  // nothing trimmed
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        const int parameters_before = times_shown(param::kWindow);
        std::vector<int> lefts;  // PermissionWindow's left edge during the shake, every 20 ms
        std::int64_t pressed_at = -1;
        std::string box_after;
        int flag_after = -1;
        if (!c.accepted) confirm_messages();
        answer_permission(c.typed, c.by_enter, [&](Window& w) {
            flag_after = shared_state().cashier.permission_unlocked;
            if (rt->find_window(permission::kWindow)) box_after = w[permission::kPassword].text();
        });
        answer_parameters(
            [&](Window&) { EXPECT_EQ(shared_state().cashier.permission_unlocked, 1); });
        with_user_info([&](Window& w) {
            pressed_at = rt->steady_ms();
            if (!c.accepted) {
                // The typing takes no time: the check starts now. Sampled between the moves.
                // Nothing is left scheduled past the case (the message ends it at 360 ms).
                for (int t = 20; t <= 340; t += 40)
                    rt->schedule_at(pressed_at + t, [&] {
                        if (Window* p = rt->find_window(permission::kWindow))
                            lefts.push_back(p->left());
                    });
            }
            rt->click(w[info::kParameterButton]);
        });

        EXPECT_EQ(times_shown(param::kWindow) - parameters_before, c.accepted ? 1 : 0);
        if (c.accepted) {
            EXPECT_TRUE(messages.empty());
            continue;
        }
        EXPECT_EQ(flag_after, 0);
        EXPECT_EQ(box_after, "");
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].title, "提示");
        EXPECT_EQ(messages[0].text, "密码错误");
        EXPECT_EQ(messages[0].at_ms, pressed_at + 360);  // after three shakes of 80 + 40 ms
        // Right at 20 and 60 ms, back at 100 ms, and so twice more.
        ASSERT_EQ(lefts.size(), 9u);
        const int h = lefts[2];
        EXPECT_EQ(lefts,
                  (std::vector<int>{h + 10, h + 10, h, h + 10, h + 10, h, h + 10, h + 10, h}));
    }
}

TEST_F(AccountWindowsTest, AfterMidnightThePasswordStillEndsWithTheOpeningDate) {
    open_cashier();
    rt->advance(2 * 3600 * 1000);  // 2023-11-15 00:13
    confirm_messages();
    answer_permission("demo12320231115", false);
    with_user_info([&](Window& w) { rt->click(w[info::kParameterButton]); });
    EXPECT_EQ(times_shown(param::kWindow), 0);

    answer_permission(kPermissionPassword, false);
    answer_parameters([](Window&) {});
    with_user_info([&](Window& w) { rt->click(w[info::kParameterButton]); });
    EXPECT_EQ(times_shown(param::kWindow), 1);
}

TEST_F(AccountWindowsTest, PermissionLastsUntilTheAccountWindowCloses) {
    open_cashier();
    // Closing PermissionWindow opens nothing and leaves the flag down.
    rt->arm(permission::kWindow, [this](Window& w) { rt->click(w[permission::kCloseButton]); });
    with_user_info([&](Window& w) { rt->click(w[info::kParameterButton]); });
    EXPECT_EQ(times_shown(param::kWindow), 0);
    EXPECT_EQ(shared_state().cashier.permission_unlocked, 0);

    // Accepted once, the parameter button asks no more while UserInfoWindow stays open.
    answer_permission(kPermissionPassword, true);
    answer_parameters([](Window&) {});
    answer_parameters([](Window&) {});
    with_user_info([&](Window& w) {
        rt->click(w[info::kParameterButton]);
        EXPECT_EQ(shared_state().cashier.permission_unlocked, 1);
        rt->click(w[info::kParameterButton]);
    });
    EXPECT_EQ(times_shown(permission::kWindow), 2);
    EXPECT_EQ(times_shown(param::kWindow), 2);
    EXPECT_EQ(shared_state().cashier.permission_unlocked, 0);  // closed with its close button

    // Reopened, it asks again; closed by the desktop instead, the flag goes down all the same.
    answer_permission(kPermissionPassword, false);
    answer_parameters([](Window&) {});
    rt->arm(info::kWindow, [this](Window& w) {
        rt->click(w[info::kParameterButton]);
        EXPECT_TRUE(w.user_close());
    });
    rt->click((*cashier)[names::cashier::kAccountButton]);
    EXPECT_EQ(times_shown(permission::kWindow), 3);
    EXPECT_EQ(shared_state().cashier.permission_unlocked, 0);
    EXPECT_EQ(rt->armed_left(permission::kWindow), 0);
    EXPECT_EQ(rt->armed_left(param::kWindow), 0);
}

TEST_F(AccountWindowsTest, AccountWindowShowsShopAndVersions) {
    struct Case {
        const char* running;  // FileVersion of the program file
        const char* latest;   // the server's newest version
        bool update_offered;
    } cases[] = {
        {"4.1.0.0", "4.1", false},
        {"4.0.0.0", "4.1", true},  // older
        {"4.2.0.0", "4.1", true},  // newer than the server's: any difference offers it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.running);
        fresh();
        set_running_version(c.running);
        config().version = c.latest;
        config().accounts["demo"].info.merchant_status = "1";
        open_cashier();
        auto end = with_user_info([&](Window& w) {
            const std::string running = std::string(c.running).substr(0, 3);
            EXPECT_EQ(w.title(), "Corvanta收银 " + running);
            EXPECT_EQ(w[info::kTitle].text(), "Corvanta收银 " + running);
            EXPECT_EQ(w[info::kMerchantName].text(), "用户名称：Corvanta演示商户");
            EXPECT_EQ(w[info::kMerchantStatus].text(), "用户状态：封禁中");
            EXPECT_EQ(w[info::kMerchantStatus].text_colour(), 0x0000FFu);
            EXPECT_EQ(w[info::kProgramName].text(), "软件名称：Corvanta收银");
            EXPECT_EQ(w[info::kRunningVersion].text(), "软件版本：" + running);
            EXPECT_EQ(w[info::kLatestVersion].text(), std::string("最新版本：") + c.latest);
            EXPECT_EQ(w[info::kLatestVersion].text_colour(), 0x0000FFu);
            Control& update = w[info::kUpdateButton];
            EXPECT_EQ(update.enabled(), c.update_offered);
            EXPECT_EQ(update.text(), c.update_offered ? "点击更新" : "无需更新");
            EXPECT_EQ(update.pictures().disabled, "button_120x30_disabled.png");
            rt->click(update);  // the update ends the program; a disabled button takes no click
        });
        EXPECT_EQ(end != nullptr, c.update_offered);
    }
}

TEST_F(AccountWindowsTest, ShopWithoutNameOrKnownStatusKeepsTheDesignCaption) {
    config().accounts["demo"].info.merchant_name = "";
    config().accounts["demo"].info.merchant_status = "2";
    open_cashier();
    with_user_info([&](Window& w) {
        EXPECT_EQ(w[info::kMerchantName].text(), "用户名称：未配置支付支付参数");
        EXPECT_EQ(w[info::kMerchantStatus].text(), "使用状态：");
    });
}

TEST_F(AccountWindowsTest, UpdateButtonStartsTheUpdaterAndEndsASecondLater) {
    set_running_version("4.0.0.0");
    write_program_file("Lundrel", "#!/bin/sh\n");
    open_cashier();
    std::int64_t clicked_at = -1;
    auto end = with_user_info([&](Window& w) {
        clicked_at = rt->steady_ms();
        rt->click(w[info::kUpdateButton]);
    });
    expect_end_at(end, clicked_at + 1000);
    ASSERT_EQ(rt->started_programs().size(), 1u);
    EXPECT_EQ(rt->started_programs()[0].path, program_folder() + "/Lundrel");
    EXPECT_TRUE(rt->started_programs()[0].args.empty());
}

TEST_F(AccountWindowsTest, ParameterWindowShowsTheParametersInPasswordBoxes) {
    open_cashier();
    PaymentParameters& p = shared_state().payment;
    p.wechat_sub_appid = "wx_sub_8";
    p.wechat_sub_mch_id = "1900000109";
    answer_permission(kPermissionPassword, false);
    answer_parameters([&](Window& w) {
        EXPECT_EQ(w.title(), "参数配置");
        const std::string expected[] = {
            p.wechat_app_secret, p.wechat_appid,      p.wechat_mch_id, p.wechat_api_key,
            p.wechat_sub_appid,  p.wechat_sub_mch_id, p.alipay_appid,  p.alipay_account};
        for (std::size_t i = 0; i < param::kBoxes.size(); ++i) {
            const Control& box = w[param::kBoxes[i]];
            EXPECT_EQ(box.text(), expected[i]) << param::kBoxes[i];
            EXPECT_EQ(box.input_mode(), InputMode::Password) << param::kBoxes[i];
        }
        EXPECT_EQ(w[param::kWechatApiKey].max_length(), 32);
        EXPECT_EQ(w[param::kWechatSubMchId].max_length(), 32);
        EXPECT_EQ(w[param::kWechatAppid].max_length(), 0);
    });
    with_user_info([&](Window& w) { rt->click(w[info::kParameterButton]); });
    EXPECT_EQ(times_shown(param::kWindow), 1);
}

TEST_F(AccountWindowsTest, UploadSendsThePlainBodyShowsTheReplyAndEnds) {
    open_cashier();
    auto end = upload([](Window& w) { w[param::kWechatMchId].set_text("1900000999"); });

    const auto requests = server_->http().requests_for("/change_info.php");
    ASSERT_EQ(requests.size(), 1u);
    const HttpRequest& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    // Letters, digits, "-", "_" and "." travel as the boxes hold them; the "@" of the Alipay
    // account is not among them and goes encoded (the server reads the same "@").
    EXPECT_EQ(r.body,
              "e_user=demo&e_pass=demo123&e_wx_gzh=5f2c8e41a9b07d36c1e4f8a2b6d09e73"
              "&e_wx_appid=wx3c9a7e25d18f4b60&e_wx_mch_id=1900000999"
              "&e_wx_key=K7r2Qm9Xv4Lp8Zt1Wc6Ny3Hb5Jd0Fg2S&e_wx_sub_appid=0&e_wx_sub_mch_id="
              "&e_zfb_appid=2016083001821457&e_zfb_zh=demo-shop%40corvanta.test");
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r.header("Accept"), "*/*");
    EXPECT_EQ(r.header("Accept-Language"), "zh-cn");

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "提示");
    EXPECT_EQ(messages[0].text, "参数修改成功，请重新登录");
    // The program ends as the message is confirmed; the records it holds are left as they were.
    expect_end_at(end, messages[0].at_ms);
    EXPECT_EQ(server_->config().accounts.at("demo").info.wechat_mch_id, "1900000999");
}

TEST_F(AccountWindowsTest, OddValuesReachTheServerAsTyped) {
    open_cashier();
    struct Case {
        const char* box;
        const char* typed;
        const char* stored;  // what the server reads back
        std::string AccountInfoReply::*field;
    } cases[] = {
        {param::kWechatAppSecret, "a&b=c", "a&b=c", &AccountInfoReply::wechat_app_secret},
        {param::kWechatAppid, "+%", "+%", &AccountInfoReply::wechat_appid},
        {param::kWechatMchId, "商户号", "商户号", &AccountInfoReply::wechat_mch_id},
        {param::kWechatApiKey, "key😀", "key?", &AccountInfoReply::wechat_api_key},  // not in GBK
        {param::kWechatSubAppid, "", "", &AccountInfoReply::wechat_sub_appid},
        {param::kWechatSubMchId, "e_zfb_zh=x", "e_zfb_zh=x", &AccountInfoReply::wechat_sub_mch_id},
        {param::kAlipayAppid, "a b#c", "a b#c", &AccountInfoReply::alipay_appid},
        {param::kAlipayAccount, "收款@店", "收款@店", &AccountInfoReply::alipay_account},
    };
    auto end = upload([&](Window& w) {
        for (const Case& c : cases) w[c.box].set_text(c.typed);
    });
    ASSERT_NE(end, nullptr);
    const AccountInfoReply stored = server_->config().accounts.at("demo").info;
    for (const Case& c : cases) EXPECT_EQ(stored.*c.field, c.stored) << c.box;
    EXPECT_EQ(messages[0].text, "参数修改成功，请重新登录");
}

TEST_F(AccountWindowsTest, RefusedAccountStillEndsWithTheServersWords) {
    open_cashier();
    shared_state().shop.login_password = "changed-elsewhere";
    // The permission password follows the login password of this run.
    answer_permission("changed-elsewhere20231114", false);
    answer_parameters([this](Window& w) {
        confirm_messages();
        rt->click(w[param::kSaveButton]);
    });
    auto end = with_user_info([](Window& w) { w[info::kParameterButton].user_click(); });
    expect_end_at(end, messages.at(0).at_ms);
    EXPECT_EQ(messages[0].text, "用户名或密码错误，请重新登录");
    EXPECT_EQ(server_->config().accounts.at("demo").info.wechat_appid, "wx3c9a7e25d18f4b60");
}

TEST_F(AccountWindowsTest, WithoutAReplyTheWindowStaysOpenForAnotherTry) {
    open_cashier();
    setenv("CORVANTA_HTTP_TOTAL_TIMEOUT_MS", "500", 1);
    struct Case {
        FaultKind fault;
        int delay_ms;
    } cases[] = {
        {FaultKind::ResetConnection, 0},
        {FaultKind::Status500, 0},
        {FaultKind::Garbage, 0},
        {FaultKind::Delay, 1500},  // past the time-out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        messages.clear();
        server_->http().set_fault("/change_info.php", c.fault, c.delay_ms);
        bool still_open = false;
        std::string typed_after;
        answer_permission(kPermissionPassword, false);
        answer_parameters([&](Window& w) {
            w[param::kWechatMchId].set_text("1900000777");
            confirm_messages();
            rt->click(w[param::kSaveButton]);
            still_open = rt->find_window(param::kWindow) != nullptr;
            typed_after = w[param::kWechatMchId].text();
        });
        auto end = with_user_info([](Window& w) { w[info::kParameterButton].user_click(); });
        EXPECT_EQ(end, nullptr);
        EXPECT_TRUE(still_open);
        EXPECT_EQ(typed_after, "1900000777");
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, "参数上传失败，请检查网络后重试");
        EXPECT_FALSE(exchange_under_way());
    }
    // Once the server answers, the same values go up and the program ends.
    server_->http().clear_faults();
    auto end = upload([](Window& w) { w[param::kWechatMchId].set_text("1900000777"); });
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(server_->config().accounts.at("demo").info.wechat_mch_id, "1900000777");
}

TEST_F(AccountWindowsTest, AnyReplyTakesTheEndingPathEvenEmptyOrGarbled) {
    struct Case {
        const char* body;
        const char* message;
    } cases[] = {
        {"", "请重新登录"},              // empty: the deciphered text is empty
        {"<html>oops</html>", nullptr},  // not a field: whatever it deciphers to, then the words
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        fresh();
        open_cashier();
        messages.clear();
        const std::string body = c.body;
        server_->http().route("/change_info.php", [body](const HttpRequest&) {
            HttpResponse r;
            r.body = body;
            return r;
        });
        auto end = upload({});
        ASSERT_NE(end, nullptr);
        ASSERT_EQ(messages.size(), 1u);
        if (c.message) {
            EXPECT_EQ(messages[0].text, c.message);
        }
        EXPECT_TRUE(messages[0].text.ends_with("请重新登录"));
    }
}

TEST_F(AccountWindowsTest, UploadSendsNoCookieAndUsesNoProxy) {
    open_cashier();
    // A cookie of the maker's server sits in the shared store, and the environment names a proxy
    // that answers nobody: other form posts would carry the one and go through the other.
    server_->http().route("/session.php", [](const HttpRequest&) {
        HttpResponse r;
        r.headers.push_back({"Set-Cookie", "PHPSESSID=k3y; path=/"});
        r.body = "ok";
        return r;
    });
    ASSERT_TRUE(web_request(server_->base_url() + "session.php", "").ok);
    ASSERT_TRUE(web_request(server_->base_url() + "session.php", "").ok);
    EXPECT_EQ(server_->http().requests_for("/session.php").back().header("Cookie"),
              "PHPSESSID=k3y");
    setenv("http_proxy", "http://127.0.0.1:9/", 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    EXPECT_FALSE(web_request(server_->base_url() + "session.php", "").ok);

    auto end = upload({});
    unsetenv("http_proxy");
    ASSERT_NE(end, nullptr);
    const auto requests = server_->http().requests_for("/change_info.php");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].has_header("Cookie"));
    EXPECT_EQ(messages.at(0).text, "参数修改成功，请重新登录");
}

TEST_F(AccountWindowsTest, AccountButtonAndSecondUploadWaitForTheExchangeUnderWay) {
    open_cashier();
    {
        ExchangeGuard payment;  // a payment, query or refund under way
        rt->click((*cashier)[names::cashier::kAccountButton]);
        EXPECT_EQ(times_shown(info::kWindow), 0);
    }
    // A second click of 按钮1 while the upload is out is ignored.
    answer_permission(kPermissionPassword, false);
    answer_parameters([this](Window& w) {
        rt->during_exchange([this, &w] { rt->click(w[param::kSaveButton]); });
        confirm_messages();
        rt->click(w[param::kSaveButton]);
    });
    auto end = with_user_info([](Window& w) { w[info::kParameterButton].user_click(); });
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(times_shown(info::kWindow), 1);
    EXPECT_EQ(server_->http().requests_for("/change_info.php").size(), 1u);
    EXPECT_EQ(messages.size(), 1u);
}

}  // namespace
}  // namespace corvanta::testing

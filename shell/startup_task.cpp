#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/field_cipher.h"
#include "common/server_reply.h"
#include "common/text_cut.h"
#include "forms/forms.h"
#include "names/login_window.h"
#include "platform/services/files.h"
#include "platform/services/http.h"
#include "platform/services/settings.h"
#include "platform/ui/runtime.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"
#include "shell/login_window.h"
#include "shell/program.h"
#include "shell/remembered_sign_in.h"

// The start-up task runs on its own thread in real windows: every touch of a window goes through
// on_ui(); the records it fills are read by nobody until it enables LoginWindow.
namespace corvanta {
namespace {

// The offer of a forced update, around the new version.
constexpr const char* kUpdateOfferHead = "发现新版本[";
constexpr const char* kUpdateOfferTail = "]，点击开始更新。";

void on_ui(const std::function<void()>& work) {
    runtime().call_on_ui(work);
}

// The first steps hand their work to the UI thread without waiting for it: the thread is still
// building and painting the window, and a task that waited there would send its request only after
// the first paint. What it hands over runs in order, before anything the task shows later.
void post_on_ui(std::function<void()> work) {
    runtime().post_to_ui(std::move(work));
}

void close_status_window() {
    on_ui([] {
        if (Window* status = runtime().find_window(forms::status_window().name)) status->close();
    });
}

void fill_remembered_sign_in() {
    RememberedSignIn remembered = read_remembered_sign_in(
        program_path("Config.ini"), key_number(shared_state().endpoints.field_key));
    post_on_ui([remembered] {
        Window& w = login_window();
        if (!remembered.account.empty()) {
            w[names::login::kAccount].set_text(remembered.account);
            w[names::login::kRememberAccount].set_checked(true);
        }
        if (!remembered.password.empty()) {
            w[names::login::kPassword].set_text(remembered.password);
            w[names::login::kRememberPassword].set_checked(true);
        }
    });
}

[[noreturn]] void forced_update(const ServerInfo& info) {
    close_status_window();
    on_ui([&] {
        Window& w = login_window();
        w[names::login::kStatus].set_text("状态：发现新版本，请更新...");
        w[names::login::kLatestVersion].set_text("发现最新版本" + info.latest_version);
        w[names::login::kLatestVersion].set_visible(true);
        for (const char* name : {names::login::kSignIn, names::login::kRememberAccount,
                                 names::login::kRememberPassword, names::login::kChangePassword,
                                 names::login::kAccount, names::login::kPassword})
            w[name].set_enabled(false);
    });
    start_updater([&info](bool updater_found) {
        if (updater_found)
            show_message(kUpdateOfferHead + info.latest_version + kUpdateOfferTail, "程序更新");
        else
            show_message("安装程序不完整，请重新下载安装。");
    });
    wait_processing_events(1000);
    end_program();
}

}  // namespace

void run_startup_task() {
    SharedState& state = shared_state();
    // The key is needed before the remembered account can be read.
    state.endpoints.field_key = setting("field_key");
    state.endpoints.base_url = setting("base_url");
    post_on_ui([] { login_window()[names::login::kNoticeTimer].set_interval(20); });

    fill_remembered_sign_in();

    HttpResult reply = http_get(state.endpoints.base_url + "qu_info.php");
    std::vector<std::string> fields = split_text(reply.body, kFieldSeparator);
    if (fields.size() != 9) {
        close_status_window();
        show_message("初始化失败，请检查网络，3秒后自动关闭", "警告");
        wait_processing_events(3000);
        end_program();
    }

    ServerInfoReply decoded = decode_server_info(fields, state.endpoints.field_key, pump_events);
    ServerInfo& info = state.server_info;
    info.latest_version = decoded.latest_version;
    info.download_url = decoded.download_url;
    info.notice_text = decoded.notice_text;
    info.product_title = decoded.product_title;
    info.update_mode = decoded.update_mode;
    info.running_version = read_file_version(runtime().program_file()).substr(0, 3);

    on_ui([&] {
        Window& w = login_window();
        w[names::login::kNoticeLine].set_text(info.notice_text);
        w.set_title(info.product_title + " V" + info.running_version);
        w[names::login::kTitle].set_text(info.product_title + info.running_version);
    });

    if (info.running_version == info.latest_version) {
        on_ui([] { login_window()[names::login::kLatestVersion].set_visible(false); });
    } else if (info.update_mode == "1") {
        forced_update(info);
    } else if (info.update_mode.empty()) {
        on_ui([] { login_window()[names::login::kStatus].set_text("状态：网络异常..."); });
        wait_processing_events(3000);
        end_program();
    } else if (info.update_mode == "0") {
        on_ui([&] {
            Control& label = login_window()[names::login::kLatestVersion];
            label.set_text("发现最新版本" + info.latest_version);
            label.set_visible(true);
        });
    }

    on_ui([] { login_window()[names::login::kStatus].set_text("状态：初始化成功..."); });
    close_status_window();
    on_ui([] { login_window().set_enabled(true); });
}

}  // namespace corvanta

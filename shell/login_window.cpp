#include "shell/login_window.h"

#include "common/text_cut.h"
#include "forms/forms.h"
#include "names/login_window.h"
#include "platform/services/ini_file.h"
#include "platform/services/processes.h"
#include "platform/services/settings.h"
#include "platform/ui/runtime.h"
#include "shared/shared_routines.h"
#include "shell/password_page.h"
#include "shell/program.h"
#include "shell/sign_in.h"

namespace corvanta {
namespace {

// The text moves one pixel per tick and enters again from the right edge of the tab area once its
// right edge has reached the left border.
void move_notice(Window& w) {
    Control& notice = w[names::login::kNoticeLine];
    if (notice.left() + notice.width() == 0) notice.set_left(w[names::login::kPages].width());
    notice.set_left(notice.left() - 1);
}

void check_single_instance() {
    Runtime& rt = runtime();
    if (ini_read(options_file_path(), kOptionsSection, "运行限制") != "0") return;
    if (rt.acquire_single_instance("Corvanta")) return;
    rt.system_message_box("程序已运行，请勿重复运行", "友情提醒:");
    end_program();
}

}  // namespace

Window& login_window() {
    return open_window(forms::login_window().name);
}

void attach_login_window(Window& w) {
    w.on_created = [&w] { init_login_window(w); };
    w.on_query_close = [] { return may_end_now(); };
    w.on_destroyed = [] { end_program(); };
    w[names::login::kNoticeTimer].on_tick = [&w] { move_notice(w); };
    w[names::login::kCloseButton].on_click = [] { request_program_end(); };
    w[names::login::kLatestVersion].on_mouse_down = [](const MouseEvent& e) {
        if (e.button == 1) launch_updater();
    };
    attach_sign_in_page(w);
    attach_password_page(w);
    w[names::login::kContactMaker].on_mouse_down = [](const MouseEvent& e) {
        if (e.button != 1) return;
        std::string link = setting("maker_contact_link");
        if (is_web_address(link)) runtime().open_web_address(link);
    };
}

void init_login_window(Window& w) {
    Runtime& rt = runtime();
    // The skin pictures travel with the form definition; the trim timer gives memory back.
    rt.start_timer(1000, [] { runtime().trim_working_set(); });
    w[names::login::kStatus].set_text("状态：正在初始化...");
    check_single_instance();
    rt.run_in_background(run_startup_task);
    rt.load_window(forms::status_window(), WindowLoad::Modeless, &w, nullptr);
}

}  // namespace corvanta

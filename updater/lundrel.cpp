#include "updater/lundrel.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "common/number_text.h"
#include "common/server_reply.h"
#include "common/text_cut.h"
#include "forms/forms.h"
#include "names/updater_window.h"
#include "platform/services/files.h"
#include "platform/services/http.h"
#include "platform/services/package_signature.h"
#include "platform/services/settings.h"
#include "platform/services/zip_install.h"
#include "platform/ui/runtime.h"

namespace corvanta {
namespace {

namespace n = names::updater;

constexpr const char* kProgressCaption = "更新进度";

std::unique_ptr<UpdaterState> g_state;

std::string in_folder(const char* name) {
    return join_path(runtime().program_folder(), name);
}

/// Starts the installed Corvanta and ends this program.
void back_to_main_program() {
    runtime().start_program(in_folder(kMainProgramFile), {});
    runtime().end_program(0);
}

/// Halves away from zero, written as number text.
std::string rounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return number_text(std::round(value * scale) / scale);
}

/// Whether the downloaded package may be installed: with a key built in, only when the signature
/// beside it on the server is the key's signature of its bytes.
bool package_vouched_for(const std::string& package_file, const std::string& package_address) {
    const std::string key_text = setting("update_public_key");
    if (key_text.empty()) return true;
    const auto key = ed25519_public_key(key_text);
    if (!key) return false;
    const HttpResult signature = http_get(signature_address(package_address));
    if (!signature.ok) return false;
    const auto package = read_whole_file(package_file);
    return package && ed25519_verify(*key, *package, signature.body);
}

/// On the UI thread once the transfer has ended.
void download_ended(bool complete) {
    Runtime& rt = runtime();
    UpdaterState& s = updater_state();
    Window* window = rt.find_window(n::kWindow);
    // Its ticks would write the download's caption over the install's and over "更新完成" while
    // the message box waits.
    if (window) (*window)[n::kProgressTimer].set_interval(0);
    if (!complete || !window) {
        rt.system_message_box("下载更新文件失败，请检查网络后重试。", kProgressCaption);
        return back_to_main_program();
    }
    s.installing = true;
    bool vouched_for = false, installed = false;
    // Off the UI thread: the window keeps painting its progress.
    rt.run_off_ui([&] {
        vouched_for = package_vouched_for(in_folder(kPackageFile), s.package_address);
        if (!vouched_for) return;
        installed = install_zip(ZipInstall{in_folder(kPackageFile),
                                           rt.program_folder(),
                                           {kMainProgramFile, kUpdaterProgramFile},
                                           [window](int percent) {
                                               runtime().post_to_ui([window, percent] {
                                                   if (updater_state().installing)
                                                       show_unzip_progress(*window, percent);
                                               });
                                           }});
    });
    s.installing = false;
    if (!vouched_for) {
        // Nothing of it is kept: the next run fetches the package anew.
        ::unlink(in_folder(kPackageFile).c_str());
        rt.system_message_box("更新文件的签名无效，软件未作更改。", kProgressCaption);
        return back_to_main_program();
    }
    if (!installed) {
        // "temp.temp" stays; the next run removes it.
        rt.system_message_box("安装更新失败，软件未作更改。", kProgressCaption);
        return back_to_main_program();
    }
    window->set_title("更新完成");
    (*window)[n::kProgress].set_value(100);
    ::unlink(in_folder(kUpdaterCopyFile).c_str());
    ::unlink(in_folder(kPackageFile).c_str());
    rt.system_message_box("更新完成", kProgressCaption);
    back_to_main_program();
}

void start_download(Window& window) {
    UpdaterState& s = updater_state();
    DownloadTask task;
    task.url = s.package_address;
    task.target = in_folder(kPackageFile);
    task.total_limit_ms = setting_number("update_download_limit_ms", 0);
    task.notify = on_download_event;
    s.transfer = std::make_unique<Download>(std::move(task));
    window[n::kProgressTimer].set_interval(10);
}

}  // namespace

UpdaterState& updater_state() {
    return *g_state;
}

void create_updater_state() {
    g_state = std::make_unique<UpdaterState>();
}

void release_updater_state() {
    if (g_state && g_state->transfer) g_state->transfer->stop();
    g_state.reset();
}

void start_lundrel() {
    Runtime& rt = runtime();
    create_updater_state();
    rt.set_exit_routine(release_updater_state);
    rt.load_window(forms::updater_window(), WindowLoad::Modeless, nullptr, attach_updater_window);
}

void attach_updater_window(Window& window) {
    window.on_created = [&window] { run_update(window); };
    window[n::kProgressTimer].on_tick = [&window] { show_download_progress(window); };
    window.on_query_close = [] {
        UpdaterState& s = updater_state();
        if (s.installing) return false;  // an install ends by itself, whole
        if (s.transfer) s.transfer->stop();
        runtime().end_program(0);
        return true;
    };
}

void run_update(Window& window) {
    Runtime& rt = runtime();
    UpdaterState& s = updater_state();
    // An install cut short (by a crash, a lost power) is made whole before the version of the
    // installed Corvanta is read.
    finish_interrupted_install(rt.program_folder());
    s.field_key = setting("field_key");
    s.base_url = setting("base_url");
    s.info_fields = split_text(http_get(s.base_url + "qu_info.php").body, kFieldSeparator);
    if (s.info_fields.size() != 9) {
        rt.system_message_box("初始化失败，请检查网络，3秒后自动关闭", "警告");
        rt.wait_processing_events(3000);
        rt.end_program(0);
        return;
    }
    const ServerInfoReply info = decode_server_info(s.info_fields, s.field_key);
    s.latest_version = info.latest_version;
    s.package_address = update_package_address(info.download_url);
    s.local_version = read_file_version(in_folder(kMainProgramFile)).substr(0, 3);
    if (s.local_version == s.latest_version) {
        rt.system_message_box("您的软件已经是最新版本了，无需再更新", "信息：");
        return back_to_main_program();
    }
    // The address comes from the server's reply: a release takes the package only over https.
    if (!package_address_allowed(s.package_address, https_only())) {
        rt.system_message_box("更新文件的下载地址不安全（不是https），软件未作更改。",
                              kProgressCaption);
        return back_to_main_program();
    }
    ::unlink(in_folder(kUpdaterCopyFile).c_str());
    ::unlink(in_folder(kPackageFile).c_str());
    rt.wait_processing_events(1000);

    const std::vector<std::string>& args = rt.arguments();
    if (args.empty()) {
        // The copy is a new file renamed into place: a copy still running keeps its own, and the
        // name is never written through a link.
        auto own = read_whole_file(rt.program_file());
        if (!own || !replace_file(in_folder(kUpdaterCopyFile), *own, 0755) ||
            !rt.start_program(in_folder(kUpdaterCopyFile), {"-g"})) {
            rt.system_message_box("安装更新失败，软件未作更改。", kProgressCaption);
            return back_to_main_program();
        }
        rt.end_program(0);
    }
    if (args.front() == "-g") start_download(window);
}

bool package_address_allowed(std::string_view address, bool https_only) {
    auto starts_with = [address](std::string_view scheme) {
        return address.size() > scheme.size() &&
               std::equal(scheme.begin(), scheme.end(), address.begin(), [](char a, char b) {
                   return a == std::tolower(static_cast<unsigned char>(b));
               });
    };
    return starts_with("https://") || (!https_only && starts_with("http://"));
}

int on_download_event(int code, std::int64_t, std::int64_t total, std::int64_t) {
    if (code == kDownloadTotalKnown) {
        updater_state().total_size = total;
    } else if (code == kDownloadComplete || code == kDownloadFailed) {
        // The window and the end of the program belong to the UI thread.
        runtime().post_to_ui([complete = code == kDownloadComplete] { download_ended(complete); });
    }
    return 0;
}

std::optional<DownloadProgress> download_progress(std::int64_t received, std::int64_t total) {
    if (total <= 0) return std::nullopt;
    const double part = static_cast<double>(received), whole = static_cast<double>(total);
    const double percent = std::round(part / whole * 100);
    return DownloadProgress{static_cast<int>(percent),
                            "正在下载更新文件：" + number_text(percent) + "% ",
                            rounded(part / 1048576, 2) + "M/" + rounded(whole / 1048576, 2) + "M"};
}

void show_download_progress(Window& window) {
    UpdaterState& s = updater_state();
    if (!s.transfer) return;
    auto shown = download_progress(s.transfer->bytes_received(), s.total_size.load());
    if (!shown) return;
    window[n::kProgress].set_value(shown->percent);
    window.set_title(shown->caption);
    window[n::kProgressText].set_text(shown->label);
}

void show_unzip_progress(Window& window, int percent) {
    window[n::kProgress].set_value(percent);
    window.set_title("正在安装更新文件：" + std::to_string(percent) + "%");
}

}  // namespace corvanta

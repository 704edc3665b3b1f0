#pragma once
// Lundrel, the updater: checks the version again, reruns from a copy of itself ("temp.dat -g"),
// downloads the package with its progress in UpdaterWindow, installs it over the program folder
// and starts Corvanta again.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/download.h"
#include "platform/ui/form.h"

namespace corvanta {

inline constexpr const char* kMainProgramFile = "Corvanta";
inline constexpr const char* kUpdaterProgramFile = "Lundrel";
inline constexpr const char* kUpdaterCopyFile = "temp.dat";
inline constexpr const char* kPackageFile = "temp.temp";

/// The updater's program-wide record.
struct UpdaterState {
    std::string field_key;
    std::string base_url;
    std::vector<std::string> info_fields;
    std::string latest_version;
    std::string package_address;
    std::string local_version;
    std::unique_ptr<Download> transfer;
    std::atomic<std::int64_t> total_size{0};  // written by the transfer thread
    bool installing = false;
};

UpdaterState& updater_state();
void create_updater_state();
void release_updater_state();

/// The program's start: the state, its release at the end, UpdaterWindow.
void start_lundrel();

/// Binds UpdaterWindow's handlers: run_update when created, the progress on the timer, and the
/// close (which waits for an install and stops a download).
void attach_updater_window(Window& window);

/// The created event of UpdaterWindow: decides and starts everything.
void run_update(Window& window);

/// Whether the package may be fetched from `address`: https, or with `https_only` off (development
/// builds) http as well.
bool package_address_allowed(std::string_view address, bool https_only);

/// The download's notification routine (on the transfer thread); returns 0.
int on_download_event(int code, std::int64_t a, std::int64_t total, std::int64_t unused);

/// What the window shows of a download: the bar's percent, the caption and the label's text.
/// Nothing while the total is not known (0).
struct DownloadProgress {
    int percent;
    std::string caption, label;
};
std::optional<DownloadProgress> download_progress(std::int64_t received, std::int64_t total);

/// The timer's tick while the download runs.
void show_download_progress(Window& window);

/// The install's progress.
void show_unzip_progress(Window& window, int percent);

}  // namespace corvanta

#pragma once
// The record of an install over the program folder, written before its first change, and what
// finishes or undoes an install that was cut short (power lost, the process killed).
//
// An install stages every new file, whole and synced, in a staging folder inside the program
// folder, keeps each file it replaces there as well, and writes its record. Then each file takes
// its place by one rename over the old one. A file is thus always wholly old or wholly new, and
// the record says which files the install changes: the next start of either program finishes it
// when every new file is there and checks out against the record, and puts the old files back
// otherwise. The record goes last; then the staging folder.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/services/zip_install.h"

namespace corvanta {

/// The record and the staging folder, at the top of the program folder. Every name of the
/// install's own there begins with kInstallOwnPrefix: no package may write one.
inline constexpr const char* kInstallOwnPrefix = ".update-";
inline constexpr const char* kInstallRecord = ".update-journal";
inline constexpr const char* kInstallStaging = ".update-staging";

/// The exit code of a process that a development build's fault hook ended in an install.
inline constexpr int kInstallCutShortExit = 86;

/// One change of an install, in the order they are made.
struct InstallChange {
    std::string name;     // relative to the folder, "/"-separated, no "." or ".." part
    bool folder = false;  // a folder that the install makes (there was none)
    // A file: the new one waits in the staging folder as "new-<its index>" until it takes its
    // place; the one it replaces, if any, as "old-<its index>" until the install is whole.
    std::int64_t size = 0;
    std::string sha256;  // of the new file, hexadecimal
    int mode = 0644;     // of the new file
    bool replaces = false;
};

/// Where change `index` waits: its new file, and the old file it replaces.
std::string staged_file(const std::string& folder, std::size_t index);
std::string kept_old_file(const std::string& folder, std::size_t index);

/// Installing into a folder, one process at a time: held from the start of an install or a
/// recovery to its end. A second one waits. Released when the process ends, however it ends.
class InstallLock {
  public:
    explicit InstallLock(const std::string& folder);
    ~InstallLock();
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

/// The numbered steps of an install or a recovery (each write of the record, each rename, each
/// folder made or removed). A development build ends the process right after step
/// CORVANTA_INSTALL_EXIT_AT_STEP (exit code kInstallCutShortExit), or has step
/// CORVANTA_INSTALL_FAIL_AT_STEP fail as a file that cannot be written would: tests cut an install
/// short at each step. Release builds do neither.
class InstallSteps {
  public:
    InstallSteps();
    /// Runs one step; false when it failed.
    bool run(const std::function<bool()>& operation);

  private:
    long done_ = 0, exit_at_ = 0, fail_at_ = 0;
};

/// How an install ended.
enum class InstallOutcome {
    Installed,  // every change made, record and staging gone
    Undone,     // a change failed: the folder holds the old files again
    Stuck,      // a change failed and could not be undone: the record stays for the next start
};

/// Writes the record, then makes the changes, whose files wait in the staging folder; undoes them
/// when one fails. Called with the lock held.
InstallOutcome apply_install(const std::string& folder, const std::vector<InstallChange>& changes,
                             InstallSteps& steps);

/// With the lock held: finishes or undoes an install cut short in `folder`, then removes what an
/// install left (staging folders, a half-written record) once no record remains.
InstallRecovery recover_with_lock(const std::string& folder, InstallSteps& steps);

/// Whether each folder on the way to `name` inside `folder` is a folder (never a link), or is
/// missing and listed in `made` (folders the install makes).
bool way_is_plain(const std::string& folder, const std::string& name,
                  const std::vector<std::string>& made);

/// Syncs a folder's entries to the disk.
bool sync_folder(const std::string& path);

/// Whether a name is relative and plain: no empty, "." or ".." part, no NUL.
bool is_plain_name(const std::string& name);

}  // namespace corvanta

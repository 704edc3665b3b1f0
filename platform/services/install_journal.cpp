/*
 * Carries out an install over a program folder as a series of renames guarded by a record on disk,
 * and finishes or undoes one that was cut short. apply_install writes the record as "forward",
 * go_forward makes each folder and renames each staged file into place, and end_install removes
 * the record and then the staging folder. When a step fails, undo first rewrites the record as
 * "back", then go_back restores kept old files and removes new ones. recover_with_lock reads the
 * record at the next start: it finishes a forward install only when every change checks out, and
 * undoes it otherwise. Each record write and each rename, mkdir, rmdir or unlink of a change is
 * one numbered InstallSteps::run call, and touched folders are synced before the record goes.
 */
#include "platform/services/install_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>

#include "common/url_codec.h"
#include "platform/services/files.h"
#include "platform/services/md5.h"
#include "platform/services/settings.h"

namespace corvanta {
namespace {

// First line of every record; parse_record rejects a record that starts with anything else.
constexpr const char* kRecordHeader = "corvanta-install-record 1";
// A record is written under this name and then renamed over kInstallRecord, so a partial record
// never appears under the record's name.
constexpr const char* kRecordBeingWritten = ".update-journal.new";

// Change i pairs with staged_file and kept_old_file index i, so the order of changes is part of
// the record.
struct Record {
    bool forward = true;  // false once the install is being undone: it stays undone
    std::vector<InstallChange> changes;
};

// A replaced file with mode 0644 and size 10 becomes "F 644 1 10 <64 hex> <encoded name>", and a
// made folder becomes "D <encoded name>"; the closing "end" line is what parse_record checks to
// tell a whole record from a cut one.
std::string record_text(const Record& record) {
    std::ostringstream out;
    out << kRecordHeader << "\n" << (record.forward ? "forward" : "back") << "\n";
    out << record.changes.size() << "\n";
    for (const InstallChange& c : record.changes) {
        if (c.folder)
            out << "D " << url_encode(c.name) << "\n";
        else
            out << "F " << std::oct << c.mode << std::dec << " " << (c.replaces ? 1 : 0) << " "
                << c.size << " " << c.sha256 << " " << url_encode(c.name) << "\n";
    }
    out << "end\n";
    return out.str();
}

// Accepts only text in exactly record_text's form. A missing or extra line or field, a count that
// disagrees, or a name that is not plain rejects the whole record.
std::optional<Record> parse_record(const std::string& text) {
    std::istringstream in(text);
    std::string line, state;
    std::size_t count = 0;
    if (!std::getline(in, line) || line != kRecordHeader) return std::nullopt;
    if (!std::getline(in, state) || (state != "forward" && state != "back")) return std::nullopt;
    // The rest of the count line must be empty, so "3 x" is rejected rather than read as 3.
    if (!(in >> count) || !std::getline(in, line) || !line.empty()) return std::nullopt;
    Record record;
    record.forward = state == "forward";
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::getline(in, line)) return std::nullopt;
        std::istringstream fields(line);
        std::string kind, name;
        InstallChange c;
        fields >> kind;
        if (kind == "D") {
            c.folder = true;
            fields >> name;
        } else if (kind == "F") {
            int replaces = 0;
            fields >> std::oct >> c.mode >> std::dec >> replaces >> c.size >> c.sha256 >> name;
            c.replaces = replaces == 1;
            // Only permission bits are allowed, so a record can set no set-id or sticky bit; the
            // hash must be exactly 64 characters.
            if (c.mode < 0 || c.mode > 0777 || c.size < 0 || c.sha256.size() != 64)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
        std::string rest;
        // Every field must have been read, and no token may follow the name.
        if (!fields || (fields >> rest)) return std::nullopt;
        c.name = url_decode_bytes(name);
        if (!is_plain_name(c.name)) return std::nullopt;
        record.changes.push_back(std::move(c));
    }
    // A record cut before its "end" line, or with anything after it, is rejected.
    if (!std::getline(in, line) || line != "end" || std::getline(in, line)) return std::nullopt;
    return record;
}

// lstat reports a link as a link, so the S_ISDIR and S_ISREG checks made through it fail on links
// instead of following them.
bool stat_of(const std::string& path, struct stat& st) {
    return ::lstat(path.c_str(), &st) == 0;
}

bool exists(const std::string& path) {
    struct stat st {};
    return stat_of(path, st);
}

// "bin/tool" gives the folder's "bin"; "readme" gives the folder itself.
std::string parent_of(const std::string& folder, const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? folder : join_path(folder, name.substr(0, slash));
}

/// Syncs every folder whose entries the changes touched, so that each rename is on the disk
/// before the record that describes it goes.
bool sync_touched_folders(const std::string& folder, const std::vector<InstallChange>& changes) {
    // The program folder is always synced, because the record lives there.
    std::set<std::string> parents{folder};
    for (const InstallChange& c : changes) parents.insert(parent_of(folder, c.name));
    bool ok = true;
    for (const std::string& parent : parents)
        if (exists(parent)) ok = sync_folder(parent) && ok;
    return ok;
}

/// Writes the record whole beside its place, then renames it there.
bool write_record(const std::string& folder, const Record& record, InstallSteps& steps) {
    // A leftover from an earlier cut is removed first so that O_EXCL can create the file. O_EXCL
    // and O_NOFOLLOW refuse to write through anything else placed under the name.
    const std::string being_written = join_path(folder, kRecordBeingWritten);
    const std::string text = record_text(record);
    ::unlink(being_written.c_str());
    const bool ok = steps.run([&] {
        const int fd = ::open(being_written.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        // fsync comes before the rename so the record is never under its name without its bytes; a
        // failed close also counts as a failure.
        bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        written = ::fsync(fd) == 0 && written;
        return ::close(fd) == 0 && written;
    }) && steps.run([&] {
        // The rename replaces any earlier record in one move (a forward record by a back one, in
        // undo), and syncing the folder makes that rename durable.
        return ::rename(being_written.c_str(), join_path(folder, kInstallRecord).c_str()) == 0 &&
               sync_folder(folder);
    });
    // A failed write leaves no partial file behind.
    if (!ok) ::unlink(being_written.c_str());
    return ok;
}

/// The record goes, then the staging folder with the old files kept in it.
bool end_install(const std::string& folder, InstallSteps& steps) {
    const std::string record = join_path(folder, kInstallRecord);
    // The record goes first, and ENOENT counts as done, so a repeat after a cut succeeds. Removing
    // staging first would let a cut leave a record whose kept old files are gone.
    if (!steps.run([&] {
            return (::unlink(record.c_str()) == 0 || errno == ENOENT) && sync_folder(folder);
        }))
        return false;
    std::error_code ignored;
    // Errors are ignored: once the record is gone, the staging folder is only leftovers, which
    // remove_leftovers clears when recovery finds no record.
    std::filesystem::remove_all(join_path(folder, kInstallStaging), ignored);
    return true;
}

/// Whether `path` is a regular file with the size, mode and bytes that change `c` puts there.
bool holds_new_file(const std::string& path, const InstallChange& c) {
    struct stat st {};
    // A link, a wrong size or permission bits that differ from the recorded mode all fail before
    // any byte is read.
    if (!stat_of(path, st) || !S_ISREG(st.st_mode) || st.st_size != c.size ||
        static_cast<int>(st.st_mode & 07777) != c.mode)
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    Sha256 digest;
    std::string buffer(1 << 16, '\0');
    ssize_t n = 0;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
        digest.add(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    ::close(fd);
    // n is 0 only when reading stopped at end of file, and a read error leaves it negative. The
    // recorded hash must be lowercase to match hex().
    return n == 0 && digest.hex() == c.sha256;
}

// way_is_plain accepts these names as missing on the way to a name, since the install makes them.
std::vector<std::string> made_folders(const std::vector<InstallChange>& changes) {
    std::vector<std::string> made;
    for (const InstallChange& c : changes)
        if (c.folder) made.push_back(c.name);
    return made;
}

/// Whether every change is made or can be: each new file is in its place or waits staged, whole
/// as the record describes it, and no way leads through a link.
bool can_finish(const std::string& folder, const std::vector<InstallChange>& changes) {
    const std::vector<std::string> made = made_folders(changes);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const InstallChange& c = changes[i];
        if (!way_is_plain(folder, c.name, made)) return false;
        const std::string target = join_path(folder, c.name);
        struct stat st {};
        if (c.folder) {
            // A folder change can be finished when its target is missing or already a folder.
            if (stat_of(target, st) && !S_ISDIR(st.st_mode)) return false;
        } else if (exists(staged_file(folder, i))) {
            // A staged file means its rename is still to come, so the staged bytes are checked.
            // Without one, the rename is taken as done and the target itself must hold the new
            // file.
            if (!holds_new_file(staged_file(folder, i), c)) return false;
        } else if (!holds_new_file(target, c)) {
            return false;
        }
    }
    return true;
}

/// Makes every change not yet made, in order.
bool go_forward(const std::string& folder, const std::vector<InstallChange>& changes,
                InstallSteps& steps) {
    // Changes are made in record order, so a folder listed before the files inside it exists by
    // the time they are renamed in.
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const InstallChange& c = changes[i];
        const std::string target = join_path(folder, c.name);
        if (c.folder) {
            struct stat st {};
            // A folder made before a cut is skipped, so a repeat run makes only what is left.
            if (stat_of(target, st) && S_ISDIR(st.st_mode)) continue;
            if (!steps.run([&] { return ::mkdir(target.c_str(), 0755) == 0; })) return false;
        } else {
            const std::string staged = staged_file(folder, i);
            if (!exists(staged)) continue;  // in its place already
            // One rename per file replaces the target in a single step.
            if (!steps.run([&] { return ::rename(staged.c_str(), target.c_str()) == 0; }))
                return false;
        }
    }
    // Folders are synced before the caller removes the record.
    return sync_touched_folders(folder, changes);
}

/// Undoes every change made, last first: each replaced file comes back by one rename, new files
/// and folders go.
bool go_back(const std::string& folder, const std::vector<InstallChange>& changes,
             InstallSteps& steps) {
    bool ok = true;
    // Changes are undone last first, so files inside a made folder go before its rmdir. `i-- > 0`
    // walks from n-1 down to 0 without wrapping, and does nothing when there are no changes.
    for (std::size_t i = changes.size(); i-- > 0;) {
        const InstallChange& c = changes[i];
        const std::string target = join_path(folder, c.name);
        struct stat st {
        }, old{};
        // There is nothing to undo when the target is gone and no old file is to be restored.
        if (!stat_of(target, st) && (c.folder || !c.replaces)) continue;
        if (c.folder) {
            // A folder someone has put a file in since stays, with that file.
            ok =
                steps.run([&] { return ::rmdir(target.c_str()) == 0 || errno == ENOTEMPTY; }) && ok;
        } else if (c.replaces) {
            const std::string kept = kept_old_file(folder, i);
            if (!stat_of(kept, old)) continue;  // back already
            // When the kept copy and the target are one file (same device and inode), the new file
            // never took the target's place, so nothing is renamed.
            if (stat_of(target, st) && st.st_dev == old.st_dev && st.st_ino == old.st_ino)
                continue;  // never replaced
            // The rename puts the old file back over the new one in one step.
            ok = steps.run([&] { return ::rename(kept.c_str(), target.c_str()) == 0; }) && ok;
        } else {
            ok = steps.run([&] { return ::unlink(target.c_str()) == 0; }) && ok;
        }
    }
    // Every change is tried even after a failure, and ok gathers the results.
    return sync_touched_folders(folder, changes) && ok;
}

/// Undoes the install for good: the record says so first, so that a start after a cut here
/// undoes it too instead of finishing it with some new files gone.
bool undo(const std::string& folder, Record record, InstallSteps& steps) {
    // A record that is already back is not rewritten, so recovering a back record goes straight to
    // undoing it.
    if (record.forward) {
        record.forward = false;
        if (!write_record(folder, record, steps)) return false;
    }
    return go_back(folder, record.changes, steps) && end_install(folder, steps);
}

// Reading stops once 64 MiB is gathered, which may overshoot by one buffer. Such text has no "end"
// line, so parse_record rejects it.
std::optional<std::string> read_record(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < (64u << 20))
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    // A read error yields nothing rather than a partial record.
    if (n < 0) return std::nullopt;
    return text;
}

// Called only when no record is in place. It removes each entry whose name begins with the staging
// name, and any half-written record.
void remove_leftovers(const std::string& folder) {
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = item.path().filename().string();
        // rfind from position 0 is a prefix test. Entries with the prefix that are neither links
        // nor folders are left.
        if (name.rfind(kInstallStaging, 0) != 0) continue;
        // A link of the name is taken away itself; what it points to is not ours.
        if (item.is_symlink(error))
            ::unlink(item.path().c_str());
        else if (item.is_directory(error))
            std::filesystem::remove_all(item.path(), error);
    }
    ::unlink(join_path(folder, kRecordBeingWritten).c_str());
}

}  // namespace

bool sync_folder(const std::string& path) {
    // O_DIRECTORY and O_NOFOLLOW make this fail on a file or a link, and fsync on a folder's
    // descriptor writes the folder's entries.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

// Change 3's new file is "new-3" in the staging folder, and its kept old file below is "old-3".
std::string staged_file(const std::string& folder, std::size_t index) {
    return join_path(join_path(folder, kInstallStaging), "new-" + std::to_string(index));
}

std::string kept_old_file(const std::string& folder, std::size_t index) {
    return join_path(join_path(folder, kInstallStaging), "old-" + std::to_string(index));
}

// Takes an exclusive flock on the folder itself and retries when a signal interrupts the wait. Any
// other failure leaves fd_ at -1, so held() is false. The lock lasts until the descriptor closes,
// at destruction or when the process ends.
InstallLock::InstallLock(const std::string& folder) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    int result = 0;
    while ((result = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

InstallLock::~InstallLock() {
    if (fd_ >= 0) ::close(fd_);
}

// Without CORVANTA_ENV_OVERRIDES both stay 0, and the first step counted is 1, so neither hook
// ever fires.
InstallSteps::InstallSteps() {
#ifdef CORVANTA_ENV_OVERRIDES
    exit_at_ = setting_number("install_exit_at_step", 0);
    fail_at_ = setting_number("install_fail_at_step", 0);
#endif
}

bool InstallSteps::run(const std::function<bool()>& operation) {
    ++done_;
    // On step fail_at_, the operation is not run and the step reports failure. In apply_install,
    // fail_at_ 3 fails the first step go_forward runs, after the record's write and rename.
    const bool ok = done_ != fail_at_ && operation();
    // _exit right after the step skips destructors and buffered output, as a killed process would.
    if (done_ == exit_at_) ::_exit(kInstallCutShortExit);
    return ok;
}

InstallOutcome apply_install(const std::string& folder, const std::vector<InstallChange>& changes,
                             InstallSteps& steps) {
    Record record{true, changes};
    // The record's write and rename are steps 1 and 2.
    if (!write_record(folder, record, steps)) {
        std::error_code ignored;
        std::filesystem::remove_all(join_path(folder, kInstallStaging), ignored);
        return InstallOutcome::Undone;  // nothing was changed
    }
    // The result is Installed only when every change is made and the record is gone.
    if (go_forward(folder, changes, steps) && end_install(folder, steps))
        return InstallOutcome::Installed;
    // undo gets the forward record and so rewrites it as back before restoring anything; Stuck
    // leaves that record for the next start.
    return undo(folder, record, steps) ? InstallOutcome::Undone : InstallOutcome::Stuck;
}

InstallRecovery recover_with_lock(const std::string& folder, InstallSteps& steps) {
    const std::string path = join_path(folder, kInstallRecord);
    struct stat st {};
    // No regular record (missing, or a link under its name) means there is nothing to recover,
    // only leftovers to clear.
    if (!stat_of(path, st) || !S_ISREG(st.st_mode)) {
        remove_leftovers(folder);
        return InstallRecovery::None;
    }
    const auto text = read_record(path);
    const auto record = text ? parse_record(*text) : std::nullopt;
    if (!record) return InstallRecovery::Failed;  // not ours to guess about: nothing is touched
    // A back record is never finished. A finish that fails part way falls through to undo.
    if (record->forward && can_finish(folder, record->changes) &&
        go_forward(folder, record->changes, steps) && end_install(folder, steps)) {
        remove_leftovers(folder);
        return InstallRecovery::Finished;
    }
    if (!undo(folder, *record, steps)) return InstallRecovery::Failed;
    remove_leftovers(folder);
    return InstallRecovery::RolledBack;
}

bool way_is_plain(const std::string& folder, const std::string& name,
                  const std::vector<std::string>& made) {
    // For "a/b/c" this checks "a" and "a/b", never "c" itself.
    for (std::size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
        const std::string part = name.substr(0, slash);
        struct stat st {};
        // Because of lstat, a link on the way fails; a missing part must equal a made name
        // exactly.
        if (stat_of(join_path(folder, part), st)) {
            if (!S_ISDIR(st.st_mode)) return false;
        } else if (std::find(made.begin(), made.end(), part) == made.end()) {
            return false;
        }
    }
    return true;
}

bool is_plain_name(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    std::size_t start = 0;
    for (;;) {
        // An empty part rejects a leading "/" (an absolute name), "//" and a trailing "/"; "." or
        // ".." anywhere is rejected, as in "bin/../x".
        const std::size_t end = name.find('/', start);
        // With end at npos, end - start is huge, so substr takes the rest of the name.
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

}  // namespace corvanta

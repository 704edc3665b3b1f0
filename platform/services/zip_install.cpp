#include "platform/services/zip_install.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>

#include "common/encoding.h"
#include "platform/services/files.h"
#include "platform/services/install_journal.h"
#include "platform/services/md5.h"

namespace corvanta {
namespace {

constexpr unsigned kEncryptedFlag = 0x1, kUtf8NameFlag = 0x800;
constexpr unsigned kMadeOnUnix = 3;

struct Entry {
    std::string name;  // relative, "/"-separated, checked
    bool folder = false;
    std::int64_t size = 0;
    int mode = -1;  // from the entry; -1: none given
};

/// The entry's name as a relative path in the folder; nothing when it must be refused.
std::optional<std::string> checked_name(const std::string& raw, unsigned flags) {
    if (raw.empty() || raw.find('\0') != std::string::npos) return std::nullopt;
    // Decoded before "\" is read as "/": a GBK character's second byte can be 0x5C.
    std::string name =
        (flags & kUtf8NameFlag) || sanitize_utf8(raw) == raw ? raw : gbk_to_utf8(raw);
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.front() == '/') return std::nullopt;
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return std::nullopt;
    std::string clean;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") clean += (clean.empty() ? "" : "/") + part;
        start = end + 1;
    }
    if (clean.empty()) return std::nullopt;
    if (name.back() == '/') clean += '/';
    return clean;
}

int allowed_mode(int mode) {
    return mode & 0777 & ~(S_IWGRP | S_IWOTH);
}

/// Reads every entry's description; nothing when one must be refused.
std::optional<std::vector<Entry>> read_entries(unzFile zip) {
    std::vector<Entry> entries;
    for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return std::nullopt;
        std::string raw(info.size_filename, '\0');
        if (unzGetCurrentFileInfo64(zip, &info, raw.data(), raw.size(), nullptr, 0, nullptr, 0) !=
            UNZ_OK)
            return std::nullopt;
        if (info.flag & kEncryptedFlag) return std::nullopt;
        auto name = checked_name(raw, info.flag);
        if (!name) return std::nullopt;
        Entry e;
        e.folder = name->back() == '/';
        if (e.folder) name->pop_back();
        e.name = *name;
        e.size = static_cast<std::int64_t>(info.uncompressed_size);
        if ((info.version >> 8) == kMadeOnUnix) {
            const unsigned unix_mode = static_cast<unsigned>(info.external_fa >> 16);
            const unsigned type = unix_mode & S_IFMT;
            if (type != 0 && type != S_IFREG && type != S_IFDIR) return std::nullopt;  // links
            if (type == S_IFDIR) e.folder = true;
            if ((unix_mode & 0777) != 0) e.mode = allowed_mode(static_cast<int>(unix_mode));
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

/// Unpacks the current entry into `path` (a new file of `mode`, synced); false on any read error,
/// wrong size or CRC. `sha256` gets the digest of what was written.
bool unpack_entry(unzFile zip, const std::string& path, std::int64_t size, int mode,
                  std::string& sha256) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    std::int64_t total = 0;
    Sha256 digest;
    std::vector<char> buffer(1 << 16);
    while (ok) {
        const int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n < 0) ok = false;
        if (n <= 0) break;
        total += n;
        digest.add(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        for (int done = 0; ok && done < n;) {
            const ssize_t w = ::write(fd, buffer.data() + done, static_cast<size_t>(n - done));
            if (w <= 0) ok = false;
            done += static_cast<int>(w);
        }
    }
    if (fd >= 0) {
        ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && ok;
        ok = ::fsync(fd) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
    }
    // Closing the entry compares the CRC of what was read with the one stored.
    ok = unzCloseCurrentFile(zip) == UNZ_OK && ok;
    sha256 = digest.hex();
    return ok && total == size;
}

/// Keeps the file an install replaces in the staging folder: a second name for it (the running
/// program keeps its file), or a copy where the file system has no second names.
bool keep_old_file(const std::string& target, const std::string& kept) {
    if (::linkat(AT_FDCWD, target.c_str(), AT_FDCWD, kept.c_str(), 0) == 0) return true;
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    auto bytes = read_whole_file(target);
    if (!bytes) return false;
    const int fd = ::open(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, bytes->data(), bytes->size()) == static_cast<ssize_t>(bytes->size());
    ok = ::fchmod(fd, st.st_mode & 07777) == 0 && ok;
    ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

/// One change per entry (a later entry of the same name wins) and one per folder to make on the
/// way, parents first. Nothing when an entry cannot be installed where it points: a way through
/// a link or a file, a file over a folder, a folder over a file, a name of the install's own.
struct Plan {
    std::vector<InstallChange> changes;
    std::vector<std::size_t> entry_of;  // the entry each file change comes from
};

std::optional<Plan> plan_install(const std::vector<Entry>& entries, const ZipInstall& install) {
    Plan plan;
    std::map<std::string, std::size_t> planned;  // name -> change
    auto plan_folder = [&](const std::string& name) {
        const auto at = planned.find(name);
        if (at != planned.end()) return plan.changes[at->second].folder;
        struct stat st {};
        if (::lstat(join_path(install.folder, name).c_str(), &st) == 0) return S_ISDIR(st.st_mode);
        InstallChange folder;
        folder.name = name;
        folder.folder = true;
        planned[name] = plan.changes.size();
        plan.changes.push_back(std::move(folder));
        plan.entry_of.push_back(0);
        return true;
    };
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const Entry& e = entries[index];
        if (e.name.rfind(kInstallOwnPrefix, 0) == 0) return std::nullopt;
        for (std::size_t slash = e.name.find('/'); slash != std::string::npos;
             slash = e.name.find('/', slash + 1))
            if (!plan_folder(e.name.substr(0, slash))) return std::nullopt;
        if (e.folder) {
            if (!plan_folder(e.name)) return std::nullopt;
            continue;
        }
        InstallChange c;
        c.name = e.name;
        c.mode = e.mode >= 0 ? e.mode : 0644;
        struct stat st {};
        if (::lstat(join_path(install.folder, e.name).c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return std::nullopt;
            if (e.mode < 0 && S_ISREG(st.st_mode))
                c.mode = allowed_mode(static_cast<int>(st.st_mode));
            c.replaces = true;
        }
        if (std::find(install.programs.begin(), install.programs.end(), e.name) !=
            install.programs.end())
            c.mode = 0755;
        const auto at = planned.find(e.name);
        if (at != planned.end()) {
            if (plan.changes[at->second].folder) return std::nullopt;
            plan.changes[at->second] = c;
            plan.entry_of[at->second] = index;
            continue;
        }
        planned[e.name] = plan.changes.size();
        plan.changes.push_back(std::move(c));
        plan.entry_of.push_back(index);
    }
    return plan;
}

bool install_from(unzFile zip, const ZipInstall& install, InstallSteps& steps) {
    auto entries = read_entries(zip);
    if (!entries) return false;
    std::int64_t total = 0;
    bool any_file = false;
    for (const Entry& e : *entries) total += e.folder ? 0 : e.size, any_file |= !e.folder;
    if (!any_file) return false;
    auto plan = plan_install(*entries, install);
    if (!plan) return false;

    // Every new file unpacked, checked and synced, and every file it replaces kept, before
    // anything in the folder changes.
    std::map<std::size_t, std::size_t> change_of;  // entry -> file change
    for (std::size_t i = 0; i < plan->changes.size(); ++i)
        if (!plan->changes[i].folder) change_of[plan->entry_of[i]] = i;
    std::int64_t done = 0;
    std::size_t index = 0;
    for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip), ++index) {
        const auto change = change_of.find(index);
        if (change == change_of.end()) continue;
        InstallChange& c = plan->changes[change->second];
        c.size = (*entries)[index].size;
        if (!unpack_entry(zip, staged_file(install.folder, change->second), c.size, c.mode,
                          c.sha256))
            return false;
        done += c.size;
        if (install.progress)
            install.progress(total > 0 ? static_cast<int>(done * 99 / total) : 99);
    }
    for (std::size_t i = 0; i < plan->changes.size(); ++i) {
        const InstallChange& c = plan->changes[i];
        if (c.replaces &&
            !keep_old_file(join_path(install.folder, c.name), kept_old_file(install.folder, i)))
            return false;
    }
    if (!sync_folder(join_path(install.folder, kInstallStaging))) return false;

    if (apply_install(install.folder, plan->changes, steps) != InstallOutcome::Installed)
        return false;
    if (install.progress) install.progress(100);
    return true;
}

}  // namespace

bool install_zip(const ZipInstall& install) {
    InstallLock lock(install.folder);
    if (!lock.held()) return false;
    InstallSteps steps;
    // An earlier install that cannot be resolved leaves the folder as it is.
    if (recover_with_lock(install.folder, steps) == InstallRecovery::Failed) return false;
    const std::string staging = join_path(install.folder, kInstallStaging);
    if (::mkdir(staging.c_str(), 0700) != 0) return false;
    bool ok = false;
    if (unzFile zip = unzOpen64(install.archive.c_str())) {
        ok = install_from(zip, install, steps);
        unzClose(zip);
    }
    // Once the install is over, whole or undone, its staging folder goes with its record; while a
    // record stays (an undo that could not end), the files it names stay too.
    struct stat record {};
    if (!ok && ::lstat(join_path(install.folder, kInstallRecord).c_str(), &record) != 0) {
        std::error_code ignored;
        std::filesystem::remove_all(staging, ignored);
    }
    return ok;
}

InstallRecovery finish_interrupted_install(const std::string& folder) {
    InstallLock lock(folder);
    if (!lock.held()) return InstallRecovery::Failed;
    InstallSteps steps;
    return recover_with_lock(folder, steps);
}

}  // namespace corvanta

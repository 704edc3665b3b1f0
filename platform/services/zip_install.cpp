#include "platform/services/zip_install.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "common/encoding.h"
#include "platform/services/files.h"

namespace corvanta {
namespace {

constexpr const char* kStagingPrefix = ".update-staging-";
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

/// Unpacks the current entry into `path` (a new file); false on any read error, wrong size or CRC.
bool unpack_entry(unzFile zip, const std::string& path, std::int64_t size) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    std::int64_t total = 0;
    std::vector<char> buffer(1 << 16);
    while (ok) {
        const int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n < 0) ok = false;
        if (n <= 0) break;
        total += n;
        for (int done = 0; ok && done < n;) {
            const ssize_t w = ::write(fd, buffer.data() + done, static_cast<size_t>(n - done));
            if (w <= 0) ok = false;
            done += static_cast<int>(w);
        }
    }
    if (fd >= 0) ok = ::fsync(fd) == 0 && ok, ok = ::close(fd) == 0 && ok;
    // Closing the entry compares the CRC of what was read with the one stored.
    ok = unzCloseCurrentFile(zip) == UNZ_OK && ok;
    return ok && total == size;
}

/// Makes the folders on the way to `relative` inside `folder`; false when a part is a link or not
/// a folder. Folders made are appended to `made`.
bool make_way(const std::string& folder, const std::string& relative, bool last_too,
              std::vector<std::string>& made) {
    std::string path = folder;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = relative.find('/', start);
        if (slash == std::string::npos && !last_too) return true;
        path = join_path(folder, relative.substr(0, slash));
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
        } else {
            if (::mkdir(path.c_str(), 0755) != 0) return false;
            made.push_back(path);
        }
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

struct Placed {
    std::string target;
    std::string aside;  // where the replaced file waits; empty when there was none
};

void put_back(const std::vector<Placed>& placed, const std::vector<std::string>& made) {
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
        if (it->aside.empty())
            ::unlink(it->target.c_str());
        else
            ::rename(it->aside.c_str(), it->target.c_str());
    }
    for (auto it = made.rbegin(); it != made.rend(); ++it) ::rmdir(it->c_str());
}

bool install_from(unzFile zip, const ZipInstall& install, const std::string& staging) {
    auto entries = read_entries(zip);
    if (!entries) return false;
    std::int64_t total = 0;
    bool any_file = false;
    for (const Entry& e : *entries) total += e.folder ? 0 : e.size, any_file |= !e.folder;
    if (!any_file) return false;

    // Every entry unpacked and checked before anything in the folder changes.
    std::int64_t done = 0;
    std::size_t index = 0;
    for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip), ++index) {
        const Entry& e = (*entries)[index];
        if (e.folder) continue;
        if (!unpack_entry(zip, join_path(staging, std::to_string(index)), e.size)) return false;
        done += e.size;
        if (install.progress)
            install.progress(total > 0 ? static_cast<int>(done * 99 / total) : 99);
    }

    std::vector<Placed> placed;
    std::vector<std::string> made;
    for (index = 0; index < entries->size(); ++index) {
        const Entry& e = (*entries)[index];
        if (!make_way(install.folder, e.name, e.folder, made)) {
            put_back(placed, made);
            return false;
        }
        if (e.folder) continue;
        const std::string staged = join_path(staging, std::to_string(index));
        const std::string target = join_path(install.folder, e.name);
        Placed p{target, {}};
        struct stat st {};
        int mode = e.mode >= 0 ? e.mode : 0644;
        if (::lstat(target.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                put_back(placed, made);
                return false;
            }
            if (e.mode < 0 && S_ISREG(st.st_mode))
                mode = allowed_mode(static_cast<int>(st.st_mode));
            p.aside = join_path(staging, "aside-" + std::to_string(index));
        }
        if (std::find(install.programs.begin(), install.programs.end(), e.name) !=
            install.programs.end())
            mode = 0755;
        if (::chmod(staged.c_str(), static_cast<mode_t>(mode)) != 0 ||
            (!p.aside.empty() && ::rename(target.c_str(), p.aside.c_str()) != 0)) {
            put_back(placed, made);
            return false;
        }
        if (::rename(staged.c_str(), target.c_str()) != 0) {
            if (!p.aside.empty()) ::rename(p.aside.c_str(), target.c_str());
            put_back(placed, made);
            return false;
        }
        placed.push_back(std::move(p));
    }
    if (install.progress) install.progress(100);
    return true;
}

}  // namespace

bool install_zip(const ZipInstall& install) {
    std::string staging = join_path(install.folder, std::string(kStagingPrefix) + "XXXXXX");
    if (!::mkdtemp(staging.data())) return false;  // made 0700
    bool ok = false;
    if (unzFile zip = unzOpen64(install.archive.c_str())) {
        ok = install_from(zip, install, staging);
        unzClose(zip);
    }
    std::error_code ignored;
    std::filesystem::remove_all(staging, ignored);
    return ok;
}

void remove_install_leftovers(const std::string& folder) {
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = item.path().filename().string();
        if (name.rfind(kStagingPrefix, 0) == 0 && item.is_directory(error) &&
            !item.is_symlink(error))
            std::filesystem::remove_all(item.path(), error);
    }
}

}  // namespace corvanta

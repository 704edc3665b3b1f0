/*
 * Small POSIX helpers for paths and files. Writes go through replace_file_if: it writes a private
 * temporary file beside the target, syncs it and renames it over the name, so readers see either
 * the old file or the new one, never a partial one. The folder helpers make missing folders level
 * by level. make_private_folder is the step that checks ownership and narrows the mode to 0700,
 * and private_temp_folder relies on it.
 */
#include "platform/services/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace corvanta {
namespace {

// Loops over partial writes and retries calls interrupted by a signal.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string link_target(const char* link) {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t n = ::readlink(link, buffer.data(), buffer.size());
        if (n < 0) return {};
        // readlink truncates silently, so a result that fills the buffer may be cut off. The
        // buffer then doubles (256, 512, ...) and the link is read again.
        if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

std::string find_executable_path() {
    std::string path = link_target("/proc/self/exe");
    // A program file that was replaced while running (an update renames new files over the old
    // ones) is reported with this suffix; the path still names the program's place.
    constexpr std::string_view deleted = " (deleted)";
    struct stat st {};
    // The suffix is removed only when the reported path does not exist, so a file really named
    // with it is kept.
    if (path.ends_with(deleted) && ::lstat(path.c_str(), &st) != 0)
        path.resize(path.size() - deleted.size());
    return path;
}

// The parents of a private folder may be shared (~/.cache); they are made when missing, with no
// access for others, and otherwise left as they are.
bool make_parent_folders(const std::string& path) {
    // Starts after the first character to skip the root, and stops before the last component: for
    // /h/.cache/corvanta/tmp it makes /h, /h/.cache and /h/.cache/corvanta.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string parent = path.substr(0, slash);
        if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

}  // namespace

std::string folder_of(const std::string& path) {
    auto slash = path.rfind('/');
    // For example, "a" gives ".", "/a" gives "/" and "/a/b" gives "/a".
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string executable_path() {
    // Worked out once per process; later calls return the cached path.
    static const std::string path = find_executable_path();
    return path;
}

std::string executable_folder() {
    std::string path = executable_path();
    return path.empty() ? std::string() : folder_of(path);
}

std::string join_path(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // An empty folder gives "/" followed by the name.
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

bool file_exists(const std::string& path) {
    struct stat st {};
    // stat follows links, and only a regular file counts.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> read_whole_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

bool replace_file(const std::string& path, std::string_view bytes, int mode) {
    // An empty still_wanted means the replacement is always wanted.
    return replace_file_if(path, bytes, mode, {});
}

bool replace_file_if(const std::string& path, std::string_view bytes, int mode,
                     const std::function<bool()>& still_wanted) {
    std::string folder = folder_of(path);
    std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    // A path ending in '/' names no file.
    if (name.empty()) return false;

    // mkostemp opens with O_CREAT|O_EXCL: it never reuses or follows an existing name.
    std::string temporary = join_path(folder, "." + name + ".XXXXXX");
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool written = write_all(fd, bytes) && ::fchmod(fd, static_cast<mode_t>(mode & 07777)) == 0 &&
                   ::fsync(fd) == 0;
    // Closed in every case, and a failed close fails the write. still_wanted is asked only after
    // this, just before the rename, and a false answer leaves the old file untouched.
    written = (::close(fd) == 0) && written;
    // rename replaces whatever entry holds the name, a symbolic link included, without following
    // it.
    if (!written || (still_wanted && !still_wanted()) ||
        ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself durable; a failure here is ignored.
    int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd >= 0) {
        ::fsync(folder_fd);
        ::close(folder_fd);
    }
    return true;
}

bool make_folders(const std::string& path, int mode) {
    if (path.empty()) return false;
    // Makes each prefix in turn and finally the whole path: "/a/b" gives /a, then /a/b.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos) break;
    }
    struct stat st {};
    // EEXIST alone could mean a file holds the name, so the result must be checked to be a folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool make_private_folder(const std::string& path) {
    if (path.empty()) return false;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // Checked and narrowed through one descriptor, so the name cannot be swapped in between.
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Fails when the name is a link (O_NOFOLLOW), not a folder, or owned by another user. A wrong
    // mode is narrowed to 0700.
    bool ours = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    if (ours && (st.st_mode & 07777) != 0700) ours = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return ours;
}

std::string home_folder() {
    // An absolute HOME wins; otherwise the password entry of the effective user is used.
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

std::string private_temp_folder() {
    // Prefers the runtime folder, then ~/.cache/corvanta/tmp; the result is empty when neither can
    // be made private.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        std::string folder = join_path(runtime, "corvanta");
        if (make_private_folder(folder)) return folder;
    }
    std::string home = home_folder();
    if (home.empty()) return {};
    std::string folder = join_path(home, ".cache/corvanta/tmp");
    if (make_parent_folders(folder) && make_private_folder(folder)) return folder;
    return {};
}

}  // namespace corvanta

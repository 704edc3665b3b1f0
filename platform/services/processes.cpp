#include "platform/services/processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/services/files.h"

namespace corvanta {
namespace {

// Runs in the started program's process between fork and exec: only async-signal-safe calls.
void prepare_child_process() {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &default_action, nullptr);
    // Descriptors that libraries opened without close-on-exec must not leak into the program
    // either.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        struct rlimit limit {};
        int highest = (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                       limit.rlim_cur < 65536)
                          ? static_cast<int>(limit.rlim_cur)
                          : 65536;
        for (int fd = 3; fd < highest; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

// Starts `path` in a grandchild: the child in between ends at once and is reaped here, so the
// started program is never our child and leaves no zombie behind, and nobody waits for it. A
// close-on-exec pipe reports whether exec succeeded: it closes silently on success and carries the
// error number otherwise.
bool spawn_detached(const std::string& path, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        pid_t grandchild = ::fork();
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        prepare_child_process();
        ::execv(path.c_str(), argv.data());
        int error = errno;
        [[maybe_unused]] auto ignored = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n;
    while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

std::string find_in_search_path(const std::string& program) {
    const char* search = std::getenv("PATH");
    std::string_view folders = search && *search ? search : "/usr/local/bin:/usr/bin:/bin";
    while (!folders.empty()) {
        auto colon = folders.find(':');
        std::string_view folder = folders.substr(0, colon);
        folders.remove_prefix(colon == std::string_view::npos ? folders.size() : colon + 1);
        if (folder.empty() || folder.front() != '/') continue;  // never the current folder
        std::string candidate = join_path(folder, program);
        if (file_exists(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The folder of the lock files: the user's runtime folder, else a private folder of ours in /tmp.
std::string lock_folder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        struct stat st {};
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
            return runtime;
    }
    std::string folder = "/tmp/corvanta-" + std::to_string(::geteuid());
    return make_private_folder(folder) ? folder : std::string();
}

std::string lock_file_name(const std::string& name) {
    std::string file;
    for (char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '.' || c == '-' || c == '_';
        file += plain ? c : '_';
    }
    return file + ".lock";
}

}  // namespace

bool spawn_program(const std::string& path, const std::vector<std::string>& args) {
    if (path.empty()) return false;
    return spawn_detached(path, args);
}

bool is_web_address(const std::string& url) {
    std::size_t scheme_length = 0;
    if (starts_with_ignoring_case(url, "http://"))
        scheme_length = 7;
    else if (starts_with_ignoring_case(url, "https://"))
        scheme_length = 8;
    else
        return false;
    for (char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    std::string_view authority(url);
    authority.remove_prefix(scheme_length);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority;
    if (host.starts_with('[')) {
        auto close = host.find(']');
        if (close == std::string_view::npos) return false;
        host = host.substr(1, close - 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    return !host.empty();
}

bool open_in_browser(const std::string& url) {
    if (!is_web_address(url)) return false;
    std::string opener = find_in_search_path("xdg-open");
    return !opener.empty() && spawn_detached(opener, {url});
}

bool acquire_single_instance(const std::string& name) {
    static std::mutex guard;
    static std::set<std::string> held;
    std::lock_guard<std::mutex> lock(guard);
    std::string file = lock_file_name(name);
    if (held.contains(file)) return true;

    std::string folder = lock_folder();
    // Without a safe place for the lock the check cannot be made; the program runs rather than
    // refusing every start.
    if (folder.empty()) return true;
    int fd =
        ::open(join_path(folder, file).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        bool taken = errno == EWOULDBLOCK;
        ::close(fd);
        return !taken;
    }
    held.insert(file);  // the descriptor stays open, and the lock held, until the process ends
    return true;
}

std::string host_name() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

}  // namespace corvanta

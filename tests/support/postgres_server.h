#pragma once
// A PostgreSQL server of the test's own: a cluster made by initdb in a fresh temporary folder, its
// Unix socket in that folder (no TCP port at all), the server a child process of the test that
// goes down with it, however the test ends (a parent-death signal). initdb and the server refuse
// to run as root, so under root (CI) they run as the unprivileged user "nobody", which owns the
// folder. Every connection uses the superuser "corvanta" without a password (trust, and only
// through the private socket).
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace corvanta::test {

class PostgresServer {
  public:
    /// Makes and starts the cluster; check ok() (and why() when not).
    PostgresServer() {
        bin_ = find_bin();
        if (bin_.empty()) {
            why_ = "no PostgreSQL server programs under /usr/lib/postgresql (package postgresql)";
            return;
        }
        char pattern[] = "/tmp/corvanta-pg-XXXXXX";
        if (!::mkdtemp(pattern)) {
            why_ = "no temporary folder";
            return;
        }
        dir_ = pattern;
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody) {
                why_ = "running as root, and there is no user nobody to run the server as";
                return;
            }
            uid_ = nobody->pw_uid;
            gid_ = nobody->pw_gid;
            if (::chown(dir_.c_str(), uid_, gid_) != 0) {
                why_ = "cannot hand the folder to nobody";
                return;
            }
        }
        ::chmod(dir_.c_str(), 0755);
        if (run({bin_ + "/initdb", "-D", data(), "-U", "corvanta", "--auth=trust", "-E", "UTF8",
                 "--locale=C", "--no-sync"}) != 0) {
            why_ = "initdb failed (see " + dir_ + "/commands.log)";
            return;
        }
        ok_ = start();
        if (!ok_) why_ = "the server did not start (see " + dir_ + "/server.log)";
    }

    ~PostgresServer() {
        if (!dir_.empty()) {
            stop();
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }

    /// The connection string of the test database.
    std::string conninfo() const {
        return "host=" + dir_ + " port=5432 user=corvanta dbname=postgres";
    }
    /// The path of the server's socket, for a proxy in front of it.
    std::string socket_path() const { return dir_ + "/.s.PGSQL.5432"; }

    /// Starts the server and waits until it takes connections; false when it ended instead.
    bool start() {
        if (server_ > 0) return true;
        server_ =
            spawn({bin_ + "/postgres", "-D", data(), "-k", dir_, "-c", "listen_addresses=", "-p",
                   "5432", "-c", "fsync=off", "-c", "max_connections=50"},
                  dir_ + "/server.log", true);
        if (server_ < 0) return false;
        while (PQping(conninfo().c_str()) != PQPING_OK) {
            int status = 0;
            if (::waitpid(server_, &status, WNOHANG) == server_) {
                server_ = -1;
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }
    /// Stops the server, cutting every connection ("fast": open transactions are rolled back), and
    /// waits for its end.
    bool stop() {
        if (server_ <= 0) return true;
        ::kill(server_, SIGINT);
        int status = 0;
        while (::waitpid(server_, &status, 0) < 0)
            if (errno != EINTR) break;
        server_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

  private:
    std::string data() const { return dir_ + "/data"; }

    static std::string find_bin() {
        std::string best;
        int best_version = 0;
        if (DIR* d = ::opendir("/usr/lib/postgresql")) {
            while (dirent* e = ::readdir(d)) {
                const int version = std::atoi(e->d_name);
                const std::string bin = std::string("/usr/lib/postgresql/") + e->d_name + "/bin";
                if (version > best_version && ::access((bin + "/initdb").c_str(), X_OK) == 0) {
                    best_version = version;
                    best = bin;
                }
            }
            ::closedir(d);
        }
        return best;
    }

    // Starts a server program (as nobody under root), its output appended to `log`; with
    // `tied`, it gets SIGQUIT (the server's immediate stop) when the test process ends. Its id.
    pid_t spawn(const std::vector<std::string>& args, const std::string& log, bool tied) const {
        // Everything the child needs is made before the fork: other threads of the test (senders)
        // may hold the allocator's lock at that moment, and the child may only make plain calls.
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> environment = {"HOME=" + dir_, "LC_ALL=C", "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        if (uid_ != 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0)
                ::_exit(126);
        }
        // Set after the change of user, which clears it.
        if (tied && (::prctl(PR_SET_PDEATHSIG, SIGQUIT) != 0 || ::getppid() != parent))
            ::_exit(125);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        const int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0) ::dup2(in, 0);
        // The server's children must not keep the test's descriptors (its sockets, pipes).
        for (int fd = 3; fd < 1024; ++fd) ::close(fd);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }

    // Runs a server program to its end; its exit status.
    int run(const std::vector<std::string>& args) const {
        const pid_t pid = spawn(args, dir_ + "/commands.log", false);
        if (pid < 0) return -1;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0)
            if (errno != EINTR) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string bin_;
    std::string dir_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    pid_t server_ = -1;
    bool ok_ = false;
    std::string why_;
};

}  // namespace corvanta::test

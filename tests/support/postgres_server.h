#pragma once
// A PostgreSQL server of the test's own: a cluster made by initdb in a fresh temporary folder, its
// Unix socket in that folder (no TCP port at all), started and stopped with pg_ctl. initdb and the
// server refuse to run as root, so under root (CI) they run as the unprivileged user "nobody",
// which owns the folder. Every connection uses the superuser "corvanta" without a password
// (trust, and only through the private socket).
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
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

    /// Starts the server and waits until it takes connections.
    bool start() {
        return run({bin_ + "/pg_ctl", "start", "-w", "-t", "120", "-D", data(), "-l",
                    dir_ + "/server.log", "-o",
                    "-k " + dir_ +
                        " -c listen_addresses= -p 5432 -c fsync=off "
                        "-c max_connections=50"}) == 0;
    }
    /// Stops the server, cutting every connection ("fast": open transactions are rolled back).
    bool stop() { return run({bin_ + "/pg_ctl", "stop", "-w", "-m", "fast", "-D", data()}) == 0; }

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

    // Runs a server program (as nobody under root), its output appended to commands.log;
    // the exit status.
    int run(const std::vector<std::string>& args) const {
        const std::string log = dir_ + "/commands.log";
        const pid_t pid = ::fork();
        if (pid < 0) return -1;
        if (pid == 0) {
            if (uid_ != 0) {
                if (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0)
                    ::_exit(126);
            }
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (out >= 0) {
                ::dup2(out, 1);
                ::dup2(out, 2);
            }
            const int in = ::open("/dev/null", O_RDONLY);
            if (in >= 0) ::dup2(in, 0);
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            // The server's children must not keep the test's descriptors (its sockets, pipes).
            for (int fd = 3; fd < 1024; ++fd) ::close(fd);
            ::setenv("HOME", dir_.c_str(), 1);
            ::unsetenv("PGHOST");
            ::unsetenv("PGPORT");
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0)
            if (errno != EINTR) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string bin_;
    std::string dir_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool ok_ = false;
    std::string why_;
};

}  // namespace corvanta::test

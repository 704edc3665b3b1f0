#pragma once
// A TCP proxy on a free loopback port in front of a Unix socket (the test's PostgreSQL server)
// that cuts connections at random, or holds them without passing anything once frozen: after each
// piece of data it passes, in either direction, it closes both sides with the chance it was given.
// The choices come from a seeded generator, so a run can be repeated; which piece is cut still
// depends on how the bytes arrive.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace corvanta::test {

class DroppingProxy {
  public:
    DroppingProxy(std::string socket_path, double cut_chance, unsigned seed)
        : target_(std::move(socket_path)), chance_(cut_chance), random_(seed) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), size) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            return;
        port_ = ntohs(a.sin_port);
        // A pipe wakes the threads when the proxy goes.
        if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) return;
        acceptor_ = std::thread([this] { accept_loop(); });
    }

    ~DroppingProxy() {
        if (stop_pipe_[1] >= 0) ::close(stop_pipe_[1]);
        if (acceptor_.joinable()) acceptor_.join();
        for (std::thread& t : pumps_) t.join();
        if (stop_pipe_[0] >= 0) ::close(stop_pipe_[0]);
        if (listener_ >= 0) ::close(listener_);
    }
    DroppingProxy(const DroppingProxy&) = delete;
    DroppingProxy& operator=(const DroppingProxy&) = delete;

    int port() const { return port_; }
    /// From now on nothing passes and nothing is closed: a network gone quiet.
    void freeze() { frozen_ = true; }
    /// Pieces of data that arrived since the freeze and were held.
    int held() const { return held_; }
    /// Connections cut so far.
    int cuts() const { return cuts_; }

  private:
    bool cut_now() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::bernoulli_distribution(chance_)(random_);
    }

    void accept_loop() {
        for (;;) {
            pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) return;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un u{};
            u.sun_family = AF_UNIX;
            std::strncpy(u.sun_path, target_.c_str(), sizeof u.sun_path - 1);
            if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&u), sizeof u) != 0) {
                if (server >= 0) ::close(server);
                ::close(client);
                continue;
            }
            pumps_.emplace_back([this, client, server] { pump(client, server); });
        }
    }

    void pump(int client, int server) {
        char buffer[16384];
        for (bool open = true; open;) {
            pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
            if (::poll(fds, 3, -1) < 0) continue;
            if (fds[2].revents) break;
            if (frozen_) {
                ++held_;
                pollfd stop = {stop_pipe_[0], POLLIN, 0};
                while (::poll(&stop, 1, -1) < 0) {
                }
                break;
            }
            for (int i = 0; i < 2 && open; ++i) {
                if (!fds[i].revents) continue;
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    open = false;
                    break;
                }
                if (cut_now()) {
                    ++cuts_;
                    open = false;
                    break;
                }
                const int to = i == 0 ? server : client;
                for (ssize_t done = 0; done < n && open;) {
                    const ssize_t w =
                        ::write(to, buffer + done, static_cast<std::size_t>(n - done));
                    if (w <= 0) open = false;
                    done += w > 0 ? w : 0;
                }
            }
        }
        ::close(client);
        ::close(server);
    }

    std::string target_;
    double chance_;
    std::mt19937 random_;
    std::mutex mutex_;
    int listener_ = -1;
    int stop_pipe_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> cuts_{0};
    std::atomic<bool> frozen_{false};
    std::atomic<int> held_{0};
    std::thread acceptor_;
    std::vector<std::thread> pumps_;
};

}  // namespace corvanta::test

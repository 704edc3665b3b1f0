#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the simulated peers. It serves each connection on its
// own thread and, like the real peers, keeps it open for the next request when the client allows
// (HTTP/1.1 unless "Connection: close"; HTTP/1.0 with "Connection: keep-alive") until it has been
// idle for ten seconds. It records every request, and can misbehave on demand per path so that
// tests can show the program survives a peer that does; a misbehaving reply ends the connection.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace corvanta::sandbox {

/// One request as it arrived.
struct HttpRequest {
    std::string method;   // "GET", "POST", ...
    std::string target;   // as on the request line: path + "?" + query
    std::string path;     // target up to "?", e.g. "/qu_info.php"
    std::string query;    // after "?", raw (not decoded); empty when none
    std::string version;  // "HTTP/1.0" or "HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;  // in arrival order, as sent
    std::string body;
    std::chrono::steady_clock::time_point arrival;  // when the whole request had been read
    int connection = 0;  // the connection it came on, the server's connections counted from 1

    /// Value of the first header of that name (any letter case); empty when absent.
    std::string header(std::string_view name) const;
    bool has_header(std::string_view name) const;
    /// Raw value of the first query parameter of that name (not decoded); empty when absent.
    std::string query_value(std::string_view name) const;
};

/// A reply a route writes on the wire itself, at its own pace: `send` returns false once the
/// client has gone, `pause` waits unless the server stops (false then). The connection closes
/// after it, with a reset when `reset` was set.
struct RawReply {
    std::function<bool(std::string_view bytes)> send;
    std::function<bool(int ms)> pause;
    bool reset = false;
};

/// What a route answers.
struct HttpResponse {
    int status = 200;
    std::string content_type = "text/html";
    std::vector<std::pair<std::string, std::string>> headers;  // extra headers (Set-Cookie, ...)
    std::string body;
    std::function<void(RawReply&)> raw =
        nullptr;  // when set, writes the whole reply instead of the above
};

/// A page as the maker's PHP pages answer it: 200, `body` as UTF-8 HTML.
HttpResponse utf8_page(std::string body);

/// What a simulated provider took, reported the moment it takes it (before it answers): `kind`
/// says what ("wechat-paid", "wechat-refund", "alipay-paid", "alipay-refund"), then two numbers
/// and an amount as the provider's own words name them.
struct Taken {
    std::string kind, first, second, amount;
};
using TakenReport = std::function<void(const Taken&)>;

/// Misbehaviour of a path, applied after the request has been read and recorded.
enum class FaultKind {
    EmptyBody,        // 200 with an empty body
    ResetConnection,  // the connection is reset (RST) without any reply
    Delay,            // the request handled at once, its reply sent `delay_ms` later
    Status500,        // "500 Internal Server Error" with an error page
    Garbage,          // bytes that are no HTTP reply, then close
};

class HttpServer {
  public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    /// Listens on 127.0.0.1:`port` (0 picks a free port) and starts serving at once.
    /// Throws std::runtime_error when the port cannot be bound.
    explicit HttpServer(std::uint16_t port = 0);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    /// The port it listens on.
    std::uint16_t port() const { return port_; }
    /// "http://127.0.0.1:PORT/".
    std::string base_url() const;

    /// Answers requests for `path` ("/qu_info.php" or "qu_info.php") with `handler`, replacing any
    /// earlier handler of that path. Paths without a handler get 404.
    void route(std::string_view path, Handler handler);
    /// Answers requests for every path that starts with `prefix` and has no route of its own (a
    /// peer whose paths carry a name, like a proxy per account); the longest such prefix wins.
    void route_under(std::string_view prefix, Handler handler);

    /// Makes `path` misbehave until cleared. `delay_ms` is used by FaultKind::Delay.
    void set_fault(std::string_view path, FaultKind kind, int delay_ms = 0);
    void clear_fault(std::string_view path);
    void clear_faults();

    /// Every request so far, in arrival order.
    std::vector<HttpRequest> requests() const;
    /// The requests so far for one path.
    std::vector<HttpRequest> requests_for(std::string_view path) const;
    void clear_requests();
    /// Calls `observer` with each request as it is recorded (on the thread serving it, before it
    /// is answered): a record kept outside the process, for a test of a whole program to read.
    void observe_requests(std::function<void(const HttpRequest&)> observer);

    /// Stops listening, cuts open connections and pending delays, and joins every thread.
    void stop();

  private:
    struct Fault {
        FaultKind kind;
        int delay_ms;
    };
    struct Connection {
        int fd = -1;
        int number = 0;
        std::thread thread;
        bool done = false;
    };

    void accept_loop();
    void serve(Connection* connection);
    HttpResponse answer(const HttpRequest& request);
    bool wait_unless_stopped(int delay_ms);
    void reap_finished_connections();

    std::uint16_t port_ = 0;
    int listen_fd_ = -1;
    int wake_pipe_[2] = {-1, -1};
    std::thread accept_thread_;

    mutable std::mutex mutex_;
    std::condition_variable stopped_signal_;
    bool stopping_ = false;
    std::map<std::string, Handler, std::less<>> routes_;
    std::map<std::string, Handler, std::less<>> prefix_routes_;
    std::map<std::string, Fault, std::less<>> faults_;
    std::vector<HttpRequest> requests_;
    std::function<void(const HttpRequest&)> observer_;
    std::list<std::unique_ptr<Connection>> connections_;
    int connections_accepted_ = 0;
};

}  // namespace corvanta::sandbox

#include "sandbox/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace corvanta::sandbox {
namespace {

// A head that grows past 64 KiB without a blank line closes the connection with no reply; a
// Content-Length above 64 MiB gets 413.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr std::size_t kMaxBodyBytes = 64 * 1024 * 1024;
// Set as SO_RCVTIMEO on every accepted socket, so a client silent this long makes recv fail and
// its connection close.
constexpr int kReadTimeoutSeconds = 10;

// Case-insensitive compare for header names and values such as "close". Bytes go through unsigned
// char because tolower is undefined for negative values.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips spaces and tabs at the front, and spaces, tabs and CR at the back: " text/html \r"
// becomes "text/html".
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Route, fault and record lookups all pass through here, so "kafalipay/x" and "/kafalipay/x" name
// the same entry.
std::string normalized_path(std::string_view path) {
    if (!path.empty() && path.front() == '/') return std::string(path);
    return "/" + std::string(path);
}

// Loops over partial sends and retries EINTR. MSG_NOSIGNAL makes a closed peer an error return
// instead of SIGPIPE. A return of 0 also counts as failure.
bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Reads more bytes into `buffer`; false on end of stream, error or read time-out.
bool receive_more(int fd, std::string& buffer) {
    // One recv per call appends at most 8192 bytes; callers loop until they have what they need. A
    // timeout reports as an error and yields false.
    char chunk[8192];
    for (;;) {
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(got));
        return true;
    }
}

// Codes not listed still serialize, e.g. 503 gives "HTTP/1.1 503 Status".
const char* reason_phrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 413:
            return "Payload Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        default:
            return "Status";
    }
}

// Content-Length always comes from the body, so a default response carries "Content-Length: 0".
// Content-Type appears only when set. Extra headers go out exactly as given.
std::string serialize(const HttpResponse& response, bool keep_open = false) {
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " +
                      reason_phrase(response.status) + "\r\n";
    if (!response.content_type.empty()) out += "Content-Type: " + response.content_type + "\r\n";
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    out += keep_open ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    out += response.body;
    return out;
}

// Whether the client asks to keep the connection for its next request: HTTP/1.1 unless it says
// "close", HTTP/1.0 only when it says "keep-alive".
bool keeps_connection(const HttpRequest& request) {
    const std::string connection = request.header("Connection");
    if (request.version == "HTTP/1.1") return !same_name(connection, "close");
    return same_name(connection, "keep-alive");
}

// Only the status is set; the body stays empty and the rest keep HttpResponse's defaults.
HttpResponse plain_status(int status) {
    HttpResponse response;
    response.status = status;
    return response;
}

// Parses the request line and headers of `head` (without the blank line). False when malformed.
bool parse_head(std::string_view head, HttpRequest& request) {
    // The request line splits at its first and last space, so "GET /a b HTTP/1.1" yields target
    // "/a b". Fewer than two distinct spaces fails. A head with no CRLF is only the request line.
    std::size_t line_end = head.find("\r\n");
    std::string_view request_line = head.substr(0, line_end);
    const std::size_t first_space = request_line.find(' ');
    const std::size_t last_space = request_line.rfind(' ');
    if (first_space == std::string_view::npos || last_space == first_space) return false;
    request.method = std::string(request_line.substr(0, first_space));
    request.target =
        std::string(request_line.substr(first_space + 1, last_space - first_space - 1));
    request.version = std::string(request_line.substr(last_space + 1));
    if (request.method.empty() || request.target.empty() || request.version.rfind("HTTP/", 0) != 0)
        return false;
    // Path is the target before '?'. Without a '?', query keeps its default.
    const std::size_t question = request.target.find('?');
    request.path = request.target.substr(0, question);
    if (question != std::string::npos) request.query = request.target.substr(question + 1);

    // Walks each line after the request line. A line without a colon fails the whole parse (400).
    // Duplicate headers are kept in order.
    while (line_end != std::string_view::npos) {
        const std::size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        std::string_view line =
            head.substr(start, line_end == std::string_view::npos ? head.npos : line_end - start);
        if (line.empty()) continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return false;
        request.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                     std::string(trim(line.substr(colon + 1))));
    }
    return true;
}

// Bytes that no HTTP client can take for a status line.
constexpr char kGarbageBytes[] =
    "\x16\x03\x01\x00\xa5\xde\xad\xbe\xef garbage \x00\xff\xfe\r\n\r\n\x7f";
// Dropping only the array's final NUL keeps the embedded zero byte, which a C-string length would
// stop at.
constexpr std::string_view kGarbage(kGarbageBytes, sizeof kGarbageBytes - 1);

}  // namespace

// Returns the first matching header. An absent header and an empty one both give "", so has_header
// is what tells them apart.
std::string HttpRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (same_name(key, name)) return value;
    return {};
}

bool HttpRequest::has_header(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& entry) { return same_name(entry.first, name); });
}

// Names compare exactly and values are not percent-decoded; the first occurrence wins. For
// "a=1&b", query_value("b") is "".
std::string HttpRequest::query_value(std::string_view name) const {
    std::string_view rest = query;
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        const std::size_t equals = pair.find('=');
        if (pair.substr(0, equals) == name)
            return equals == std::string_view::npos ? std::string()
                                                    : std::string(pair.substr(equals + 1));
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return {};
}

// Binding port 0 lets the kernel choose, and getsockname reads the chosen port back into port_.
// The accept thread starts last, once every descriptor it uses exists; each failure before that
// closes what was opened and throws.
HttpServer::HttpServer(std::uint16_t port) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) throw std::runtime_error("sandbox: socket() failed");
    const int yes = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, 64) != 0) {
        const std::string error = std::strerror(errno);
        ::close(listen_fd_);
        throw std::runtime_error("sandbox: cannot listen on 127.0.0.1:" + std::to_string(port) +
                                 ": " + error);
    }
    socklen_t length = sizeof address;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (::pipe2(wake_pipe_, O_CLOEXEC) != 0) {
        ::close(listen_fd_);
        throw std::runtime_error("sandbox: pipe() failed");
    }
    accept_thread_ = std::thread([this] { accept_loop(); });
}

HttpServer::~HttpServer() {
    stop();
}

std::string HttpServer::base_url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

void HttpServer::route(std::string_view path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[normalized_path(path)] = std::move(handler);
}

void HttpServer::route_under(std::string_view prefix, Handler handler) {
    std::lock_guard lock(mutex_);
    prefix_routes_[normalized_path(prefix)] = std::move(handler);
}

// One fault per path, replacing any earlier one. It matches request.path exactly, not by prefix,
// and applies to every later request until cleared.
void HttpServer::set_fault(std::string_view path, FaultKind kind, int delay_ms) {
    std::lock_guard lock(mutex_);
    faults_[normalized_path(path)] = Fault{kind, delay_ms};
}

void HttpServer::clear_fault(std::string_view path) {
    std::lock_guard lock(mutex_);
    faults_.erase(normalized_path(path));
}

void HttpServer::clear_faults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::vector<HttpRequest> HttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<HttpRequest> HttpServer::requests_for(std::string_view path) const {
    const std::string wanted = normalized_path(path);
    std::lock_guard lock(mutex_);
    std::vector<HttpRequest> found;
    for (const HttpRequest& request : requests_)
        if (request.path == wanted) found.push_back(request);
    return found;
}

void HttpServer::clear_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void HttpServer::observe_requests(std::function<void(const HttpRequest&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

// Repeat calls return at once. The order matters: delayed replies are woken, then the accept
// thread is woken through the pipe and joined so no connection is added. Sockets are then shut
// down so blocked recv calls return, and connection threads are joined.
void HttpServer::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    stopped_signal_.notify_all();
    const char wake = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wake_pipe_[1], &wake, 1);
    if (accept_thread_.joinable()) accept_thread_.join();

    // The list is swapped out under the lock but joined outside it, because each serve thread's
    // finish() takes mutex_ before it can end.
    std::list<std::unique_ptr<Connection>> open;
    {
        std::lock_guard lock(mutex_);
        for (const auto& connection : connections_)
            if (connection->fd >= 0) ::shutdown(connection->fd, SHUT_RDWR);
        open.swap(connections_);
    }
    for (const auto& connection : open)
        if (connection->thread.joinable()) connection->thread.join();

    ::close(listen_fd_);
    ::close(wake_pipe_[0]);
    ::close(wake_pipe_[1]);
    listen_fd_ = wake_pipe_[0] = wake_pipe_[1] = -1;
}

// Blocks until the listening socket or the wake pipe has an event. Any event on the pipe ends the
// loop; a failed accept is skipped.
void HttpServer::accept_loop() {
    for (;;) {
        pollfd watched[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (watched[1].revents != 0) return;
        if ((watched[0].revents & POLLIN) == 0) continue;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        timeval timeout{kReadTimeoutSeconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

        // Joins threads that have finished before adding one, so the connection list holds only
        // live or recently ended connections.
        reap_finished_connections();
        std::lock_guard lock(mutex_);
        // Checked under the same lock stop() uses, so a connection accepted after stopping began
        // is closed here rather than missed by stop's swap.
        if (stopping_) {
            ::close(fd);
            return;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->number = ++connections_accepted_;
        Connection* raw = connection.get();
        connections_.push_back(std::move(connection));
        // The thread starts while the lock is held; serve() first locks mutex_, so it waits until
        // the connection is fully listed.
        raw->thread = std::thread([this, raw] { serve(raw); });
    }
}

// Finished connections are spliced out under the lock and joined after it is released; done is set
// in finish() just before the thread returns.
void HttpServer::reap_finished_connections() {
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            auto next = std::next(it);
            if ((*it)->done) finished.splice(finished.end(), connections_, it);
            it = next;
        }
    }
    for (const auto& connection : finished)
        if (connection->thread.joinable()) connection->thread.join();
}

// True when the full delay passed, false when stop() was called before or during the wait.
bool HttpServer::wait_unless_stopped(int delay_ms) {
    std::unique_lock lock(mutex_);
    return !stopped_signal_.wait_for(lock, std::chrono::milliseconds(delay_ms),
                                     [this] { return stopping_; });
}

// An exact route wins; otherwise the longest prefix route. For "/kafalipay/f2fpay/query.php",
// "/kafalipay/f2fpay/" beats "/kafalipay/". The handler is copied under the lock and run outside
// it; any exception becomes a bare 500.
HttpResponse HttpServer::answer(const HttpRequest& request) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        if (auto found = routes_.find(request.path); found != routes_.end()) {
            handler = found->second;
        } else {
            std::size_t longest = 0;
            for (const auto& [prefix, under] : prefix_routes_) {
                if (request.path.compare(0, prefix.size(), prefix) == 0 &&
                    prefix.size() > longest) {
                    longest = prefix.size();
                    handler = under;
                }
            }
            if (!handler) return plain_status(404);
        }
    }
    try {
        return handler(request);
    } catch (...) {
        return plain_status(500);
    }
}

void HttpServer::serve(Connection* connection) {
    int fd, number;
    {
        std::lock_guard lock(mutex_);
        fd = connection->fd;
        number = connection->number;
    }
    bool reset = false;
    // A reset sets SO_LINGER to zero so close sends RST; otherwise the write side is shut down
    // first for an orderly end. Clearing fd and setting done under the lock lets stop() and the
    // reaper see it.
    auto finish = [&] {
        std::lock_guard lock(mutex_);
        if (reset) {
            linger hard{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        } else {
            ::shutdown(fd, SHUT_WR);
        }
        ::close(fd);
        connection->fd = -1;
        connection->done = true;
    };

    // Requests follow one another on the connection; bytes read past one belong to the next.
    std::string buffer;
    for (;;) {
        std::size_t head_end;
        while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
            if (buffer.size() > kMaxHeaderBytes || !receive_more(fd, buffer)) return finish();
        }
        HttpRequest request;
        request.connection = number;
        if (!parse_head(std::string_view(buffer).substr(0, head_end), request)) {
            send_all(fd, serialize(plain_status(400)));
            return finish();
        }
        // Chunked or other transfer codings are not read; the connection answers 501 and closes.
        if (request.has_header("Transfer-Encoding")) {
            send_all(fd, serialize(plain_status(501)));
            return finish();
        }
        std::size_t body_length = 0;
        const std::string length_text = request.header("Content-Length");
        if (!length_text.empty()) {
            // Only digits, at most 10 of them, so stoull neither throws nor overflows. "70000000"
            // exceeds 67108864 and gets 413.
            if (length_text.find_first_not_of("0123456789") != std::string::npos ||
                length_text.size() > 10 || std::stoull(length_text) > kMaxBodyBytes) {
                send_all(fd, serialize(plain_status(413)));
                return finish();
            }
            body_length = static_cast<std::size_t>(std::stoull(length_text));
        }
        // Sent before the body is read, since such a client waits for it before sending the body.
        if (same_name(request.header("Expect"), "100-continue"))
            send_all(fd, "HTTP/1.1 100 Continue\r\n\r\n");
        // Bytes past this body stay in buffer as the start of the next pipelined request.
        buffer.erase(0, head_end + 4);
        while (buffer.size() < body_length)
            if (!receive_more(fd, buffer)) return finish();
        request.body = buffer.substr(0, body_length);
        buffer.erase(0, body_length);
        request.arrival = std::chrono::steady_clock::now();

        std::optional<Fault> fault;
        std::function<void(const HttpRequest&)> observer;
        {
            std::lock_guard lock(mutex_);
            // Requests are recorded before any fault or handler runs, so faulted requests appear
            // in the record too. The observer is copied here and called outside the lock.
            requests_.push_back(request);
            auto found = faults_.find(request.path);
            if (found != faults_.end()) fault = found->second;
            observer = observer_;
        }
        if (observer) observer(request);

        // Every fault closes the connection afterwards. Delay runs the handler first, so its
        // effects happen on time, and sends the reply only if stop() does not interrupt the wait.
        if (fault) {
            switch (fault->kind) {
                case FaultKind::EmptyBody: {
                    HttpResponse empty;
                    send_all(fd, serialize(empty));
                    return finish();
                }
                case FaultKind::ResetConnection:
                    reset = true;
                    return finish();
                case FaultKind::Delay: {
                    // The peer did its work; only its reply is late (what a client that gave up
                    // meanwhile must expect).
                    const std::string late = serialize(answer(request));
                    if (!wait_unless_stopped(fault->delay_ms)) return finish();
                    send_all(fd, late);
                    return finish();
                }
                case FaultKind::Status500: {
                    HttpResponse error = plain_status(500);
                    error.body = "<html><body><h1>500 Internal Server Error</h1></body></html>";
                    send_all(fd, serialize(error));
                    return finish();
                }
                case FaultKind::Garbage:
                    send_all(fd, kGarbage);
                    return finish();
            }
        }
        const bool keep_open = keeps_connection(request);
        HttpResponse response = answer(request);
        // A raw handler writes its own bytes through send_all and may wait through
        // wait_unless_stopped. Setting raw.reset picks an RST close, and the connection never
        // serves another request.
        if (response.raw) {
            RawReply raw{[fd](std::string_view bytes) { return send_all(fd, bytes); },
                         [this](int ms) { return wait_unless_stopped(ms); }};
            response.raw(raw);
            reset = raw.reset;
            return finish();
        }
        // A keep-alive reply loops back for the next request; a failed send or a close request
        // ends the connection.
        if (!send_all(fd, serialize(response, keep_open)) || !keep_open) return finish();
    }
}

// The status is left at HttpResponse's default; only the content type and body are set.
HttpResponse utf8_page(std::string body) {
    HttpResponse response;
    response.content_type = "text/html; charset=utf-8";
    response.body = std::move(body);
    return response;
}

}  // namespace corvanta::sandbox

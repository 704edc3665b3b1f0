#include "platform/services/http.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/encoding.h"
#include "platform/services/curl_library.h"
#include "platform/services/http_testing.h"
#include "platform/services/settings.h"
#include "platform/ui/runtime.h"

namespace corvanta {
namespace {

// The one cookie store and the handles between exchanges. Built on first
// use (a function-local static, so the first exchange from any thread initialises it exactly once)
// and kept until the process ends: tearing it down at exit could race a transfer still running on
// another thread.
class CurlShared {
  public:
    explicit CurlShared(const Curl& curl) : curl_(curl) {
        share_ = curl_.curl_share_init();
        curl_.curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlShared::lock);
        curl_.curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlShared::unlock);
        curl_.curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_.curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
    CurlShared(const CurlShared&) = delete;
    CurlShared& operator=(const CurlShared&) = delete;

    const Curl& curl() const { return curl_; }
    CURLSH* share() const { return share_; }

    // A handle keeps the connections of its exchanges open for the next one (a connection each to
    // the last few peers), so an exchange takes the handle the last one gave back: a run of
    // exchanges with one peer, from any thread, goes over one connection. libcurl supports no
    // connection cache shared by threads at once, so a handle serves one exchange at a time and
    // exchanges running together take handles of their own.
    CURL* take_handle() {
        {
            std::lock_guard lock(idle_mutex_);
            if (!idle_.empty()) {
                CURL* curl = idle_.back();
                idle_.pop_back();
                return curl;
            }
        }
        return curl_.curl_easy_init();
    }
    void give_back(CURL* curl) {
        {
            std::lock_guard lock(idle_mutex_);
            if (idle_.size() < kIdleHandles) {
                idle_.push_back(curl);
                return;
            }
        }
        curl_.curl_easy_cleanup(curl);
    }

  private:
    // As many as exchanges ever run together here (a payment's and a timer's); more are let go.
    static constexpr std::size_t kIdleHandles = 4;

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<CurlShared*>(self)->mutexes_[index(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<CurlShared*>(self)->mutexes_[index(data)].unlock();
    }
    static std::size_t index(curl_lock_data data) {
        return std::min<std::size_t>(static_cast<std::size_t>(data), CURL_LOCK_DATA_LAST);
    }

    const Curl& curl_;
    CURLSH* share_ = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST + 1> mutexes_;
    std::mutex idle_mutex_;
    std::vector<CURL*> idle_;
};

/// Null when libcurl could not be opened.
CurlShared* curl_shared() {
    static CurlShared* shared =  // never destroyed, see above
        curl_library() ? new CurlShared(*curl_library()) : nullptr;
    return shared;
}

struct HeaderList {
    const Curl* curl = curl_library();
    curl_slist* list = nullptr;
    HeaderList() = default;
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    ~HeaderList() {
        if (curl) curl->curl_slist_free_all(list);
    }
    void add(const std::string& line) {
        if (curl) list = curl->curl_slist_append(list, line.c_str());
    }
};

struct Transfer {
    std::string body;
    std::string headers;  // raw header lines of the final response
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<Transfer*>(user)->body.append(data, size * count);
    return size * count;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    // An interim reply (100 Continue) is followed by the real one: keep only the last block.
    if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") transfer->headers.clear();
    transfer->headers.append(line);
    return size * count;
}

// Called before each request goes out. libcurl sends a request again, on a new connection, when a
// kept one died without a byte of reply; for a POST that reply may have been lost after the peer
// acted on it (a payment taken), so a POST goes out once and a lost reply is no reply. A request to
// the address a redirect named is a new request, and goes out once too.
struct RequestsSent {
    const Curl* f = nullptr;
    CURL* curl = nullptr;
    long redirects = 0;  // the hops followed when the last request went out
    int sent = 0;        // requests sent since that hop
};

int before_request(void* user, char*, char*, int, int) {
    auto* requests = static_cast<RequestsSent*>(user);
    long redirects = 0;
    requests->f->curl_easy_getinfo(requests->curl, CURLINFO_REDIRECT_COUNT, &redirects);
    if (redirects != requests->redirects) {
        requests->redirects = redirects;
        requests->sent = 0;
    }
    return ++requests->sent > 1 ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
}

// Hops a redirected exchange may take before it reads as no reply.
constexpr long kMaxRedirects = 5;

// libcurl reads 0 as "wait for ever"; every exchange must end, so 0 falls back to the default.
long time_out_ms(std::string_view name, long fallback) {
    const long value = setting_number(name, fallback);
    return value > 0 ? value : fallback;
}

enum class Method { Get, Post };

struct Exchange {
    Method method = Method::Get;
    bool http10 = false;
    bool follow_redirects = false;  // at most kMaxRedirects hops
    std::string_view url;
    std::string_view body;
    const HeaderList* headers = nullptr;
    long connect_timeout_ms = 0, total_timeout_ms = 0;
    bool https_only = true;  // else http as well, to the address and through redirects
    bool direct = false;     // no shared cookies, no proxy
};

// One transfer, every option set anew on the handle (which keeps only its open connections). Any
// failure, and any reply but a success status, gives the empty reply: an error page or a redirect
// is not an answer of the peer the callers can read.
HttpResult transfer_once(const Exchange& exchange, std::string* raw_headers) {
    HttpResult result;
    CurlShared* shared = curl_shared();
    if (!shared) return result;
    const Curl& f = shared->curl();
    // A pooled handle keeps the shared store attached through a reset: a direct exchange takes a
    // handle of its own, which never holds a cookie, and lets it go afterwards.
    CURL* curl = exchange.direct ? f.curl_easy_init() : shared->take_handle();
    if (!curl) return result;
    // The list of cookie files that switching the cookie engine on adds to outlives a reset
    // unfreed: it is let go first (the shared store and its cookies stay).
    f.curl_easy_setopt(curl, CURLOPT_COOKIEFILE, static_cast<const char*>(nullptr));
    f.curl_easy_reset(curl);

    const std::string url(exchange.url);
    Transfer transfer;
    RequestsSent requests_sent;
    requests_sent.f = &f;
    requests_sent.curl = curl;
    if (exchange.direct) {
        f.curl_easy_setopt(curl, CURLOPT_PROXY,
                           "");  // also against a proxy named by the environment
    } else {
        f.curl_easy_setopt(curl, CURLOPT_SHARE, shared->share());
        f.curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // cookie engine on, nothing from disk
    }
    const char* protocols = exchange.https_only ? "https" : "http,https";
    f.curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    f.curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    f.curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    f.curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    // Cookies set by a hop travel with the next through the shared store; the method changes as
    // browsers change it (a POST answered by 301, 302 or 303 goes on as a GET).
    f.curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, exchange.follow_redirects ? 1L : 0L);
    f.curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    f.curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    f.curl_easy_setopt(curl, CURLOPT_HTTP09_ALLOWED, 0L);
    f.curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    f.curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    f.curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, exchange.connect_timeout_ms);
    f.curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, exchange.total_timeout_ms);
    f.curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
    f.curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    f.curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
    f.curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    if (exchange.http10)
        f.curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    if (exchange.method == Method::Post) {
        f.curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &before_request);
        f.curl_easy_setopt(curl, CURLOPT_PREREQDATA, &requests_sent);
        f.curl_easy_setopt(curl, CURLOPT_POST, 1L);
        f.curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                           static_cast<curl_off_t>(exchange.body.size()));
        f.curl_easy_setopt(curl, CURLOPT_POSTFIELDS,
                           exchange.body.empty() ? "" : exchange.body.data());
    }
    if (exchange.headers && exchange.headers->list)
        f.curl_easy_setopt(curl, CURLOPT_HTTPHEADER, exchange.headers->list);

    const CURLcode code = f.curl_easy_perform(curl);
    if (code == CURLE_OK) {
        long status = 0;
        f.curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        result.status = status;
        char* content_type = nullptr;
        if (f.curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK &&
            content_type)
            result.content_type = content_type;
        result.ok = status >= 200 && status < 300;
        if (result.ok) {
            result.body = std::move(transfer.body);
            if (raw_headers) *raw_headers = std::move(transfer.headers);
        }
    }
    if (exchange.direct)
        f.curl_easy_cleanup(curl);
    else
        shared->give_back(curl);
    return result;
}

// The settings every exchange takes, read on the caller's thread.
void take_settings(Exchange& exchange) {
    exchange.connect_timeout_ms = time_out_ms("http_connect_timeout_ms", 5000);
    exchange.total_timeout_ms = time_out_ms("http_total_timeout_ms", 20000);
    exchange.https_only = https_only();
}

// The window never stands still for a peer: on the UI thread the transfers run on a worker while
// events are handled (the runtime's wait); elsewhere (the start-up task, tests without windows)
// here.
void run_transfers(const std::function<void()>& transfers) {
    Runtime* rt = installed_runtime();
    if (rt && rt->on_ui_thread())
        rt->run_off_ui(transfers);
    else
        transfers();
}

HttpResult perform(Exchange exchange, std::string* raw_headers = nullptr) {
    take_settings(exchange);
    HttpResult result;
    run_transfers([&] { result = transfer_once(exchange, raw_headers); });
    return result;
}

bool contains_utf8_label(std::string_view text) {
    static constexpr std::string_view label = "utf-8";
    if (text.size() < label.size()) return false;
    for (std::size_t i = 0; i + label.size() <= text.size(); ++i) {
        bool same = true;
        for (std::size_t k = 0; k < label.size() && same; ++k)
            same = std::tolower(static_cast<unsigned char>(text[i + k])) == label[k];
        if (same) return true;
    }
    return false;
}

bool has_header_named(const std::vector<std::string>& lines, std::string_view name) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        if (line.size() <= name.size() || line[name.size()] != ':') return false;
        return std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
        });
    });
}

std::vector<std::string> header_lines(std::string_view header_text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= header_text.size()) {
        std::size_t end = header_text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = header_text.size();
        std::string_view line = header_text.substr(start, end - start);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        if (!line.empty()) lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

// The maker's pages' form POST, behind web_request and web_request_direct.
HttpResult form_post(std::string_view url, std::string_view body, std::string_view header_text,
                     bool direct) {
    HeaderList headers;
    if (header_text.empty()) {
        headers.add("Referer: " + std::string(url));
        headers.add("Accept: */*");
        headers.add("Accept-Language: zh-cn");
        headers.add("Content-Type: application/x-www-form-urlencoded");
    } else {
        // The caller's lines replace the defaults; libcurl's own Accept and form Content-Type would
        // otherwise slip in beside them.
        const std::vector<std::string> lines = header_lines(header_text);
        for (const std::string& line : lines) headers.add(line);
        if (!has_header_named(lines, "Accept")) headers.add("Accept:");
        if (!has_header_named(lines, "Content-Type")) headers.add("Content-Type:");
    }
    headers.add("Expect:");  // send the body at once instead of waiting for "100 Continue"

    Exchange exchange;
    exchange.method = Method::Post;
    exchange.follow_redirects = true;
    exchange.url = url;
    exchange.body = body;
    exchange.headers = &headers;
    exchange.direct = direct;
    std::string raw_headers;
    HttpResult result = perform(exchange, &raw_headers);
    if (!result.ok) return result;

    const std::string_view head = std::string_view(result.body).substr(0, 500);
    if (contains_utf8_label(raw_headers) || contains_utf8_label(head))
        result.body = sanitize_utf8(result.body);
    else
        result.body = gbk_to_utf8(result.body);
    return result;
}

// http_get's request: HTTP/1.0, caching switched off.
struct GetRequest {
    HeaderList headers;
    Exchange exchange;
    explicit GetRequest(std::string_view url) {
        headers.add("Pragma: no-cache");
        headers.add("Cache-Control: no-cache");
        // An HTTP/1.0 connection ends with its reply unless the client asks to keep it.
        headers.add("Connection: keep-alive");
        exchange.http10 = true;
        exchange.url = url;
        exchange.headers = &headers;
    }
    GetRequest(const GetRequest&) = delete;
    GetRequest& operator=(const GetRequest&) = delete;
};

// http_post's request: the caller's header lines, the body sent at once.
struct PostRequest {
    HeaderList headers;
    Exchange exchange;
    PostRequest(std::string_view url, std::string_view body,
                const std::map<std::string, std::string>& lines) {
        for (const auto& [name, value] : lines) headers.add(name + ": " + value);
        headers.add("Expect:");
        exchange.method = Method::Post;
        exchange.url = url;
        exchange.body = body;
        exchange.headers = &headers;
    }
    PostRequest(const PostRequest&) = delete;
    PostRequest& operator=(const PostRequest&) = delete;
};

}  // namespace

HttpResult http_get(std::string_view url) {
    const GetRequest get(url);
    return perform(get.exchange);
}

HttpResult web_request(std::string_view url, std::string_view body, std::string_view header_text) {
    return form_post(url, body, header_text, false);
}

HttpResult web_request_direct(std::string_view url, std::string_view body) {
    return form_post(url, body, {}, true);
}

HttpResult http_post(std::string_view url, std::string_view body,
                     const std::map<std::string, std::string>& headers) {
    const PostRequest post(url, body, headers);
    return perform(post.exchange);
}

HttpResult http_get_then_post(std::string_view url, std::string_view body,
                              const std::map<std::string, std::string>& headers) {
    GetRequest get(url);
    PostRequest post(url, body, headers);
    take_settings(get.exchange);
    take_settings(post.exchange);
    HttpResult result;
    run_transfers([&] {
        transfer_once(get.exchange, nullptr);
        result = transfer_once(post.exchange, nullptr);
    });
    return result;
}

void http_reset_cookies() {
    CurlShared* shared = curl_shared();
    if (!shared) return;
    const Curl& f = shared->curl();
    CURL* curl = f.curl_easy_init();
    if (!curl) return;
    f.curl_easy_setopt(curl, CURLOPT_SHARE, shared->share());
    f.curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    f.curl_easy_setopt(curl, CURLOPT_COOKIELIST, "ALL");
    f.curl_easy_cleanup(curl);
}

void open_http_library_early() {
    std::thread([] { curl_shared(); }).detach();
}

}  // namespace corvanta

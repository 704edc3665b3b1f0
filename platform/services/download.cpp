/*
 * Runs one download on its own thread. run opens the target afresh and makes up to task.tries HTTP
 * attempts through libcurl, each resuming from the bytes already written by asking for a Range.
 * The callbacks share one Try per attempt: on_header records the status, length and range start of
 * the latest answer; on_body decides on its first bytes whether to keep or restart the file, then
 * writes; on_progress aborts once stop was asked. received_ and total_ are atomics, so the caller
 * can read them while the thread writes.
 */
#include "platform/services/download.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/services/curl_library.h"

namespace corvanta {
namespace {

using Clock = std::chrono::steady_clock;

// Only the line is lower-cased for the comparison, so word must already be in lower case.
bool starts_with_word(std::string_view line, std::string_view word) {
    if (line.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != word[i]) return false;
    return true;
}

// Skips leading blanks and reads digits. The result is -1 when no digit comes first or the value
// passes 2^50; for example, " 1234\r\n" gives 1234.
std::int64_t leading_number(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    std::int64_t n = -1;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        n = (n < 0 ? 0 : n) * 10 + (c - '0');
        if (n > (std::int64_t{1} << 50)) return -1;
    }
    return n;
}

// One try of the transfer: what the peer's answer said and where the bytes go.
struct Try {
    int fd = -1;
    std::int64_t offset = 0;  // bytes kept from earlier tries (asked for with Range)
    std::atomic<std::int64_t>* received = nullptr;
    const std::atomic<bool>* stopping = nullptr;
    long status = 0;
    std::int64_t length = -1;       // Content-Length of the last answer
    std::int64_t range_start = -1;  // the first byte of a 206 answer
    bool body_started = false;
    bool write_failed = false;
    std::function<void(std::int64_t)> on_total;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Try*>(user);
    std::string_view line(data, size * count);
    if (starts_with_word(line, "http/")) {  // each answer of a redirect chain starts afresh
        const auto space = line.find(' ');
        // The status is the number after the first space: "HTTP/1.1 206 Partial Content" gives
        // 206.
        t.status = space == std::string_view::npos ? 0 : leading_number(line.substr(space + 1));
        t.length = -1;
        t.range_start = -1;
    } else if (starts_with_word(line, "content-length:")) {
        t.length = leading_number(line.substr(15));
    } else if (starts_with_word(line, "content-range:")) {
        auto rest = line.substr(14);
        const auto bytes = rest.find("bytes");
        // For "Content-Range: bytes 1000-1499/1500", the number after "bytes" gives range_start
        // 1000.
        if (bytes != std::string_view::npos) t.range_start = leading_number(rest.substr(bytes + 5));
    }
    return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Try*>(user);
    const size_t n = size * count;
    if (t.status < 200 || t.status > 299) return n;  // an error page is not the file
    if (!t.body_started) {
        t.body_started = true;
        // A range is kept only when the answer continues exactly where the file stops.
        if (t.status != 206 || t.range_start != t.offset) {
            // A 206 starting anywhere other than 0 or the kept offset cannot be placed. Returning
            // 0 makes libcurl abort the try with a write error.
            if (t.status == 206 && t.range_start != 0) return 0;
            // A full answer (a 200, or a 206 from byte 0) replaces everything kept so far. With
            // offset 1000, a 206 from 1000 keeps the 1000 bytes, while a 200 truncates the file to
            // 0.
            if (::ftruncate(t.fd, 0) != 0 || ::lseek(t.fd, 0, SEEK_SET) != 0) return 0;
            t.offset = 0;
            t.received->store(0);
        }
        // The Content-Length of a range answer counts only the rest: offset 1000 plus length 500
        // gives a total of 1500.
        if (t.length >= 0) t.on_total(t.offset + t.length);
    }
    for (size_t done = 0; done < n;) {
        const ssize_t w = ::write(t.fd, data + done, n - done);
        if (w <= 0) {
            t.write_failed = true;
            return 0;
        }
        done += static_cast<size_t>(w);
    }
    t.received->fetch_add(static_cast<std::int64_t>(n));
    return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return makes libcurl abort the transfer, so a stop takes effect at the next
    // progress call.
    return static_cast<Try*>(user)->stopping->load() ? 1 : 0;
}

}  // namespace

struct Download::Worker {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
};

Download::Download(DownloadTask task)
    : task_(std::move(task)), worker_(std::make_unique<Worker>()) {
    // Started in the body, after every member exists, since run uses them all.
    worker_->thread = std::thread([this] { run(); });
}

Download::~Download() {
    stop();
}

void Download::stop() {
    {
        std::lock_guard lock(worker_->mutex);
        // Set under the mutex so the pause in run cannot miss the wake-up.
        stopping_ = true;
    }
    worker_->wake.notify_all();
    // Not joined from the transfer thread itself (for example a stop called from inside notify),
    // since a thread cannot join itself.
    if (worker_->thread.joinable() && worker_->thread.get_id() != std::this_thread::get_id())
        worker_->thread.join();
}

void Download::run() {
    const Curl* f = curl_library();
    auto report = [this](int code, std::int64_t a, std::int64_t total) {
        if (task_.notify && !stopping_) task_.notify(code, a, total, 0);
    };
    // The file is made afresh: whatever held the name (a link included) is not written through.
    ::unlink(task_.target.c_str());
    const int fd =
        ::open(task_.target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        report(kDownloadFailed, 0, 0);
        return;
    }
    // Network limits are real time, whichever clock the windows run on.
    const auto started = Clock::now();
    bool complete = false;
    // A tries value below 1 still makes one attempt.
    for (int attempt = 0; attempt < std::max(task_.tries, 1) && !stopping_; ++attempt) {
        if (attempt > 0) {
            std::unique_lock lock(worker_->mutex);
            worker_->wake.wait_for(lock, std::chrono::milliseconds(task_.pause_between_tries_ms),
                                   [this] { return stopping_.load(); });
            if (stopping_) break;
        }
        long left_ms = 0;
        if (task_.total_limit_ms > 0) {
            const auto spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started)
                    .count();
            // Each try gets what is left of the overall limit: 60000 ms in all with 45000 spent
            // leaves 15000.
            left_ms = task_.total_limit_ms - static_cast<long>(spent);
            if (left_ms <= 0) break;
        }
        Try t;
        t.fd = fd;
        t.offset = received_.load();
        t.received = &received_;
        t.stopping = &stopping_;
        t.on_total = [this, &report](std::int64_t total) {
            if (total_.exchange(total) != total) report(kDownloadTotalKnown, 0, total);
        };
        if (::lseek(fd, t.offset, SEEK_SET) != t.offset) break;

        CURL* curl = f ? f->curl_easy_init() : nullptr;
        if (!curl) break;
        const std::string range = std::to_string(t.offset) + "-";
        f->curl_easy_setopt(curl, CURLOPT_URL, task_.url.c_str());
        // An empty proxy makes libcurl use none, not even one named in the environment.
        f->curl_easy_setopt(curl, CURLOPT_PROXY, "");
        const char* protocols = task_.https_only ? "https" : "http,https";
        f->curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
        f->curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
        f->curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        f->curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
        // Needed in a multi-threaded program: libcurl then uses no signals for its timeouts.
        f->curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        f->curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        f->curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!task_.certificate_authorities.empty())
            f->curl_easy_setopt(curl, CURLOPT_CAINFO, task_.certificate_authorities.c_str());
        f->curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, task_.connect_timeout_ms);
        if (left_ms > 0) f->curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, left_ms);
        // No byte for the silence limit: the try ends.
        f->curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Rounded up to whole seconds: 10000 ms gives 10 s, 1500 gives 2 s, and 0 gives the
        // minimum of 1 s.
        f->curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                            std::max(1L, (task_.silence_limit_ms + 999) / 1000));
        if (t.offset > 0) f->curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
        f->curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
        f->curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
        f->curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
        f->curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
        f->curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        f->curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
        f->curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
        const CURLcode result = f->curl_easy_perform(curl);
        f->curl_easy_cleanup(curl);

        const bool success = t.status >= 200 && t.status <= 299;
        // Without a Content-Length, any clean 2xx finish counts. Otherwise the file must hold
        // exactly offset plus length bytes, where t.offset is 0 if on_body restarted the file.
        if (result == CURLE_OK && success &&
            (t.length < 0 || received_.load() == t.offset + t.length)) {
            // An empty body still sets the total to 0, which is reported only if a different total
            // was known before.
            if (!t.body_started) t.on_total(0);
            complete = true;
            break;
        }
        // Other 4xx answers end all tries. 408, 429, 5xx answers and network errors are tried
        // again after the pause.
        if (t.write_failed || (t.status >= 400 && t.status <= 499 && t.status != 416 &&
                               t.status != 408 && t.status != 429))
            break;              // another try would not do better
        if (t.status == 416) {  // what we hold is not a start of the file: from the beginning
            if (::ftruncate(fd, 0) != 0) break;
            // The next try then asks without a Range.
            received_ = 0;
        }
    }
    // Completion is reported only when the bytes reached the disk and the file closed cleanly.
    const bool synced = ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0 && synced;
    if (complete && closed)
        report(kDownloadComplete, 0, total_.load());
    else
        report(kDownloadFailed, 0, 0);
}

}  // namespace corvanta

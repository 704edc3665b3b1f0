#pragma once
// A file download on a worker thread: https only in a release build, http too in a development one
// (redirects alike), tries that resume where the last one stopped when the peer answers a range,
// and a notification at each turn of the transfer. The caller reads the bytes received and the
// total size at any time.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/services/settings.h"

namespace corvanta {

/// Notification codes, the first argument of the notification routine.
inline constexpr int kDownloadTotalKnown = 3;  // second argument: the total size in bytes
inline constexpr int kDownloadComplete = 4;    // every byte of a successful answer is in the file
inline constexpr int kDownloadFailed = 100;    // no try succeeded, or stopped; nothing follows

struct DownloadTask {
    std::string url;
    std::string target;  // the file written; replaced, never followed when it is a link
    int tries = 5;
    long connect_timeout_ms = 5000;
    long silence_limit_ms = 10000;  // a try ends when no byte arrives for this long
    long pause_between_tries_ms = 1000;
    long total_limit_ms = 0;  // the whole download, all tries; 0: no limit
    /// Only https, for the address and every redirect; else http as well.
    bool https_only = corvanta::https_only();
    /// The certificates a peer's must chain to; empty: the system's.
    std::string certificate_authorities;
    /// Called on the transfer thread: (code, a, total, 0). Returns 0.
    std::function<int(int code, std::int64_t a, std::int64_t total, std::int64_t unused)> notify;
};

class Download {
  public:
    /// Starts the transfer at once on its own thread.
    explicit Download(DownloadTask task);
    /// Stops the transfer and waits for its thread.
    ~Download();
    Download(const Download&) = delete;
    Download& operator=(const Download&) = delete;

    /// Bytes in the file so far.
    std::int64_t bytes_received() const { return received_.load(); }
    /// The total size, 0 until the peer has said it.
    std::int64_t total_size() const { return total_.load(); }
    /// Ends the transfer (it reports kDownloadFailed unless it had completed) and waits for it.
    void stop();

  private:
    struct Worker;
    void run();

    DownloadTask task_;
    std::atomic<std::int64_t> received_{0};
    std::atomic<std::int64_t> total_{0};
    std::atomic<bool> stopping_{false};
    std::unique_ptr<Worker> worker_;
};

}  // namespace corvanta

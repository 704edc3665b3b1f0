#pragma once
// The sender that copies a counter's local bill book into the shop's shared book, on a thread and
// a connection of its own: the booking only tells it that rows were added, and never waits for it
// or for the server. It sends the rows in 编号 order, each keyed by the counter's name and its
// 编号, and records what the server committed only after the commit, so that a failure at any
// step (server away, connection cut, program killed) is resumed from where the server stands,
// without a duplicate and without a lost row.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/services/shared_book.h"

namespace corvanta {

struct SharedBookSetup {
    std::string conninfo;   // a libpq connection string, without its password
    std::string password;   // given apart ("" when the connection needs none or finds its own)
    std::string counter;    // the counter's name in the shared book
    std::string book_path;  // the local bill book
    std::string sent_path;  // the sender's own record of what it sent
};

/// How the sender stands, for the notice line and for tests.
struct SharedBookStatus {
    bool connected = false;
    std::int64_t sent_through = 0;  // the highest 编号 the server has committed
    std::int64_t passes = 0;        // passes finished, sent to the end or stopped by a failure
    std::string error;              // why the last pass stopped; empty after a pass that ended well
};

class SharedBookSender {
  public:
    explicit SharedBookSender(SharedBookSetup setup);
    /// Stops the thread after the step under way.
    ~SharedBookSender();
    SharedBookSender(const SharedBookSender&) = delete;
    SharedBookSender& operator=(const SharedBookSender&) = delete;

    /// Rows were added to the local book: the sender sends what it has not sent yet. Returns at
    /// once.
    void rows_added();
    /// Rows of the local book may have changed: the next pass compares every row with what was
    /// sent and sends the changed ones again as new versions.
    void rows_changed();

    SharedBookStatus status() const;

    /// Waits until a pass that started after this call has finished; true when everything up to
    /// the book's last row then stood in the shared book. For tests and the end of a run.
    bool wait_for_pass();

  private:
    void run();
    bool pass_with(bool compare, std::string& error);
    bool send_rows(std::vector<SharedBookRow>& rows, std::string& error);
    bool compare_sent_rows(std::string& error);

    SharedBookSetup setup_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable passed_;
    bool stop_ = false;
    bool wanted_ = false;
    bool compare_ = true;  // at the start, and when told that rows changed
    std::int64_t started_ = 0;
    std::int64_t finished_ = 0;
    bool last_ok_ = false;
    SharedBookStatus status_;
    struct Links;
    std::unique_ptr<Links> links_;  // the thread's connections, touched by it alone
    std::thread thread_;
};

}  // namespace corvanta

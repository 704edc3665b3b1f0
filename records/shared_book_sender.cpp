#include "records/shared_book_sender.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>
#include <vector>

#include "platform/services/shared_book.h"

namespace corvanta {
namespace {

// Rows per transaction on the server: large enough that a commit's round trip is small beside
// the rows, small enough that a cut connection costs little to send again.
constexpr std::size_t kRowsPerCommit = 5000;

}  // namespace

struct SharedBookSender::Links {
    std::unique_ptr<BillReader> reader;
    std::unique_ptr<SentRows> sent;
    std::unique_ptr<SharedBookServer> server;
    bool resume = true;         // where to go on from is asked of the server first
    std::int64_t through = 0;   // every row up to here stands in the shared book
    std::int64_t recorded = 0;  // no row above this number has a record of being sent
    std::atomic<bool> stopping{false};
    // The server connection's socket while it stands, so that the end of the run can cut a step
    // that waits on a network gone quiet instead of waiting for its time-out.
    std::mutex socket_mutex;
    int socket = -1;

    void connected(std::unique_ptr<SharedBookServer> made) {
        std::lock_guard<std::mutex> lock(socket_mutex);
        server = std::move(made);
        socket = server ? server->socket() : -1;
        if (stopping && socket >= 0) ::shutdown(socket, SHUT_RDWR);
    }
    void drop_server() { connected(nullptr); }
    void cut() {
        std::lock_guard<std::mutex> lock(socket_mutex);
        if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
        // A connection under way is given up too.
        if (stop_pipe[1] >= 0) ::close(std::exchange(stop_pipe[1], -1));
    }
    // Becomes readable (its writing end closed) when the sender stops.
    int stop_pipe[2] = {-1, -1};
    Links() {
        if (::pipe2(stop_pipe, O_CLOEXEC) != 0) stop_pipe[0] = stop_pipe[1] = -1;
    }
    ~Links() {
        for (int fd : stop_pipe)
            if (fd >= 0) ::close(fd);
    }
};

SharedBookSender::SharedBookSender(SharedBookSetup setup)
    : setup_(std::move(setup)), links_(std::make_unique<Links>()) {
    thread_ = std::thread([this] { run(); });
}

SharedBookSender::~SharedBookSender() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        links_->stopping = true;
    }
    links_->cut();
    wake_.notify_all();
    passed_.notify_all();
    thread_.join();
}

void SharedBookSender::rows_added() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wanted_ = true;
    }
    wake_.notify_one();
}

void SharedBookSender::rows_changed() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wanted_ = true;
        compare_ = true;
    }
    wake_.notify_one();
}

SharedBookStatus SharedBookSender::status() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

bool SharedBookSender::wait_for_pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    // A pass under way may have read the book before the caller's last row: the next one counts.
    const std::int64_t target = started_ + 1;
    wanted_ = true;
    wake_.notify_one();
    passed_.wait(lock, [&] { return stop_ || finished_ >= target; });
    return !stop_ && last_ok_;
}

void SharedBookSender::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || wanted_; });
        if (stop_) return;
        wanted_ = false;
        const std::int64_t ticket = ++started_;
        const bool compare = std::exchange(compare_, false);
        lock.unlock();

        std::string error;
        bool ok = pass_with(compare, error);

        lock.lock();
        if (!ok && compare) compare_ = true;  // compared again at the next pass
        finished_ = ticket;
        last_ok_ = ok;
        status_.connected = links_->server != nullptr;
        status_.sent_through = links_->through;
        status_.passes = ticket;
        status_.error = ok ? std::string() : error;
        passed_.notify_all();
    }
}

// Sends one row batch and records it once the server committed it.
bool SharedBookSender::send_rows(std::vector<SharedBookRow>& rows, std::string& error) {
    Links& l = *links_;
    for (SharedBookRow& r : rows) {
        r.digest = bill_row_digest(r.row);
        if (r.number > l.recorded) continue;  // never sent: version 1
        const std::optional<SentRows::Sent> before = l.sent->sent(setup_.counter, r.number);
        // A row sent before goes again under the same version when unchanged (the server keeps
        // it as it is), under the next one when it changed.
        r.version = !before                      ? 1
                    : before->digest == r.digest ? before->version
                                                 : before->version + 1;
    }
    if (!l.server->send(setup_.counter, rows)) {
        error = l.server->error();
        l.drop_server();
        return false;
    }
    // Should this record fail, the rows go again later and the server keeps them as they are.
    if (l.sent->record(setup_.counter, rows)) l.recorded = std::max(l.recorded, rows.back().number);
    return true;
}

bool SharedBookSender::pass_with(bool compare, std::string& error) {
    Links& l = *links_;
    if (!l.reader) l.reader = BillReader::open(setup_.book_path);
    if (!l.sent) {
        l.sent = SentRows::open(setup_.sent_path);
        // A record that cannot be read (a power cut caught it half written) only cost the check
        // of what the server holds: it is made afresh.
        if (!l.sent) {
            SentRows::discard(setup_.sent_path);
            l.sent = SentRows::open(setup_.sent_path);
        }
    }
    if (!l.reader || !l.sent) {
        error = !l.reader ? "the local bill book cannot be read"
                          : "the record of what was sent cannot be opened";
        return false;
    }
    if (!l.server || !l.server->usable()) {
        l.connected(SharedBookServer::connect(setup_.conninfo, setup_.password,
                                              "Corvanta " + setup_.counter, error, l.stop_pipe[0]));
        if (!l.server) return false;
        l.resume = true;
    }
    if (l.resume) {
        // From where both the server and our record stand: a server restored from an older copy
        // gets the rows it lacks again, a record lost with the program's files costs no resend.
        const std::optional<std::int64_t> there = l.server->high_water(setup_.counter);
        const std::optional<std::int64_t> here = l.sent->high_water(setup_.counter);
        if (!there) {
            error = l.server->error();
            l.drop_server();
            return false;
        }
        if (!here) {
            error = "the record of what was sent cannot be read";
            l.sent.reset();
            SentRows::discard(setup_.sent_path);
            return false;
        }
        l.through = std::min(*there, *here == 0 ? *there : *here);
        l.recorded = *here;
        l.resume = false;
    }
    if (compare && !compare_sent_rows(error)) return false;

    for (;;) {
        if (l.stopping) {
            error = "stopped";
            return false;
        }
        std::optional<std::vector<NumberedBillRow>> read =
            l.reader->rows_after(l.through, kRowsPerCommit);
        if (!read) {
            error = "the local bill book cannot be read";
            return false;
        }
        if (read->empty()) return true;
        std::vector<SharedBookRow> rows;
        rows.reserve(read->size());
        for (NumberedBillRow& r : *read) rows.push_back({r.number, 1, 0, std::move(r.row)});
        if (!send_rows(rows, error)) return false;
        l.through = rows.back().number;
    }
}

// Every row already sent, compared with what the record says was sent: a row changed since (the
// reconciliation settles a 未知 row in place) travels again as its next version; a row the record
// lacks goes again too, which the server keeps as it is when it holds it already.
bool SharedBookSender::compare_sent_rows(std::string& error) {
    Links& l = *links_;
    std::int64_t after = 0;
    while (after < l.through) {
        if (l.stopping) {
            error = "stopped";
            return false;
        }
        std::optional<std::vector<NumberedBillRow>> read =
            l.reader->rows_after(after, kRowsPerCommit);
        if (!read) {
            error = "the local bill book cannot be read";
            return false;
        }
        if (read->empty()) break;
        after = read->back().number;
        std::vector<SharedBookRow> changed;
        for (NumberedBillRow& r : *read) {
            if (r.number > l.through) break;
            const std::optional<SentRows::Sent> before = l.sent->sent(setup_.counter, r.number);
            if (!before || before->digest != bill_row_digest(r.row))
                changed.push_back({r.number, 1, 0, std::move(r.row)});
        }
        if (!changed.empty() && !send_rows(changed, error)) return false;
    }
    return true;
}

}  // namespace corvanta

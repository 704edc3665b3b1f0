#pragma once
// The anchors of the payment benchmarks, in the bench's own process: a payment's requests sent
// again through libcurl on one handle kept for the whole run (the exchanges alone), and "the
// floor", those exchanges followed by one durable insert of a bill row into an SQLite file of the
// book's form on a write-ahead log with forced commits (synchronous FULL): what no program can
// do a payment's work below.
#include <curl/curl.h>
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "bench/figures_and_anchors.h"
#include "platform/services/bill_store.h"
#include "sandbox/http_server.h"

namespace corvanta::bench {

/// libcurl on one handle, kept with its connection for the whole run.
class KeptCurl {
  public:
    KeptCurl() : curl_(curl_easy_init()) {
        if (!curl_) fail("libcurl could not be started");
    }
    ~KeptCurl() { curl_easy_cleanup(curl_); }
    KeptCurl(const KeptCurl&) = delete;
    KeptCurl& operator=(const KeptCurl&) = delete;

    /// Sends `requests` as recorded (request line, header lines), a POST with `post_body`; ends
    /// the benchmark when one fails.
    void send(const std::vector<sandbox::HttpRequest>& requests, const std::string& origin,
              const std::string& post_body) {
        const auto discard =
            +[](char*, std::size_t size, std::size_t count, void*) { return size * count; };
        for (const sandbox::HttpRequest& request : requests) {
            curl_easy_reset(curl_);
            const std::string url = origin + request.target;
            curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, discard);
            curl_slist* headers = nullptr;
            for (const std::string& line : header_lines(request))
                headers = curl_slist_append(headers, line.c_str());
            curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
            if (request.version == "HTTP/1.0")
                curl_easy_setopt(curl_, CURLOPT_HTTP_VERSION,
                                 static_cast<long>(CURL_HTTP_VERSION_1_0));
            if (request.method == "POST") {
                curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(post_body.size()));
                curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, post_body.c_str());
            }
            const CURLcode code = curl_easy_perform(curl_);
            long status = 0;
            curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
            curl_slist_free_all(headers);
            if (code != CURLE_OK || status != 200) fail("libcurl failed");
        }
    }

  private:
    CURL* curl_;
};

/// A file of the bill book's form on a write-ahead log, every commit forced to disk, taking one
/// row per insert as the program books a payment.
class DurableBook {
  public:
    explicit DurableBook(const std::string& path) {
        if (!write_bill_store_template(path) || sqlite3_open(path.c_str(), &db_) != SQLITE_OK ||
            sqlite3_exec(db_, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL", nullptr,
                         nullptr, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db_,
                               "INSERT INTO local_bill (类型, 日期, 商户, 店铺, 交易号, 订单号, "
                               "金额, 账号, 时间, 优惠, 状态, 备注, API) VALUES (?, ?, ?, ?, ?, "
                               "?, ?, ?, ?, ?, ?, ?, ?)",
                               -1, &insert_, nullptr) != SQLITE_OK)
            fail("the floor's book could not be made");
    }
    ~DurableBook() {
        sqlite3_finalize(insert_);
        sqlite3_close(db_);
    }
    DurableBook(const DurableBook&) = delete;
    DurableBook& operator=(const DurableBook&) = delete;

    /// One row of a paid payment of order `order` on `channel`, committed.
    void insert(const std::string& order, const std::string& channel) {
        const std::array<std::string, 13> row = {
            "商户刷卡",
            "20240515",
            "老王便利店",
            "shop01",
            "4200000000" + order,
            order,
            "12.5",
            "顾客(oUpF8uMuAJO_M2pxb1Q9zNjWeS6o)",
            "2024-05-15 12:00:00",
            "0",
            "成功",
            "支付成功",
            channel,
        };
        for (std::size_t i = 0; i < row.size(); ++i)
            sqlite3_bind_text(insert_, static_cast<int>(i + 1), row[i].c_str(),
                              static_cast<int>(row[i].size()), SQLITE_TRANSIENT);
        const int step = sqlite3_step(insert_);
        sqlite3_reset(insert_);
        if (step != SQLITE_DONE) fail("the floor's insert failed");
    }

  private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
};

/// The floor of one payment: its requests through `curl`, then its row into `book`. The wall
/// time of both, and of the exchanges alone.
struct FloorTimes {
    double floor_ms, exchanges_ms;
};
inline FloorTimes floor_payment(KeptCurl& curl, DurableBook& book,
                                const std::vector<sandbox::HttpRequest>& requests,
                                const std::string& origin, const std::string& post_body,
                                const std::string& order, const std::string& channel) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    curl.send(requests, origin, post_body);
    const auto sent = Clock::now();
    book.insert(order, channel);
    const auto end = Clock::now();
    return {std::chrono::duration<double, std::milli>(end - start).count(),
            std::chrono::duration<double, std::milli>(sent - start).count()};
}

}  // namespace corvanta::bench

#pragma once
// A cashier window in the headless runtime over a fresh program folder (with its "ldb" folder), the
// shop signed in, the handlers a test binds, and helpers that look at the book's file from
// outside: its bytes, the folder beside it, and its rows read back with SQLite directly.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/headless_runtime.h"
#include "platform/services/bill_store.h"
#include "records/bill_stats.h"

namespace corvanta::testing {

/// A row of the book as SQLite returns it: 编号, then the thirteen texts (nullopt for NULL).
struct StoredRow {
    long long number;
    std::vector<std::optional<std::string>> cells;
};

/// A row of channel `api` for shop `shop`, the other columns filled as a payment would.
LocalBillRow bill_row(const std::string& api, const std::string& shop, const std::string& date,
                      const std::string& state, const std::string& amount,
                      const std::string& discount = "0");

/// The ten figures of a channel, as its grid shows them.
std::vector<std::string> texts(const ChannelFigures& f);

std::optional<std::string> file_bytes(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
/// Names in a folder, sorted.
std::vector<std::string> folder_names(const std::string& folder);

/// Every row of the book at `path`, in 编号 order, read with SQLite directly.
std::vector<StoredRow> stored_rows(const std::string& path);
/// Appends rows in one transaction with SQLite directly (fast set-up of large books).
void store_rows(const std::string& path, const std::vector<LocalBillRow>& rows);
/// Runs SQL on a new SQLite file (the file is created).
void make_sqlite_file(const std::string& path, const std::string& sql);

class BillBookTest : public ::testing::Test {
  protected:
    struct ShownMessage {
        std::string text;
        int extra_width;
    };

    static constexpr const char* kAccount = "O'Brien";
    static constexpr const char* kToday = "20240515";

    void SetUp() override;
    void TearDown() override;

    std::string folder() const { return folder_; }
    std::string ldb() const { return folder_ + "/ldb"; }
    std::string book() const { return folder_ + "/ldb/xx.mdb"; }

    /// The handlers bound when the window loads: none here, the bill book needs none.
    virtual void attach_handlers(Window&) {}

    Window& cashier() { return *cashier_; }
    /// Ticks or unticks `local_bill` as the window's set-up does.
    void set_option(bool on);
    /// Clicks a control of the cashier window as the cashier would, on its own tab page.
    void click(const std::string& control);
    /// Answers the next `count` message boxes with their confirm button, recording them.
    void expect_messages(int count);

    std::unique_ptr<HeadlessRuntime> rt;
    std::vector<ShownMessage> messages;

  private:
    std::string folder_;
    Window* cashier_ = nullptr;
};

}  // namespace corvanta::testing

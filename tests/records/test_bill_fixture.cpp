/*
 * Builds the fixture's world and works on the book from outside. SetUp makes a temporary program
 * folder with its ldb folder, installs a headless runtime as the current runtime, creates the
 * shared state with the test shop signed in, and loads the cashier window. TearDown undoes these
 * in reverse and deletes the folder. The file helpers open the book with SQLite on a connection of
 * their own, apart from the program's store, so tests can read rows back, plant many rows quickly,
 * or change the file as another program would.
 */
#include "test_bill_fixture.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "forms/forms.h"
#include "names/cashier_window.h"
#include "names/message_box_window.h"
#include "records/bill_book.h"
#include "shared/shared_state.h"

namespace corvanta::testing {
namespace {

// One SQLite connection per object. A failed open or statement throws, so a helper stops the test
// instead of returning partial data.
struct Db {
    sqlite3* handle = nullptr;
    Db(const std::string& path, int flags) {
        if (sqlite3_open_v2(path.c_str(), &handle, flags, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
    }
    ~Db() { sqlite3_close(handle); }
    void exec(const std::string& sql) {
        char* error = nullptr;
        // SQLite allocates the error text and it must be released with sqlite3_free, so it is
        // copied into the exception first.
        if (sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string what = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(what);
        }
    }
};

}  // namespace

LocalBillRow bill_row(const std::string& api, const std::string& shop, const std::string& date,
                      const std::string& state, const std::string& amount,
                      const std::string& discount) {
    LocalBillRow row;
    row.kind = "商户刷卡";
    row.date = date;
    row.merchant = "测试商户";
    row.shop = shop;
    row.transaction_no = "4200000001";
    // The order number comes from the shop, so shop "noise" gives "noise-1" on every row of that
    // shop.
    row.order_no = shop + "-1";
    row.amount = amount;
    row.payer = "顾客(openid)";
    row.time = "2024-05-15 10:00:00";
    row.discount = discount;
    row.state = state;
    row.remark = "支付成功";
    row.api = api;
    return row;
}

std::vector<std::string> texts(const ChannelFigures& f) {
    std::vector<std::string> out;
    // Totals first, then today's, five texts each: orders, paid count, paid amount, refund count,
    // refunded amount. That is the same order the tests' fresh read builds.
    for (const BillFigures& c : {f.total, f.today}) {
        for (const std::string& text :
             {std::to_string(c.orders), std::to_string(c.paid), c.paid_amount,
              std::to_string(c.refunds), c.refunded_amount})
            out.push_back(text);
    }
    return out;
}

std::optional<std::string> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives nullopt, which never equals the bytes of an empty file.
    if (!in) return std::nullopt;
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& bytes) {
    // Truncating, so writing "" leaves an empty file behind.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> folder_names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // The directory listing comes in no set order; sorting lets tests compare it with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<StoredRow> stored_rows(const std::string& path) {
    Db db(path, SQLITE_OPEN_READONLY);
    sqlite3_stmt* statement = nullptr;
    // SELECT * relies on the table's column order: 编号 first, then the thirteen texts that cells
    // holds from index 0.
    if (sqlite3_prepare_v2(db.handle, "SELECT * FROM local_bill ORDER BY 编号", -1, &statement,
                           nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db.handle));
    std::vector<StoredRow> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        StoredRow row{sqlite3_column_int64(statement, 0), {}};
        for (int c = 1; c < sqlite3_column_count(statement); ++c) {
            // NULL is kept apart from empty text as nullopt.
            if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
                row.cells.emplace_back();
            } else {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                // Takes the column's byte length rather than reading up to a NUL.
                row.cells.emplace_back(std::string(text, sqlite3_column_bytes(statement, c)));
            }
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return rows;
}

void store_rows(const std::string& path, const std::vector<LocalBillRow>& rows) {
    Db db(path, SQLITE_OPEN_READWRITE);
    // All rows go into one transaction, so a set-up of 30000 rows costs a single commit.
    db.exec("BEGIN");
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(
        db.handle,
        "INSERT INTO local_bill (类型, 日期, 商户, 店铺, 交易号, 订单号, 金额, 账号, "
        "时间, 优惠, 状态, 备注, API) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
        -1, &statement, nullptr);
    for (const LocalBillRow& r : rows) {
        // This order must match the column list of the INSERT above.
        const std::string* values[] = {
            &r.kind,  &r.date, &r.merchant, &r.shop,  &r.transaction_no, &r.order_no, &r.amount,
            &r.payer, &r.time, &r.discount, &r.state, &r.remark,         &r.api};
        for (int i = 0; i < 13; ++i)
            sqlite3_bind_text(statement, i + 1, values[i]->c_str(),
                              static_cast<int>(values[i]->size()), SQLITE_STATIC);
        if (sqlite3_step(statement) != SQLITE_DONE) throw std::runtime_error("insert failed");
        // Resetting makes the one prepared statement reusable; the next row's binds replace these.
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    db.exec("COMMIT");
}

void make_sqlite_file(const std::string& path, const std::string& sql) {
    // Also opens an existing book, where the SQL runs as a second writer would run it.
    Db db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.exec(sql);
}

void BillBookTest::SetUp() {
    rt = std::make_unique<HeadlessRuntime>(1'715'760'000'000);
    char folder_template[] = "/tmp/corvanta-bills-XXXXXX";
    // mkdtemp fills in the X's of the buffer in place with a unique name.
    folder_ = mkdtemp(folder_template);
    std::filesystem::create_directory(ldb());
    rt->set_program_folder(folder_);
    // The runtime and shared state are set before the window loads, because loading calls
    // attach_handlers.
    set_runtime(rt.get());
    create_shared_state();
    shared_state().shop.account = kAccount;
    shared_state().shop.business_date = kToday;
    cashier_ = &rt->load_window(forms::cashier_window(), WindowLoad::Modeless, nullptr,
                                [this](Window& w) { attach_handlers(w); });
}

void BillBookTest::TearDown() {
    close_local_bill();
    release_shared_state();
    set_runtime(nullptr);
    rt.reset();
    std::error_code ignored;
    // An error code keeps a failed removal from throwing during teardown.
    std::filesystem::remove_all(folder_, ignored);
}

void BillBookTest::set_option(bool on) {
    cashier()[names::cashier::kLocalBill].set_checked(on);
}

void BillBookTest::click(const std::string& name) {
    Control& control = cashier()[name];
    // A control on a tab page gets its parent switched to that page before the click.
    if (!control.parent_name().empty() && control.page() >= 0)
        cashier()[control.parent_name()].set_value(control.page());
    ASSERT_TRUE(rt->click(control)) << name << " cannot be clicked";
}

void BillBookTest::expect_messages(int count) {
    for (int i = 0; i < count; ++i) {
        // Each armed handler answers one box, so count boxes need count handlers. It records the
        // request's text and width, then confirms.
        rt->arm(names::message_box::kWindow, [this](Window& w) {
            const MessageBoxRequest& request = shared_state().message_box;
            messages.push_back({request.message_text, request.extra_width});
            rt->click(w[names::message_box::kConfirmButton]);
        });
    }
}

}  // namespace corvanta::testing

/*
 * Builds and tears down the cashier window test bed: each test gets a fresh temporary program
 * folder, a dating headless runtime, shared state, an HTTP server with the page's peers, and a
 * shop signed in with a printer and options set. Helpers drive the window as a cashier would
 * (typing, scanning, confirming boxes). They also read results back from the bill book, a list's
 * rows and the sounds played. DatingRuntime keeps pairs of real and virtual time taken at the end
 * of each wait, so a request's arrival can be mapped to virtual time.
 */
#include "test_cashier_fixture.h"

#include <stdlib.h>

#include <filesystem>

#include "forms/forms.h"
#include "names/cashier_window.h"
#include "names/message_box_window.h"
#include "records/bill_book.h"
#include "shared/shared_state.h"

namespace corvanta::testing {

DatingRuntime::DatingRuntime() {
    // The first mark maps construction time to virtual 0, so a request before any wait dates to 0.
    marks_.emplace_back(std::chrono::steady_clock::now(), 0);
}

void DatingRuntime::wait_processing_events(std::int64_t ms) {
    HeadlessRuntime::wait_processing_events(ms);
    // Marks are appended in real-time order, one per finished wait, pairing the real end with the
    // virtual clock.
    marks_.emplace_back(std::chrono::steady_clock::now(), steady_ms());
}

// Takes the last mark not later than `real`; the ordering lets the loop stop at the first later
// mark. Example: with marks (t0,0), (t1,200) and (t2,450), a request between t1 and t2 dates to
// 200.
std::int64_t DatingRuntime::virtual_time_at(std::chrono::steady_clock::time_point real) const {
    std::int64_t at = 0;
    for (const auto& [when, virtual_ms] : marks_) {
        if (when > real) break;
        at = virtual_ms;
    }
    return at;
}

void CashierPageTest::SetUp() {
    char folder_template[] = "/tmp/corvanta-cashier-XXXXXX";
    // mkdtemp replaces the X's of the array in place and returns it.
    folder = mkdtemp(folder_template);
    // The bill book lives here (bill_rows opens ldb/xx.mdb).
    std::filesystem::create_directories(folder + "/ldb");

    rt = std::make_unique<DatingRuntime>();
    rt->set_program_folder(folder);
    // The runtime is installed before shared state is created and before the window loads.
    set_runtime(rt.get());
    create_shared_state();
    messages.clear();

    // The server exists before start_peers, which starts the peers on it and fills in the account
    // reply.
    server = std::make_unique<sandbox::HttpServer>();
    AccountInfoReply account;
    account.merchant_name = kMerchantName;
    account.redpack_sender_name = kRedpackSender;
    account.merchant_status = "0";
    account.sub_merchant_flag = "0";
    account.wechat_sub_appid = "0";
    start_peers(account);
    // Overwrites any inherited values (third argument 1) so that fault cases time out within
    // seconds.
    setenv("CORVANTA_HTTP_CONNECT_TIMEOUT_MS", "1000", 1);
    setenv("CORVANTA_HTTP_TOTAL_TIMEOUT_MS", "1500", 1);

    SharedState& s = shared_state();
    s.shop.account = kAccount;
    take_account_info(account);
    s.shop.device_info = kAccount;
    s.shop.business_date = kBusinessDate;
    s.settings.chosen_printer_name = kPrinter;
    // The default "Office" differs from the chosen printer, so a job's destination shows which one
    // was used.
    rt->printing().set_destinations(std::vector<std::string>{"Office", kPrinter});
    rt->printing().set_default("Office");

    cashier_ = &rt->load_window(forms::cashier_window(), WindowLoad::Modeless, nullptr,
                                [this](Window& w) { attach_page(w); });
    set_option(names::cashier::kLocalBill, true);
    set_option(names::cashier::kPrintReceipts, true);
    box(names::cashier::kCopies).set_text("1");
    set_option(names::cashier::kAnnounceAmounts, true);
    set_option(names::cashier::kTypedCodes, false);
    open_local_bill();
    cashier_->set_focus(&box(amount_box()));
}

// Undoes SetUp roughly in reverse; the server stops before stop_peers, as that hook requires.
void CashierPageTest::TearDown() {
    close_local_bill();
    server->stop();
    stop_peers();
    release_shared_state();
    set_runtime(nullptr);
    rt.reset();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing in teardown.
    std::filesystem::remove_all(folder, ignored);
}

void CashierPageTest::enter_amount(const std::string& amount) {
    rt->focus(box(amount_box()));
    rt->type_text(cashier(), amount);
    rt->press_key(cashier(), keys::kEnter);
}

void CashierPageTest::confirm_amount(const std::string& typed, const char* collect_key) {
    Control& amount = box(amount_box());
    rt->focus(amount);
    amount.set_text("");
    // Text longer than max_length would be cut if typed key by key, so it is set as program text
    // instead.
    if (typed.size() <= static_cast<std::size_t>(amount.max_length()))
        rt->type_text(cashier(), typed);
    else
        amount.set_text(typed);
    if (collect_key)
        rt->click(box(collect_key));
    else
        rt->press_key(cashier(), keys::kEnter);
}

void CashierPageTest::scan(const std::string& code) {
    // The trailing "\r" is the Enter, typed 4 ms a character like the rest.
    rt->type_text(cashier(), code + "\r", 4);
}

void CashierPageTest::pay(const std::string& amount, const std::string& code) {
    enter_amount(amount);
    scan(code);
}

void CashierPageTest::answer_messages(int count) {
    for (int i = 0; i < count; ++i) {
        // Each call arms one handler; every handler records one box and confirms it.
        rt->arm(names::message_box::kWindow, [this](Window& w) {
            const MessageBoxRequest& r = shared_state().message_box;
            messages.push_back(
                {r.message_text, r.message_title, r.extra_width, r.extra_height, rt->steady_ms()});
            rt->click(w[names::message_box::kConfirmButton]);
        });
    }
}

std::vector<LocalBillRow> CashierPageTest::bill_rows() const {
    std::vector<LocalBillRow> rows;
    auto store = BillStore::open(folder + "/ldb/xx.mdb");
    // When no store opens, the result is empty rather than a failure.
    if (!store) return rows;
    const std::vector<BillColumn> columns = {
        BillColumn::Kind,          BillColumn::Date,     BillColumn::Merchant, BillColumn::Shop,
        BillColumn::TransactionNo, BillColumn::OrderNo,  BillColumn::Amount,   BillColumn::Payer,
        BillColumn::Time,          BillColumn::Discount, BillColumn::State,    BillColumn::Remark,
        BillColumn::Api,
    };
    store->scan(
        {}, columns,
        [&](const BillCells& cells) {
            auto text = [&](int i) {
                // A null cell shows as "<null>", which keeps it distinct from an empty string.
                return cells[i] ? std::string(*cells[i]) : std::string("<null>");
            };
            rows.push_back({text(0), text(1), text(2), text(3), text(4), text(5), text(6), text(7),
                            text(8), text(9), text(10), text(11), text(12)});
        },
        [] {});
    return rows;
}

std::vector<std::string> CashierPageTest::list_row(const char* list, int row) {
    const auto& rows = box(list).rows();
    // An out-of-range row yields an empty vector.
    return row >= 0 && row < static_cast<int>(rows.size()) ? rows[row] : std::vector<std::string>{};
}

std::vector<std::string> CashierPageTest::pieces() const {
    std::vector<std::string> out;
    const std::string prefix = folder + "/sound/feman/";
    for (const auto& played : rt->sound().played()) {
        std::string name = played.path;
        // Strips the prefix only at position 0, then a ".wav" ending, so folder/sound/feman/1.wav
        // becomes "1". Paths outside that folder are kept whole.
        if (name.rfind(prefix, 0) == 0) name = name.substr(prefix.size());
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".wav") == 0)
            name.resize(name.size() - 4);
        out.push_back(name);
    }
    return out;
}

}  // namespace corvanta::testing

/*
 * Runs payment reconciliations for a business day and shows what they found, plus the end-of-day
 * report window. A page button reads its date box and passes a parsed day to reconcile. That
 * function first books payments left open in the journal, then holds the exchange guard for the
 * whole run. It rejects a day after the business date, runs reconcile_day once per channel,
 * reports each failed channel in its own message, and lists the rest in a modeless window. The
 * automatic run of the day before waits for any exchange already under way, and covers only the
 * channels the local bill store has not marked as reconciled for that day.
 */
#include "shell/reconciliation_windows.h"

#include <memory>
#include <optional>
#include <vector>

#include "forms/forms.h"
#include "names/cashier_window.h"
#include "names/reconciliation_window.h"
#include "payments/day_reconciliation.h"
#include "payments/payment_recovery.h"
#include "payments/wechat_statement.h"
#include "platform/ui/runtime.h"
#include "records/bill_book.h"
#include "records/day_report.h"
#include "records/receipts.h"
#include "shared/exchange_guard.h"
#include "shared/message_box.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"
#include "shared/shop_options.h"
#include "shell/list_striping.h"

namespace corvanta {
namespace {

namespace rn = names::reconciliation;

// The workbook's column of the book's row numbers, which the window leaves out.
constexpr std::ptrdiff_t kBookNumberCell = 8;

// Builds one summary line from all reconciliations, joined by full-width semicolons. Each part
// shows the channel, the day, the source and the count of differences and book changes. Only the
// Wechat channel can show the statement note; every other channel always shows the per-order query
// note.
std::string summary_of(const std::vector<DayReconciliation>& done) {
    std::string text;
    for (const DayReconciliation& d : done) {
        // The separator goes only between parts, so one reconciliation gives no separator and an
        // empty list gives empty text.
        if (!text.empty()) text += "；";
        text += std::string(bill_api_name(d.channel)) + " " + d.day +
                (d.channel == BillChannel::Wechat
                     ? (d.statement ? "（对账单）" : "（逐笔查询未知订单）")
                     : "（逐笔查询未知订单）") +
                "：差异" + std::to_string(d.differences.size()) + "条，其中更正账本" +
                std::to_string(d.changes()) + "条";
    }
    return text;
}

/// The list window, opened again for every reconciliation.
void show_reconciliation_list(const std::vector<DayReconciliation>& done) {
    // Any list window that is already open is closed first, so exactly one list shows, holding
    // only this run's results.
    if (Window* open = runtime().find_window(rn::kWindow)) open->close();
    Window& w = runtime().load_window(
        forms::reconciliation_window(), WindowLoad::Modeless, &cashier_window(),
        [](Window& window) { window[rn::kClose].on_click = [&window] { window.close(); }; });
    Control& list = w[rn::kList];
    std::string exported;
    for (const DayReconciliation& d : done) {
        for (const reconciliation::Difference& difference : d.differences) {
            std::vector<std::string> cells = reconciliation_cells(d.channel, difference);
            // This removes the ninth cell, so reconciliation_cells must return at least nine cells
            // for every difference.
            cells.erase(cells.begin() + kBookNumberCell);
            list.add_row(std::move(cells));
        }
        // When several reconciliations exported a file, the last one wins. If none exported, the
        // label below reports that the export failed.
        if (!d.export_path.empty()) exported = d.export_path;
    }
    w[rn::kSummary].set_text(summary_of(done));
    w[rn::kExportPath].set_text(exported.empty() ? "差异清单导出失败"
                                                 : "差异清单已导出至：" + exported);
    // Striping runs after every row has been added, so each row gets its stripe.
    stripe_list_rows(w, list);
}

/// Reconciles `day` on each of `channels` under the exchange and lists what was found; tells the
/// cashier what could not be done.
void reconcile(const std::vector<BillChannel>& channels, const std::string& day) {
    // Payments and refunds a crash left open in the journal are asked about and booked first (with
    // the recovery's own message), so that the day's rows hold what their providers said.
    if (exchange_under_way()) return;
    recover_open_payments();
    ExchangeGuard exchange;
    // When the guard cannot be taken, the function returns without a message. Nothing has been
    // reconciled by then.
    if (!exchange) return;
    // Days are compared as strings. For equal-length digit strings such as YYYYMMDD, a later day
    // compares greater.
    if (day > shared_state().shop.business_date) {
        show_message("对账日期不能晚于当前营业日期。", "提醒");
        return;
    }
    std::vector<DayReconciliation> done;
    for (BillChannel channel : channels) {
        DayReconciliation d = reconcile_day(channel, day);
        // A failing channel is reported and skipped; the other channels still run.
        if (!d.failure.empty()) {
            show_message(std::string(bill_api_name(channel)) + " " + day + "：" + d.failure,
                         "对账");
            continue;
        }
        done.push_back(std::move(d));
    }
    // When every channel failed, no list window opens and the failure messages are all the cashier
    // sees.
    if (!done.empty()) show_reconciliation_list(done);
}

// An unparsable date box yields no day, and then nothing is reconciled.
void reconcile_page_day(BillChannel channel, const char* date_box) {
    const std::optional<std::string> day = date_box_day(cashier_window()[date_box].text());
    if (day) reconcile({channel}, *day);
}

void show_page_report(const char* date_box) {
    const std::optional<std::string> day = date_box_day(cashier_window()[date_box].text());
    if (day) show_day_report(*day);
}

}  // namespace

// The reconcile buttons go through the public per-page functions. The report buttons read the same
// date box as their page's reconcile button.
void attach_reconciliation_buttons(Window& cashier) {
    namespace n = names::cashier;
    cashier[n::kWechatReconcile].on_click = [] { reconcile_wechat_page_day(); };
    cashier[n::kAlipayReconcile].on_click = [] { reconcile_alipay_page_day(); };
    cashier[n::kWechatDayReport].on_click = [] { show_page_report(n::kStatementDate); };
    cashier[n::kAlipayDayReport].on_click = [] { show_page_report(n::kAlipayReconcileDate); };
}

void reconcile_wechat_page_day() {
    reconcile_page_day(BillChannel::Wechat, names::cashier::kStatementDate);
}

void reconcile_alipay_page_day() {
    reconcile_page_day(BillChannel::Alipay, names::cashier::kAlipayReconcileDate);
}

// The options are checked again on each call, including the deferred one, so switching them off
// before an exchange ends cancels the run.
void reconcile_day_before_if_due() {
    if (!options::auto_reconcile() || !options::use_local_bill()) return;
    if (exchange_under_way()) {
        after_exchange(reconcile_day_before_if_due);
        return;
    }
    const std::shared_ptr<BillStore> store = local_bill_store();
    // When there is no local bill store, nothing is due, because the store is what records which
    // days were reconciled.
    if (!store) return;
    const SharedState& s = shared_state();
    const std::string day = day_before(s.shop.business_date);
    std::vector<BillChannel> due;
    for (BillChannel channel : {BillChannel::Wechat, BillChannel::Alipay})
        if (!store->was_reconciled(s.shop.account, bill_api_name(channel), day))
            due.push_back(channel);
    // Only the channels found unreconciled are passed on. For example, if Wechat is already done,
    // reconcile runs for Alipay alone.
    if (!due.empty()) reconcile(due, day);
}

void show_day_report(const std::string& day) {
    const std::string report = day_report(day);
    // An empty report is taken to mean there is no data or no local bill, so no window opens.
    if (report.empty()) {
        show_message("没有账单数据或未开启本地账单，无法生成日结报表");
        return;
    }
    namespace dn = names::day_report;
    if (Window* open = runtime().find_window(dn::kWindow)) open->close();
    Window& w = runtime().load_window(
        forms::day_report_window(), WindowLoad::Modeless, &cashier_window(), [](Window& window) {
            window[dn::kClose].on_click = [&window] { window.close(); };
            // Read as it prints: only the keys that move through it are taken.
            window[dn::kText].on_key_down = [](const KeyEvent& e) {
                return !moves_through_text(e.key_code);
            };
            // Every character is swallowed, so the report text cannot be edited, while the keys
            // that move through it still act.
            window[dn::kText].on_char = [](const KeyEvent&) { return true; };
            window[dn::kPrint].on_click = [&window] {
                // The print option is read at click time, so switching it on in settings takes
                // effect without reopening the window.
                if (!options::print_receipts()) {
                    show_message("未开启小票打印，请先在参数设置中开启“是否打印小票”。");
                    return;
                }
                print_receipt(window[dn::kText].text());
            };
        });
    // The text is set after loading, once the handlers are bound.
    w[dn::kText].set_text(report);
}

}  // namespace corvanta

/*
 * Binds the cashier window's six bill-export buttons and writes its bill lists into workbooks at
 * paths chosen in a save dialog. Each button passes its channel and scope to export_bill_rows. The
 * tray exports take the export turn, ask for a path and call write_list_to_workbook with the
 * page's eight titles. write_list_to_workbook loads the progress window if needed, writes every
 * row as text cells while advancing the bar, closes the window and then saves, telling the cashier
 * the outcome.
 */
#include "payments/workbook_exports.h"

#include "forms/forms.h"
#include "names/cashier_window.h"
#include "names/export_progress_window.h"
#include "platform/services/files.h"
#include "platform/services/workbook.h"
#include "platform/ui/runtime.h"
#include "records/bill_exports.h"
#include "shared/shared_routines.h"

namespace corvanta {
namespace {

// Events are handled after this many cells, and after each row of the progress bar's.
constexpr int kCellsBetweenEvents = 4096;

// Built once on first use and kept for the program's life. The number of titles also decides how
// many columns of each row are written.
const std::vector<std::string>& wechat_titles() {
    static const std::vector<std::string> titles = {"店铺", "微信订单号", "金额", "用户微信",
                                                    "优惠", "支付时间",   "状态", "备注"};
    return titles;
}

const std::vector<std::string>& alipay_titles() {
    static const std::vector<std::string> titles = {"店铺", "支付宝订单号", "金额", "支付宝账户",
                                                    "优惠", "支付时间",     "状态", "备注"};
    return titles;
}

// Channel and scope are captured by value, so each button keeps its own pair after bind returns.
void bind(Window& cashier, const char* button, BillChannel channel, BillExportScope scope) {
    cashier[button].on_click = [channel, scope] { export_bill_rows(channel, scope); };
}

// Returns without a dialog while another export holds the turn, and without writing when the
// dialog is cancelled.
void export_list(const char* list, const std::vector<std::string>& titles) {
    const ExportTurn turn;
    if (!turn) return;
    const std::optional<std::string> path = choose_workbook_path();
    if (!path) return;
    write_list_to_workbook(cashier_window()[list], titles, *path);
}

// Looked up afresh each time, because the progress window may have been closed or never loaded.
// Gives nothing when it is absent.
Control* progress_bar() {
    Window* progress = runtime().find_window(names::export_progress::kWindow);
    return progress ? &(*progress)[names::export_progress::kBar] : nullptr;
}

}  // namespace

void attach_export_buttons(Window& cashier) {
    using names::cashier::kAlipayPage;
    using names::cashier::kWechatPage;
    bind(cashier, kWechatPage.export_all, BillChannel::Wechat, BillExportScope::All);
    bind(cashier, kWechatPage.export_day, BillChannel::Wechat, BillExportScope::Today);
    bind(cashier, kWechatPage.export_refunds, BillChannel::Wechat, BillExportScope::Refunds);
    bind(cashier, kAlipayPage.export_all, BillChannel::Alipay, BillExportScope::All);
    bind(cashier, kAlipayPage.export_day, BillChannel::Alipay, BillExportScope::Today);
    bind(cashier, kAlipayPage.export_refunds, BillChannel::Alipay, BillExportScope::Refunds);
}

std::optional<std::string> choose_workbook_path() {
    return runtime().choose_save_path(
        {"Excel文件(*.xls)|*.xls", runtime().program_folder(), "xls"});
}

void export_wechat_list() {
    export_list(names::cashier::kWechatPage.bill_list, wechat_titles());
}

void export_alipay_list() {
    export_list(names::cashier::kAlipayPage.bill_list, alipay_titles());
}

void write_list_to_workbook(Control& list, const std::vector<std::string>& titles,
                            const std::string& path) {
    // Reuses a progress window the caller already loaded, as download_wechat_statement does,
    // instead of loading a second one.
    if (!runtime().find_window(names::export_progress::kWindow))
        runtime().load_window(forms::export_progress_window(), WindowLoad::Modeless,
                              &cashier_window(), {});
    WorkbookWriter book(titles, CellFormat::Text, folder_of(path));
    // Rows added while the workbook is written are left out; a cell changed meanwhile is written
    // as it is when its row comes.
    const int rows = static_cast<int>(list.rows().size());
    if (Control* bar = progress_bar()) bar->set_maximum(rows);
    int cells = 0;
    for (int r = 0; r < rows; ++r) {
        // Only the first titles.size() columns of a row are read, so further columns of the list
        // are left out.
        for (int c = 0; c < static_cast<int>(titles.size()); ++c) {
            const std::string text = list.cell(r, c);
            if (text.empty())
                book.blank(CellFormat::Text);
            else
                book.text(text, CellFormat::Text);
            // Cells are counted across all rows, so with eight titles events are handled about
            // every 512 rows.
            if (++cells % kCellsBetweenEvents == 0) pump_events();
        }
        book.end_row();
        // The bar is looked up for each row, so a progress window closed during the export only
        // stops the updates.
        if (Control* bar = progress_bar()) bar->set_value(bar->value() + 1);
    }
    if (Window* progress = runtime().find_window(names::export_progress::kWindow))
        progress->close();
    // Handles events through pump_events while it saves. A failed save reports failure and returns
    // before the success message.
    if (!book.save(path, pump_events)) {
        show_message("导出EXCEL失败");
        return;
    }
    show_message("导出成功!");
}

}  // namespace corvanta

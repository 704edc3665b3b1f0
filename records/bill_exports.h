#pragma once
// The bill book's rows as Excel workbooks under the program folder: the small export buttons of
// the WeChat and Alipay pages, each replacing a workbook of a fixed name in "logs/wx" or
// "logs/zfb".
#include "records/bill_stats.h"

namespace corvanta {

/// Which rows of a channel an export takes.
enum class BillExportScope {
    All,      // "all_logs.xls"
    Today,    // the business day's, "logs_" + business_date + ".xls"
    Refunds,  // state 退款, "refund_all_logs.xls"
};

/// Where the export of `channel` and `scope` lands: program folder + "/logs/wx/..." or
/// "/logs/zfb/...".
std::string bill_export_path(BillChannel channel, BillExportScope scope);

/// When the signed-in shop has rows of the channel in the scope: every row of the book that the
/// scope selects on the channel, whichever shop booked it, in 编号 order, under the 14 column
/// names on `Sheet1` (`编号` a number, the rest text). The old workbook is replaced only by a whole
/// new one, and the message says how it went: no rows or no book, "数据库连接失败" when the book
/// cannot be read, "导出EXCEL失败" when the workbook cannot be written, else where it went.
/// Handles events while it reads and writes; another export started meanwhile is ignored.
void export_bill_rows(BillChannel channel, BillExportScope scope);

/// One workbook export at a time. While one handles events, a second export (a button, the tray)
/// that asks for its turn does not get it and is ignored.
class ExportTurn {
  public:
    ExportTurn();
    ~ExportTurn();
    ExportTurn(const ExportTurn&) = delete;
    ExportTurn& operator=(const ExportTurn&) = delete;
    explicit operator bool() const { return taken_; }

  private:
    bool taken_;
};

}  // namespace corvanta

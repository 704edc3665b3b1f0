#pragma once
// The exports of the cashier window: the six small buttons of the WeChat and Alipay pages (the
// bill book's rows), and the bill lists as workbooks the cashier names in a save dialog, shown
// with their progress in ExportProgressWindow.
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/form.h"

namespace corvanta {

/// Binds btn_wx_导出全部, btn_wx_导出当天, btn_wx_导出退款 and the three of the Alipay page.
void attach_export_buttons(Window& cashier);

/// The save dialog of every list export: Excel files, opening in the program folder. The chosen
/// path, ".xls" added to a bare name; nothing when cancelled.
std::optional<std::string> choose_workbook_path();

/// The tray's "导出微信报表" and "导出支付宝报表": the save dialog, then the page's bill list
/// under its eight titles (write_list_to_workbook). Ignored while another export runs.
void export_wechat_list();
void export_alipay_list();

/// Writes the rows `list` holds now into a workbook at `path`: the titles, then each row's cells
/// of the titles' columns, every cell of format "@" (an empty one without a value), while
/// ExportProgressWindow (loaded when it is not open) counts the rows; handles events every few
/// thousand cells. Closes the window, then says "导出成功!" once the workbook is in place, or
/// "导出EXCEL失败" with the old file kept. The caller holds the export's turn.
void write_list_to_workbook(Control& list, const std::vector<std::string>& titles,
                            const std::string& path);

}  // namespace corvanta

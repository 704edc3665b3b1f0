#pragma once
// The names of the reconciliation's list window and of the end-of-day report window, as their
// forms give them.

namespace corvanta::names::reconciliation {

inline constexpr const char* kWindow = "ReconciliationWindow";
/// What was reconciled and how many lines changed the book.
inline constexpr const char* kSummary = "标签_对账摘要";
inline constexpr const char* kList = "超级列表框_对账";
/// Where the list's workbook went.
inline constexpr const char* kExportPath = "标签_对账导出";
inline constexpr const char* kClose = "btn_对账关闭";

}  // namespace corvanta::names::reconciliation

namespace corvanta::names::day_report {

inline constexpr const char* kWindow = "DayReportWindow";
/// The report as it prints, read-only.
inline constexpr const char* kText = "编辑框_日结";
inline constexpr const char* kPrint = "btn_日结打印";
inline constexpr const char* kClose = "btn_日结关闭";

}  // namespace corvanta::names::day_report

#pragma once
// The end-of-day report (日结) of one business day of the signed-in shop: counts and sums by
// channel and kind, refunds, the net total, the 未知 orders still open and the last
// reconciliation, as the body of a receipt framed like every receipt and printed like one.
#include <string>
#include <vector>

#include "platform/services/bill_store.h"

namespace corvanta {

/// What the report tells beside the rows.
struct DayReportContext {
    std::string day;              // YYYYMMDD
    std::string shop;             // the signed-in account
    std::string last_reconciled;  // "2024-05-15 08:00:00（微信 20240514）"; empty: none yet
    std::string printed_at;       // "2024-05-15 21:30:00"
};

/// The report's body from the day's rows of the shop (every channel): a label and its value a line,
/// lines joined by CR LF, no line end after the last.
std::string day_report_body(const std::vector<LocalBillRow>& rows, const DayReportContext& c);

/// The whole report of `day` from the bill book, framed as a full receipt; empty when the book is
/// not open or could not be read.
std::string day_report(const std::string& day);

}  // namespace corvanta

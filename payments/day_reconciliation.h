#pragma once
// The reconciliation of one business day of the signed-in shop on one channel, against what the
// provider says: WeChat Pay's statement of the day (the orders still 未知 that it does not settle
// are queried one by one; today has no statement yet, so today's are all queried), and for Alipay,
// whose proxy has no statement, a query of each 未知 order. The changes it makes are one commit of
// the bill book (records/reconciliation.h says which), the day is noted there as reconciled, the
// list goes to "logs/recon/对账_YYYYMMDD.xls" and the channel's statistics are shown again.
#include <optional>
#include <string>
#include <vector>

#include "records/bill_stats.h"
#include "records/reconciliation.h"

namespace corvanta {

struct DayReconciliation {
    BillChannel channel = BillChannel::Wechat;
    std::string day;
    bool statement = false;  // WeChat Pay's statement of the day was read
    std::vector<reconciliation::Difference> differences;
    /// Set when the day could not be reconciled (nothing changed then): what the cashier is told.
    std::string failure;
    /// Where the list went; empty when the workbook could not be written.
    std::string export_path;

    /// How many lines changed the book.
    int changes() const;
};

/// Reconciles `day` (YYYYMMDD, not after the business date) of `channel`. The caller holds the
/// exchange; events are handled while the provider is asked and the book read.
DayReconciliation reconcile_day(BillChannel channel, const std::string& day);

/// The rest of reconcile_day once the provider's day is known: the book read, the orders the
/// statement leaves open asked about, the changes committed, the list exported.
DayReconciliation reconcile_with(BillChannel channel, const std::string& day,
                                 reconciliation::ProviderDay provider);

/// The rows reconcile_day compares: the channel's rows of the shop on `day`, and those of other
/// days that the provider's numbers name. Nothing when the book could not be read.
std::optional<std::vector<reconciliation::BookRow>> day_book_rows(
    BillStore& store, BillChannel channel, const std::string& day,
    const reconciliation::ProviderDay& provider);

/// The provider's side of a statement: its paid orders and refunds (the lines of another counter's
/// 设备号 left out), and the lines whose fields cannot be read. Statement texts are the provider's:
/// every number is checked before it counts.
reconciliation::ProviderDay read_statement(const std::string& statement,
                                           const std::string& device_info);

/// The day before `day` (YYYYMMDD).
std::string day_before(const std::string& day);

/// Where the list of `day` goes: the program folder + "/logs/recon/对账_" + day + ".xls".
std::string reconciliation_export_path(const std::string& day);

/// The titles of the list's columns, in the window and the workbook.
const std::vector<std::string>& reconciliation_titles();

/// One line of the list under those titles.
std::vector<std::string> reconciliation_cells(BillChannel channel,
                                              const reconciliation::Difference& d);

}  // namespace corvanta

#pragma once
// The statements of the `payment_journal` table, on a connection of the bill book or of the
// journal's own file, kept prepared in the connection's statement cache. The callers hold the
// transactions: each function is one step inside one.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/services/payment_journal.h"
#include "platform/services/sqlite_statement.h"

namespace corvanta::journal_table {

/// Makes the table when the file has none yet.
bool create(StatementCache& db);

/// Adds `entry` as open and sets its id.
bool insert(StatementCache& db, JournalEntry& entry);

/// Adds `entry` unless one with its key is there; sets its id to that of the entry kept.
bool insert_or_keep(StatementCache& db, JournalEntry& entry);

/// Closes the entry when it is open: 1 when it was closed now, 0 when it was closed already or
/// is not there, nothing on failure.
std::optional<int> close(StatementCache& db, std::int64_t id, std::string_view how,
                         std::int64_t at_ms);

/// The open entries, oldest first (none when the file has no journal table).
std::optional<std::vector<JournalEntry>> open_entries(StatementCache& db);

/// Runs `step` between BEGIN IMMEDIATE and COMMIT; rolls back when it (or the commit) fails.
template <typename Step>
bool in_transaction(StatementCache& db, Step&& step) {
    if (!run(db, "BEGIN IMMEDIATE")) return false;
    if (step() && run(db, "COMMIT")) return true;
    run(db, "ROLLBACK");
    return false;
}

}  // namespace corvanta::journal_table

/*
 * Keeps one process-wide list of upgrade steps and runs them on a database in the order they were
 * added. A step has to be added before pending() and run() are called for a database, or that
 * opening misses it. Steps that fill a table from another can use fillByIdRange(), which works
 * through the ids in slices and reports the rows of each.
 */
#include "service/storage/opening_steps.h"

#include <sqlite3.h>

#include <algorithm>
#include <vector>

#include "service/storage/db_handle.h"
#include "service/storage/statement_progress.h"
#include "service/storage/statement_reset.h"

namespace {

// Built on first use, so add() works even while other files' static objects are being initialized.
std::vector<OpeningSteps::Step>& steps() {
    static std::vector<OpeningSteps::Step> all;
    return all;
}

}  // namespace

void OpeningSteps::add(Step step) {
    steps().push_back(std::move(step));
}

int64_t OpeningSteps::pending(DbHandle& handle) {
    int64_t work = 0;
    for (const auto& step : steps())
        if (step.pending) work += std::max<int64_t>(step.pending(handle), 0);
    return work;
}

void OpeningSteps::run(DbHandle& handle, const Advance& advance) {
    for (const auto& step : steps()) step.run(handle, advance);
}

void OpeningSteps::fillByIdRange(DbHandle& handle, const QString& table, const QString& sql,
                                 const Advance& advance) {
    handle.requireWriteTxn();
    // These bounds form an empty range, which an empty table leaves as it is.
    int64_t lowest = 0, highest = -1;
    // One query per bound: asked together, min() and max() read the whole table.
    handle.forEachRow("SELECT (SELECT min(id) FROM " + DbHandle::quoted(table) + "), (SELECT max(id) FROM " +
                          DbHandle::quoted(table) + ")",
                      {}, [&](sqlite3_stmt* row) {
                          if (sqlite3_column_type(row, 0) == SQLITE_NULL) return;
                          lowest = sqlite3_column_int64(row, 0);
                          highest = sqlite3_column_int64(row, 1);
                      });
    if (highest < lowest) return;
    // About a hundred slices, so the progress moves by the percent; never fewer ids than a page. The
    // progress counts the table's rows of each slice, whatever the statement writes.
    const int64_t span = std::max<int64_t>(1000, (highest - lowest) / 100 + 1);
    const QString counted = "SELECT count(*) FROM " + DbHandle::quoted(table) + " WHERE id >= ? AND id < ?";
    // Ids 1 to 250000 give a span of 2500 and 100 slices; ids 1 to 500 give one slice. Gaps in the
    // ids can make a slice report 0 rows.
    for (int64_t from = lowest; from <= highest; from += span) {
        StatementProgress::stopIfAsked();
        sqlite3_stmt* stmt = handle.prepare(sql);
        StatementReset reset{stmt};
        handle.bindAll(stmt, {from, from + span});
        // A single step runs the whole INSERT; a statement that returned a row would fail here
        // too.
        if (const int rc = sqlite3_step(stmt); rc != SQLITE_DONE)
            handle.fail(rc, "actualizar la base de datos");
        int64_t rows = 0;
        handle.forEachRow(counted, {from, from + span},
                          [&](sqlite3_stmt* row) { rows = sqlite3_column_int64(row, 0); });
        advance(rows);
    }
}

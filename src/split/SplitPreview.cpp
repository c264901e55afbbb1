/*
 * Works out what a split run would do without changing anything. It opens the database only for
 * reading, then runs the run's own label, field and counting checks. After that it plans either
 * the new columns or the rows table. Checks made after the counting pass are stored as the
 * preview's refusal, while earlier failures and planColumns throw out of previewSplit.
 */
#include "split/SplitPreview.h"

#include "engine/EngineRegistry.h"
#include "split/RowsPlan.h"

namespace tw::split {

namespace {

// Fills in the rows part of the preview. A refusal from the rows checks is kept as the refusal
// rather than thrown, so the counts and the new table's name are still returned.
void previewRows(engine::Backend& backend, const engine::TableRef& table,
                 const engine::RowsTableWork& work, SplitPreview& preview) {
    preview.rowsTable = work.table;
    preview.rows = rowsOf(preview.counts);
    try {
        checkRowsBeforeChange(backend, table, work, preview.counts);
        preview.rowsColumns = rowsColumnsOf(backend, table, work.label);
    } catch (const SplitRefused& refused) {
        preview.refusal = refused.message();
    }
}

} // namespace

SplitPreview previewSplit(const engine::DatabaseAddress& location, const QString& table,
                          const QString& field, const SplitChoices& choices,
                          std::size_t sampleCount) {
    checkLabel(choices.label);
    // Read only: a preview must work on a read-only file too.
    const std::shared_ptr<engine::Backend> database = engine::openDatabase(location.forReading());
    engine::Backend& backend = *database;
    const engine::TableRef ref = backend.tableNamed(table);
    checkSplittable(backend, ref, field);
    SplitPreview preview;
    const Cutter cutter(choices);
    asRefusal([&] {
        // The pass is told never to stop, so countPieces cannot give nullopt here and the
        // dereference holds.
        preview.counts =
            *countPieces(backend, ref, field, cutter, sampleCount, [] { return true; });
    });
    if (!choices.intoRows.isEmpty()) {
        previewRows(backend, ref, rowsWorkOf(field, choices, cutter), preview);
        return preview;
    }
    // A SplitRefused from planColumns still leaves previewSplit; only the two checks below are
    // folded into the refusal.
    preview.columns = planColumns(backend, ref, field, choices, preview.counts.columnCount());
    try {
        checkBeforeChange(backend, ref, preview.columns, preview.counts);
        // What the run finds only as it writes, asked last, as the run meets it last.
        preview.refusal =
            backend.recordObstacle(ref, {field, preview.columns.existing, preview.columns.names,
                                         cutter.pieceCutter(), cutter.rule()});
    } catch (const SplitRefused& refused) {
        preview.refusal = refused.message();
    }
    return preview;
}

} // namespace tw::split

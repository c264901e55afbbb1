/*
 * Helpers for a split into rows of a new table, reached through the backend's RowsTableCreation
 * and the session's RowsTableWriting, both found by dynamic_cast. A backend or session without
 * them is refused with the engine's noRowsTables message. The checks here throw before anything
 * changes.
 */
#include "split/RowsPlan.h"

namespace tw::split {

namespace {

engine::RowsTableCreation& rowsCreation(engine::Backend& backend) {
    auto* creation = dynamic_cast<engine::RowsTableCreation*>(&backend);
    if (!creation)
        throw SplitRefused(engine::noRowsTables());
    return *creation;
}

} // namespace

engine::RowsTableWork rowsWorkOf(const QString& field, const SplitChoices& choices,
                                 const Cutter& cutter) {
    return {field, choices.intoRows, choices.label, cutter.pieceCutter(), cutter.rule()};
}

void checkRowsBeforeChange(engine::Backend& backend, const engine::TableRef& table,
                           const engine::RowsTableWork& work, const PieceCounts& counts) {
    // Running inside asRefusal turns a NotSplittable engine error from the obstacle check into a
    // SplitRefused.
    asRefusal([&] {
        if (const std::optional<QString> obstacle =
                rowsCreation(backend).rowsTableObstacle(table, work))
            throw SplitRefused(*obstacle);
    });
    if (counts.uncutRecords > 0)
        throw SplitRefused(engine::uncutReasonOf(
            QStringLiteral("record %1").arg(counts.uncut.empty() ? 1 : counts.uncut.front())));
    if (counts.pieceRefusal)
        throw SplitRefused(*counts.pieceRefusal);
}

QStringList rowsColumnsOf(engine::Backend& backend, const engine::TableRef& table,
                          const QString& label) {
    return rowsCreation(backend).rowsTableColumns(table, label);
}

qint64 rowsOf(const PieceCounts& counts) {
    qint64 rows = 0;
    // Each entry adds pieces per record times records: 10 records of 3 pieces and 2 records of 1
    // give 32 rows.
    for (const auto& [pieces, records] : counts.recordsByPieces)
        rows += qint64(pieces) * records;
    return rows;
}

engine::RowsTableWriting& rowsWriting(engine::WriteSession& session) {
    auto* writing = dynamic_cast<engine::RowsTableWriting*>(&session);
    if (!writing)
        throw SplitRefused(engine::noRowsTables());
    return *writing;
}

} // namespace tw::split

/*
 * Supplies Backend's default behaviour for engines that do not override it. Tables are written as
 * quoted schema.name, or the bare name when there is no schema. Listed names become schema-less
 * tables, no split or record obstacle is reported, there is no piece check, and pieces are tallied
 * from scanText.
 */
#include "engine/Backend.h"

namespace tw::engine {

QString Backend::quoteTable(const TableRef& table) const {
    if (table.schema.isEmpty())
        return quoteIdentifier(table.name);
    return quoteIdentifier(table.schema) + QLatin1Char('.') + quoteIdentifier(table.name);
}

TableRef Backend::tableNamed(const QString& listedName) const {
    return {QString(), listedName};
}

std::optional<QString> Backend::splitObstacle(const TableRef&, const QStringList&,
                                              const QStringList&) {
    return std::nullopt;
}

std::optional<QString> Backend::recordObstacle(const TableRef&, const SplitWork&) {
    return std::nullopt;
}

PieceCheck Backend::pieceCheck(const TableRef&) {
    return {};
}

bool Backend::tallyPieces(const TableRef& table, const QString& column, const PieceCutter& cut,
                          const CutRule&, const PieceCheck& check, PieceTally& tally,
                          const std::function<bool()>& keepGoing) {
    std::vector<std::string_view> pieces;
    bool stopped = false;
    scanText(table, column, [&](std::string_view text) {
        // keepGoing is asked before each record. Once it says false, the scan stops and the tally
        // keeps only the records counted so far.
        if (!keepGoing()) {
            stopped = true;
            return false;
        }
        tally.cutAndAdd(cut, text, pieces, check);
        return true;
    });
    return !stopped;
}

} // namespace tw::engine

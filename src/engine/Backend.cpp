#include "engine/Backend.h"

#include "engine/EngineError.h"
#include "engine/ValueText.h"

namespace tw::engine {

std::string_view RowReader::textUtf8() {
    text_ = valueText(value()).toStdString();
    return text_;
}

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
        if (!keepGoing()) {
            stopped = true;
            return false;
        }
        tally.cutAndAdd(cut, text, pieces, check);
        return true;
    });
    return !stopped;
}

void WriteSession::changeColumns(const SplitWork& work, SplitProgress& progress) {
    for (const QString& column : work.add) {
        if (work.drop.contains(column)) {
            progress.columnChanging(true, column);
            dropColumn(column);
        }
        progress.columnChanging(false, column);
        addTextColumn(column);
    }
}

QString unreadableQuotes() {
    return QStringLiteral("The value's quotes cannot be read: a quote is not closed, or text "
                          "follows a closing quote.");
}

QString uncutReasonOf(const QString& record) {
    return QStringLiteral("The quotes in the value of %1 cannot be read: a quote is not closed, "
                          "or text follows a closing quote. Nothing was changed.")
        .arg(record);
}

QString tooManyPieces(qint64 position) {
    return QStringLiteral("Record %1 now gives more pieces than there are new columns: its value "
                          "changed after the pieces were counted. Nothing was changed.")
        .arg(position);
}

} // namespace tw::engine

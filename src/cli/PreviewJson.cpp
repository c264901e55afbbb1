/*
 * Builds the dry run's plan as one indented JSON object from a SplitPreview. Small helpers turn
 * the piece histogram, the records with unreadable quotes and the samples into arrays and objects,
 * and previewJson gathers them under fixed keys. The intoRows object is added only when the pieces
 * go to a new table. refusalJson writes the same refusal key on its own, for a run refused before
 * any plan exists.
 */
#include "cli/PreviewJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tw::cli {

namespace {

QJsonArray texts(const QStringList& list) {
    return QJsonArray::fromStringList(list);
}

QJsonArray histogram(const split::PieceCounts& counts) {
    QJsonArray rows;
    for (const auto& [pieces, records] : counts.recordsByPieces)
        rows.append(QJsonObject{{QStringLiteral("pieces"), qint64(pieces)},
                                {QStringLiteral("records"), records}});
    return rows;
}

QJsonObject unreadable(const split::PieceCounts& counts) {
    QJsonArray first;
    for (const qint64 record : counts.uncut)
        first.append(record);
    // records is the full count, while first holds only the record numbers the preview kept, so
    // first can be shorter.
    return {{QStringLiteral("records"), counts.uncutRecords}, {QStringLiteral("first"), first}};
}

QJsonArray samples(const split::PieceCounts& counts) {
    QJsonArray rows;
    for (const split::SampleRecord& sample : counts.samples)
        rows.append(QJsonObject{{QStringLiteral("value"), sample.value},
                                {QStringLiteral("pieces"), texts(sample.pieces)}});
    return rows;
}

} // namespace

QByteArray previewJson(const split::SplitPreview& preview) {
    QJsonObject plan{
        {QStringLiteral("refusal"),
         preview.refusal ? QJsonValue(*preview.refusal) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("columnsToDrop"), texts(preview.columns.existing)},
        {QStringLiteral("columnsToAdd"), texts(preview.columns.names)},
        {QStringLiteral("columnsKept"), texts(preview.columns.leftover)},
        {QStringLiteral("records"), preview.counts.records},
        {QStringLiteral("recordsByPieces"), histogram(preview.counts)},
        {QStringLiteral("unreadableQuotes"), unreadable(preview.counts)},
        {QStringLiteral("firstRecords"), samples(preview.counts)},
    };
    // Added only when a rows table is named; otherwise the key is absent rather than empty.
    if (!preview.rowsTable.isEmpty())
        plan.insert(QStringLiteral("intoRows"),
                    QJsonObject{{QStringLiteral("table"), preview.rowsTable},
                                {QStringLiteral("columns"), texts(preview.rowsColumns)},
                                {QStringLiteral("rows"), preview.rows}});
    return QJsonDocument(plan).toJson(QJsonDocument::Indented);
}

QByteArray refusalJson(const QString& refusal) {
    return QJsonDocument(QJsonObject{{QStringLiteral("refusal"), refusal}})
        .toJson(QJsonDocument::Indented);
}

} // namespace tw::cli

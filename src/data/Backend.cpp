/*
 * Default behaviour shared by the backends. Table names are quoted with an optional schema, and a
 * value's text is kept in the reader so its view stays valid. A split is applied in two ordered
 * phases: first the columns change, then every record is written through one reader and one
 * prepared writer. Progress hears of each column change and each record, and its pause can stop
 * the write loop.
 */
#include "Backend.h"

#include "ValueText.h"

namespace tw::data {

std::string_view RowReader::textUtf8() {
    // The text is stored in the reader's member, so the returned view lasts until the next call
    // overwrites it.
    text_ = valueText(value()).toStdString();
    return text_;
}

QString Backend::quoteTable(const TableRef& table) const {
    // An empty schema quotes the name alone; otherwise each part is quoted separately and joined
    // with a dot.
    if (table.schema.isEmpty())
        return quoteIdentifier(table.name);
    return quoteIdentifier(table.schema) + QLatin1Char('.') + quoteIdentifier(table.name);
}

TableRef Backend::tableNamed(const QString& listedName) const {
    return {QString(), listedName};
}

SplitApplied WriteSession::applySplit(const SplitWork& work, SplitProgress& progress) {
    // Columns must exist before the writer is prepared on them, so the column change runs first.
    changeColumns(work, progress);
    return writeRecordByRecord(work, progress);
}

void WriteSession::changeColumns(const SplitWork& work, SplitProgress& progress) {
    for (const QString& column : work.add) {
        // Only a column listed in both add and drop is dropped here, and it is dropped just before
        // being added again as text.
        if (work.drop.contains(column)) {
            progress.columnChanging(true, column);
            dropColumn(column);
        }
        progress.columnChanging(false, column);
        addTextColumn(column);
    }
}

SplitApplied WriteSession::writeRecordByRecord(const SplitWork& work, SplitProgress& progress) {
    const std::unique_ptr<RowWriter> writer = prepareWriter(work.add);
    const std::unique_ptr<RowReader> reader = readColumn(work.field);
    SplitApplied applied;
    std::vector<std::string_view> pieces;
    std::optional<WrittenRecord> last;
    std::string lastValue;
    while (reader->next()) {
        // The view stays valid only until the next call of reader->next(), so it is copied into
        // lastValue below before it is kept.
        const std::string_view text = reader->textUtf8();
        work.cut(text, pieces);
        // A record whose cut yields no pieces counts in records but not in recordsWritten. For
        // example, three records with an empty middle one give 3 and 2.
        if (!pieces.empty()) {
            writer->writeUtf8(reader->key(), pieces);
            ++applied.recordsWritten;
            lastValue.assign(text);
            last = WrittenRecord{reader->key(), lastValue};
        }
        progress.recordDone(++applied.records);
        // Pausing happens after every record. A false answer stops the loop and leaves the rows
        // already written in place.
        if (!progress.pause(last ? &*last : nullptr)) {
            applied.stopped = true;
            break;
        }
    }
    return applied;
}

} // namespace tw::data

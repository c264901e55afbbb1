/*
 * Plans and writes the table of pieces for an Access file. planOf is the one check that
 * rowsTableObstacle and rowsTableOf both run: it returns either the NewTable or the first refusal.
 * writeRowsTable plans again, creates the table through the writer, and reads the source's key
 * fields plus the cut field record by record. For each piece it appends a row holding the key
 * values, a 1-based position and the piece. Progress is told after every record and offered a
 * pause every 512 records and once at the end.
 */
#include "engines/access/table/AccessRowsTable.h"

#include "engine/EngineError.h"
#include "engine/PieceCount.h"
#include "engine/ValueText.h"
#include "engines/access/AccessDatabase.h"
#include "engines/access/index/RealIndexes.h"
#include "engines/access/schema/TableCreation.h"
#include "engines/access/table/AccessWriter.h"
#include "engines/access/table/RecordAppender.h"
#include "engines/access/table/TableReader.h"

#include <algorithm>
#include <variant>

namespace tw::access {

namespace {

// How many records pass between two pauses of the progress display.
constexpr qint64 recordsPerPause = 512;
// The upper bound for Text key and label lengths, in characters. It is also the width given to a
// label cut from a field that is neither Text nor Memo.
constexpr int longestText = 255;

// The sentence is appended only when it is not already at the end, so text passed through twice
// still ends with it once.
QString nothingChanged(const QString& text) {
    const QString unchanged = QStringLiteral("Nothing was changed.");
    return text.endsWith(unchanged) ? text : text + u' ' + unchanged;
}

[[noreturn]] void refuse(const QString& text) {
    throw engine::EngineError(engine::ErrorNumber::NotSplittable, nothingChanged(text));
}

// The fields of the source's primary key, in the key's order; empty without one.
std::vector<ColumnDef> primaryKeyOf(AccessDatabase& db, const QString& source) {
    // Takes the first index marked as primary key; its columns come back in the index's order.
    const auto definition = db.table(source);
    for (const RealIndex& index : realIndexesOf(*definition, db.format()))
        if (index.primaryKey) {
            std::vector<ColumnDef> key;
            for (const IndexKeyColumn& column : index.columns)
                key.push_back(column.column);
            return key;
        }
    return {};
}

// Outside Jet 3 the stored length is halved to give characters. An ACE Text column of length 100
// gives 50 characters, a Jet 3 length of 300 is clamped to 255, and a length of 0 becomes 1.
int textLengthOf(const ColumnDef& column, const JetFormat& format) {
    const int characters = format.jet3 ? column.length : column.length / 2;
    return std::clamp(characters, 1, longestText);
}

// A key field as the new table holds it: whole numbers as Long (an AutoNumber's values are
// Longs), text of the same length, dates as dates. Nothing for a type it cannot hold.
std::optional<NewField> keyFieldOf(const ColumnDef& column, const JetFormat& format) {
    // Byte, Int16 and Int32 all widen to Long. Any other type, such as a Memo or a floating-point
    // key, gives nothing, and planOf refuses the source.
    switch (column.type) {
    case ColumnType::Byte:
    case ColumnType::Int16:
    case ColumnType::Int32:
        return NewField{column.name, NewFieldKind::Long};
    case ColumnType::DateTime:
        return NewField{column.name, NewFieldKind::DateTime};
    case ColumnType::Text:
        return NewField{column.name, NewFieldKind::Text, textLengthOf(column, format)};
    default:
        return std::nullopt;
    }
}

// A piece is never longer than the text it was cut from: a Text field's pieces fit a field
// of its length, a Memo's need a Memo, and any other field's text form fits the longest Text.
NewField labelFieldOf(const ColumnDef& field, const QString& label, const JetFormat& format) {
    if (field.type == ColumnType::Memo)
        return {label, NewFieldKind::Memo};
    if (field.type == ColumnType::Text)
        return {label, NewFieldKind::Text, textLengthOf(field, format)};
    return {label, NewFieldKind::Text, longestText};
}

// Compares every pair without regard to case and names the later name of the first clash found.
// For {"ID", "Code", "id"} the clash reported is "id".
std::optional<QString> clashOf(const QStringList& names) {
    for (qsizetype a = 0; a < names.size(); ++a)
        for (qsizetype b = a + 1; b < names.size(); ++b)
            if (names.at(a).compare(names.at(b), Qt::CaseInsensitive) == 0)
                return engine::rowsTableNameClash(names.at(b));
    return std::nullopt;
}

// The new table, or the first reason it cannot be made.
std::variant<NewTable, QString> planOf(AccessDatabase& db, const QString& source,
                                       const engine::RowsTableWork& work) {
    // The checks run in this order and the first failure wins. A missing field is the one case
    // that throws ColumnNotFound instead of returning a refusal, so rowsTableObstacle can throw
    // too.
    if (const std::optional<QString> refused = tableNameObstacle(work.table))
        return nothingChanged(*refused);
    if (tableNameInUse(db, work.table))
        return engine::rowsTableTaken(work.table);
    const std::vector<ColumnDef> key = primaryKeyOf(db, source);
    if (key.empty())
        return nothingChanged(
            QStringLiteral("The table '%1' has no primary key, and an Access table has no row "
                           "number of its own: the rows of the pieces could not be joined back "
                           "to their records. Please give the table a primary key first.")
                .arg(source));
    const ColumnDef* field = db.table(source)->column(work.field);
    if (!field)
        throw engine::EngineError(
            engine::ErrorNumber::ColumnNotFound,
            QStringLiteral("The table '%1' has no field '%2'.").arg(source, work.field));
    // The three empty members are filled below; fields and primaryKey are built in step.
    NewTable table{work.table, {}, {}, {}};
    for (const ColumnDef& column : key) {
        const std::optional<NewField> keyField = keyFieldOf(column, db.format());
        if (!keyField)
            return nothingChanged(
                QStringLiteral("The primary key field '%1' of '%2' is of a type the table of "
                               "pieces cannot hold (it takes Text, Byte, Integer, Long, "
                               "AutoNumber and Date/Time keys).")
                    .arg(column.name, source));
        table.fields.push_back(*keyField);
        table.primaryKey << column.name;
    }
    // Position goes after the key fields and is the last primary-key column. writeRowsTable
    // depends on that when it strips it off again.
    table.fields.push_back({engine::positionColumn, NewFieldKind::Long});
    table.fields.push_back(labelFieldOf(*field, work.label, db.format()));
    table.primaryKey << engine::positionColumn;
    QStringList names;
    for (const NewField& column : table.fields)
        names << column.name;
    // This catches a label that meets a key field's name or Position.
    if (const std::optional<QString> clash = clashOf(names))
        return *clash;
    if (const std::optional<QString> refused = newTableObstacle(db, table))
        return nothingChanged(*refused);
    return table;
}

// QString::fromUtf8 drops a byte order mark at the start, which would change the piece.
QString pieceText(std::string_view utf8) {
    static constexpr std::string_view bom = "\xEF\xBB\xBF";
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    // U+FEFF is put back only when the bytes began with a byte order mark and decoding dropped it.
    if (utf8.substr(0, bom.size()) == bom && !text.startsWith(QChar(0xFEFF)))
        text.prepend(QChar(0xFEFF));
    return text;
}

} // namespace

// Needs no valid plan; the order matches the fields planOf builds.
QStringList rowsTableColumns(AccessDatabase& db, const QString& source, const QString& label) {
    QStringList columns;
    for (const ColumnDef& column : primaryKeyOf(db, source))
        columns << column.name;
    return columns << engine::positionColumn << label;
}

std::optional<QString> rowsTableObstacle(AccessDatabase& db, const QString& source,
                                         const engine::RowsTableWork& work) {
    // The full plan is built only to learn whether it is refused; the table itself is thrown away.
    auto plan = planOf(db, source, work);
    if (const QString* refusal = std::get_if<QString>(&plan))
        return *refusal;
    return std::nullopt;
}

NewTable rowsTableOf(AccessDatabase& db, const QString& source, const engine::RowsTableWork& work) {
    auto plan = planOf(db, source, work);
    if (const QString* refusal = std::get_if<QString>(&plan))
        refuse(*refusal);
    return std::get<NewTable>(std::move(plan));
}

engine::RowsTableApplied writeRowsTable(AccessWriter& writer, const QString& source,
                                        const engine::RowsTableWork& work,
                                        engine::SplitProgress& progress) {
    // Planned again here so a refusal is thrown before anything is created in the writer's change.
    const NewTable table = rowsTableOf(writer.database(), source, work);
    // The source's key fields, then the field cut, as the new table's first columns.
    const QStringList keyNames = table.primaryKey.mid(0, table.primaryKey.size() - 1);
    TableReader reader(writer.sharedDatabase(), source, keyNames + QStringList{work.field});
    RecordAppender appender(writer.createTable(table));
    const auto keys = std::size_t(keyNames.size());
    engine::RowsTableApplied applied;
    std::vector<QVariant> values;
    // The row holds the key values, then the position, then the piece, and is reused for every
    // row.
    std::vector<QVariant> row(keys + 2);
    std::vector<std::string_view> pieces;
    const std::size_t records = reader.rowCount();
    for (std::size_t r = 0; r < records; ++r) {
        reader.read(r, values);
        const std::string text = engine::valueText(values[keys]).toStdString();
        // A text the rule cannot cut stops the whole write, naming the 1-based record number. The
        // change is then one not to commit.
        if (!work.cut(text, pieces))
            throw engine::EngineError(
                engine::ErrorNumber::NotSplittable,
                engine::uncutReasonOf(QStringLiteral("record %1").arg(applied.records + 1)));
        // Key values are copied once per record; only the position and piece change between its
        // rows.
        std::copy_n(values.begin(), keys, row.begin());
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            // Positions start at 1 within each record.
            row[keys] = qint64(k + 1);
            row[keys + 1] = pieceText(pieces[k]);
            appender.append(row);
            ++applied.rows;
        }
        // A record counts even when it yields no pieces.
        progress.recordDone(++applied.records);
        // With 1024 records the pause is offered after records 512 and 1024, then once more below.
        // A refusal returns the counts so far with stopped set.
        if (applied.records % recordsPerPause == 0 && !progress.pause(nullptr)) {
            applied.stopped = true;
            return applied;
        }
    }
    // This last pause also lets a stop asked for after the final batch be reported.
    applied.stopped = !progress.pause(nullptr);
    return applied;
}

} // namespace tw::access

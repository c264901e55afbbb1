#pragma once

#include "engine/WriteSession.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace tw::engine {

// The pieces of a field as rows of a new table, one row per piece: the source record's
// identity under its own column names (or a column SourceRowid where a rowid is all there is),
// the piece's Position (1, 2, ...) and the piece under the label. The source table is not
// changed. An engine that can create tables offers this by deriving its Backend from
// RowsTableCreation and its WriteSession from RowsTableWriting; the others refuse it.
struct RowsTableWork {
    QString field;   // whose text is cut
    QString table;   // the new table, beside the source (in its schema, where it has one)
    QString label;   // the column of the pieces
    PieceCutter cut; // the same cut as the split into columns
    CutRule rule;
};

struct RowsTableApplied {
    qint64 records = 0; // records passed
    qint64 rows = 0;    // rows written, one per piece
    bool stopped = false;
};

inline const QLatin1String positionColumn("Position");
inline const QLatin1String sourceRowidColumn("SourceRowid");

class RowsTableCreation {
  public:
    virtual ~RowsTableCreation() = default;
    // The new table's columns in order: the identity columns, Position, the label.
    virtual QStringList rowsTableColumns(const TableRef& source, const QString& label) = 0;
    // Why the engine would refuse to make `work.table` from `source` (a name in use, a label
    // that meets a key column's name, no identity to join the rows back by, no right to create
    // a table), found without changing anything; nullopt when nothing stands in the way.
    virtual std::optional<QString> rowsTableObstacle(const TableRef& source,
                                                     const RowsTableWork& work) = 0;
};

class RowsTableWriting {
  public:
    virtual ~RowsTableWriting() = default;
    // Creates the table and writes every piece of every record of the session's table, in
    // the table's order, telling `progress` as the split into columns does (no column
    // changes). Throws EngineError; the caller rolls the session back.
    virtual RowsTableApplied writeRowsTable(const RowsTableWork& work, SplitProgress& progress) = 0;
};

// The refusal of an engine that cannot create tables.
QString noRowsTables();

// The refusal of a label or key column that would give the new table two columns of one name.
QString rowsTableNameClash(const QString& name);

// The refusal of a table name that is taken.
QString rowsTableTaken(const QString& name);

} // namespace tw::engine

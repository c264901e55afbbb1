#pragma once

#include "engine/SplitUndo.h"
#include "engines/postgres/PgConnection.h"
#include "engines/postgres/PgNames.h"

#include <QByteArray>
#include <QStringList>
#include <optional>
#include <vector>

namespace tw::pg {

// Where the splits of a database are kept for undo: the schema tarrowind_undo of that database,
// owned by the splitting role and by nobody else (the README says how to clear it). One row per
// table, by the table's oid, so a renamed table keeps its undo; and for a split that dropped
// columns, one table kept_<oid> with their values by primary key.
inline constexpr char undoSchema[] = "tarrowind_undo";

struct PgKeptSplit {
    engine::UndoEntry entry; // entry.table is the table's listed name
    unsigned tableOid = 0;
    PgTableName table;
    QString field;
    QByteArray rule;         // the cut rule as JSON
    QStringList keys;        // the primary key, when values were kept
    QStringList tail;        // the columns whose values were kept: undo makes them again
    QStringList shapeBefore; // one line per live column, in order
    QStringList shapeAfter;  // the same, as the split's commit left it
    bool valuesKept = false; // kept_<oid> holds the dropped columns' values
};

// The schema and its list, made where missing. Throws EngineError (NotSplittable) when the
// schema is there but another role owns it or may create in it.
void prepareUndoStore(PgConnection& connection);
// Whether the schema is there and ours: a schema another role controls is never read.
bool undoStoreUsable(PgConnection& connection);

QString keptValuesTable(unsigned tableOid); // quoted, with the schema

std::optional<PgKeptSplit> keptSplit(PgConnection& connection, unsigned tableOid);
std::vector<PgKeptSplit> keptSplits(PgConnection& connection);
// Replaces the table's kept split (and drops the values an earlier one kept).
void keepSplit(PgConnection& connection, const PgKeptSplit& split);
void setKeptState(PgConnection& connection, unsigned tableOid, engine::UndoEntry::State state,
                  const QStringList& shapeAfter = {});
bool forgetKeptSplit(PgConnection& connection, unsigned tableOid);

// The table's live columns, one line each (name, type, nullability, collation, default,
// identity, generation), in their order.
QStringList columnShape(PgConnection& connection, unsigned tableOid);

} // namespace tw::pg

/*
 * Decides whether undo may go ahead, and changes nothing itself. unkeepable runs while a split is
 * being kept: it works out the tail of columns that undo must make again and the primary key their
 * values are kept by, or says why they cannot be kept. committedSplitOf turns a kept split that is
 * missing, pending or already undone into a refusal. checkStillAsLeft then compares the table with
 * the kept record: its column shape, each record's added columns against the pieces the kept rule
 * cuts from its field, and the record count. When values were kept, it also checks the kept
 * records and the tail columns left in place. Every refusal is the EngineError NotSplittable
 * thrown by refuseUndo.
 */
#include "engines/postgres/PgUndoChecks.h"

#include "engine/CutRuleJson.h"
#include "engine/Cutter.h"
#include "engine/EngineError.h"
#include "engines/postgres/PgCatalogue.h"

namespace tw::pg {

namespace {

// Name of the cursor that checkStillAsLeft declares. Only one cursor of this name can be open in a
// transaction, so checks must not run inside one another.
const QLatin1String checkCursor("tarrowind_undo_values");

// Wraps a name in double quotes for messages only; SQL text uses quoteName.
QString quoted(const QString& name) {
    return QLatin1Char('"') + name + QLatin1Char('"');
}

[[noreturn]] void changedSince(const PgKeptSplit& split, const QString& what) {
    refuseUndo(QStringLiteral("The table %1 changed after its split (%2), so undo was not done. "
                              "Nothing was changed.")
                   .arg(quoted(split.entry.table), what));
}

// Plain text, nullable, of the database's default collation, with no default, identity or
// generation: the columns a split makes, which undo can make again exactly.
bool plainTextColumns(PgConnection& connection, unsigned tableOid, const QStringList& names) {
    // Runs one catalogue query per name, and each must find exactly one live column meeting every
    // condition. An empty list passes.
    for (const QString& name : names) {
        const PgResult plain = connection.exec(
            QStringLiteral(
                "SELECT 1 FROM pg_catalog.pg_attribute a WHERE a.attrelid OPERATOR(pg_catalog.=) "
                "$1::pg_catalog.oid AND a.attname OPERATOR(pg_catalog.=) $2 AND NOT a.attisdropped "
                "AND a.atttypid OPERATOR(pg_catalog.=) 'pg_catalog.text'::pg_catalog.regtype AND "
                "a.atttypmod OPERATOR(pg_catalog.=) -1 AND NOT a.attnotnull AND a.attcollation "
                "OPERATOR(pg_catalog.=) 100 AND NOT a.atthasdef AND a.attidentity "
                "OPERATOR(pg_catalog.=) '' AND a.attgenerated OPERATOR(pg_catalog.=) ''"),
            {QByteArray::number(tableOid), name.toUtf8()});
        if (plain.rows() != 1)
            return false;
    }
    return true;
}

// The primary key's columns in key order, when every one has a type of the server's own (its
// equality is then the built-in one); nullopt otherwise.
std::optional<QStringList> builtInPrimaryKey(PgConnection& connection, unsigned tableOid) {
    // The second column tells whether the column's type lives in pg_catalog. array_position over
    // indkey returns the rows in the key's own column order.
    const PgResult key = connection.exec(
        QStringLiteral(
            "SELECT a.attname, t.typnamespace OPERATOR(pg_catalog.=) "
            "'pg_catalog'::pg_catalog.regnamespace FROM pg_catalog.pg_index i, "
            "pg_catalog.pg_attribute a, pg_catalog.pg_type t WHERE i.indrelid "
            "OPERATOR(pg_catalog.=) $1::pg_catalog.oid AND i.indisprimary AND a.attrelid "
            "OPERATOR(pg_catalog.=) i.indrelid AND a.attnum OPERATOR(pg_catalog.=) ANY "
            "(i.indkey::pg_catalog.int2[]) AND t.oid OPERATOR(pg_catalog.=) a.atttypid "
            "ORDER BY pg_catalog.array_position(i.indkey::pg_catalog.int2[], a.attnum)"),
        {QByteArray::number(tableOid)});
    // The table has no primary key at all.
    if (key.rows() == 0)
        return std::nullopt;
    QStringList names;
    for (int row = 0; row < key.rows(); ++row) {
        // A single key column whose type is outside pg_catalog is enough to reject the whole key.
        if (key.bytes(row, 1) != "t")
            return std::nullopt;
        names << key.text(row, 0);
    }
    return names;
}

bool hasInheritanceChildren(PgConnection& connection, unsigned tableOid) {
    // True only for a table that is not partitioned and that pg_inherits names as a parent. A
    // partitioned table ('p') answers false even though its partitions are listed there.
    return connection
               .exec(QStringLiteral(
                         "SELECT c.relkind OPERATOR(pg_catalog.<>) 'p' AND EXISTS (SELECT 1 FROM "
                         "pg_catalog.pg_inherits i WHERE i.inhparent OPERATOR(pg_catalog.=) c.oid) "
                         "FROM pg_catalog.pg_class c WHERE c.oid OPERATOR(pg_catalog.=) "
                         "$1::pg_catalog.oid"),
                     {QByteArray::number(tableOid)})
               .bytes(0, 0) == "t";
}

// Compares each record's new columns with the pieces the kept rule cuts from its value.
class PieceCheck {
  public:
    // split_ is a reference, so a PieceCheck must not outlive the kept split it is given.
    PieceCheck(const PgKeptSplit& split, engine::CutRule rule)
        : split_(split), cutter_(std::move(rule)) {}

    // In each batch, column 0 holds the field's text form and columns from 1 on hold the added
    // columns, in split.entry.added order.
    void check(const PgResult& batch) {
        for (int row = 0; row < batch.rows(); ++row) {
            ++records_;
            // pieces_ is cleared first, so a row whose field is null has no pieces, and every one
            // of its added columns must then be null.
            pieces_.clear();
            // A non-null value that the rule cannot cut could not have come through the split, so
            // the table has changed.
            if (!batch.isNull(row, 0) &&
                !cutter_.cut(std::string_view(PQgetvalue(batch.get(), row, 0),
                                              std::size_t(PQgetlength(batch.get(), row, 0))),
                             pieces_))
                changedSince(split_, QStringLiteral("a value the split could not have cut"));
            // Example: if the rule cuts a value into two pieces and the added columns are x, y and
            // z, then x and y must hold those two pieces byte for byte and z must be null.
            for (int k = 0; k < split_.entry.added.size(); ++k)
                if (!holds(batch, row, k))
                    changedSince(split_, QStringLiteral("a value of %1 is not the piece the split "
                                                        "wrote")
                                             .arg(quoted(split_.entry.added.at(k))));
        }
    }
    qint64 records() const { return records_; }

  private:
    // Compares raw bytes: the cursor is binary, and the binary form of text is its bytes.
    bool holds(const PgResult& batch, int row, int k) const {
        const int column = 1 + k;
        // An added column beyond the pieces that this value yields must be null.
        if (std::size_t(k) >= pieces_.size())
            return batch.isNull(row, column);
        return !batch.isNull(row, column) &&
               std::string_view(PQgetvalue(batch.get(), row, column),
                                std::size_t(PQgetlength(batch.get(), row, column))) ==
                   pieces_.at(std::size_t(k));
    }

    const PgKeptSplit& split_;
    engine::Cutter cutter_;
    std::vector<std::string_view> pieces_;
    // Counted across all batches, and compared with the split's record count once the cursor is
    // done.
    qint64 records_ = 0;
};

// Every record whose values undo keeps is still there, found by its key, and the columns the
// split left in place (an earlier run's, after the ones it dropped) still hold what they held:
// undo writes them back from what it kept, which must not undo an edit made since.
void checkKeptRecordsThere(PgConnection& connection, const PgKeptSplit& split) {
    // A table row matches a kept row when every key column is equal and every tail column left in
    // place is not distinct, so NULL matches NULL.
    QStringList match;
    for (const QString& key : split.keys)
        match << QStringLiteral("t.") + quoteName(key) +
                     QStringLiteral(" OPERATOR(pg_catalog.=) k.") + quoteName(key);
    // Tail columns that the split dropped are no longer in the table and come back from the copy,
    // so only the ones it left in place are compared.
    for (const QString& left : split.tail)
        if (!split.entry.dropped.contains(left))
            match << QStringLiteral("NOT (t.") + quoteName(left) +
                         QStringLiteral(" IS DISTINCT FROM k.") + quoteName(left) +
                         QLatin1Char(')');
    // Looks for one kept row that has no matching table row, and LIMIT 1 stops at the first.
    // Example: with tail b, c and b dropped, a kept row matches only a table row with the same key
    // and the same c.
    const PgResult missing =
        connection.exec(QStringLiteral("SELECT 1 FROM ") + keptValuesTable(split.tableOid) +
                        QStringLiteral(" k WHERE NOT EXISTS (SELECT 1 FROM ") +
                        quoteTable(split.table) + QStringLiteral(" t WHERE ") +
                        match.join(QLatin1String(" AND ")) + QStringLiteral(") LIMIT 1"));
    if (missing.rows() > 0)
        changedSince(split, QStringLiteral("a record whose values undo keeps is gone, or a "
                                           "column the split left in place was edited"));
}

// Returns the type oid of the split's field, which textFormExpression needs. A field dropped since
// the split is a refusal; changedSince does not return, so nothing follows the loop.
unsigned fieldType(PgConnection& connection, const PgKeptSplit& split) {
    for (const PgColumn& column : listColumns(connection, split.table))
        if (column.name == split.field)
            return column.typeOid;
    changedSince(split, QStringLiteral("its field %1 is gone").arg(quoted(split.field)));
}

} // namespace

void refuseUndo(const QString& why) {
    throw engine::EngineError(engine::ErrorNumber::NotSplittable, why);
}

std::optional<QString> unkeepable(PgConnection& connection, unsigned tableOid,
                                  const QStringList& drop, QStringList& tail, QStringList& keys) {
    // A column can only be added at the end: the dropped columns go back in their places only
    // if every column from the first of them on is put back, so all of those are kept.
    tail.clear();
    // Each columnShape line starts with the column name, before the first tab. Example: columns
    // id, a, b, c with drop {b} give the tail b, c, because once a dropped column is met, every
    // later column joins the tail.
    for (const QString& line : columnShape(connection, tableOid)) {
        const QString name = line.section(QLatin1Char('\t'), 0, 0);
        if (!tail.isEmpty() || drop.contains(name))
            tail << name;
    }
    // Undo adds the tail back as plain text, so a tail column of any other form could not come
    // back the same.
    if (!plainTextColumns(connection, tableOid, tail))
        return QStringLiteral("a column it drops, or one after it, is more than plain text (a "
                              "type, default, collation or NOT NULL of its own), which undo "
                              "would not make again exactly.");
    // A parent's key does not tell apart records that live in its children, so kept rows could not
    // be found one to one.
    if (hasInheritanceChildren(connection, tableOid))
        return QStringLiteral("the table has inheritance children, whose records a primary key "
                              "of the parent does not tell apart.");
    const std::optional<QStringList> key = builtInPrimaryKey(connection, tableOid);
    if (!key)
        return QStringLiteral("the values of the columns it drops are kept by primary key, and "
                              "the table has none (or one of a type of its own).");
    // keys is set only when nothing stands in the way, while tail is filled even on a refusal.
    keys = *key;
    return std::nullopt;
}

PgKeptSplit committedSplitOf(PgConnection& connection, const PgTableName& table) {
    // The listed name is used only in the refusal messages.
    const QString listed = quoted(listedName(table, table.schema == connection.firstSchema()));
    const std::optional<unsigned> oid = tableOid(connection, table);
    // A table that no longer exists under that name is reported the same way as one with nothing
    // kept.
    const std::optional<PgKeptSplit> split = oid ? keptSplit(connection, *oid) : std::nullopt;
    if (!split)
        refuseUndo(QStringLiteral("No split of the table %1 is kept for undo.").arg(listed));
    // Only Complete goes on. Pending means markSplitCommitted never marked the split, and Undone
    // means undoLastSplit has already taken it back.
    switch (split->entry.state) {
    case engine::UndoEntry::State::Pending:
        refuseUndo(QStringLiteral("The last split of the table %1 did not finish, so there is "
                                  "nothing to undo. Nothing was changed.")
                       .arg(listed));
    case engine::UndoEntry::State::Undone:
        refuseUndo(QStringLiteral("The last split of the table %1 was undone already. Nothing was "
                                  "changed.")
                       .arg(listed));
    case engine::UndoEntry::State::Complete:
        break;
    }
    return *split;
}

bool checkStillAsLeft(PgConnection& connection, const PgKeptSplit& split,
                      const std::function<bool()>& keepGoing) {
    // The cheapest check comes first: the shape that markSplitCommitted stored.
    if (columnShape(connection, split.tableOid) != split.shapeAfter)
        changedSince(split, QStringLiteral("its columns are not those the split left"));
    // The rule is read back from the kept JSON. One that does not parse, or that reports a
    // problem, is refused before any scan.
    const std::optional<engine::CutRule> rule = engine::cutRuleFromJson(split.rule);
    if (!rule || rule->problem())
        refuseUndo(QStringLiteral("The undo kept for the table %1 was not written by this "
                                  "program, so undo was not done. Nothing was changed.")
                       .arg(quoted(split.entry.table)));
    // Column 0 is the field in text form, followed by each added column, which is the layout
    // PieceCheck reads.
    QString columns = textFormExpression(quoteName(split.field), fieldType(connection, split));
    for (const QString& added : split.entry.added)
        columns += QStringLiteral(", ") + quoteName(added);
    // A cursor exists only inside a transaction, which is why callers open one first. It is
    // binary, so values arrive as raw bytes.
    connection.exec(QStringLiteral("DECLARE ") + checkCursor +
                    QStringLiteral(" NO SCROLL BINARY CURSOR FOR SELECT ") + columns +
                    QStringLiteral(" FROM ") + quoteTable(split.table));
    PieceCheck check(split, *rule);
    // Fetching 10000 rows per batch limits what one check holds in memory, and keepGoing is asked
    // after each batch.
    for (;;) {
        const PgResult batch =
            connection.exec(QStringLiteral("FETCH FORWARD 10000 FROM ") + checkCursor);
        if (batch.rows() == 0)
            break;
        check.check(batch);
        // On a stop the cursor stays open, and the caller's rollback closes it.
        if (!keepGoing())
            return false;
    }
    connection.exec(QStringLiteral("CLOSE ") + checkCursor);
    // The count is compared only after the full scan, so records added or removed since the split,
    // with any values, give a refusal.
    if (check.records() != split.entry.records)
        changedSince(split, QStringLiteral("it has %1 records, the split left %2")
                                .arg(check.records())
                                .arg(split.entry.records));
    // Only a split that kept values has a copy to check against.
    if (split.valuesKept)
        checkKeptRecordsThere(connection, split);
    return true;
}

} // namespace tw::pg

// The pieces as rows of a new table (--into-rows) on real SQLite files and an Access copy: the
// rows joined back by identity and ordered by position rebuild the pieces that the split into
// columns writes, the source table stays as it was, and every refusal comes before any change.
#include "AccessTestFiles.h"
#include "Checksum.h"
#include "SplitFixture.h"
#include "TestMain.h"
#include "ToolRunner.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using fixture::ToolResult;
using splittest::TestDb;

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

// One cut for every run in this file: commas, trimmed, with '"' as quote, so '"Smith, John", 42'
// gives two pieces.
const QStringList cut{s("--separator"), s("comma"), s("--trim"), s("--quote"), s("\"")};

// Same target, table T and field v, for any database path; the shared cut comes before the case's
// own options.
QStringList splitOf(const QString& path, const QStringList& options) {
    return QStringList{s("--database"), path, s("--table"), s("T"), s("--field"), s("v")} + cut +
           options;
}

// Seven records whose pieces add up to 11. That is 3 from 'a, b, c', 2 from the quoted one, 3 from
// ',,x' (two empty, then x), 1 from 'single' and 2 from the non-ASCII one. The Null and the empty
// text give none, hence '11 from 5 of 7 records'.
const char* const values = "('a, b, c'), ('\"Smith, John\", 42'), (NULL), (''), (',,x'), "
                           "('single'), ('  Ünïcödé 日本 , 語 ')";

// Every piece of every record, keyed by `key` (the identity's columns as text), in order.
using PiecesByKey = QMap<QString, QStringList>;

// Joins the first `keys` values of a row with '|', so a two-column key (1, 'k1') becomes "1|k1"
// and a one-column key is just its text.
QString keyText(const QVariantList& row, int keys) {
    QStringList parts;
    for (int k = 0; k < keys; ++k)
        parts << row.at(k).toString();
    return parts.join(QLatin1Char('|'));
}

// The pieces the split into columns wrote: the first Null column ends a record's pieces.
PiecesByKey fromColumns(const TestDb& db, const QString& key, int keys) {
    // Only the columns the split added, picked out by the SPLITCOLUMN in their names.
    const QStringList names = db.columns(s("T")).filter(s("SPLITCOLUMN"));
    PiecesByKey pieces;
    for (const QVariantList& row :
         db.rows(s("SELECT %1, %2 FROM T").arg(key, names.join(QLatin1String(", "))))) {
        QStringList record;
        // Empty pieces are text, not Null, so ',,x' keeps its two empty pieces here just as the
        // rows do.
        for (int c = keys; c < row.size() && !row.at(c).isNull(); ++c)
            record << row.at(c).toString();
        // A record with no pieces gets no entry, matching the rows side, where such a record
        // writes no row.
        if (!record.isEmpty())
            pieces[keyText(row, keys)] = record;
    }
    return pieces;
}

// Rebuilds each record's pieces from table R, ordered by key then Position, so each record's
// pieces arrive in their written order.
PiecesByKey fromRows(const TestDb& db, const QString& key, int keys) {
    PiecesByKey pieces;
    for (const QVariantList& row :
         db.rows(s("SELECT %1, Position, Piece FROM R ORDER BY %1, Position").arg(key))) {
        // operator[] starts an empty list on the first row of each key.
        QStringList& record = pieces[keyText(row, keys)];
        // Positions must run 1, 2, 3 within a record. After two pieces the next must be 3; a gap
        // or a repeat adds a marker, so the comparison with the columns fails.
        if (row.at(keys).toLongLong() != qint64(record.size() + 1))
            record << s("<not the next position>"); // 1, 2, ... without a gap
        record << row.at(keys + 1).toString();
    }
    return pieces;
}

// The source table as a reader sees it: its declared columns and every row in rowid order.
QString tableState(const TestDb& db) {
    // Schema text sorted by name, then every value, with Null shown apart from empty text, so any
    // changed declaration or value changes the string.
    QStringList lines;
    for (const QVariantList& row : db.rows(s("SELECT sql FROM sqlite_schema ORDER BY name")))
        lines << row.value(0).toString();
    for (const QVariantList& row : db.rows(s("SELECT * FROM T")))
        for (const QVariant& value : row)
            lines << (value.isNull() ? s("<null>") : value.toString());
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Each test makes its own TestDb files, so cases share no state.
class ToolIntoRowsTest : public QObject {
    Q_OBJECT
  private slots:
    // Each identity a table can have: the rows carry it under its own names, or SourceRowid.
    void rowsRebuildThePiecesOfTheColumns_data() {
        // Each row gives the CREATE and an INSERT with %1 for the shared values. It also gives the
        // key columns as R names them and R's expected columns in order.
        QTest::addColumn<QString>("create");
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("rowid only")
            << s("CREATE TABLE T(v TEXT)") << s("INSERT INTO T(v) VALUES %1") << s("SourceRowid")
            << QStringList{s("SourceRowid"), s("Position"), s("Piece")};
        QTest::newRow("integer primary key") << s("CREATE TABLE T(id INTEGER PRIMARY KEY, v TEXT)")
                                             << s("INSERT INTO T(v) VALUES %1") << s("id")
                                             << QStringList{s("id"), s("Position"), s("Piece")};
        // The key order (b, a) differs from the declaration order, and R's columns follow the key.
        // b = n % 3 repeats, so only both columns together tell records apart.
        QTest::newRow("two-column key without rowid")
            << s("CREATE TABLE T(a TEXT, b INT, v TEXT, PRIMARY KEY (b, a)) WITHOUT ROWID")
            << s("INSERT INTO T(a, b, v) SELECT 'k' || n, n % 3, column1 FROM (SELECT row_number() "
                 "OVER () AS n, column1 FROM (VALUES %1))")
            << s("b, a") << QStringList{s("b"), s("a"), s("Position"), s("Piece")};
        // Keys '001', '002' and so on sit in a STRICT text column. Read back as numbers they would
        // become 1, 2 and no longer match T's key.
        QTest::newRow("strict, text key that looks like a number")
            << s("CREATE TABLE T(code TEXT PRIMARY KEY, v TEXT) STRICT")
            << s("INSERT INTO T(code, v) SELECT '00' || row_number() OVER (), column1 FROM "
                 "(VALUES %1)")
            << s("code") << QStringList{s("code"), s("Position"), s("Piece")};
        // The declared type of k is the quoted text 'TEXT) , evil TEXT DEFAULT (1', so T has only
        // k and v. R must carry k alone, with no column read out of that type text.
        QTest::newRow("a declared type that holds a column of its own")
            << s("CREATE TABLE T(k 'TEXT) , evil TEXT DEFAULT (1' PRIMARY KEY, v TEXT)")
            << s("INSERT INTO T(k, v) SELECT '0' || row_number() OVER (), column1 FROM "
                 "(VALUES %1)")
            << s("k") << QStringList{s("k"), s("Position"), s("Piece")};
        // NULLIF makes record 2's key Null, which SQLite accepts in a non-integer primary key of a
        // rowid table. That key cannot tell records apart, so R falls back to SourceRowid.
        QTest::newRow("key with Nulls falls back to the rowid")
            << s("CREATE TABLE T(k TEXT PRIMARY KEY, v TEXT)")
            << s("INSERT INTO T(k, v) SELECT NULLIF(row_number() OVER (), 2), column1 FROM "
                 "(VALUES %1)")
            << s("SourceRowid") << QStringList{s("SourceRowid"), s("Position"), s("Piece")};
    }
    void rowsRebuildThePiecesOfTheColumns() {
        QFETCH(QString, create);
        QFETCH(QString, insert);
        QFETCH(QString, key);
        QFETCH(QStringList, columns);
        TestDb rows;
        // Two identical databases: one is split into rows, and the other into columns with the
        // same cut, as the reference to compare against.
        rows.exec(create + QLatin1Char(';') + insert.arg(QLatin1String(values)));
        TestDb inColumns;
        inColumns.exec(create + QLatin1Char(';') + insert.arg(QLatin1String(values)));
        // Captured before the split, to show afterwards that the source table was not touched.
        const QString before = tableState(rows);

        const ToolResult made = fixture::runTool(
            splitOf(rows.path(), {s("--into-rows"), s("R"), s("--label"), s("Piece")}));
        QCOMPARE(made.code, 0);
        QVERIFY2(made.out.startsWith(s("Created table: R (%1)\n").arg(columns.join(s(", ")))),
                 qPrintable(made.out));
        QVERIFY2(made.out.contains(s("Rows written: 11 from 5 of 7 records")),
                 qPrintable(made.out));
        // No extra options gives the default split into columns.
        QCOMPARE(fixture::runTool(splitOf(inColumns.path(), {})).code, 0);

        QCOMPARE(rows.columns(s("R")), columns);
        // R calls the rowid SourceRowid, but T reads it as rowid.
        const QString rowidKey = key == s("SourceRowid") ? s("rowid") : key;
        // Key columns are counted by their commas: 'b, a' gives 2.
        const int keys = int(key.count(QLatin1Char(',')) + 1);
        QCOMPARE(fromRows(rows, key, keys), fromColumns(inColumns, rowidKey, keys));
        // Finds the quoted record by its own key in T and checks that its rows hold the
        // quote-aware pieces.
        QCOMPARE(
            fromRows(rows, key, keys)
                .value(keyText(
                    rows.rows(s("SELECT %1 FROM T WHERE v LIKE '\"Smith%'").arg(rowidKey)).first(),
                    keys)),
            (QStringList{s("Smith, John"), s("42")}));
        // The source is left exactly as it was; only the new table is new.
        rows.exec(s("DROP TABLE R"));
        // R is dropped first because tableState reads every schema entry, not only T's.
        QCOMPARE(tableState(rows), before);
    }

    // A refusal of the run is the refusal of the dry run, with the file unchanged to the byte.
    void refusalsComeBeforeAnyChange_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("words");
        // 't' differs from T only in case and is still refused. So are the index Ix and the view
        // V_t, which 'v_T' meets regardless of case.
        QTest::newRow("a table of that name") << QStringList{s("--into-rows"), s("t")}
                                              << s("already has a table or other object "
                                                   "named \"t\"");
        QTest::newRow("an index of that name")
            << QStringList{s("--into-rows"), s("Ix")} << s("named \"Ix\"");
        QTest::newRow("a view of that name")
            << QStringList{s("--into-rows"), s("v_T")} << s("named \"v_T\"");
        QTest::newRow("SQLite's own names")
            << QStringList{s("--into-rows"), s("sqlite_pieces")} << s("begin with \"sqlite_\"");
        // The label names the piece column, so it may not repeat Position or the key column, again
        // regardless of case.
        QTest::newRow("label Position")
            << QStringList{s("--into-rows"), s("R"), s("--label"), s("position")}
            << s("two columns named \"position\"");
        QTest::newRow("label of the key column")
            << QStringList{s("--into-rows"), s("R"), s("--label"), s("ID")}
            << s("two columns named \"ID\"");
        // Record 3 is the open-quoted one, inserted below only for this case.
        QTest::newRow("an open quote")
            << QStringList{s("--into-rows"), s("R")} << s("quotes in the value of record 3");
    }
    void refusalsComeBeforeAnyChange() {
        QFETCH(QStringList, options);
        QFETCH(QString, words);
        TestDb db;
        db.exec(s("CREATE TABLE T(id INTEGER PRIMARY KEY, v TEXT); CREATE INDEX Ix ON T(v);"
                  "CREATE VIEW V_t AS SELECT v FROM T;"
                  "INSERT INTO T(v) VALUES ('a, b'), ('c')"));
        if (QTest::currentDataTag() == s("an open quote"))
            db.exec(s("INSERT INTO T(v) VALUES ('\"open, x')"));
        // A checksum of the whole file, so unchanged means unchanged to the byte, not just in
        // content.
        const QByteArray before = fixture::checksum(db.path());
        // Dry run first, then the run; both must exit 1 with the same words.
        for (const bool dryRun : {true, false}) {
            QStringList arguments = splitOf(db.path(), options);
            if (dryRun)
                arguments << s("--dry-run");
            const ToolResult result = fixture::runTool(arguments);
            QCOMPARE(result.code, 1);
            QVERIFY2(result.err.contains(words), qPrintable(result.err));
        }
        QCOMPARE(fixture::checksum(db.path()), before);
    }

    // Two misuses: --names together with --into-rows, and a table name of one space. Each exits 2
    // with a message naming --into-rows.
    void misusedIsAUsageError() {
        TestDb db;
        db.exec(s("CREATE TABLE T(v TEXT)"));
        for (const QStringList& options :
             {QStringList{s("--into-rows"), s("R"), s("--names"), s("A,B")},
              QStringList{s("--into-rows"), s(" ")}}) {
            const ToolResult result = fixture::runTool(splitOf(db.path(), options));
            QCOMPARE(result.code, 2);
            QVERIFY2(result.err.contains(s("--into-rows")), qPrintable(result.err));
        }
        // sqlite_schema still holds one entry, T, so no table R was made.
        QCOMPARE(db.rows(s("SELECT count(*) FROM sqlite_schema")).first().first().toLongLong(), 1);
    }

    void dryRunPlanAsJson() {
        TestDb db;
        db.exec(s("CREATE TABLE T(id INTEGER PRIMARY KEY, v TEXT); INSERT INTO T(v) VALUES %1")
                    .arg(QLatin1String(values)));
        const ToolResult result = fixture::runTool(
            splitOf(db.path(), {s("--into-rows"), s("R"), s("--dry-run"), s("--json")}));
        QCOMPARE(result.code, 0);
        const QJsonObject plan = QJsonDocument::fromJson(result.out.toUtf8()).object();
        QVERIFY(plan.value(s("refusal")).isNull());
        const QJsonObject rows = plan.value(s("intoRows")).toObject();
        QCOMPARE(rows.value(s("table")).toString(), s("R"));
        // Without --label the piece column takes the name SPLITCOLUMN.
        QCOMPARE(rows.value(s("columns")).toArray(),
                 (QJsonArray{s("id"), s("Position"), s("SPLITCOLUMN")}));
        QCOMPARE(rows.value(s("rows")).toInt(), 11);
        // Splitting into rows adds no columns to T.
        QVERIFY(plan.value(s("columnsToAdd")).toArray().isEmpty());
        // The dry run created nothing.
        QCOMPARE(db.rows(s("SELECT count(*) FROM sqlite_schema")).first().first().toLongLong(), 1);
    }

    // An Access table has no rowid to fall back on: a table without a primary key is refused
    // plainly, the file untouched.
    void anAccessTableWithoutPrimaryKeyIsRefusedUnchanged() {
        QTemporaryDir dir;
        const QString path = dir.filePath(s("copy.mdb"));
        // Works on a copy, so the checksum and any change concern the copy alone.
        QVERIFY(QFile::copy(accessFile(s("delTestV2003.mdb")), path));
        const QByteArray before = fixture::checksum(path);
        // Both the dry run and the run must refuse the same way.
        for (const bool dryRun : {true, false}) {
            QStringList arguments{s("--database"),  path,   s("--table"),     s("Table"),
                                  s("--field"),     s("a"), s("--separator"), s("space"),
                                  s("--into-rows"), s("R")};
            if (dryRun)
                arguments << s("--dry-run");
            const ToolResult result = fixture::runTool(arguments);
            QCOMPARE(result.code, 1);
            QVERIFY2(result.err.contains(s("has no primary key")), qPrintable(result.err));
        }
        QCOMPARE(fixture::checksum(path), before);
    }
};

TARROWIND_TEST_GUILESS_MAIN(ToolIntoRowsTest)
#include "test_tool_into_rows.moc"

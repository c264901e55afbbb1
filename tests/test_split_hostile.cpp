// The split on SQLite files that a database from elsewhere may hold: encodings, hidden and
// generated columns, triggers, keys without a true identity, binary values, STRICT tables and
// columns left from an earlier run. A record must never end up with wrong pieces, or none,
// while the run reports success; where the run refuses, it refuses before any change.
//
// The cases marked QEXPECT_FAIL are faults of issue 10 whose fixes are still to come; each
// names its item. The others hold already and guard against the faults coming back.
#include "ToolRunner.h"
#include "split/SplitRun.h"
#include "test_split_support.h"

#include <QTest>

using splittest::RecordingReports;
using splittest::RecordingView;
using splittest::TestDb;

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

// Runs the tool on table t, splitting the named field at spaces; extra arguments such as --dry-run
// go after the others.
fixture::ToolResult tool(const TestDb& db, const char* field, const QStringList& extra = {}) {
    return fixture::runTool(QStringList{s("--database"), db.path(), s("--table"), s("t"),
                                        s("--field"), s(field), s("--separator"), s("space")} +
                            extra);
}

// A request to run the split directly on column v of the given table, for tests that watch the run
// through a recording view instead of the tool.
tw::split::SplitRequest request(const TestDb& db, const char* table) {
    tw::split::SplitRequest request;
    request.location = {db.path(), QString()};
    request.table = s(table);
    request.fieldList = s("`v`");
    return request;
}

QList<QVariantList> rowsOf(const TestDb& db, const char* sql) {
    return db.rows(s(sql));
}

QVariantList row(std::initializer_list<QVariant> values) {
    return QVariantList(values);
}

// The whole file, to prove that a refusal changed nothing.
QByteArray dump(const TestDb& db) {
    // Joins the schema's type, name and SQL with every value of t, each value followed by a
    // unit-separator byte so that neighbouring values cannot run together. A Null in t becomes
    // <null>, so it differs from empty text. Any schema change, added column or changed value
    // therefore changes the result. Other tables' rows, such as log, are not included.
    QByteArray text;
    for (const QVariantList& entry : db.rows(s("SELECT type, name, sql FROM sqlite_schema")))
        for (const QVariant& value : entry)
            text += value.toString().toUtf8() + '\x1f';
    for (const QVariantList& entry : db.rows(s("SELECT * FROM t")))
        for (const QVariant& value : entry)
            text += (value.isNull() ? QByteArray("<null>") : value.toString().toUtf8()) + '\x1f';
    return text;
}

} // namespace

class SplitHostileTest : public QObject {
    Q_OBJECT
  private slots:
    // The file is set to UTF-16 before the table exists. The tool must still cut each value at its
    // space and give the pieces back as text, with the accented piece unchanged.
    void aUtf16DatabaseIsCutAsText() {
        TestDb db;
        db.exec(s("PRAGMA encoding = 'UTF-16le'; CREATE TABLE t(v TEXT);"
                  "INSERT INTO t VALUES ('ab cd'), ('\u00e9f gh')"));
        const fixture::ToolResult result = tool(db, "v");
        QCOMPARE(result.code, 0);
        // With Abort, the expected failure ends the test function here; a pass at this point is
        // reported as unexpected.
        QEXPECT_FAIL("", "issue 10 item 1: text is cut in the file's UTF-16 bytes", Abort);
        QCOMPARE(rowsOf(db, "SELECT SPLITCOLUMN1, SPLITCOLUMN2 FROM t ORDER BY rowid"),
                 (QList<QVariantList>{row({s("ab"), s("cd")}), row({s("\u00e9f"), s("gh")})}));
    }

    // A generated column called rowid hides SQLite's own rowid from plain queries and is 1 in both
    // records. Each record must still get the pieces of its own value, which the ORDER BY v
    // comparison checks.
    void aGeneratedColumnNamedRowidIsNotTheIdentity() {
        TestDb db;
        db.exec(s("CREATE TABLE t(v TEXT, rowid INT GENERATED ALWAYS AS (1) VIRTUAL);"
                  "INSERT INTO t(v) VALUES ('a b'), ('c d')"));
        const fixture::ToolResult result = tool(db, "v");
        QCOMPARE(result.code, 0);
        QEXPECT_FAIL("", "issue 10 item 2: records are keyed by the generated value", Abort);
        QCOMPARE(rowsOf(db, "SELECT v, SPLITCOLUMN1, SPLITCOLUMN2 FROM t ORDER BY v"),
                 (QList<QVariantList>{row({s("a b"), s("a"), s("b")}),
                                      row({s("c d"), s("c"), s("d")})}));
    }

    // The field is a virtual column computed as upper(a), so the pieces are upper case. The
    // expected failure is placed before the exit-code comparison, which makes that comparison the
    // first one expected to fail.
    void aGeneratedColumnCanBeSplit() {
        TestDb db;
        db.exec(s("CREATE TABLE t(a TEXT, g TEXT GENERATED ALWAYS AS (upper(a)) VIRTUAL);"
                  "INSERT INTO t(a) VALUES ('a b')"));
        const fixture::ToolResult result = tool(db, "g");
        QEXPECT_FAIL("", "issue 10 item 2: generated columns are missing from the column list",
                     Abort);
        QCOMPARE(result.code, 0);
        QCOMPARE(rowsOf(db, "SELECT SPLITCOLUMN1, SPLITCOLUMN2 FROM t"),
                 QList<QVariantList>{row({s("A"), s("B")})});
    }

    // A trigger on t calls tarrowind_piece from the schema's own SQL. The tool must exit with 1
    // and say "unsafe use", the dump must be unchanged, and log must stay empty, so the trigger's
    // insert never took place.
    void theSchemaCannotCallTheRunsFunction() {
        TestDb db;
        db.exec(s("CREATE TABLE t(v TEXT); INSERT INTO t VALUES ('a b'), ('c d');"
                  "CREATE TABLE log(x);"
                  "CREATE TRIGGER spy AFTER UPDATE ON t BEGIN "
                  "INSERT INTO log VALUES (tarrowind_piece(new.rowid + 1, new.v, 0)); END;"));
        const QByteArray before = dump(db);
        const fixture::ToolResult result = tool(db, "v");
        QCOMPARE(result.code, 1);
        QVERIFY2(result.err.contains(s("unsafe use")), qPrintable(result.err));
        QCOMPARE(dump(db), before);
        QCOMPARE(rowsOf(db, "SELECT count(*) FROM log"), QList<QVariantList>{row({qint64(0)})});
    }

    // Every write must change exactly the record it is for, or the run fails and rolls back.
    void aWriteThatMissesItsRecordFailsTheRun() {
        // The trigger silently skips the update of the record with rowid 2, so one of the two
        // writes changes nothing. The run must then exit with 1 and leave the dump as it was.
        TestDb db;
        db.exec(s("CREATE TABLE t(v TEXT); INSERT INTO t VALUES ('a b'), ('c d');"
                  "CREATE TRIGGER skip BEFORE UPDATE ON t WHEN old.rowid = 2 "
                  "BEGIN SELECT RAISE(IGNORE); END;"));
        const QByteArray before = dump(db);
        const fixture::ToolResult result = tool(db, "v");
        QEXPECT_FAIL("", "issue 10 item 4: a record that a trigger skips is reported written",
                     Abort);
        QCOMPARE(result.code, 1);
        QCOMPARE(dump(db), before);
    }

    // With WITHOUT ROWID, the text primary key is the only way to find a record. The first key is
    // raw bytes cast to TEXT, and the record whose v is 'a b' must still receive its pieces.
    void aKeyThatIsNotUtf8FindsItsRecord() {
        TestDb db;
        db.exec(s("CREATE TABLE t(k TEXT PRIMARY KEY, v TEXT) WITHOUT ROWID;"
                  "INSERT INTO t VALUES (CAST(x'e9' AS TEXT), 'a b'), ('z', 'c d')"));
        const fixture::ToolResult result = tool(db, "v");
        QCOMPARE(result.code, 0);
        QEXPECT_FAIL("", "issue 10 item 4: the key is bound back altered and matches nothing",
                     Abort);
        QCOMPARE(rowsOf(db, "SELECT SPLITCOLUMN1, SPLITCOLUMN2 FROM t WHERE v = 'a b'"),
                 QList<QVariantList>{row({s("a"), s("b")})});
    }

    // Columns named rowid, oid and _rowid_ hide all three names of SQLite's own identity. Two
    // records are identical in every column, so no value tells them apart; the tool must refuse
    // and leave the file unchanged.
    void aTableWithoutATrueIdentityIsRefused() {
        TestDb db;
        db.exec(s("CREATE TABLE t(rowid, oid, _rowid_, v TEXT);"
                  "INSERT INTO t VALUES (1, 1, 1, 'a b'), (1, 1, 1, 'a b'), (NULL, 2, 2, 'c d')"));
        const QByteArray before = dump(db);
        const fixture::ToolResult result = tool(db, "v");
        QEXPECT_FAIL("", "issue 10 item 4: the whole record stands in for an identity", Abort);
        QCOMPARE(result.code, 1);
        QCOMPARE(dump(db), before);
    }

    // Filling SPLITCOLUMN1 of record 1 fires an update that makes record 2's value four words
    // long, while the values present before the run needed only two columns. The run must exit
    // with 1 and leave the dump as it was.
    void morePiecesThanColumnsFailsTheRun() {
        TestDb db;
        db.exec(s("CREATE TABLE t(v TEXT); INSERT INTO t VALUES ('a b'), ('c d');"
                  "CREATE TRIGGER grow AFTER UPDATE OF SPLITCOLUMN1 ON t WHEN new.rowid = 1 "
                  "BEGIN UPDATE t SET v = 'w x y z' WHERE rowid = 2; END;"));
        const QByteArray before = dump(db);
        const fixture::ToolResult result = tool(db, "v");
        QEXPECT_FAIL("", "issue 10 item 5: the extra pieces are dropped silently", Abort);
        QCOMPARE(result.code, 1);
        QCOMPARE(dump(db), before);
    }

    // A blob sits between two texts. The refusal must mention binary and come before any change,
    // so the text records are not split either.
    void binaryValuesAreRefusedBeforeAnyChange() {
        TestDb db;
        db.exec(s("CREATE TABLE t(v); INSERT INTO t VALUES ('a b'), (x'6120620a'), ('c d')"));
        const QByteArray before = dump(db);
        const fixture::ToolResult result = tool(db, "v");
        QEXPECT_FAIL("", "issue 10 item 6: binary values are cut as bytes", Abort);
        QCOMPARE(result.code, 1);
        QVERIFY2(result.err.contains(s("binary")), qPrintable(result.err));
        QCOMPARE(dump(db), before);
    }

    void aStrictTableGetsTextColumnsAndOthersVarchar() {
        TestDb db;
        db.exec(s("CREATE TABLE t(v TEXT) STRICT; INSERT INTO t VALUES ('a b')"));
        const fixture::ToolResult result = tool(db, "v");
        QCOMPARE(result.code, 0);
        QCOMPARE(rowsOf(db, "SELECT type FROM pragma_table_info('t') WHERE name = 'SPLITCOLUMN1'"),
                 QList<QVariantList>{row({s("TEXT")})});
        QCOMPARE(rowsOf(db, "SELECT SPLITCOLUMN1, SPLITCOLUMN2 FROM t"),
                 QList<QVariantList>{row({s("a"), s("b")})});

        TestDb plain;
        plain.exec(s("CREATE TABLE t(v TEXT); INSERT INTO t VALUES ('a b')"));
        QCOMPARE(tool(plain, "v").code, 0);
        QCOMPARE(
            rowsOf(plain, "SELECT type FROM pragma_table_info('t') WHERE name = 'SPLITCOLUMN1'"),
            QList<QVariantList>{row({s("VARCHAR")})});
    }

    // A dry run must not promise a split that the run then refuses.
    void theDryRunSaysWhatTheRunWouldRefuse() {
        // SPLITCOLUMN1 already exists and is indexed, and the real run refuses with exit code 1.
        // The dry run, made first on the same unchanged file, must refuse as well and name the
        // column.
        TestDb db;
        db.exec(s("CREATE TABLE t(v TEXT, SPLITCOLUMN1 TEXT); CREATE INDEX i ON t(SPLITCOLUMN1);"
                  "INSERT INTO t(v) VALUES ('a b')"));
        const fixture::ToolResult preview = tool(db, "v", {s("--dry-run")});
        const fixture::ToolResult run = tool(db, "v");
        QCOMPARE(run.code, 1);
        QEXPECT_FAIL("", "issue 10 item 8: the dry run does not check the label columns", Abort);
        QCOMPARE(preview.code, 1);
        QVERIFY2(preview.err.contains(s("SPLITCOLUMN1")), qPrintable(preview.err));
    }

    // A SPLITCOLUMN3 holding a value exists next to the two columns that 'a b' needs. The run
    // succeeds, and both its output and the dry run's output must name SPLITCOLUMN3.
    void columnsLeftFromAnEarlierRunAreNamed() {
        TestDb db;
        db.exec(
            s("CREATE TABLE t(v TEXT, SPLITCOLUMN3 TEXT); INSERT INTO t VALUES ('a b', 'old')"));
        const fixture::ToolResult preview = tool(db, "v", {s("--dry-run")});
        const fixture::ToolResult run = tool(db, "v");
        QCOMPARE(run.code, 0);
        QEXPECT_FAIL("", "issue 10 item 9: SPLITCOLUMN3 keeps the earlier run's values unnamed",
                     Abort);
        QVERIFY2(preview.out.contains(s("SPLITCOLUMN3")), qPrintable(preview.out));
        QVERIFY2(run.out.contains(s("SPLITCOLUMN3")), qPrintable(run.out));
    }

    // Twenty thousand records keep the run going long enough to be stopped. The view asks to close
    // at the first yield after a progress value, and afterwards t must have only v, so no column
    // the run added survives.
    void closingTheWindowDuringARunRollsBack() {
        TestDb db;
        db.exec(s("CREATE TABLE t(v TEXT); WITH RECURSIVE x(n) AS (SELECT 1 UNION ALL SELECT "
                  "n + 1 FROM x WHERE n < 20000) INSERT INTO t SELECT 'a' || n || ' b' FROM x"));
        RecordingView view;
        view.closeOnceWriting = true;
        RecordingReports reports;
        tw::split::runSplit(request(db, "t"), view, reports, reports);
        QCOMPARE(db.columns(s("t")), QStringList{s("v")});
    }

    // The bar's text shows a statement that ran, never one for a record without pieces.
    void theProgressTextDescribesAWrittenRecord() {
        // Five thousand Null records come first, then one 'a b' record at rowid 5001. The progress
        // text, read only after the run, must name that record and not a Null one. The table empty
        // holds only a Null and an empty text.
        TestDb db;
        db.exec(s("CREATE TABLE t(v TEXT); WITH RECURSIVE x(n) AS (SELECT 1 UNION ALL SELECT "
                  "n + 1 FROM x WHERE n < 5000) INSERT INTO t SELECT NULL FROM x;"
                  "INSERT INTO t VALUES ('a b');"
                  "CREATE TABLE empty(v TEXT); INSERT INTO empty VALUES (NULL), ('')"));
        RecordingView view;
        RecordingReports reports;
        tw::split::runSplit(request(db, "t"), view, reports, reports);
        // The progress text is a function that is evaluated only when read, so it must be set
        // before it is called.
        QVERIFY(view.text);
        QVERIFY2(view.text().contains(s("rowid = 5001")), qPrintable(view.text()));

        RecordingView none;
        tw::split::runSplit(request(db, "empty"), none, reports, reports);
        // reports is shared with the first run, so this checks that neither run made an error
        // report.
        QVERIFY(reports.reports.empty());
        QCOMPARE(none.textsSet, 0); // the bar keeps "Progress Bar"
    }
};

QTEST_GUILESS_MAIN(SplitHostileTest)
#include "test_split_hostile.moc"

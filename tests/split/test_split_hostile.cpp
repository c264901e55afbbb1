// The split on SQLite files that a database from elsewhere may hold: encodings, hidden and
// generated columns, triggers, keys without a true identity, binary values, STRICT tables and
// columns left from an earlier run. A record must never end up with wrong pieces, or none,
// while the run reports success; where the run refuses, it refuses before any change.
#include "SplitFixture.h"
#include "TestMain.h"
#include "ToolRunner.h"
#include "split/SplitRun.h"

#include <QTest>

using splittest::RecordingReports;
using splittest::RecordingView;
using splittest::TestDb;

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

fixture::ToolResult tool(const TestDb& db, const char* field, const QStringList& extra = {}) {
    return fixture::runTool(QStringList{s("--database"), db.path(), s("--table"), s("t"),
                                        s("--field"), s(field), s("--separator"), s("space")} +
                            extra);
}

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
    void aUtf16DatabaseIsCutAsText() {
        TestDb db;
        db.exec(s("PRAGMA encoding = 'UTF-16le'; CREATE TABLE t(v TEXT);"
                  "INSERT INTO t VALUES ('ab cd'), ('\u00e9f gh')"));
        const fixture::ToolResult preview = tool(db, "v", {s("--dry-run")});
        QVERIFY2(preview.out.contains(s("\"\u00e9f gh\" -> \"\u00e9f\" | \"gh\"")),
                 qPrintable(preview.out));
        const fixture::ToolResult result = tool(db, "v");
        QCOMPARE(result.code, 0);
        QCOMPARE(rowsOf(db, "SELECT SPLITCOLUMN1, SPLITCOLUMN2 FROM t ORDER BY rowid"),
                 (QList<QVariantList>{row({s("ab"), s("cd")}), row({s("\u00e9f"), s("gh")})}));
    }

    void aGeneratedColumnNamedRowidIsNotTheIdentity_data() {
        QTest::addColumn<QString>("generated");
        QTest::newRow("the same for all") << s("1");
        QTest::newRow("null") << s("NULL");
    }
    void aGeneratedColumnNamedRowidIsNotTheIdentity() {
        QFETCH(QString, generated);
        TestDb db;
        db.exec(s("CREATE TABLE t(v TEXT, rowid INT GENERATED ALWAYS AS (%1) VIRTUAL);"
                  "INSERT INTO t(v) VALUES ('a b'), ('c d')")
                    .arg(generated));
        const fixture::ToolResult result = tool(db, "v");
        QCOMPARE(result.code, 0);
        QCOMPARE(rowsOf(db, "SELECT v, SPLITCOLUMN1, SPLITCOLUMN2 FROM t ORDER BY v"),
                 (QList<QVariantList>{row({s("a b"), s("a"), s("b")}),
                                      row({s("c d"), s("c"), s("d")})}));
    }

    void aGeneratedColumnCanBeSplit() {
        TestDb db;
        db.exec(s("CREATE TABLE t(a TEXT, g TEXT GENERATED ALWAYS AS (upper(a)) VIRTUAL);"
                  "INSERT INTO t(a) VALUES ('a b')"));
        const fixture::ToolResult result = tool(db, "g");
        QCOMPARE(result.code, 0);
        QCOMPARE(rowsOf(db, "SELECT SPLITCOLUMN1, SPLITCOLUMN2 FROM t"),
                 QList<QVariantList>{row({s("A"), s("B")})});
    }

    // A generated column named like a new column is one of the label's columns: the dry run
    // lists it, and the run drops and adds it like any other instead of failing at the ADD.
    void aLabelThatNamesAGeneratedColumnIsSeenBeforeTheChange() {
        TestDb db;
        db.exec(s("CREATE TABLE t(v TEXT, SPLITCOLUMN2 TEXT GENERATED ALWAYS AS (upper(v)));"
                  "INSERT INTO t(v) VALUES ('a b')"));
        const fixture::ToolResult preview = tool(db, "v", {s("--dry-run")});
        QVERIFY2(preview.out.contains(s("Columns to drop: SPLITCOLUMN2")), qPrintable(preview.out));
        const fixture::ToolResult result = tool(db, "v");
        QVERIFY2(result.code == 0, qPrintable(result.err));
        QCOMPARE(rowsOf(db, "SELECT SPLITCOLUMN1, SPLITCOLUMN2 FROM t"),
                 QList<QVariantList>{row({s("a"), s("b")})});
    }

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

    // Every write must change exactly the record it is for, or the run fails, names the record
    // and rolls back: by rowid in chunks, and by key record by record.
    void aWriteThatMissesItsRecordFailsTheRun_data() {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("record");
        QTest::newRow("rowid") << s("CREATE TABLE t(v TEXT); INSERT INTO t VALUES ('a b'), ('c d');"
                                    "CREATE TRIGGER skip BEFORE UPDATE ON t WHEN old.rowid = 2 "
                                    "BEGIN SELECT RAISE(IGNORE); END;")
                               << s("rowid = 2");
        QTest::newRow("key") << s("CREATE TABLE t(k TEXT PRIMARY KEY, v TEXT) WITHOUT ROWID;"
                                  "INSERT INTO t VALUES ('q', 'a b'), ('z', 'c d');"
                                  "CREATE TRIGGER skip BEFORE UPDATE ON t WHEN old.k = 'z' "
                                  "BEGIN SELECT RAISE(IGNORE); END;")
                             << s("k = 'z'");
    }
    void aWriteThatMissesItsRecordFailsTheRun() {
        QFETCH(QString, schema);
        QFETCH(QString, record);
        TestDb db;
        db.exec(schema);
        const QByteArray before = dump(db);
        const fixture::ToolResult result = tool(db, "v");
        QCOMPARE(result.code, 1);
        QVERIFY2(result.err.contains(record), qPrintable(result.err));
        QCOMPARE(dump(db), before);
    }

    void aKeyThatIsNotUtf8FindsItsRecord() {
        TestDb db;
        db.exec(s("CREATE TABLE t(k TEXT PRIMARY KEY, v TEXT) WITHOUT ROWID;"
                  "INSERT INTO t VALUES (CAST(x'e9' AS TEXT), 'a b'), ('z', 'c d')"));
        const fixture::ToolResult result = tool(db, "v");
        QCOMPARE(result.code, 0);
        QCOMPARE(rowsOf(db, "SELECT SPLITCOLUMN1, SPLITCOLUMN2 FROM t WHERE v = 'a b'"),
                 QList<QVariantList>{row({s("a"), s("b")})});
    }

    // No usable rowid and no primary key, or one that holds Null (a rowid table allows it):
    // refused before any change, by the dry run too.
    void aTableWithoutATrueIdentityIsRefused_data() {
        QTest::addColumn<QString>("schema");
        QTest::newRow("no key") << s("CREATE TABLE t(rowid, oid, _rowid_, v TEXT);"
                                     "INSERT INTO t VALUES (1, 1, 1, 'a b'), (1, 1, 1, 'a b'),"
                                     " (NULL, 2, 2, 'c d')");
        QTest::newRow("null key") << s("CREATE TABLE t(rowid, oid, _rowid_, k TEXT PRIMARY KEY,"
                                       " v TEXT);"
                                       "INSERT INTO t VALUES (1, 1, 1, NULL, 'a b'),"
                                       " (1, 1, 1, NULL, 'c d')");
    }
    void aTableWithoutATrueIdentityIsRefused() {
        QFETCH(QString, schema);
        TestDb db;
        db.exec(schema);
        const QByteArray before = dump(db);
        const fixture::ToolResult preview = tool(db, "v", {s("--dry-run")});
        QCOMPARE(preview.code, 1);
        QVERIFY2(preview.err.contains(s("cannot be told apart")), qPrintable(preview.err));
        const fixture::ToolResult result = tool(db, "v");
        QCOMPARE(result.code, 1);
        QVERIFY2(result.err.contains(s("cannot be told apart")), qPrintable(result.err));
        QCOMPARE(dump(db), before);
    }

    void morePiecesThanColumnsFailsTheRun() {
        TestDb db;
        db.exec(s("CREATE TABLE t(v TEXT); INSERT INTO t VALUES ('a b'), ('c d');"
                  "CREATE TRIGGER grow AFTER UPDATE OF SPLITCOLUMN1 ON t WHEN new.rowid = 1 "
                  "BEGIN UPDATE t SET v = 'w x y z' WHERE rowid = 2; END;"));
        const QByteArray before = dump(db);
        const fixture::ToolResult result = tool(db, "v");
        QCOMPARE(result.code, 1);
        QVERIFY2(result.err.contains(s("rowid = 2")), qPrintable(result.err));
        QCOMPARE(dump(db), before);
    }

    // The file's own triggers can remove records while the run writes: every counted record
    // must be passed, or the run fails and rolls back.
    void aRecordRemovedDuringTheRunFailsIt() {
        TestDb db;
        db.exec(s("CREATE TABLE t(v TEXT); INSERT INTO t VALUES ('a b'), ('c d');"
                  "CREATE TRIGGER gone AFTER UPDATE OF SPLITCOLUMN1 ON t WHEN new.rowid = 1 "
                  "BEGIN DELETE FROM t WHERE rowid = 2; END;"));
        const QByteArray before = dump(db);
        const fixture::ToolResult result = tool(db, "v");
        QCOMPARE(result.code, 1);
        QVERIFY2(result.err.contains(s("reached 1 of the 2 records")), qPrintable(result.err));
        QCOMPARE(dump(db), before);
    }

    void binaryValuesAreRefusedBeforeAnyChange() {
        TestDb db;
        db.exec(s("CREATE TABLE t(v); INSERT INTO t VALUES ('a b'), (x'6120620a'), ('c d')"));
        const QByteArray before = dump(db);
        for (const fixture::ToolResult& result : {tool(db, "v", {s("--dry-run")}), tool(db, "v")}) {
            QCOMPARE(result.code, 1);
            QVERIFY2(result.err.contains(s("binary data in the record with rowid = 2")),
                     qPrintable(result.err));
        }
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

    // A dry run must not promise a split that the run then refuses: a label column that SQLite
    // will not drop is found by both before anything changes.
    void theDryRunSaysWhatTheRunWouldRefuse_data() {
        QTest::addColumn<QString>("schema");
        QTest::newRow("indexed") << s("CREATE TABLE t(v TEXT, SPLITCOLUMN1 TEXT);"
                                      "CREATE INDEX i ON t(SPLITCOLUMN1)");
        QTest::newRow("unique") << s("CREATE TABLE t(v TEXT, SPLITCOLUMN1 TEXT UNIQUE)");
        QTest::newRow("key") << s("CREATE TABLE t(v TEXT, SPLITCOLUMN1 TEXT,"
                                  " PRIMARY KEY (v, SPLITCOLUMN1))");
        QTest::newRow("view") << s("CREATE TABLE t(v TEXT, SPLITCOLUMN1 TEXT);"
                                   "CREATE VIEW w AS SELECT SPLITCOLUMN1 FROM t");
    }
    void theDryRunSaysWhatTheRunWouldRefuse() {
        QFETCH(QString, schema);
        TestDb db;
        db.exec(schema + s("; INSERT INTO t(v) VALUES ('a b')"));
        const QByteArray before = dump(db);
        const fixture::ToolResult preview = tool(db, "v", {s("--dry-run")});
        const fixture::ToolResult run = tool(db, "v");
        QCOMPARE(run.code, 1);
        QCOMPARE(preview.code, 1);
        for (const QString& err : {preview.err, run.err})
            QVERIFY2(err.contains(s("drop the column \"SPLITCOLUMN1\"")), qPrintable(err));
        QVERIFY2(!run.err.contains(s("(step")), qPrintable(run.err)); // a message, not a report
        QCOMPARE(dump(db), before);
    }

    void columnsLeftFromAnEarlierRunAreNamed() {
        TestDb db;
        db.exec(
            s("CREATE TABLE t(v TEXT, SPLITCOLUMN3 TEXT); INSERT INTO t VALUES ('a b', 'old')"));
        const fixture::ToolResult preview = tool(db, "v", {s("--dry-run")});
        const fixture::ToolResult run = tool(db, "v");
        QCOMPARE(run.code, 0);
        QVERIFY2(preview.out.contains(s("SPLITCOLUMN3")), qPrintable(preview.out));
        QVERIFY2(run.out.contains(s("SPLITCOLUMN3")), qPrintable(run.out));
    }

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
        TestDb db;
        db.exec(s("CREATE TABLE t(v TEXT); WITH RECURSIVE x(n) AS (SELECT 1 UNION ALL SELECT "
                  "n + 1 FROM x WHERE n < 5000) INSERT INTO t SELECT NULL FROM x;"
                  "INSERT INTO t VALUES ('a b');"
                  "CREATE TABLE empty(v TEXT); INSERT INTO empty VALUES (NULL), ('')"));
        RecordingView view;
        RecordingReports reports;
        tw::split::runSplit(request(db, "t"), view, reports, reports);
        QVERIFY(view.text);
        QVERIFY2(view.text().contains(s("rowid = 5001")), qPrintable(view.text()));

        RecordingView none;
        tw::split::runSplit(request(db, "empty"), none, reports, reports);
        QVERIFY(reports.reports.empty());
        QCOMPARE(none.textsSet, 0); // the bar keeps "Progress Bar"
    }
};

TARROWIND_TEST_GUILESS_MAIN(SplitHostileTest)
#include "test_split_hostile.moc"

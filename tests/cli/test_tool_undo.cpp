// Undo of a split on real SQLite files, through the command-line tool: the table comes back
// exactly (its CREATE statement and every value, as .dump shows them), and undo refuses, with
// the table unchanged, whenever the table is no longer as the split left it.
#include "Checksum.h"
#include "SplitFixture.h"
#include "TestMain.h"
#include "ToolRunner.h"

#include <QFile>
#include <unistd.h>

using fixture::ToolResult;
using splittest::TestDb;

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

ToolResult tool(const TestDb& db, const QStringList& arguments) {
    return fixture::runTool(QStringList{s("--database"), db.path()} + arguments);
}

ToolResult splitAt(const TestDb& db, const QStringList& cut) {
    return tool(db, QStringList{s("--table"), s("T"), s("--field"), s("v")} + cut);
}

ToolResult undo(const TestDb& db, bool dryRun = false) {
    QStringList arguments{s("--table"), s("T"), s("--undo")};
    if (dryRun)
        arguments << s("--dry-run");
    return tool(db, arguments);
}

// The table as .dump would show it: its CREATE statement and every row, values with their types.
QString dumped(const TestDb& db) {
    QStringList lines;
    for (const QVariantList& row :
         db.rows(s("SELECT sql FROM sqlite_schema WHERE name = 'T' COLLATE NOCASE")))
        lines << row.value(0).toString();
    const bool withoutRowid =
        db.rows(s("SELECT wr FROM pragma_table_list('T') WHERE schema = 'main'"))
            .value(0)
            .value(0)
            .toLongLong() != 0;
    for (const QVariantList& row : db.rows(withoutRowid ? s("SELECT * FROM T ORDER BY 1")
                                                        : s("SELECT rowid, * FROM T ORDER BY 1"))) {
        QStringList values;
        for (const QVariant& value : row)
            values << (value.isNull() ? s("NULL")
                                      : s("%1:%2").arg(value.typeName(), value.toString()));
        lines << values.join(QLatin1Char('|'));
    }
    return lines.join(QLatin1Char('\n'));
}

const QStringList space{s("--separator"), s("space")};
const QStringList comma{s("--separator"), s("comma")};

void makeTable(const TestDb& db, const char* create = "CREATE TABLE T(id INTEGER PRIMARY KEY, "
                                                      "v TEXT, n REAL DEFAULT 1.5)") {
    db.exec(s("%1; INSERT INTO T(v, n) VALUES ('Ann Lee Smith', 2), ('Bob', NULL), (NULL, 3), "
              "('x y,z', 0.1), ('', 4)")
                .arg(QLatin1String(create)));
}

} // namespace

class ToolUndoTest : public QObject {
    Q_OBJECT
  private slots:
    // A first split and a repeated one (which drops the columns of the first, values and all)
    // are each taken back to the byte, on each kind of identity a table can have.
    void undoRestoresTheTableExactly_data() {
        QTest::addColumn<QString>("create");
        QTest::newRow("integer key") << s("CREATE TABLE T(id INTEGER PRIMARY KEY, v TEXT, n REAL "
                                          "DEFAULT 1.5)");
        QTest::newRow("rowid only") << s("CREATE TABLE T(v TEXT, n REAL DEFAULT 1.5)");
        QTest::newRow("text key without rowid")
            << s("CREATE TABLE T(k TEXT PRIMARY KEY DEFAULT (hex(randomblob(8))), v TEXT, n "
                 "REAL) WITHOUT ROWID");
        QTest::newRow("strict, odd names")
            << s("CREATE TABLE \"T\" (\"i d\" INTEGER PRIMARY KEY, v TEXT, n REAL) STRICT");
    }
    void undoRestoresTheTableExactly() {
        QFETCH(QString, create);
        TestDb db;
        makeTable(db, create.toUtf8().constData());
        const QString before = dumped(db);
        QCOMPARE(splitAt(db, space).code, 0);
        const QString afterFirst = dumped(db);
        QCOMPARE(splitAt(db, {s("--pattern"), s("[ ,]")}).code, 0);
        QVERIFY(dumped(db) != afterFirst);

        const ToolResult dry = undo(db, true);
        QCOMPARE(dry.code, 0);
        QVERIFY2(dry.out.contains(s("Undo would restore columns: SPLITCOLUMN1, SPLITCOLUMN2, "
                                    "SPLITCOLUMN3")),
                 qPrintable(dry.out));
        const ToolResult repeated = undo(db);
        QCOMPARE(repeated.code, 0);
        QCOMPARE(dumped(db), afterFirst);

        // The next split replaces the kept one; its undo takes the table back to the start.
        QCOMPARE(splitAt(db, space + QStringList{s("--label"), s("W")}).code, 0);
        QCOMPARE(undo(db).code, 0);
        QCOMPARE(splitAt(db, QStringList{s("--separator"), s("comma"), s("--label"), s("C")}).code,
                 0);
        QCOMPARE(undo(db).code, 0);
        QVERIFY(dumped(db) != before); // the first split is still there: one undo per table
        QCOMPARE(tool(db, {s("--list-undo")}).out.count(s("\tundone\t")), 1);
    }

    void aFirstSplitIsUndoneToTheByte() {
        TestDb db;
        makeTable(db);
        const QString before = dumped(db);
        QCOMPARE(splitAt(db, space).code, 0);
        QCOMPARE(undo(db).code, 0);
        QCOMPARE(dumped(db), before);
        const ToolResult again = undo(db);
        QCOMPARE(again.code, 1);
        QVERIFY2(again.err.contains(s("undone already")), qPrintable(again.err));
    }

    // Whatever changed since the split makes undo refuse, its dry run alike, the file unchanged.
    void changesSinceTheSplitAreRefused_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("words");
        QTest::newRow("a piece edited")
            << s("UPDATE T SET SPLITCOLUMN1 = 'Anne' WHERE v = 'Ann Lee Smith'")
            << s("record 1 no longer holds the pieces");
        QTest::newRow("the value edited")
            << s("UPDATE T SET v = 'Bob Ray' WHERE v = 'Bob'") << s("record 2 no longer holds");
        QTest::newRow("a record added")
            << s("INSERT INTO T(v) VALUES (NULL)") << s("it had 5 records, it has 6");
        QTest::newRow("a record deleted")
            << s("DELETE FROM T WHERE v IS NULL") << s("it had 5 records, it has 4");
        QTest::newRow("a field added")
            << s("ALTER TABLE T ADD COLUMN extra TEXT") << s("fields are not as the split left");
        QTest::newRow("dropped fields that were not the last")
            << s("SELECT 1") << s("cannot be put back exactly");
    }
    void changesSinceTheSplitAreRefused() {
        QFETCH(QString, change);
        QFETCH(QString, words);
        TestDb db;
        makeTable(db);
        QCOMPARE(splitAt(db, space).code, 0);
        if (QTest::currentDataTag() == s("dropped fields that were not the last"))
            QCOMPARE(
                splitAt(db, QStringList{s("--separator"), s("other"), s("--other"), s("mi")}).code,
                0); // one piece fewer: SPLITCOLUMN3 stays behind the dropped ones
        db.exec(change);
        const QByteArray file = fixture::checksum(db.path());
        for (const bool dryRun : {true, false}) {
            const ToolResult result = undo(db, dryRun);
            QCOMPARE(result.code, 1);
            QVERIFY2(result.err.contains(words), qPrintable(result.err));
        }
        QCOMPARE(fixture::checksum(db.path()), file);
    }

    // The undo file is written whole before the split changes anything, so a split that fails
    // leaves the undo of the one before it; a file of that name that is not ours, or a link,
    // is left alone, and the split goes on with a word that it cannot be undone.
    void theUndoFileIsNeverTakenOnTrust() {
        TestDb db;
        makeTable(db);
        QCOMPARE(splitAt(db, space).code, 0);
        const QString afterFirst = dumped(db);
        db.exec(s("CREATE TRIGGER no_updates BEFORE UPDATE ON T BEGIN SELECT RAISE(ABORT, "
                  "'not now'); END"));
        QVERIFY(splitAt(db, comma).code != 0); // kept, then rolled back at its first write
        db.exec(s("DROP TRIGGER no_updates"));
        QCOMPARE(dumped(db), afterFirst);
        QCOMPARE(undo(db, true).code, 0); // the first split's undo is still there

        const QString undoFile = db.path() + s(".tarrowind-undo");
        QVERIFY(QFile::remove(undoFile));
        QVERIFY(QFile::link(db.path(), undoFile));
        const ToolResult linked = splitAt(db, comma);
        QCOMPARE(linked.code, 0);
        QVERIFY2(linked.err.contains(s("cannot be undone: ")) &&
                     linked.err.contains(s("not a plain file")),
                 qPrintable(linked.err));
        QVERIFY(dumped(db) != afterFirst);
        QVERIFY(QFile::remove(undoFile));

        TestDb other(undoFile); // an SQLite file of someone else's under that name
        other.exec(s("CREATE TABLE notes(x)"));
        const QByteArray theirs = fixture::checksum(undoFile);
        const ToolResult foreign = splitAt(db, space);
        QCOMPARE(foreign.code, 0);
        QVERIFY2(foreign.err.contains(s("is not an undo file of this program")),
                 qPrintable(foreign.err));
        QCOMPARE(undo(db).code, 1);
        QCOMPARE(fixture::checksum(undoFile), theirs);
    }

    void listAndForget() {
        TestDb db;
        makeTable(db);
        QCOMPARE(tool(db, {s("--list-undo")}).out, QString());
        QCOMPARE(splitAt(db, space).code, 0);
        const ToolResult listed = tool(db, {s("--list-undo")});
        QVERIFY2(listed.out.startsWith(s("T\t")) && listed.out.contains(s("can be undone")) &&
                     listed.out.contains(s("added: SPLITCOLUMN1, SPLITCOLUMN2, SPLITCOLUMN3")),
                 qPrintable(listed.out));
        QCOMPARE(tool(db, {s("--table"), s("T"), s("--forget-undo")}).code, 0);
        QCOMPARE(tool(db, {s("--table"), s("T"), s("--forget-undo")}).code, 1);
        const ToolResult none = undo(db);
        QCOMPARE(none.code, 1);
        QVERIFY2(none.err.contains(s("No split of the table \"T\" is kept")), qPrintable(none.err));
        QCOMPARE(tool(db, {s("--undo")}).code, 2); // which table?
    }
};

TARROWIND_TEST_GUILESS_MAIN(ToolUndoTest)
#include "test_tool_undo.moc"

// The command-line tool's verbs, called as main calls them, on real SQLite files.
#include "SplitFixture.h"
#include "TestMain.h"
#include "ToolRunner.h"

#include <QFile>

using splittest::TestDb;

namespace {

// Every argument and expected text in this file is written as a UTF-8 literal and turned into a
// QString here.
QString s(const char* text) {
    return QString::fromUtf8(text);
}

using fixture::ToolResult;

// Runs the tool as main would with these arguments. The result holds the exit code and what the
// tool wrote to standard output and standard error.
ToolResult tool(const QStringList& arguments, const tw::cli::ToolEnvironment& environment = {}) {
    return fixture::runTool(arguments, environment);
}

// Builds the options that split Contacts.FullName at the named separator. The list is returned by
// value, so each test can append its own options with << before running.
QStringList splitArguments(const TestDb& db, const char* separator) {
    return {s("--database"), db.path(),     s("--table"),     s("Contacts"),
            s("--field"),    s("FullName"), s("--separator"), s(separator)};
}

// Inserts four rows, given ids 1 to 4 in insert order: two words, one word, NULL and three words.
// The doubled quote in the SQL stores a single apostrophe, so row 4 holds O'Neil Di Ko.
void makeContacts(const TestDb& db) {
    db.exec(s("CREATE TABLE Contacts(id INTEGER PRIMARY KEY, FullName TEXT);"
              "INSERT INTO Contacts(FullName) VALUES ('Ann Lee'), ('Bo'), (NULL), "
              "('O''Neil Di Ko')"));
}

} // namespace

class ToolSplitTest : public QObject {
    Q_OBJECT
  private slots:
    // Row 4 is the longest value and has three pieces, so three columns are added, each named from
    // --label plus a count. The NULL row yields no pieces and is not counted as written, which
    // gives 3 of 4. The summary goes to standard output and progress to standard error.
    void splitsAndSaysWhatItDid() {
        TestDb db;
        makeContacts(db);
        const ToolResult result = tool(splitArguments(db, "space") << s("--label") << s("Part"));
        QCOMPARE(result.code, 0);
        QCOMPARE(result.out, s("Added columns: Part1, Part2, Part3\nRecords written: 3 of 4\n"));
        QVERIFY(result.err.contains(s("Progress: 100%")));
        QCOMPARE(db.rows(s("SELECT Part3 FROM Contacts WHERE id = 4")).first().first(), s("Ko"));
    }

    void otherTextCuts() {
        TestDb db;
        makeContacts(db);
        // Without --label the added columns take the SPLITCOLUMN names. Cutting "Ann Lee" at each
        // e gives "Ann L" and then an empty second piece, because the e is the value's last
        // character.
        const ToolResult result = tool(splitArguments(db, "other") << s("--other") << s("e"));
        QCOMPARE(result.code, 0);
        QCOMPARE(db.rows(s("SELECT SPLITCOLUMN1, SPLITCOLUMN2 FROM Contacts WHERE id = 1")).first(),
                 (QVariantList{s("Ann L"), s("")}));
    }

    void dryRunChangesNothing() {
        TestDb db;
        makeContacts(db);
        // A column that already has one of the split's names is listed as a column to drop before
        // the new ones are added.
        db.exec(s("ALTER TABLE Contacts ADD COLUMN SPLITCOLUMN2 TEXT"));
        QFile::setPermissions(db.path(), QFile::ReadOwner); // a preview needs no write access
        const ToolResult result = tool(splitArguments(db, "space") << s("--dry-run"));
        QCOMPARE(result.code, 0);
        // The piece counts cover all four rows. The NULL row shows as an empty value with no
        // pieces, and every other row has as many pieces as it has words.
        QCOMPARE(result.out, s("Dry run: nothing was changed.\n"
                               "Columns to drop: SPLITCOLUMN2\n"
                               "Columns to add: SPLITCOLUMN1, SPLITCOLUMN2, SPLITCOLUMN3\n"
                               "Records: 4\n"
                               "  0 pieces: 1\n  1 piece: 1\n  2 pieces: 1\n  3 pieces: 1\n"
                               "First records:\n"
                               "  \"Ann Lee\" -> \"Ann\" | \"Lee\"\n"
                               "  \"Bo\" -> \"Bo\"\n"
                               "  \"\" -> (no pieces)\n"
                               "  \"O'Neil Di Ko\" -> \"O'Neil\" | \"Di\" | \"Ko\"\n"));
        // There are still three columns: id, FullName and the pre-existing SPLITCOLUMN2. So
        // nothing was dropped or added.
        QCOMPARE(db.columns(s("Contacts")).size(), 3);
    }

    // Exit code 2 marks a bad command line, while the last row fails with 1 once the label is
    // compared with the table's field. Each says value is a substring that standard error must
    // contain.
    void failuresExitWithAClearMessage_data() {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        QTest::newRow("unknown separator")
            << QStringList{s("--separator"), s("tab")} << 2 << s("--separator");
        QTest::newRow("other text without other")
            << QStringList{s("--separator"), s("space"), s("--other"), s("x")} << 2 << s("--other");
        QTest::newRow("two passwords") << QStringList{s("--separator"), s("space"), s("--password"),
                                                      s("a"), s("--password-stdin")}
                                       << 2 << s("once");
        QTest::newRow("label gives the field's name")
            << QStringList{s("--separator"), s("space"), s("--label"), s("fullnam")} << 1
            << s("name of the field being split");
    }
    void failuresExitWithAClearMessage() {
        QFETCH(QStringList, extra);
        QFETCH(int, code);
        QFETCH(QString, says);
        TestDb db;
        db.exec(s("CREATE TABLE Contacts(FullName TEXT); INSERT INTO Contacts VALUES ('a b')"));
        // Renaming the field so it ends in 1 makes the label fullnam produce the column name
        // fullnam1. SQLite matches that name to FullNam1 without regard to case.
        db.exec(s("ALTER TABLE Contacts RENAME COLUMN FullName TO FullNam1"));
        const ToolResult result = tool(QStringList{s("--database"), db.path(), s("--table"),
                                                   s("Contacts"), s("--field"), s("FullNam1")}
                                       << extra);
        QCOMPARE(result.code, code);
        QVERIFY2(result.err.contains(says), qPrintable(result.err));
        // Whatever the failure, the table keeps its single column.
        QCOMPARE(db.columns(s("Contacts")), QStringList{s("FullNam1")});
    }

    void aLockedDatabaseIsReportedAndUnchanged() {
        TestDb db;
        makeContacts(db);
        // This connection holds an exclusive lock while the tool runs, so the tool cannot write.
        db.exec(s("BEGIN EXCLUSIVE"));
        const ToolResult result = tool(splitArguments(db, "space"));
        // Committing releases the lock so the column check below can read the table.
        db.exec(s("COMMIT"));
        QCOMPARE(result.code, 1);
        QVERIFY2(result.err.contains(s("locked")), qPrintable(result.err));
        // Two columns, id and FullName, remain: the locked split added nothing.
        QCOMPARE(db.columns(s("Contacts")).size(), 2);
    }

    void passwordComesFromStandardInput() {
        // SQLite files have no password; a read password must not disturb the split.
        TestDb db;
        makeContacts(db);
        // This single line reaches the tool as its standard input through environment.in.
        QString input = s("secret\n");
        QTextStream in(&input);
        tw::cli::ToolEnvironment environment;
        environment.in = &in;
        const ToolResult result =
            tool(splitArguments(db, "comma") << s("--password-stdin"), environment);
        QCOMPARE(result.code, 0);
        // The stream being at its end shows that the tool consumed the password line.
        QVERIFY(in.atEnd());
    }
};

TARROWIND_TEST_GUILESS_MAIN(ToolSplitTest)
#include "test_tool_split.moc"

/*
 * Runs the command-line tool against SQLite files made for the test and checks its standard
 * output, standard error and exit code. initTestCase builds one shared database, which the
 * listing, dumping and failure tests read. The name test instead builds a fresh file in its own
 * folder for each row, so every row starts from an unsplit table. Rows that need an earlier split
 * run it first, then run the verb under test. Failure rows swap an @ placeholder for the shared
 * file's path before running.
 */
#include "SqliteFixture.h"
#include "TestMain.h"
#include "ToolRunner.h"

#include <QTest>

namespace {

using fixture::runTool;
using fixture::ToolResult;

} // namespace

class CliListingTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Set once in initTestCase and read by later tests; dir keeps the file alive until the test
    // case ends.
    QString path;

  private slots:
    void initTestCase() {
        // The table name has a space, the rows hold a comma, double quotes, an embedded newline
        // and NULLs, and a view sits beside a second table, so both listing and CSV quoting meet
        // edge cases.
        path = fixture::makeDatabase(
            dir, QStringLiteral("shop.db"),
            QStringLiteral("CREATE TABLE [Contacts list](id INTEGER, name TEXT, note TEXT, "
                           "price REAL);"
                           "INSERT INTO [Contacts list] VALUES (1, 'Ann Lee', 'a, \"b\"', 2.5),"
                           "(2, NULL, 'two\nlines', NULL);"
                           "CREATE VIEW v AS SELECT 1;"
                           "CREATE TABLE other(x);"));
    }

    void listsPlainTablesOneALine() {
        const ToolResult result =
            runTool({QStringLiteral("--database"), path, QStringLiteral("--list-tables")});
        QCOMPARE(result.code, 0);
        // The view v is left out, and each table name ends with its own newline.
        QCOMPARE(result.out, QStringLiteral("Contacts list\nother\n"));
        QVERIFY(result.err.isEmpty());
    }

    void dumpsATableAsCsv() {
        const ToolResult result =
            runTool({QStringLiteral("--database"), path, QStringLiteral("--table"),
                     QStringLiteral("Contacts list"), QStringLiteral("--dump")});
        QCOMPARE(result.code, 0);
        // A field with a comma, a quote or a newline is wrapped in double quotes, with inner
        // quotes doubled. NULL becomes an empty field, so row 2 ends in a comma.
        QCOMPARE(result.out, QStringLiteral("id,name,note,price\n"
                                            "1,Ann Lee,\"a, \"\"b\"\"\",2.5\n"
                                            "2,,\"two\nlines\",\n"));
    }

    // A database is opened by the very name it is given: text that a provider string would read
    // as the start of its password key is part of the name, for every verb.
    void everyVerbOpensTheDatabaseByTheNameGiven_data() {
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("verb");
        QTest::addColumn<QString>("output");
        const QStringList split{"--table", "people", "--field", "name", "--separator", "space"};
        QTest::newRow("list") << QStringList{} << QStringList{"--list-tables"} << "people\n";
        QTest::newRow("dump") << QStringList{} << QStringList{"--table", "people", "--dump"}
                              << "name\nAnn Lee\n";
        QTest::newRow("dry run") << QStringList{} << (split + QStringList{"--dry-run"})
                                 << "SPLITCOLUMN2";
        QTest::newRow("split") << QStringList{} << split
                               << "Added columns: SPLITCOLUMN1, SPLITCOLUMN2\n";
        // Undo and list-undo need a split to act on, so their rows run the split first.
        QTest::newRow("undo") << split << QStringList{"--table", "people", "--undo"}
                              << "Removed columns: SPLITCOLUMN1, SPLITCOLUMN2\n";
        QTest::newRow("list undo") << split << QStringList{"--list-undo"} << "people\t";
    }
    void everyVerbOpensTheDatabaseByTheNameGiven() {
        QFETCH(QStringList, first);
        QFETCH(QStringList, verb);
        QFETCH(QString, output);
        QTemporaryDir named;
        const QStringList database{
            QStringLiteral("--database"),
            fixture::makeDatabase(named, QStringLiteral("a;JET OLEDB:Database Password=b.db"),
                                  QStringLiteral("CREATE TABLE people(name TEXT);"
                                                 "INSERT INTO people VALUES ('Ann Lee');"))};
        // The earlier verb must succeed, or the verb under test would meet the wrong state of the
        // file.
        if (!first.isEmpty())
            QCOMPARE(runTool(database + first).code, 0);
        const ToolResult result = runTool(database + verb);
        QVERIFY2(result.code == 0, qPrintable(result.err));
        // Only a fragment is checked, since the dry run and list-undo print more than the expected
        // text.
        QVERIFY2(result.out.contains(output), qPrintable(result.out));
    }

    void failuresGoToStandardErrorWithANonZeroCode_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        const QString missing = QStringLiteral("/nonexistent/x.db");
        QTest::newRow("missing file")
            << QStringList{"--database", missing, "--list-tables"} << "Could not find file";
        QTest::newRow("missing table")
            << QStringList{"--database", "@", "--table", "nope", "--dump"} << "no such table";
        QTest::newRow("no verb") << QStringList{"--database", "@"} << "--list-tables";
        QTest::newRow("no database") << QStringList{"--list-tables"} << "--database";
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << "frobnicate";
    }
    void failuresGoToStandardErrorWithANonZeroCode() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // @ stands for the shared database's path, so these rows fail for the reason they name
        // rather than for a missing file.
        arguments.replaceInStrings(QStringLiteral("@"), path);
        const ToolResult result = runTool(arguments);
        QVERIFY(result.code != 0);
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
        // Nothing reaches standard output when the tool fails.
        QVERIFY(result.out.isEmpty());
    }
};

TARROWIND_TEST_GUILESS_MAIN(CliListingTest)
#include "test_cli_listing.moc"

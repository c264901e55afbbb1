// The command-line tool given what a careless or hostile caller gives it: arguments it would
// take wrongly, paths that SQLite would read as URIs, and an output that cannot be written.
// Each one must end with a message and the right exit code, the database unchanged.
#include "Checksum.h"
#include "SqliteFixture.h"
#include "TestBuildConfig.h"
#include "TestMain.h"
#include "ToolRunner.h"
#include "cli/ToolCommand.h"

#include <QDir>
#include <QProcess>
#include <QTest>

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

fixture::ToolResult tool(const QStringList& arguments) {
    return fixture::runTool(arguments);
}

constexpr auto contactsSql = "CREATE TABLE Contacts(id INTEGER PRIMARY KEY, FullName TEXT);"
                             "INSERT INTO Contacts(FullName) VALUES ('Ann Lee'), ('Bo Di Ko');";

// Waits for the built tool, which must end by itself, not by a signal.
void waitForExit(QProcess& process) {
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
}

} // namespace

class ToolHostileTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString shop;

  private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        shop = fixture::makeDatabase(dir, s("shop.db"), s(contactsSql));
    }

    // Each of these is a wrong call: exit 2, a message that says what is wrong, and the
    // database untouched (not even opened for a split).
    void wrongArgumentsExitTwoAndChangeNothing_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");
        const QStringList split = {s("--database"), s("@"),        s("--table"),    s("Contacts"),
                                   s("--field"),    s("FullName"), s("--separator")};
        QTest::newRow("a value without its option")
            << (split + QStringList{s("space"), s("Part")}) << s("\"Part\"");
        QTest::newRow("a value before the options")
            << (QStringList{s("stray")} + split + QStringList{s("space")}) << s("\"stray\"");
        QTest::newRow("the field twice")
            << (split + QStringList{s("space"), s("--field"), s("id")}) << s("--field once");
        QTest::newRow("the same separator twice")
            << (split + QStringList{s("space"), s("--separator"), s("space")})
            << s("--separator space once");
        QTest::newRow("the label twice")
            << (split + QStringList{s("space"), s("--label"), s("a"), s("--label"), s("b")})
            << s("--label once");
        QTest::newRow("a flag twice")
            << (split + QStringList{s("space"), s("--dry-run"), s("--dry-run")})
            << s("--dry-run once");
        QTest::newRow("other without its text")
            << (split + QStringList{s("other")}) << s("--other");
        QTest::newRow("other with an empty text")
            << (split + QStringList{s("other"), s("--other"), QString()}) << s("--other");
        QTest::newRow("an empty label")
            << (split + QStringList{s("space"), s("--label"), QString()}) << s("--label");
        QTest::newRow("a listing with a stray value")
            << QStringList{s("--database"), s("@"), s("--list-tables"), s("Contacts")}
            << s("\"Contacts\"");
    }
    void wrongArgumentsExitTwoAndChangeNothing() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        arguments.replaceInStrings(s("@"), shop);
        const QByteArray before = fixture::checksum(shop);
        const fixture::ToolResult result = tool(arguments);
        QCOMPARE(result.code, 2);
        QVERIFY2(result.err.contains(says), qPrintable(result.err));
        QVERIFY(result.out.isEmpty());
        QCOMPARE(fixture::checksum(shop), before);
    }

    // Qt would turn bytes that are not valid text into U+FFFD: another file, another separator.
    void argumentBytesThatAreNotTextAreRefused() {
        QString errors;
        QTextStream err(&errors);
        const char* const argv[] = {"tarrowind-split", "--database", "caf\xe9.db", "--list-tables"};
        QVERIFY(!tw::cli::decodeArguments(4, argv, err));
        err.flush();
        QVERIFY2(errors.contains(s("Argument 2")), qPrintable(errors));

        const char* const fine[] = {"tarrowind-split", "--other", "\xc2\xa7"};
        const std::optional<QStringList> decoded = tw::cli::decodeArguments(3, fine, err);
        QVERIFY(decoded);
        QCOMPARE(decoded->last(), s("\u00a7"));
    }

    void argumentBytesThatAreNotTextExitTwo() {
        // The whole tool, as the shell starts it: a file named by bytes that are not UTF-8.
        QProcess process;
        process.setProgram(QStringLiteral("/bin/sh"));
        process.setArguments({s("-c"),
                              s("\"$0\" --database \"$(printf 'caf\\351.db')\" "
                                "--list-tables"),
                              QStringLiteral(TARROWIND_SPLIT_TOOL)});
        process.start();
        waitForExit(process);
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().contains("not valid text"));
    }

    // SQLite reads "file:name?query" as a URI. The tool checks the file by its name, so it
    // must open that very file, never the one the URI names or an in-memory database.
    void pathsThatLookLikeUrisOpenThatFile() {
        QTemporaryDir here;
        fixture::makeDatabase(here, s("file:shop.db"), s(contactsSql));
        fixture::makeDatabase(here, s("shop.db"), s("CREATE TABLE Decoy(FullName TEXT);"));
        fixture::makeDatabase(here, s("file:memory.db?mode=memory"), s(contactsSql));
        const QByteArray decoy = fixture::checksum(here.filePath(s("shop.db")));
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(here.path()));
        const fixture::ToolResult listed =
            tool({s("--database"), s("file:shop.db"), s("--list-tables")});
        const fixture::ToolResult memory =
            tool({s("--database"), s("file:memory.db?mode=memory"), s("--list-tables")});
        const fixture::ToolResult split =
            tool({s("--database"), s("file:shop.db"), s("--table"), s("Contacts"), s("--field"),
                  s("FullName"), s("--separator"), s("space")});
        QVERIFY(QDir::setCurrent(previous));

        QCOMPARE(listed.out, s("Contacts\n"));
        QCOMPARE(memory.out, s("Contacts\n"));
        QCOMPARE(split.code, 0);
        QCOMPARE(split.out, s("Added columns: SPLITCOLUMN1, SPLITCOLUMN2, SPLITCOLUMN3\n"
                              "Records written: 2 of 2\n"));
        const fixture::ToolResult after = tool({s("--database"), here.filePath(s("file:shop.db")),
                                                s("--table"), s("Contacts"), s("--dump")});
        QCOMPARE(after.out, s("id,FullName,SPLITCOLUMN1,SPLITCOLUMN2,SPLITCOLUMN3\n"
                              "1,Ann Lee,Ann,Lee,\n2,Bo Di Ko,Bo,Di,Ko\n"));
        QCOMPARE(fixture::checksum(here.filePath(s("shop.db"))), decoy);
    }

    // A dump taken as a backup that could not be written whole must not be reported good.
    void anOutputThatCannotBeWrittenExitsOne_data() {
        QTest::addColumn<QStringList>("verb");
        QTest::addColumn<bool>("overflowsAPipe");
        QTest::newRow("dump") << QStringList{s("--table"), s("Big"), s("--dump")} << true;
        QTest::newRow("list") << QStringList{s("--list-tables")} << false;
    }
    void anOutputThatCannotBeWrittenExitsOne() {
        QFETCH(QStringList, verb);
        QFETCH(bool, overflowsAPipe);
        // More than a pipe holds, so that the writing goes on after the reader has gone.
        const QString big = dir.filePath(s("big.db"));
        if (!QFile::exists(big))
            fixture::makeDatabase(
                dir, s("big.db"),
                s("CREATE TABLE Big(v TEXT);"
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                  "INSERT INTO Big SELECT 'value number ' || i || ' of the big table' FROM n;"));
        const QStringList arguments = QStringList{s("--database"), big} + verb;

        QProcess full;
        full.setStandardOutputFile(s("/dev/full"));
        full.start(QStringLiteral(TARROWIND_SPLIT_TOOL), arguments);
        waitForExit(full);
        QCOMPARE(full.exitCode(), 1);
        QVERIFY(full.readAllStandardError().contains("could not be written"));

        // A short listing may reach the pipe before the reader goes; a long dump cannot.
        if (!overflowsAPipe)
            return;
        // The reader takes a little and goes away, as "| head" does.
        QProcess closed;
        closed.setProgram(s("/bin/bash"));
        closed.setArguments(QStringList{s("-c"),
                                        s("\"$0\" \"$@\" | head -c 10 >/dev/null; "
                                          "exit \"${PIPESTATUS[0]}\""),
                                        QStringLiteral(TARROWIND_SPLIT_TOOL), s("--database"),
                                        big} +
                            verb);
        closed.start();
        waitForExit(closed);
        QCOMPARE(closed.exitCode(), 1);
        QVERIFY(closed.readAllStandardError().contains("could not be written"));
    }

    // After the commit the split is in the table: a report that cannot be written afterwards
    // fails the tool, but must not tell the person that the table is unchanged.
    void aReportLostAfterTheCommitIsNotCalledUnchanged() {
        const QString path = fixture::makeDatabase(dir, s("committed.db"), s(contactsSql));
        QProcess full;
        full.setStandardOutputFile(s("/dev/full"));
        full.start(QStringLiteral(TARROWIND_SPLIT_TOOL),
                   QStringList{s("--database"), path, s("--table"), s("Contacts"), s("--field"),
                               s("FullName"), s("--separator"), s("space")});
        waitForExit(full);
        const QString err = QString::fromUtf8(full.readAllStandardError());
        QCOMPARE(full.exitCode(), 1);
        QVERIFY2(err.contains(s("done and committed")), qPrintable(err));
        QVERIFY2(!err.contains(s("unchanged")), qPrintable(err));
        const fixture::ToolResult dump =
            tool({s("--database"), path, s("--table"), s("Contacts"), s("--dump")});
        QVERIFY2(dump.out.contains(s("Ann,Lee")), qPrintable(dump.out));
    }
};

TARROWIND_TEST_GUILESS_MAIN(ToolHostileTest)
#include "test_tool_hostile.moc"

// The command-line tool's listing verbs on Access files.
#include "AccessTestFiles.h"
#include "ToolRunner.h"

#include <QTest>

namespace {

using fixture::ToolResult;

// Shorthand for runTool with a default ToolEnvironment, so every case here calls the tool exactly
// as a plain command line would.
ToolResult run(const QStringList& arguments) {
    return fixture::runTool(arguments);
}

} // namespace

class AccessCliTest : public QObject {
    Q_OBJECT
  private slots:
    void listsPlainTablesOnly() {
        const ToolResult result =
            run({QStringLiteral("--database"), accessFile(QStringLiteral("queryTestV1997.mdb")),
                 QStringLiteral("--list-tables")});
        QCOMPARE(result.code, 0);
        // Splitting on newlines and dropping empty parts keeps a trailing newline from adding an
        // empty entry; exactly these three names, in this order, must be listed.
        QCOMPARE(result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 QStringList({QStringLiteral("Table1"), QStringLiteral("Table2"),
                              QStringLiteral("Table3")}));
    }

    void dumpsATable() {
        const ToolResult result =
            run({QStringLiteral("--database"), accessFile(QStringLiteral("testV2000.mdb")),
                 QStringLiteral("--table"), QStringLiteral("Table1"), QStringLiteral("--dump")});
        QCOMPARE(result.code, 0);
        const QStringList lines = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The first line of the dump is the header: the column names joined by commas, with no
        // quoting.
        QCOMPARE(lines.value(0), QStringLiteral("A,B,C,D,E,F,G,H,I"));
        // The first record, printed as comma-separated text: the date gets a midnight time and the
        // last field prints as True.
        QCOMPARE(lines.value(1),
                 QStringLiteral(
                     "abcdefg,hijklmnop,2,222,333333333,444.555,1974-09-21 00:00:00,3.5,True"));
    }

    void aWrongPasswordFailsWithJetsNumber() {
        const ToolResult result =
            run({QStringLiteral("--database"),
                 accessFile(QStringLiteral("password/V2003_with-password.mdb")),
                 QStringLiteral("--password"), QStringLiteral("wrong"),
                 QStringLiteral("--list-tables")});
        // Any nonzero exit code passes. The error output only has to carry the number 3031, and it
        // is printed when the check fails.
        QVERIFY(result.code != 0);
        QVERIFY2(result.err.contains(QLatin1String("3031")), qPrintable(result.err));
    }
};

QTEST_GUILESS_MAIN(AccessCliTest)
#include "test_access_cli.moc"

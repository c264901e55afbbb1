// The command-line tool's listing verbs on Access files.
#include "AccessTestFiles.h"
#include "TestMain.h"
#include "ToolRunner.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using fixture::ToolResult;

// Runs the command-line tool through the shared fixture, with an empty environment unless one is
// given.
ToolResult run(const QStringList& arguments, const tw::cli::ToolEnvironment& environment = {}) {
    return fixture::runTool(arguments, environment);
}

} // namespace

// Drives the tool's listing, dumping and splitting verbs against bundled Access test files and
// checks exit codes and output text.
class AccessCliTest : public QObject {
    Q_OBJECT
  private slots:
    // Exactly three names are expected, one per line; empty parts left by the final newline are
    // dropped before comparing.
    void listsPlainTablesOnly() {
        const ToolResult result =
            run({QStringLiteral("--database"), accessFile(QStringLiteral("queryTestV1997.mdb")),
                 QStringLiteral("--list-tables")});
        QCOMPARE(result.code, 0);
        QCOMPARE(result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 QStringList({QStringLiteral("Table1"), QStringLiteral("Table2"),
                              QStringLiteral("Table3")}));
    }

    // The first output line is the header of column names and the second is the first row, which
    // shows how a date and a boolean are printed.
    void dumpsATable() {
        const ToolResult result =
            run({QStringLiteral("--database"), accessFile(QStringLiteral("testV2000.mdb")),
                 QStringLiteral("--table"), QStringLiteral("Table1"), QStringLiteral("--dump")});
        QCOMPARE(result.code, 0);
        const QStringList lines = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), QStringLiteral("A,B,C,D,E,F,G,H,I"));
        QCOMPARE(lines.value(1),
                 QStringLiteral(
                     "abcdefg,hijklmnop,2,222,333333333,444.555,1974-09-21 00:00:00,3.5,True"));
    }

    // A wrong password must give a non-zero code and put 3031 in the error text; the error text is
    // printed if the check fails.
    void aWrongPasswordFailsWithJetsNumber() {
        const ToolResult result =
            run({QStringLiteral("--database"),
                 accessFile(QStringLiteral("password/V2003_with-password.mdb")),
                 QStringLiteral("--password"), QStringLiteral("wrong"),
                 QStringLiteral("--list-tables")});
        QVERIFY(result.code != 0);
        QVERIFY2(result.err.contains(QLatin1String("3031")), qPrintable(result.err));
    }

    // A password-protected .accdb is Office-encrypted: the split leaves it encrypted under the
    // same password, so only the password reads the new fields.
    void splitsAnEncryptedFileWithThePasswordFromTheEnvironment() {
        // The split writes to the file, so it works on a copy in a temporary folder, made readable
        // and writable by its owner whatever permissions the source had.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("db2013-enc.accdb"));
        QVERIFY(QFile::copy(accessFile(QStringLiteral("encrypted/db2013-enc.accdb")), path));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        tw::cli::ToolEnvironment environment;
        // The password reaches the tool through the environment, not through an argument.
        environment.passwordVariable = QStringLiteral("1234");
        const QStringList table = {QStringLiteral("--database"), path, QStringLiteral("--table"),
                                   QStringLiteral("Customers")};
        // Splitting Field1 at the letter e, with the label Part, adds Part1 and Part2. 'Test'
        // becomes 'T' and 'st', and 'Test2' becomes 'T' and 'st2'.
        const ToolResult split =
            run(table + QStringList{QStringLiteral("--field"), QStringLiteral("Field1"),
                                    QStringLiteral("--separator"), QStringLiteral("other"),
                                    QStringLiteral("--other"), QStringLiteral("e"),
                                    QStringLiteral("--label"), QStringLiteral("Part")},
                environment);
        QCOMPARE(split.code, 0);
        // The password must not be echoed on the error stream.
        QVERIFY2(!split.err.contains(QLatin1String("1234")), qPrintable(split.err));
        const ToolResult dump = run(table + QStringList{QStringLiteral("--dump")}, environment);
        QCOMPARE(dump.code, 0);
        const QStringList lines = dump.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), QStringLiteral("ID,Field1,Part1,Part2"));
        QCOMPARE(lines.value(1), QStringLiteral("1,Test,T,st"));
        QCOMPARE(lines.value(2), QStringLiteral("2,Test2,T,st2"));
        // Without the environment's password the split file cannot be read, so the file is still
        // encrypted after the split.
        const ToolResult without = run(table + QStringList{QStringLiteral("--dump")});
        QVERIFY(without.code != 0);
        QVERIFY2(without.err.contains(QLatin1String("3031")), qPrintable(without.err));
    }
};

TARROWIND_TEST_GUILESS_MAIN(AccessCliTest)
#include "test_access_cli.moc"

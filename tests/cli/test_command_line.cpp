// The programs' conventions as a user and a package see them: --help, --version, the wizard's
// file argument, and the folder the installed wizard reads its shipped files from.

#include "TestMain.h"
#include "cli/ToolCommand.h"
#include "shell/ProgramFolder.h"
#include "shell/WizardCommandLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The exit code and the text written to each stream by one in-process run of the tool.
struct ToolAnswer {
    int code;
    QString out;
    QString err;
};

// Calls tw::cli::runTool directly, with the program name put first as argv would have it, and
// collects both streams into strings.
ToolAnswer runTool(const QStringList& arguments) {
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    const int code = tw::cli::runTool(QStringList{QStringLiteral("tarrowind-split")} + arguments,
                                      outStream, errStream);
    // QTextStream buffers its writes, so the strings hold the full text only after flushing.
    outStream.flush();
    errStream.flush();
    return {code, out, err};
}

// The parsed wizard arguments, together with whatever reading them printed.
struct WizardAnswer {
    tw::shell::WizardArguments arguments;
    QString out;
    QString err;
};

// Unlike runTool above, this passes the arguments without a program name in front.
WizardAnswer readWizard(const QStringList& arguments) {
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    const tw::shell::WizardArguments read =
        tw::shell::readWizardArguments(arguments, outStream, errStream);
    outStream.flush();
    errStream.flush();
    return {read, out, err};
}

// Creates an empty file, making its parent folders first; a failed open is recorded as a failure
// and only this helper returns.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

  private slots:
    // The help text must start with the usage line, name both a file and a PostgreSQL URI, list
    // the exit codes with 2 for wrong arguments, and end with exactly one newline.
    void toolHelpNamesBothKindsOfDatabaseAndTheExitCodes() {
        const ToolAnswer answer = runTool({QStringLiteral("--help")});
        QCOMPARE(answer.code, 0);
        QVERIFY(answer.err.isEmpty());
        QVERIFY(answer.out.startsWith(QStringLiteral("Usage: tarrowind-split [options]\n")));
        QVERIFY(answer.out.contains(QStringLiteral("--database <FILE|URI>")));
        QVERIFY(answer.out.contains(QStringLiteral("postgresql://")));
        QVERIFY(answer.out.contains(QStringLiteral("--version")));
        QVERIFY(answer.out.contains(QStringLiteral("\nExit codes:\n  0  ")));
        QVERIFY(answer.out.contains(QStringLiteral("\n  2  Wrong arguments")));
        QVERIFY(answer.out.endsWith(QLatin1Char('\n')));
        QVERIFY(!answer.out.endsWith(QStringLiteral("\n\n")));
    }

    void versionsAreOneLineEach() {
        const ToolAnswer tool = runTool({QStringLiteral("--version")});
        QCOMPARE(tool.code, 0);
        // TARROWIND_VERSION is pasted into the literal at compile time, so both programs print the
        // same version string.
        QCOMPARE(tool.out, QStringLiteral("tarrowind-split " TARROWIND_VERSION "\n"));
        const WizardAnswer wizard = readWizard({QStringLiteral("--version")});
        // A set exitCode tells the caller to end with that code instead of starting the wizard.
        QCOMPARE(wizard.arguments.exitCode, std::optional<int>(0));
        QCOMPARE(wizard.out, QStringLiteral("tarrowind " TARROWIND_VERSION "\n"));
    }

    void missingDatabaseSaysBothKinds() {
        const ToolAnswer answer = runTool({QStringLiteral("--list-tables")});
        // The failure must use the tool's usage exit code, and the message must name both a file
        // and a URI.
        QCOMPARE(answer.code, tw::cli::usageExitCode);
        QVERIFY(answer.err.contains(QStringLiteral("--database FILE")));
        QVERIFY(answer.err.contains(QStringLiteral("postgresql://")));
    }

    void wizardHelpEndsTheProgramWithItsText() {
        for (const char* option : {"--help", "-h"}) {
            const WizardAnswer answer = readWizard({QString::fromLatin1(option)});
            QCOMPARE(answer.arguments.exitCode, std::optional<int>(0));
            QCOMPARE(answer.out, tw::shell::wizardHelpText());
            QVERIFY(answer.out.startsWith(QStringLiteral("Usage: tarrowind [options] [FILE]\n")));
            QVERIFY(answer.out.endsWith(QLatin1Char('\n')));
        }
    }

    // At most one file name is taken. '--' ends the options, so a name may start with a dash, and
    // a lone dash is itself a name. Two names, an unknown option or an empty name all end with
    // code 2.
    void wizardTakesAtMostOneFile_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode"); // -1: the wizard starts
        QTest::addColumn<QString>("file");
        QTest::newRow("none") << QStringList{} << -1 << QString();
        QTest::newRow("one") << QStringList{QStringLiteral("shop.db")} << -1
                             << QStringLiteral("shop.db");
        QTest::newRow("dash after --")
            << QStringList{QStringLiteral("--"), QStringLiteral("-odd.mdb")} << -1
            << QStringLiteral("-odd.mdb");
        QTest::newRow("lone dash") << QStringList{QStringLiteral("-")} << -1 << QStringLiteral("-");
        QTest::newRow("two") << QStringList{QStringLiteral("a.db"), QStringLiteral("b.db")} << 2
                             << QString();
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--list-tables")} << 2 << QString();
        QTest::newRow("empty name") << QStringList{QString()} << 2 << QString();
    }
    void wizardTakesAtMostOneFile() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, file);
        const WizardAnswer answer = readWizard(arguments);
        QCOMPARE(answer.arguments.exitCode.value_or(-1), exitCode);
        QCOMPARE(answer.arguments.databaseToOpen, file);
        QVERIFY(answer.out.isEmpty());
        // Only the code 2 rows write to the error stream, and no row writes to standard output.
        QCOMPARE(answer.err.isEmpty(), exitCode != 2);
    }

    // Files are placed step by step, so programFolder must choose between the executable's folder
    // and the data folder reached through the relative path.
    void programFolderFindsTheShippedFiles() {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString bin = root.filePath(QStringLiteral("usr/bin"));
        const QString data = root.filePath(QStringLiteral("usr/share/tarrowind"));
        const QString relative = QStringLiteral("../share/tarrowind");
        QVERIFY(QDir().mkpath(bin));

        // Neither place holds anything: the executable's folder, as before.
        QCOMPARE(tw::shell::programFolder(bin, relative), QDir::cleanPath(bin));

        // Installed: the data folder, reached from wherever the tree was put.
        touch(data + QStringLiteral("/Samples/sample.mdb"));
        // A trailing slash on the executable's folder still leads to the same cleaned data path.
        QCOMPARE(tw::shell::programFolder(bin + QLatin1Char('/'), relative), QDir::cleanPath(data));

        // A program with its files beside it (a build tree, a copied folder) keeps them.
        touch(bin + QStringLiteral("/HAND-M.CUR"));
        // Once a file sits beside the executable, that folder wins over the filled data folder; an
        // empty relative path gives it too.
        QCOMPARE(tw::shell::programFolder(bin, relative), QDir::cleanPath(bin));
        QCOMPARE(tw::shell::programFolder(bin, QString()), QDir::cleanPath(bin));
    }

    // Here share/tarrowind exists but is a file, so the executable's folder is returned.
    void programFolderIgnoresADataPathThatIsAFile() {
        QTemporaryDir root;
        const QString bin = root.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        touch(root.filePath(QStringLiteral("share/tarrowind")));
        QCOMPARE(tw::shell::programFolder(bin, QStringLiteral("../share/tarrowind")),
                 QDir::cleanPath(bin));
    }
};

TARROWIND_TEST_GUILESS_MAIN(CommandLineTest)
#include "test_command_line.moc"

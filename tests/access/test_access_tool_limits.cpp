// The command-line tool splitting an Access file under limits that come from outside: a
// file-size limit (ulimit -f, SIGXFSZ) reached at several points of the change, an interrupt
// (Ctrl-C, SIGTERM) while it writes, and an ordinary user's missing rights. Each ends with a
// plain message, the file byte for byte as it was, and neither lock file nor copy left.
#include "AccessBuiltTable.h"
#include "TestBuildConfig.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace access_write;
using namespace tw::engine;

namespace {

struct ToolRun {
    int code = -1;
    bool crashed = false;
    QString err;
};

QStringList splitArguments(const QString& path) {
    return {QStringLiteral("--database"),  path,
            QStringLiteral("--table"),     builtTable,
            QStringLiteral("--field"),     QStringLiteral("a"),
            QStringLiteral("--separator"), QStringLiteral("space")};
}

void startTool(QProcess& process, const QString& path, const std::function<void()>& inChild = {}) {
    if (inChild)
        process.setChildProcessModifier(inChild);
    process.start(QStringLiteral(TARROWIND_SPLIT_TOOL), splitArguments(path));
    QVERIFY(process.waitForStarted());
}

ToolRun finish(QProcess& process) {
    ToolRun run;
    if (!process.waitForFinished(120000))
        qFatal("the split tool did not finish");
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.code = process.exitCode();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

ToolRun runTool(const QString& path, const std::function<void()>& inChild = {}) {
    QProcess process;
    startTool(process, path, inChild);
    return finish(process);
}

QString copyPathOf(const QString& path) {
    return QFileInfo(path).dir().filePath(QStringLiteral(".") + QFileInfo(path).fileName() +
                                          QStringLiteral(".tarrowind-new"));
}

} // namespace

class AccessToolLimitsTest : public QObject {
    Q_OBJECT
    QTemporaryDir built_;
    QString growing_; // a table whose split grows the file well past its size
    QString large_;   // a table whose split takes a while

    QString freshCopy(const QString& from, const QTemporaryDir& dir) {
        const QString path = dir.filePath(QFileInfo(from).fileName());
        QFile::remove(path);
        QFile::copy(from, path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

  private slots:
    void initTestCase() {
        growing_ = buildTable(built_.path(), QStringLiteral("growing.mdb"), 1500, [](int r) {
            return QStringLiteral("a b c d e f g h i j k l m n o p q r s t u %1").arg(r % 10);
        });
        large_ = buildTable(built_.path(), QStringLiteral("large.mdb"), 40000, [](int r) {
            return QStringLiteral("word%1 another%2 third").arg(r).arg(r % 97);
        });
    }

    // The limit lands in the copy, at its last byte, right at its end (the first page the
    // split adds) and a little past it (pages written at the end).
    void aFileSizeLimitEndsTheSplitCleanly_data() {
        QTest::addColumn<double>("limit"); // in sizes of the file, plus pages
        QTest::addColumn<int>("pages");
        QTest::newRow("in the copy") << 0.5 << 0;
        QTest::newRow("at the copy's last byte") << 1.0 << -1;
        QTest::newRow("at the copy's end") << 1.0 << 0;
        QTest::newRow("a few pages past it") << 1.0 << 8;
    }
    void aFileSizeLimitEndsTheSplitCleanly() {
        QFETCH(double, limit);
        QFETCH(int, pages);
        QTemporaryDir dir;
        const QString path = freshCopy(growing_, dir);
        const QByteArray before = fileChecksum(path);
        const qint64 size = QFileInfo(path).size();
        const rlim_t bytes = rlim_t(qint64(double(size) * limit) + qint64(pages) * 4096);
        const ToolRun run = runTool(path, [bytes] {
            const struct rlimit most { bytes, bytes };
            ::setrlimit(RLIMIT_FSIZE, &most);
        });
        QVERIFY2(!run.crashed, "the tool died at the limit instead of saying so");
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(QLatin1String("largest file")), qPrintable(run.err));
        QVERIFY2(run.err.contains(QLatin1String("unchanged")), qPrintable(run.err));
        QCOMPARE(fileChecksum(path), before);
        QCOMPARE(namesIn(dir.path()), QStringList{QStringLiteral("growing.mdb")});
    }

    // Ctrl-C or SIGTERM in the middle of the split: undone as the wizard's cancel undoes it,
    // with the shell's code for a process a signal ended. A later run then just works.
    void anInterruptUndoesTheSplit_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("Ctrl-C") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }
    void anInterruptUndoesTheSplit() {
        QFETCH(int, signal);
        QTemporaryDir dir;
        const QString path = freshCopy(large_, dir);
        const QByteArray before = fileChecksum(path);
        QProcess process;
        startTool(process, path);
        // Once its copy is there the tool is writing.
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(copyPathOf(path)) && process.state() == QProcess::Running &&
               waited.elapsed() < 60000)
            QThread::msleep(2);
        QThread::msleep(30);
        const bool landed = process.state() == QProcess::Running;
        ::kill(pid_t(process.processId()), signal);
        const ToolRun run = finish(process);
        if (!landed)
            QSKIP("the split ended before the signal could reach it");
        QVERIFY(!run.crashed);
        QCOMPARE(run.code, 128 + signal);
        QVERIFY2(run.err.contains(QLatin1String("undone")), qPrintable(run.err));
        QCOMPARE(fileChecksum(path), before);
        QCOMPARE(namesIn(dir.path()), QStringList{QStringLiteral("large.mdb")});

        // A split that runs to its end leaves the file as it was beside it, for undo.
        const ToolRun again = runTool(path);
        QVERIFY2(again.code == 0, qPrintable(again.err));
        QCOMPARE(namesIn(dir.path()),
                 (QStringList{QStringLiteral("large.before-split.mdb"), QStringLiteral("large.mdb"),
                              QStringLiteral("large.mdb.tarrowind-undo")}));
        QCOMPARE(fileChecksum(dir.filePath(QStringLiteral("large.before-split.mdb"))), before);
    }

    // An ordinary user who owns the file but is not in its group: a copy could not keep that
    // group, so the split is refused.
    void aGroupTheCopyCannotKeepIsRefused() {
        if (::geteuid() != 0)
            QSKIP("the test gives the file to another user, which needs root");
        QTemporaryDir dir;
        const QString path = freshCopy(growing_, dir);
        constexpr uid_t nobody = 65534;
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
        QCOMPARE(::chown(QFile::encodeName(path).constData(), nobody, 0), 0);
        const QByteArray before = fileChecksum(path);
        const ToolRun run = runTool(path, [] {
            ::setgroups(0, nullptr);
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(99);
        });
        QVERIFY2(run.code == 1, qPrintable(run.err));
        QVERIFY2(run.err.contains(QLatin1String("another user or group")), qPrintable(run.err));
        QCOMPARE(fileChecksum(path), before);
        QCOMPARE(namesIn(dir.path()), QStringList{QStringLiteral("growing.mdb")});
    }
};

TARROWIND_TEST_GUILESS_MAIN(AccessToolLimitsTest)
#include "test_access_tool_limits.moc"

// kill -9 at random moments of a split of a large Access table: each time the file is either
// exactly the old one or exactly the completely split one, and all three readers read it; the
// lock file and copy a kill leaves are removed by the next run, whenever the kill came.
#include "AccessBuiltTable.h"
#include "AccessWriteSupport.h"
#include "TestBuildConfig.h"
#include "TestMain.h"
#include "TestNeeds.h"
#include "engines/access/file/LockFile.h"
#include "engines/access/table/RecordAppender.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace access_write;
using namespace tw::engine;
namespace {
// Not at global scope, where the name is POSIX's access().
namespace access = tw::access;
} // namespace

namespace {

const QString table = QStringLiteral("Table");

QString buildLargeTable(const QTemporaryDir& dir, int records) {
    const QString path = copyOf(dir, QStringLiteral("delTestV2003.mdb"));
    access::AccessWriter writer(path, {}, table);
    {
        access::RecordAppender appender(writer.table());
        for (int r = 0; r < records; ++r)
            appender.append({QStringLiteral("word%1 another%2 third").arg(r).arg(r % 97),
                             QStringLiteral("other %1").arg(r)});
    }
    writer.commit();
    return path;
}

QStringList splitArguments(const QString& path) {
    return {path, table, QStringLiteral("a"), QStringLiteral("Part"), QStringLiteral("3")};
}

void checkReadable(const QString& path) {
    checkReadersAgree(path, table);
}

quint32 seedOfRun() {
    const QByteArray given = qgetenv("TARROWIND_SEED");
    const quint32 seed = given.isEmpty() ? QRandomGenerator::global()->generate() : given.toUInt();
    qInfo("seed %u (set TARROWIND_SEED=%u to repeat)", seed, seed);
    return seed;
}

} // namespace

class AccessWriteKillTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { TARROWIND_REQUIRE_NEEDS(); }
    void aKilledSplitLeavesTheOldFileOrTheNewOne() {
        QRandomGenerator random(seedOfRun());

        QTemporaryDir dir;
        const QString base = buildLargeTable(dir, 40000);
        const QByteArray oldSum = fileChecksum(base);
        const QString work = dir.filePath(QStringLiteral("work.mdb"));
        const QString lock = access::FileReplacement::lockPathFor(work);
        const QString copy = dir.filePath(QStringLiteral(".work.mdb.tarrowind-new"));

        // One whole run: its result and how long it takes.
        QVERIFY(QFile::copy(base, work));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(QProcess::execute(QStringLiteral(TARROWIND_WRITE_TOOL), splitArguments(work)), 0);
        const qint64 whole = timer.elapsed();
        const QByteArray newSum = fileChecksum(work);
        QVERIFY(newSum != oldSum);
        checkReadable(work);

        int midRun = 0;
        int sawOld = 0;
        int sawNew = 0;
        int leftLock = 0;
        for (int round = 0; round < 8; ++round) {
            QFile::remove(work);
            QFile::remove(lock);
            QFile::remove(copy);
            QVERIFY(QFile::copy(base, work));
            QProcess process;
            process.start(QStringLiteral(TARROWIND_WRITE_TOOL), splitArguments(work));
            QVERIFY(process.waitForStarted());
            const int delay = random.bounded(int(whole * 11 / 10) + 1);
            QThread::msleep(ulong(delay));
            ::kill(pid_t(process.processId()), SIGKILL);
            process.waitForFinished();
            const bool wasWriting = QFile::exists(copy);
            const QByteArray sum = fileChecksum(work);
            qInfo("kill after %d ms of %lld: %s%s", delay, whole,
                  sum == oldSum   ? "old file"
                  : sum == newSum ? "new file"
                                  : "NEITHER",
                  wasWriting ? ", mid-run (its copy was being written)" : "");
            QVERIFY2(sum == oldSum || sum == newSum, "the file is neither the old nor the new one");
            midRun += wasWriting ? 1 : 0;
            sawOld += sum == oldSum ? 1 : 0;
            sawNew += sum == newSum ? 1 : 0;
            // A kill leaves our lock file (and the copy, mid-run). Nothing holds that lock any
            // more, so the next run recognises both as left by a dead run of ours, removes
            // them and goes on.
            if (QFile::exists(lock)) {
                ++leftLock;
                { access::AccessWriter writer(work, {}, table); }
                QVERIFY(!QFile::exists(lock));
                QVERIFY(!QFile::exists(copy));
                QCOMPARE(fileChecksum(work), sum);
            }
        }
        QVERIFY2(midRun > 0, "no kill landed while the split was writing");
        QVERIFY(sawOld > 0);
        QVERIFY2(leftLock > 0, "no kill left a lock file behind");
    }

    // kill -9 at random moments of a process that takes the lock and lets it go, over and
    // over: whatever moment the kill came at, the next run takes the lock (a lock file left
    // half made would be refused as another program's, until someone deleted it by hand).
    void aKilledLockIsNeverTakenForAnotherProgramsLock() {
        QRandomGenerator random(seedOfRun());
        QTemporaryDir dir;
        const QString database = QStringLiteral("work.mdb");
        const QString lock = access::FileReplacement::lockPathFor(dir.filePath(database));
        int leftLock = 0;
        for (int round = 0; round < 200; ++round) {
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0)
                for (;;)
                    access::LockFile taken(lock, database);
            ::usleep(useconds_t(random.bounded(3000)));
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            leftLock += QFile::exists(lock) ? 1 : 0;
            try {
                access::LockFile next(lock, database);
            } catch (const EngineError& error) {
                QFAIL(
                    qPrintable(QStringLiteral("round %1: %2").arg(round).arg(error.description())));
            }
            QVERIFY(!QFile::exists(lock));
        }
        QVERIFY2(leftLock > 0, "no kill left a lock file behind");
    }
};

TARROWIND_TEST_GUILESS_MAIN(AccessWriteKillTest)
#include "test_access_write_kill.moc"

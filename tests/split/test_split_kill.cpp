// A split killed at any moment leaves a sound database in which every record is either fully
// written or untouched: the built command-line tool is killed while it runs.
#include "SplitFixture.h"
#include "TestBuildConfig.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

using splittest::TestDb;

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

constexpr int records = 200000;
constexpr int kills = 4;

QStringList splitArguments(const QString& path) {
    return {s("--database"), path,   s("--table"),     s("t"),
            s("--field"),    s("v"), s("--separator"), s("space")};
}

// Runs the tool on `path`; kills it after `killAfterMs` unless that is negative. True when
// the kill found the tool still running, so that it landed in the middle of the split.
bool runTool(const QString& path, int killAfterMs, const QStringList& more = {}) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(TARROWIND_SPLIT_TOOL),
                  more.isEmpty() ? splitArguments(path)
                                 : QStringList{s("--database"), path, s("--table"), s("t")} + more);
    if (!process.waitForStarted())
        qFatal("the split tool did not start");
    bool landed = false;
    if (killAfterMs >= 0) {
        QThread::msleep(static_cast<unsigned long>(killAfterMs));
        landed = process.state() == QProcess::Running;
        process.kill();
    }
    if (!process.waitForFinished(120000))
        qFatal("the split tool did not finish");
    return landed && process.exitStatus() == QProcess::CrashExit;
}

// A fixed seed unless TARROWIND_KILL_SEED names one, so that a failure can be replayed.
quint32 killSeed() {
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("TARROWIND_KILL_SEED").toUInt(&ok);
    return ok ? seed : 20261208u;
}

// Either the table is as it was, or every record holds all its pieces.
void checkWholeOrUntouched(const QString& path, bool mustBeDone) {
    const TestDb db(path);
    QCOMPARE(db.rows(s("PRAGMA integrity_check")).first().first(), s("ok"));
    const QStringList columns = db.columns(s("t"));
    if (columns == QStringList{s("v")}) {
        QVERIFY(!mustBeDone);
        return;
    }
    QCOMPARE(columns,
             (QStringList{s("v"), s("SPLITCOLUMN1"), s("SPLITCOLUMN2"), s("SPLITCOLUMN3")}));
    QCOMPARE(db.rows(s("SELECT count(*) FROM t WHERE SPLITCOLUMN1 IS NULL OR SPLITCOLUMN2 IS "
                       "NULL OR SPLITCOLUMN1 || ' ' || SPLITCOLUMN2 || coalesce(' ' || "
                       "SPLITCOLUMN3, '') IS NOT v"))
                 .first()
                 .first(),
             QVariant(qint64(0)));
}

// The pieces of the first split (at spaces) or of the second (at spaces and r's, one more).
QString piecesOf(int split) {
    return split == 1 ? s("SPLITCOLUMN1 || ' ' || SPLITCOLUMN2 || coalesce(' ' || SPLITCOLUMN3, "
                          "'') IS NOT v")
                      : s("SPLITCOLUMN1 <> '' OR 'r' || SPLITCOLUMN2 || ' ' || SPLITCOLUMN3 || "
                          "coalesce(' ' || SPLITCOLUMN4, '') IS NOT v");
}

// Either the second split is still there whole, or the table is back as the first left it.
void checkSplitOrRestored(const QString& path) {
    const TestDb db(path);
    QCOMPARE(db.rows(s("PRAGMA integrity_check")).first().first(), s("ok"));
    const QStringList columns = db.columns(s("t"));
    const int split = columns.size() == 4 ? 1 : 2;
    QCOMPARE(columns.size(), split == 1 ? 4 : 5);
    QCOMPARE(db.rows(s("SELECT count(*) FROM t WHERE %1").arg(piecesOf(split))).first().first(),
             QVariant(qint64(0)));
}

const QStringList undoArguments{s("--undo")};

} // namespace

class SplitKillTest : public QObject {
    Q_OBJECT
  private slots:
    void aKilledSplitLeavesEveryRecordWholeOrUntouched() {
        TestDb pristine;
        pristine.exec(s("CREATE TABLE t(v TEXT); WITH RECURSIVE x(n) AS (SELECT 1 UNION ALL "
                        "SELECT n + 1 FROM x WHERE n < %1) INSERT INTO t SELECT 'r' || n || ' ' "
                        "|| (n % 5) || CASE WHEN n % 2 THEN ' z' ELSE '' END FROM x")
                          .arg(records));
        const QString work = pristine.path() + s(".work");

        QVERIFY(QFile::copy(pristine.path(), work));
        QElapsedTimer timer;
        timer.start();
        runTool(work, -1);
        const auto whole = int(timer.elapsed());
        checkWholeOrUntouched(work, true);

        const quint32 seed = killSeed();
        qInfo("kill seed %u (set TARROWIND_KILL_SEED to replay); a whole run took %d ms", seed,
              whole);
        QRandomGenerator random(seed);
        int landed = 0;
        for (int k = 0; k < kills; ++k) {
            QFile::remove(work);
            QFile::remove(work + s("-journal"));
            QVERIFY(QFile::copy(pristine.path(), work));
            const int at = random.bounded(whole / 20 + 1, std::max(whole / 20 + 2, whole * 3 / 4));
            const bool midRun = runTool(work, at);
            qInfo("kill %d after %d ms: %s", k + 1, at, midRun ? "mid-run" : "after the end");
            landed += midRun ? 1 : 0;
            checkWholeOrUntouched(work, false);
        }
        QVERIFY2(landed > 0, "no kill landed while the split was running");
    }

    // An undo killed at any moment leaves the table split or restored, never a mix: it is one
    // transaction, and the undo file is marked only after its commit.
    void aKilledUndoLeavesTheTableSplitOrRestored() {
        TestDb pristine;
        pristine.exec(s("CREATE TABLE t(v TEXT); WITH RECURSIVE x(n) AS (SELECT 1 UNION ALL "
                        "SELECT n + 1 FROM x WHERE n < %1) INSERT INTO t SELECT 'r' || n || ' ' "
                        "|| (n % 5) || CASE WHEN n % 2 THEN ' z' ELSE '' END FROM x")
                          .arg(records));
        runTool(pristine.path(), -1);
        runTool(pristine.path(), -1,
                {s("--field"), s("v"), s("--pattern"), s("[ r]")}); // drops the first's columns
        checkSplitOrRestored(pristine.path());
        const QString work = pristine.path() + s(".undo-work");
        const auto fresh = [&] {
            for (const QString& suffix : {QString(), s(".tarrowind-undo")}) {
                QFile::remove(work + suffix);
                QFile::remove(work + suffix + s("-journal"));
                QVERIFY(QFile::copy(pristine.path() + suffix, work + suffix));
            }
        };
        fresh();
        QElapsedTimer timer;
        timer.start();
        runTool(work, -1, undoArguments);
        const auto whole = int(timer.elapsed());
        QCOMPARE(TestDb(work).columns(s("t")).size(), 4);
        checkSplitOrRestored(work);

        QRandomGenerator random(killSeed());
        int landed = 0;
        for (int k = 0; k < kills; ++k) {
            fresh();
            const int at = random.bounded(whole / 20 + 1, std::max(whole / 20 + 2, whole * 3 / 4));
            const bool midRun = runTool(work, at, undoArguments);
            qInfo("undo kill %d after %d ms of %d: %s", k + 1, at, whole,
                  midRun ? "mid-run" : "after the end");
            landed += midRun ? 1 : 0;
            checkSplitOrRestored(work);
        }
        QVERIFY2(landed > 0, "no kill landed while the undo was running");
    }
};

TARROWIND_TEST_GUILESS_MAIN(SplitKillTest)
#include "test_split_kill.moc"

#include "AccessTestFiles.h"
#include "test_split_support.h"

#include "split/SplitRun.h"
#include "split/ToolCommand.h"

#include <QTemporaryDir>
#include <QTest>

// Until the Access engine writes, a split of an Access table is a known limit: it is said with
// a plain message before the run starts (not an error report), the dry run says the same, and
// the file stays exactly as it was.
class SplitAccessTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    QString writableCopy(const QString& name) {
        const QString path = dir.filePath(name);
        QFile::remove(path);
        if (!QFile::copy(accessFile(name), path))
            qFatal("cannot copy %s", qPrintable(name));
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
        return path;
    }

  private slots:
    void finishSaysSoBeforeTheRunStarts_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("Jet 4") << QStringLiteral("testV2000.mdb");
        QTest::newRow("ACE") << QStringLiteral("testV2007.accdb");
    }
    void finishSaysSoBeforeTheRunStarts() {
        QFETCH(QString, file);
        const QString path = writableCopy(file);
        const QByteArray before = fileChecksum(path);

        splittest::RecordingPage page;
        splittest::RecordingReports reports;
        const tw::split::SplitOutcome outcome =
            tw::split::runSplit(page, QStringLiteral("Table1"), QStringLiteral("`A`"),
                                {path, QString()}, reports, reports);

        QVERIFY(!outcome.finished);
        QVERIFY(outcome.added.isEmpty());
        QVERIFY(reports.reports.isEmpty());
        QCOMPARE(reports.messages.size(), 1);
        QVERIFY2(reports.messages.front().contains(QStringLiteral("cannot change them yet")),
                 qPrintable(reports.messages.front()));
        QVERIFY(page.running.isEmpty()); // the run never started
        QCOMPARE(page.unbinds, 0);
        QCOMPARE(page.caption, QStringLiteral("Finish"));
        QCOMPARE(fileChecksum(path), before);
    }

    void theToolSaysSoInTheDryRunAndTheSplit() {
        const QString path = writableCopy(QStringLiteral("testV2000.mdb"));
        const QByteArray before = fileChecksum(path);
        for (const bool dryRun : {true, false}) {
            QString out;
            QString err;
            QTextStream outStream(&out);
            QTextStream errStream(&err);
            QStringList arguments{QStringLiteral("tarrowind-split"),
                                  QStringLiteral("--database"),
                                  path,
                                  QStringLiteral("--table"),
                                  QStringLiteral("Table1"),
                                  QStringLiteral("--field"),
                                  QStringLiteral("A"),
                                  QStringLiteral("--separator"),
                                  QStringLiteral("space")};
            if (dryRun)
                arguments << QStringLiteral("--dry-run");
            QCOMPARE(tw::split::runTool(arguments, outStream, errStream), 1);
            errStream.flush();
            outStream.flush();
            QVERIFY2(err.contains(QStringLiteral("cannot change them yet")), qPrintable(err));
            QVERIFY2(!err.contains(QStringLiteral("(step ")), qPrintable(err)); // not a report
            if (dryRun) // what the split would cut is still shown
                QVERIFY2(out.contains(QStringLiteral("Columns to add: SPLITCOLUMN1")),
                         qPrintable(out));
        }
        QCOMPARE(fileChecksum(path), before);
    }
};

QTEST_MAIN(SplitAccessTest)
#include "test_split_access.moc"

/*
 * Checks that a split asked of an Access table stops before anything happens, both when the split
 * run is called directly and when it goes through the command-line tool. Each case works on a
 * writable copy of a test file in a temporary folder. A checksum taken before and after shows
 * whether any write touched the file. The recording view and reports show whether the run started,
 * which message was shown and whether an error report was made.
 */
#include "AccessTestFiles.h"
#include "ToolRunner.h"
#include "test_split_support.h"

#include "split/SplitRun.h"

#include <QTemporaryDir>
#include <QTest>

// Until the Access engine writes, a split of an Access table is a known limit: it is said with
// a plain message before the run starts (not an error report), the dry run says the same, and
// the file stays exactly as it was.
class SplitAccessTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // Copies a test file into the temporary folder, replacing a copy an earlier data row left, and
    // gives the owner write permission, so the refusal cannot come from a read-only file. The
    // whole program aborts if the copy fails.
    QString writableCopy(const QString& name) {
        const QString path = dir.filePath(name);
        QFile::remove(path);
        if (!QFile::copy(accessFile(name), path))
            qFatal("cannot copy %s", qPrintable(name));
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
        return path;
    }

  private slots:
    void theRunSaysSoBeforeItStarts_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("Jet 4") << QStringLiteral("testV2000.mdb");
        QTest::newRow("ACE") << QStringLiteral("testV2007.accdb");
    }
    void theRunSaysSoBeforeItStarts() {
        QFETCH(QString, file);
        const QString path = writableCopy(file);
        const QByteArray before = fileChecksum(path);

        splittest::RecordingView view;
        splittest::RecordingReports reports;
        tw::split::SplitRequest request;
        // The location's second part is empty, and the field list names one column in backquotes.
        request.location = {path, QString()};
        request.table = QStringLiteral("Table1");
        request.fieldList = QStringLiteral("`A`");
        const tw::split::SplitOutcome outcome =
            tw::split::runSplit(request, view, reports, reports);

        QVERIFY(!outcome.finished);
        QVERIFY(outcome.added.isEmpty());
        // No error report, exactly one shown message, and no progress value reached the view.
        QVERIFY(reports.reports.empty());
        QCOMPARE(reports.shown.size(), 1);
        QVERIFY2(reports.shown.front().contains(QStringLiteral("cannot change them yet")),
                 qPrintable(reports.shown.front()));
        QVERIFY(view.values.isEmpty()); // nothing ran
        QCOMPARE(fileChecksum(path), before);
    }

    void theToolSaysSoInTheDryRunAndTheSplit() {
        const QString path = writableCopy(QStringLiteral("testV2000.mdb"));
        const QByteArray before = fileChecksum(path);
        // The same arguments run twice, first with --dry-run and then without it. Both runs must
        // exit with 1, and the checksum is compared only after both.
        for (const bool dryRun : {true, false}) {
            QStringList arguments{QStringLiteral("--database"),  path,
                                  QStringLiteral("--table"),     QStringLiteral("Table1"),
                                  QStringLiteral("--field"),     QStringLiteral("A"),
                                  QStringLiteral("--separator"), QStringLiteral("space")};
            if (dryRun)
                arguments << QStringLiteral("--dry-run");
            const fixture::ToolResult result = fixture::runTool(arguments);
            QCOMPARE(result.code, 1);
            QVERIFY2(result.err.contains(QStringLiteral("cannot change them yet")),
                     qPrintable(result.err));
            // The error text must hold no "(step " part; the check uses this to tell the plain
            // message apart from an error report.
            QVERIFY2(!result.err.contains(QStringLiteral("(step ")), qPrintable(result.err));
            if (dryRun) // what the split would cut is still shown
                QVERIFY2(result.out.contains(QStringLiteral("Columns to add: SPLITCOLUMN1")),
                         qPrintable(result.out));
        }
        QCOMPARE(fileChecksum(path), before);
    }
};

QTEST_MAIN(SplitAccessTest)
#include "test_split_access.moc"

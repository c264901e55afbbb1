#include "AccessTestFiles.h"
#include "test_split_support.h"

#include "split/SplitRun.h"

#include <QTemporaryDir>
#include <QTest>

// Until the Access engine writes, a split of an Access table must stop before its first change
// with one report that says why, and leave the file exactly as it was.
class SplitAccessTest : public QObject {
    Q_OBJECT
  private slots:
    void accessFilesAreRefusedBeforeAnyChange() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("testV2000.mdb"));
        QVERIFY(QFile::copy(accessFile(QStringLiteral("testV2000.mdb")), path));
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
        const QByteArray before = fileChecksum(path);

        splittest::RecordingView view;
        splittest::RecordingReports reports;
        tw::split::SplitRequest request;
        request.location = {path, QString()};
        request.table = QStringLiteral("Table1");
        request.fieldList = QStringLiteral("`A`");
        const tw::split::SplitOutcome outcome =
            tw::split::runSplit(request, view, reports, reports);

        QVERIFY(!outcome.finished);
        QVERIFY(outcome.added.isEmpty());
        QCOMPARE(reports.lines().size(), 1);
        QVERIFY2(reports.lines().front().contains(QStringLiteral("cannot be changed yet")),
                 qPrintable(reports.lines().front()));
        QVERIFY(reports.shown.isEmpty());
        QCOMPARE(fileChecksum(path), before);
    }
};

QTEST_MAIN(SplitAccessTest)
#include "test_split_access.moc"

// The files the build puts beside the wizard are the ones the wizard can use: the hand cursor,
// the skin, the splash picture and the sample database with contacts worth splitting.

#include "SqliteFixture.h"
#include "TestMain.h"
#include "engine/EngineRegistry.h"
#include "shell/Settings.h"
#include "shell/SkinFile.h"
#include "shell/Splash.h"
#include "shell/WindowLook.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString programFolder = QStringLiteral(TARROWIND_PROGRAM_FOLDER);

qint64 count(const fixture::TestDb& db, const char* sql) {
    return db.rows(QString::fromUtf8(sql)).first().first().toLongLong();
}

} // namespace

class LookShippedTest : public QObject {
    Q_OBJECT

  private slots:
    void handCursorPointsWithItsFingertip() {
        const std::optional<QCursor> hand = tw::shell::loadHandCursor(programFolder);
        QVERIFY(hand);
        const QImage picture = hand->pixmap().toImage();
        QCOMPARE(picture.size(), QSize(32, 32));
        QVERIFY(qAlpha(picture.pixel(hand->hotSpot())) > 0);
        QCOMPARE(qAlpha(picture.pixel(31, 31)), 0);
    }

    void skinIsAStyleSheet() {
        QVERIFY(tw::shell::readSkinFile(programFolder + QLatin1String(tw::shell::skinFile)));
    }

    void splashPictureShows() {
        QTemporaryDir dir;
        tw::shell::Settings settings(std::make_unique<QSettings>(
            dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
        tw::shell::Splash splash(settings, programFolder);
        QVERIFY(splash.prepare());
        QVERIFY(splash.width() >= 300 && splash.height() >= 200);
    }

    void sampleDatabaseHasContactsWorthSplitting() {
        const auto db = tw::engine::openDatabase(
            {programFolder + QStringLiteral("/Samples/sample.mdb"), {}, false});
        QStringList tables;
        for (const tw::engine::TableEntry& table : db->tables())
            if (table.type == QLatin1String("TABLE"))
                tables << table.name;
        QCOMPARE(tables, (QStringList{QStringLiteral("Contacts"), QStringLiteral("Suppliers")}));

        const fixture::TestDb sample(programFolder + QStringLiteral("/Samples/sample.mdb"));
        QVERIFY(count(sample, "SELECT count(*) FROM Contacts") >= 2000);
        for (int words = 1; words <= 4; ++words) {
            const QByteArray sql = "SELECT count(*) FROM Contacts WHERE FullName <> '' AND "
                                   "length(FullName) - "
                                   "length(replace(FullName, ' ', '')) = " +
                                   QByteArray::number(words - 1);
            QVERIFY2(count(sample, sql.constData()) > 0, sql.constData());
        }
        QCOMPARE(count(sample, "SELECT count(*) FROM Contacts WHERE length(FullName) - "
                               "length(replace(FullName, ' ', '')) > 3"),
                 0);
        QVERIFY(count(sample, "SELECT count(*) FROM Contacts WHERE FullName IS NULL") > 0);
        QVERIFY(count(sample, "SELECT count(*) FROM Contacts WHERE FullName = ''") > 0);
        QVERIFY(count(sample, "SELECT count(*) FROM Contacts WHERE FullName LIKE '%''%'") > 0);
        QVERIFY(count(sample, "SELECT count(*) FROM Contacts WHERE FullName LIKE '%\"%'") > 0);
        QVERIFY(count(sample, "SELECT count(*) FROM Contacts WHERE Address LIKE '%, %, %'") > 0);
        QVERIFY(count(sample, "SELECT count(*) FROM Contacts WHERE Notes LIKE '%' || char(13, 10) "
                              "|| '%'") > 0);
    }
};

TARROWIND_TEST_MAIN(LookShippedTest)
#include "test_look_shipped.moc"

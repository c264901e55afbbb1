// The files the build puts beside the wizard are the ones the wizard can use: the hand cursor,
// the skin, the splash picture and the sample database, an Access file with contacts worth
// splitting that our reader, mdb-export and mdb-reader read alike.

#include "AccessWriteSupport.h"
#include "TestMain.h"
#include "TestNeeds.h"
#include "engine/EngineRegistry.h"
#include "shell/Settings.h"
#include "shell/SkinFile.h"
#include "shell/Splash.h"
#include "shell/WindowLook.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The folder where the build puts the shipped files, fixed at build time by
// TARROWIND_PROGRAM_FOLDER. Every test here reads the files there, where the wizard finds them.
const QString programFolder = QStringLiteral(TARROWIND_PROGRAM_FOLDER);

// The sample database. The table checks below and the comparison with the outside readers both
// open this one file.
const QString sampleFile = programFolder + QStringLiteral("/Samples/sample.mdb");

// How many rows of `table` have a `column` that `test` holds for.
qint64 count(const access_write::TableText& table, const char* column,
             const std::function<bool(const QString&)>& test) {
    // The column is looked up once by name. A name that is not among the columns gives -1, so
    // callers must pass a column the table text holds.
    const qsizetype at = table.columns.indexOf(QString::fromUtf8(column));
    // count_if hands each row's text for that column to `test`. A Null cell arrives as nullMark,
    // so a test can tell Null apart from empty text.
    return std::count_if(table.rows.begin(), table.rows.end(),
                         [&](const QStringList& row) { return test(row.at(at)); });
}

} // namespace

class LookShippedTest : public QObject {
    Q_OBJECT

  private slots:
    void handCursorPointsWithItsFingertip() {
        // loadHandCursor gives no value when the cursor cannot be loaded from the folder, and the
        // first check then fails.
        const std::optional<QCursor> hand = tw::shell::loadHandCursor(programFolder);
        QVERIFY(hand);
        const QImage picture = hand->pixmap().toImage();
        QCOMPARE(picture.size(), QSize(32, 32));
        // The hot spot must fall on a painted pixel with non-zero alpha, while the bottom-right
        // corner of the 32 by 32 picture stays fully transparent.
        QVERIFY(qAlpha(picture.pixel(hand->hotSpot())) > 0);
        QCOMPARE(qAlpha(picture.pixel(31, 31)), 0);
    }

    void skinIsAStyleSheet() {
        // The result only has to be truthy, so a skin file that cannot be read fails here.
        QVERIFY(tw::shell::readSkinFile(programFolder + QLatin1String(tw::shell::skinFile)));
    }

    void splashPictureShows() {
        // Settings go to a throwaway INI file in a temporary folder, so the test never touches any
        // other stored settings.
        QTemporaryDir dir;
        tw::shell::Settings settings(std::make_unique<QSettings>(
            dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
        tw::shell::Splash splash(settings, programFolder);
        // prepare must succeed with the shipped picture, and the window must then be at least 300
        // by 200 pixels.
        QVERIFY(splash.prepare());
        QVERIFY(splash.width() >= 300 && splash.height() >= 200);
    }

    void sampleDatabaseHasContactsWorthSplitting() {
        const auto db = tw::engine::openDatabase({sampleFile, {}, false});
        QFile file(sampleFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Reading 19 bytes and dropping the first 4 leaves 15 bytes, exactly the length of the
        // 15-character signature compared.
        QCOMPARE(file.read(19).mid(4), QByteArray("Standard Jet DB")); // an Access 2000 file
        QStringList tables;
        // Entries of any type other than TABLE are left out, so exactly Contacts and Suppliers
        // must remain, in that order.
        for (const tw::engine::TableEntry& table : db->tables())
            if (table.type == QLatin1String("TABLE"))
                tables << table.name;
        QCOMPARE(tables, (QStringList{QStringLiteral("Contacts"), QStringLiteral("Suppliers")}));

        using access_write::nullMark;
        const access_write::TableText contacts = access_write::readOurs(sampleFile, "Contacts");
        QVERIFY2(contacts.error.isEmpty(), qPrintable(contacts.error));
        QCOMPARE(contacts.rows.size(), std::size_t(3000));
        // Words are counted as spaces plus one, so "Ann Lee" gives 2, and a name with two spaces
        // side by side counts one word more.
        const auto words = [](const QString& name) { return name.count(QLatin1Char(' ')) + 1; };
        // Each word count from 1 to 4 must occur at least once among names that are neither Null
        // nor empty. The failure message carries n, so it shows which count is missing.
        for (int n = 1; n <= 4; ++n)
            QVERIFY2(count(contacts, "FullName",
                           [&](const QString& name) {
                               return name != nullMark && !name.isEmpty() && words(name) == n;
                           }) > 0,
                     qPrintable(QString::number(n)));
        // No name other than Null may have more than four words. An empty name counts as one word,
        // so it never trips this check.
        QCOMPARE(count(contacts, "FullName",
                       [&](const QString& name) { return name != nullMark && words(name) > 4; }),
                 0);
        // Null names, empty names, apostrophes and double quotes must each appear at least once.
        // This keeps missing values and quoting covered by the sample.
        QVERIFY(count(contacts, "FullName", [](const QString& v) { return v == nullMark; }) > 0);
        QVERIFY(count(contacts, "FullName", [](const QString& v) { return v.isEmpty(); }) > 0);
        QVERIFY(count(contacts, "FullName", [](const QString& v) { return v.contains(u'\''); }) >
                0);
        QVERIFY(count(contacts, "FullName", [](const QString& v) { return v.contains(u'"'); }) > 0);
        // At least one address must hold two or more ", " separators, and at least one note must
        // hold a CRLF line break.
        QVERIFY(count(contacts, "Address",
                      [](const QString& v) { return v.count(QStringLiteral(", ")) >= 2; }) > 0);
        QVERIFY(count(contacts, "Notes",
                      [](const QString& v) { return v.contains(QStringLiteral("\r\n")); }) > 0);
    }

    // mdb-export and mdb-reader read both tables as our reader does, every record of them.
    void sampleDatabaseIsReadAlikeByOtherReaders() {
        TARROWIND_REQUIRE_NEEDS();
        using namespace access_write;
        // Each table is paired with its expected record count: 3000 for Contacts and 40 for
        // Suppliers.
        for (const auto& [table, records] : {std::pair{"Contacts", 3000}, {"Suppliers", 40}}) {
            const TableText ours = readOurs(sampleFile, QString::fromUtf8(table));
            const TableText exported = readMdbExport(sampleFile, QString::fromUtf8(table));
            const TableText npm = readMdbReader(sampleFile, QString::fromUtf8(table));
            QVERIFY2(ours.error.isEmpty() && exported.error.isEmpty() && npm.error.isEmpty(),
                     qPrintable(ours.error + exported.error + npm.error));
            // Besides reading without error, mdb-export must print no warnings for the table.
            QVERIFY2(exported.warnings.isEmpty(), qPrintable(exported.warnings));
            QCOMPARE(ours.rows.size(), std::size_t(records));
            QCOMPARE(exported.columns, ours.columns);
            QCOMPARE(npm.columns, ours.columns);
            // Our rows are first passed through asMdbExportShows, so they are printed the way
            // mdb-export prints them. Both sides are then projected onto our column order and
            // compared.
            QCOMPARE(project(exported, ours.columns),
                     project(asMdbExportShows(ours), ours.columns));
            // mdb-reader's rows are compared with ours directly, with no conversion.
            QCOMPARE(project(npm, ours.columns), project(ours, ours.columns));
        }
    }
};

TARROWIND_TEST_MAIN(LookShippedTest)
#include "test_look_shipped.moc"

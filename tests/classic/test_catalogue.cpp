/*
 * Tests listing a SQLite file's tables and asking whether a column exists, each on a fresh fixture
 * database in the shared temporary folder. GetTableNames returns an optional list: an empty list
 * for a database without tables, nothing for a missing, unreadable, locked or folder path. Shown
 * messages are collected by RecordingMessages, and FillTableList fills a StringListTarget. Most
 * tests take a checksum of the file before and after to show that reading, failing or refusing
 * leaves it unchanged.
 */
#include "RecordingReporters.h"
#include "SqliteFixture.h"
#include "TestMain.h"
#include "classic/Catalogue.h"
#include "classic/Connection.h"
#include "classic/Recordset.h"
#include "engine/EngineError.h"
#include "pages/TableNames.h"

#include <QTest>

using namespace tw::engine;

using namespace tw::classic;
using tw::pages::FillTableList;
using tw::pages::GetTableNames;
using tw::pages::StringListTarget;

namespace {

// Starts with two old items and row 1 selected, so a test can tell whether FillTableList cleared
// it. clear() sets the selection to -1, so an empty database ends at -1, while a failure leaves
// both old items and row 1.
struct RecordingList final : StringListTarget {
    QStringList items{QStringLiteral("old one"), QStringLiteral("old two")};
    int selected = 1;
    void clear() override {
        items.clear();
        selected = -1;
    }
    void addItem(const QString& text) override { items << text; }
    int count() const override { return int(items.size()); }
    void selectRow(int row) override { selected = row; }
};

// Every test here passes no password, so the location holds the path and an empty password.
DatabaseLocation at(const QString& path, const QString& password = {}) {
    return {path, password};
}

} // namespace

class CatalogueTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

  private slots:
    // Each name needs brackets, backquotes or double quotes in SQL. The expected list keeps
    // creation order (zeta before alpha, not sorted). It leaves out the view v, the
    // sqlite_sequence table that AUTOINCREMENT on t2 makes, and the fts5 table docs with its
    // shadow tables.
    void listsPlainTablesInCatalogueOrderWithOddNames() {
        const QString path = fixture::makeDatabase(
            dir, QStringLiteral("odd.db"),
            QStringLiteral("CREATE TABLE zeta(a);"
                           "CREATE TABLE [with blank](a);"
                           "CREATE TABLE `a]b`(a);"
                           "CREATE TABLE \"it's\"(a);"
                           "CREATE TABLE [back`quote](a);"
                           "CREATE VIEW v AS SELECT * FROM zeta;"
                           "CREATE TABLE t2(id INTEGER PRIMARY KEY AUTOINCREMENT);"
                           "CREATE VIRTUAL TABLE docs USING fts5(body);"
                           "CREATE TABLE alpha(a);"));
        RecordingMessages messages;
        const auto names = GetTableNames(path, at(path), messages);
        QVERIFY(names);
        QCOMPARE(*names,
                 (QStringList{"zeta", "with blank", "a]b", "it's", "back`quote", "t2", "alpha"}));
        QVERIFY(messages.shown.isEmpty());

        // The schema recordset must class the same objects: "VIEW", "SYSTEM TABLE" and "TABLE" are
        // sorted out by TABLE_TYPE, and whatever is left is collected as virtual, where only docs
        // may appear.
        Connection connection;
        connection.Open(ConnectionString(at(path)));
        Recordset schema = connection.OpenSchema(Connection::adSchemaTables);
        QStringList views, system, virtuals;
        while (!schema.Eof()) {
            const QString type = schema.fields()[QStringLiteral("TABLE_TYPE")].Value().toString();
            const QString name = schema.fields()[QStringLiteral("TABLE_NAME")].Value().toString();
            if (type == QLatin1String("VIEW"))
                views << name;
            else if (type == QLatin1String("SYSTEM TABLE"))
                system << name;
            else if (type != QLatin1String("TABLE"))
                virtuals << name;
            schema.MoveNext();
        }
        QCOMPARE(views, QStringList{"v"});
        QVERIFY(system.contains(QStringLiteral("sqlite_sequence")));
        QVERIFY(system.contains(QStringLiteral("sqlite_schema")));
        QVERIFY(system.contains(QStringLiteral("docs_data"))); // full-text shadow table
        QCOMPARE(virtuals, QStringList{"docs"});
    }

    void emptyDatabaseGivesAnEmptyListNotNone() {
        const QString path = fixture::makeDatabase(dir, QStringLiteral("empty.db"),
                                                   QStringLiteral("PRAGMA user_version = 1;"));
        RecordingMessages messages;
        const auto names = GetTableNames(path, at(path), messages);
        QVERIFY(names);
        QVERIFY(names->isEmpty());
        RecordingList list;
        FillTableList(list, path, at(path), messages);
        QVERIFY(list.items.isEmpty());
        QCOMPARE(list.selected, -1);
    }

    // A missing file gives no list and no message, and the check afterwards shows the attempt did
    // not leave a new file behind.
    void missingFileSaysNothing() {
        RecordingMessages messages;
        const QString path = dir.filePath(QStringLiteral("gone.db"));
        QVERIFY(!GetTableNames(path, at(path), messages));
        QVERIFY(messages.shown.isEmpty());
        QVERIFY(!QFile::exists(path)); // opening never creates a database
    }

    // The first three rows expect number 3343. The damaged-pages row gives an empty number, so it
    // only checks that some "(Error Number = " text appears.
    void unreadableFilesGiveOneNumberedMessageAndStayAsTheyWere_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("number");
        QTest::newRow("text file") << QByteArray("just some words\n") << "3343";
        QTest::newRow("empty file") << QByteArray() << "3343";
        // A correct 16-byte header start cut off after 18 bytes.
        QTest::newRow("truncated header") << QByteArray("SQLite format 3\0\x10", 18) << "3343";
        QTest::newRow("damaged pages")
            << QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\x7f') << "";
    }
    // Whatever the content, exactly one message ending in ")" is shown, the list keeps its two old
    // items and row 1, and the file's checksum is unchanged.
    void unreadableFilesGiveOneNumberedMessageAndStayAsTheyWere() {
        QFETCH(QByteArray, content);
        QFETCH(QString, number);
        // The data tag goes into the name so each row writes its own file in the shared folder.
        const QString path = dir.filePath(QStringLiteral("bad-%1.db").arg(QTest::currentDataTag()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const QByteArray before = fixture::checksum(path);

        RecordingMessages messages;
        RecordingList list;
        FillTableList(list, path, at(path), messages);
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY(messages.shown.front().contains(QStringLiteral("(Error Number = ") + number));
        QVERIFY(messages.shown.front().endsWith(QLatin1Char(')')));
        QCOMPARE(list.items, (QStringList{"old one", "old two"}));
        QCOMPARE(list.selected, 1);
        QCOMPARE(fixture::checksum(path), before);
    }

    // A folder path gives no list and exactly one message naming the folder.
    void folderIsRefusedWithANumber() {
        RecordingMessages messages;
        QVERIFY(!GetTableNames(dir.path(), at(dir.path()), messages));
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY(messages.shown.front().contains(QStringLiteral("folder")));
    }

    // Only read permission is left, so listing works while opening in adModeReadWrite must throw
    // ErrorNumber::ReadOnly with "read-only" in its description.
    void readOnlyFileListsButRefusesReadWriteMode() {
        const QString path = fixture::makeDatabase(dir, QStringLiteral("ro.db"),
                                                   QStringLiteral("CREATE TABLE t(a);"));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        const QByteArray before = fixture::checksum(path);
        RecordingMessages messages;
        QCOMPARE(*GetTableNames(path, at(path), messages), QStringList{"t"});

        Connection connection;
        connection.Mode = Connection::adModeReadWrite;
        try {
            connection.Open(ConnectionString(at(path)));
            QFAIL("a read-only file opened for changes");
        } catch (const EngineError& error) {
            QCOMPARE(error.number(), ErrorNumber::ReadOnly);
            QVERIFY(error.description().contains(QStringLiteral("read-only")));
        }
        // Asking about a column is no change: the read-only file answers.
        QVERIFY(FieldExists(at(path), QStringLiteral("t"), QStringLiteral("a")));
        QCOMPARE(fixture::checksum(path), before);
    }

    // The exclusive transaction is held only inside the inner block. Listing fails while it is
    // held, with one message saying "locked" and number 3260. Once the block ends and the lock is
    // released, the same call succeeds.
    void lockedDatabaseGivesAClearMessage() {
        const QString path = fixture::makeDatabase(dir, QStringLiteral("locked.db"),
                                                   QStringLiteral("CREATE TABLE t(a);"));
        const QByteArray before = fixture::checksum(path);
        RecordingMessages messages;
        {
            fixture::ForeignLock lock(path, "BEGIN EXCLUSIVE");
            QVERIFY(!GetTableNames(path, at(path), messages));
        }
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY(messages.shown.front().contains(QStringLiteral("locked")));
        QVERIFY(messages.shown.front().contains(QStringLiteral("(Error Number = 3260)")));
        QCOMPARE(fixture::checksum(path), before);
        QVERIFY(GetTableNames(path, at(path), messages)); // usable again once released
    }

    // Table b was created before a, so the list is [b, a] in creation order, and the first row is
    // selected (0), replacing the two old items.
    void fillTableListReplacesAndSelectsTheFirst() {
        const QString path = fixture::makeDatabase(dir, QStringLiteral("fill.db"),
                                                   QStringLiteral("CREATE TABLE b(a);"
                                                                  "CREATE TABLE a(a);"));
        RecordingMessages messages;
        RecordingList list;
        FillTableList(list, path, at(path), messages);
        QCOMPARE(list.items, (QStringList{"b", "a"}));
        QCOMPARE(list.selected, 0);
    }

    // Lookup is case-insensitive: "splitcolumn1" finds SPLITCOLUMN1 and "A]B" finds a]b. An
    // unknown table makes FieldExists return false, while fieldExistsOn on an open connection's
    // backend throws EngineError for it.
    void fieldExistsAnswersFromTheColumnList() {
        const QString path = fixture::makeDatabase(
            dir, QStringLiteral("fields.db"),
            QStringLiteral("CREATE TABLE [my table]([First Name], `a]b`, SPLITCOLUMN1);"));
        const auto location = at(path);
        QVERIFY(FieldExists(location, QStringLiteral("my table"), QStringLiteral("First Name")));
        QVERIFY(FieldExists(location, QStringLiteral("my table"), QStringLiteral("splitcolumn1")));
        QVERIFY(!FieldExists(location, QStringLiteral("my table"), QStringLiteral("SPLITCOLUMN2")));
        QVERIFY(!FieldExists(location, QStringLiteral("nope"), QStringLiteral("First Name")));
        // A bracket query could not name a column with "]"; the column list knows it.
        QVERIFY(FieldExists(location, QStringLiteral("my table"), QStringLiteral("a]b")));
        Connection connection;
        connection.Open(ConnectionString(location));
        QVERIFY(fieldExistsOn(connection.backend(), {{}, QStringLiteral("my table")},
                              QStringLiteral("A]B")));
        QVERIFY_THROWS_EXCEPTION(
            EngineError,
            fieldExistsOn(connection.backend(), {{}, QStringLiteral("nope")}, QStringLiteral("a")));
    }
};

TARROWIND_TEST_GUILESS_MAIN(CatalogueTest)
#include "test_catalogue.moc"

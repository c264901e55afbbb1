// Tables created in Access files of each version. A created table must be one every reader
// opens: our reader, mdbtools (mdb-tables, mdb-schema, mdb-export) and mdb-reader list it with
// its fields, empty at first and then with the records appended to it; its primary key and the
// catalogue's own indexes, walked by the test walker, hold exactly the records; the file's other
// tables read as before. A refused table changes nothing, not even in the writer's copy.
#include "AccessIndexWalk.h"
#include "AccessWriteSupport.h"
#include "TestMain.h"
#include "TestNeeds.h"
#include "engines/access/index/IndexKey.h"
#include "engines/access/index/RealIndexes.h"
#include "engines/access/schema/LongValueMaps.h"
#include "engines/access/schema/TableCreation.h"
#include "engines/access/space/DataPage.h"
#include "engines/access/space/UsageMap.h"
#include "engines/access/table/RecordAppender.h"

#include <QRandomGenerator>
#include <QTest>
#include <QUuid>

Q_DECLARE_METATYPE(tw::access::NewTable)

using namespace access_write;
using namespace tw::engine;

namespace {

using access::NewFieldKind;

access::NewTable contacts() {
    access::NewTable table;
    table.name = QStringLiteral("Contacts");
    table.fields = {{QStringLiteral("ID"), NewFieldKind::Long},
                    {QStringLiteral("Name"), NewFieldKind::Text, 40},
                    {QStringLiteral("Born"), NewFieldKind::DateTime},
                    {QStringLiteral("Active"), NewFieldKind::YesNo},
                    {QStringLiteral("Notes"), NewFieldKind::Memo}};
    table.primaryKey = {QStringLiteral("ID")};
    return table;
}

// No key: a table with no index at all, and a text field first.
access::NewTable tags() {
    access::NewTable table;
    table.name = QStringLiteral("Tags");
    table.fields = {{QStringLiteral("Tag"), NewFieldKind::Text},
                    {QStringLiteral("Uses"), NewFieldKind::Long}};
    return table;
}

QString runTool(const QString& tool, const QStringList& args) {
    QProcess process;
    process.start(tool, args);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList userTables(const QString& path) {
    return runTool(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), path})
        .split(u'\n', Qt::SkipEmptyParts);
}

std::shared_ptr<access::AccessDatabase> openFile(const QString& path) {
    return access::AccessDatabase::open(access::PageFile::open(path), path, {});
}

// The values of the k-th record appended: keys out of order, so that the key's leaf is filled
// by insertion rather than by appending at its end; text beyond Latin-1 and Nulls.
std::vector<QVariant> contactRecord(int id, QRandomGenerator& random) {
    const QString name = QStringLiteral("Zoë Ωmega %1").arg(random.bounded(100000));
    return {id, id % 7 == 0 ? QVariant() : QVariant(name),
            QDateTime(QDate(1950, 1, 1).addDays(id * 37), QTime(id % 24, id % 60, 0)), id % 2 == 0};
}

std::vector<int> shuffledIds(int from, int count, QRandomGenerator& random) {
    std::vector<int> ids;
    for (int k = 0; k < count; ++k)
        ids.push_back(from + k);
    for (std::size_t k = ids.size(); k > 1; --k)
        std::swap(ids[k - 1], ids[random.bounded(quint32(k))]);
    return ids;
}

void checkIndexes(const QString& path, const QString& table, qint64 entries) {
    auto db = openFile(path);
    const access_index::TableIndexReport report = access_index::checkTableIndexes(*db, table);
    QVERIFY2(report.problems.isEmpty(), qPrintable(report.problems.join(u'\n')));
    if (entries >= 0) {
        QVERIFY2(report.rowCountProblem.isEmpty(), qPrintable(report.rowCountProblem));
        QCOMPARE(report.entries, entries);
    }
}

// mdb-export prints dates as MM/DD/YY HH:MM:SS and Yes/No as 1 and 0.
TableText withMdbExportDates(TableText table) {
    const qsizetype active = table.columns.indexOf(QStringLiteral("Active"));
    for (QStringList& row : table.rows)
        for (qsizetype c = 0; c < row.size(); ++c) {
            const QDateTime date = QDateTime::fromString(row[c], Qt::ISODateWithMs);
            if (c == active)
                row[c] =
                    row[c] == QLatin1String("true") ? QStringLiteral("1") : QStringLiteral("0");
            else if (date.isValid() && row[c].contains(u'T'))
                row[c] = date.toString(QStringLiteral("MM/dd/yy HH:mm:ss"));
        }
    return table;
}

// mdb-reader's dates as our reader prints them (its reader script tags them as dates).
TableText withPlainDates(TableText table) {
    for (QStringList& row : table.rows)
        for (QString& value : row)
            if (value.startsWith(QLatin1String("{\"date\":\"")) &&
                value.endsWith(QLatin1String("\"}")))
                value = value.mid(9, value.size() - 11);
    return table;
}

// All three readers read the same records, `records` of them.
void checkReaders(const QString& path, const QString& table, int records) {
    const TableText ours = readOurs(path, table);
    QVERIFY2(ours.error.isEmpty(), qPrintable(ours.error));
    QCOMPARE(int(ours.rows.size()), records);
    const TableText exported = readMdbExport(path, table);
    QVERIFY2(exported.error.isEmpty(), qPrintable(exported.error));
    QVERIFY2(exported.warnings.isEmpty(), qPrintable(exported.warnings));
    QCOMPARE(exported.columns, ours.columns);
    QCOMPARE(project(exported, ours.columns),
             project(withMdbExportDates(asMdbExportShows(ours)), ours.columns));
    const TableText read = readMdbReader(path, table);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QCOMPARE(read.columns, ours.columns);
    QCOMPARE(project(withPlainDates(read), ours.columns), project(ours, ours.columns));
}

// The table's pages (definition, page maps, index pages, data pages) are taken in the file's
// global map, where Access would otherwise hand them out again, and each index page and data
// page is in its own map, without which no reader finds it.
void checkPagesTaken(const QString& path, const QString& table) try {
    auto db = openFile(path);
    const auto def = db->table(table);
    const auto taken = [&db](std::uint32_t page) { return !globallyFree(*db, page); };
    const auto owned = access::usageMapPages(
        db->pages(), db->format(), access::RowPosition::fromPointer(def->ownedPagesPointer));
    std::vector<std::uint32_t> pages = {
        def->firstPage, access::RowPosition::fromPointer(def->ownedPagesPointer).page};
    pages.insert(pages.end(), owned.begin(), owned.end());
    for (const access::RealIndex& index : access::realIndexesOf(*def, db->format())) {
        const auto mine = access::usageMapPages(db->pages(), db->format(), index.usageMap);
        QVERIFY2(std::binary_search(mine.begin(), mine.end(), index.rootPage),
                 qPrintable(QStringLiteral("root %1 is not its index's").arg(index.rootPage)));
        pages.insert(pages.end(), mine.begin(), mine.end());
    }
    for (const std::uint32_t page : pages)
        QVERIFY2(taken(page), qPrintable(QStringLiteral("page %1 is free").arg(page)));
    for (const std::uint32_t page : owned)
        QCOMPARE(db->pages().page(page).u32(4), def->firstPage);
} catch (const EngineError& e) {
    QFAIL(qPrintable(e.description()));
}

void addContacts(access::TableWriter& table, const std::vector<int>& ids,
                 QRandomGenerator& random) {
    access::RecordAppender appender(table);
    for (const int id : ids)
        appender.append(contactRecord(id, random));
}

// A key of two fields, text first: its entries order by the text's sort keys, then the date.
access::NewTable visits() {
    access::NewTable table;
    table.name = QStringLiteral("Visits");
    table.fields = {{QStringLiteral("Place"), NewFieldKind::Text, 30},
                    {QStringLiteral("Day"), NewFieldKind::DateTime},
                    {QStringLiteral("Guests"), NewFieldKind::Long}};
    table.primaryKey = {QStringLiteral("Place"), QStringLiteral("Day")};
    return table;
}

// Places whose keys the encoder makes in this file's sort order (others it refuses, as the
// index tests show), at least two of them.
void addVisits(access::TableWriter& table, int count) {
    QStringList places;
    const access::ColumnDef& place = *table.definition().column(QStringLiteral("Place"));
    for (const QString& name :
         QStringLiteral("Oslo,oslo 2,Zürich,Åre,bergen,bergen-x,abc").split(u','))
        if (access::encodeIndexKey(table.format(), {{place, true}}, {name}).encoded())
            places << name;
    QVERIFY2(places.size() >= 2, qPrintable(places.join(u',')));
    access::RecordAppender appender(table);
    for (int k = 0; k < count; ++k)
        appender.append(
            {places[k % places.size()], QDateTime(QDate(2020, 1, 1).addDays(k), QTime(9, 30)), k});
}

// Empty files and files with tables of their own, Jet 4 and ACE.
void addFiles() {
    QTest::addColumn<QString>("file");
    for (const char* f : {"empty/V2000-empty.mdb", "indexTestV2003.mdb", "empty/V2007-empty.accdb",
                          "testV2010.accdb"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

// An AutoNumber key and an indexed text field.
access::NewTable tickets() {
    access::NewTable table;
    table.name = QStringLiteral("Tickets");
    table.fields = {{QStringLiteral("ID"), NewFieldKind::AutoNumber},
                    {QStringLiteral("Title"), NewFieldKind::Text, 50}};
    table.primaryKey = {QStringLiteral("ID")};
    // An index that is not unique, of one title many times over.
    table.indexedFields = {QStringLiteral("Title")};
    return table;
}

QStringList columnOf(const TableText& table, const QString& column) {
    QStringList values;
    const qsizetype at = table.columns.indexOf(column);
    for (const QStringList& row : table.rows)
        values << row.value(at);
    return values;
}

// Memo values around each way of storing them: in the row (up to 64 bytes), on one row of a
// long-value page, and on a chain of them.
QStringList memoValues() {
    const auto text = [](int characters, char16_t first) {
        QString out;
        for (int k = 0; k < characters; ++k)
            out += QChar(char16_t(first + k % 26));
        return out;
    };
    return {QString(),        text(1, u'a'),
            text(32, u'a'),   text(33, u'A'),
            text(1500, u'a'), text(2030, u'A'),
            text(2031, u'a'), text(50000, u'A'),
            text(4056, u'a'), QStringLiteral("Zoë Ωmega memo"),
            text(40, u'a')};
}

// Each long-value page of the column is marked as such, taken in the global map and, with
// `expectPages`, there is at least one.
void checkLongValuePages(const QString& path, const QString& table, const QString& column,
                         bool expectPages) try {
    auto db = openFile(path);
    const auto def = db->table(table);
    const auto maps = access::longValueMapsOf(*def, db->format(), def->column(column)->number);
    QVERIFY(maps.has_value());
    const auto owned = access::usageMapPages(db->pages(), db->format(), maps->owned);
    QCOMPARE(!owned.empty(), expectPages);
    for (const std::uint32_t page : owned) {
        QVERIFY(!globallyFree(*db, page));
        const auto bytes = db->pages().page(page);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes.data()) + 4, 4),
                 QByteArray("LVAL"));
    }
} catch (const EngineError& e) {
    QFAIL(qPrintable(e.description()));
}

// A key of long text: few entries to a page, so that a few thousand records fill hundreds.
access::NewTable labels() {
    access::NewTable table;
    table.name = QStringLiteral("Labels");
    table.fields = {{QStringLiteral("Label"), NewFieldKind::Text, 120},
                    {QStringLiteral("Uses"), NewFieldKind::Long}};
    table.primaryKey = {QStringLiteral("Label")};
    return table;
}

} // namespace

class AccessCreateTableTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { TARROWIND_REQUIRE_NEEDS(); }

    // Created, committed, and read by every reader as an empty table with its fields; the
    // catalogue's indexes still lead to exactly its rows, the new one included; nothing else
    // in the file reads differently.
    void createdTablesReadEverywhere_data() { addFiles(); }
    void createdTablesReadEverywhere() {
        QFETCH(QString, file);
        QTemporaryDir dir;
        const QString path = copyOf(dir, file);
        const QStringList before = userTables(path);
        std::vector<QString> exportsBefore;
        for (const QString& table : before)
            exportsBefore.push_back(runTool(QStringLiteral("mdb-export"), {path, table}));
        {
            access::AccessWriter writer(path, {}, {});
            writer.createTable(contacts());
            writer.createTable(tags());
            writer.commit();
        }
        QStringList expected = before;
        expected << QStringLiteral("Contacts") << QStringLiteral("Tags");
        QStringList listed = userTables(path);
        listed.sort();
        expected.sort();
        QCOMPARE(listed, expected);
        const QString schema = runTool(QStringLiteral("mdb-schema"), {path});
        QVERIFY2(schema.contains(QStringLiteral("[Name]\t\t\tText (40)")), qPrintable(schema));
        QVERIFY(schema.contains(QStringLiteral("[Notes]\t\t\tMemo/Hyperlink")));
        QVERIFY(schema.contains(QStringLiteral("[Active]\t\t\tBoolean")));
        for (const QString& table : {QStringLiteral("Contacts"), QStringLiteral("Tags")})
            checkReaders(path, table, 0);
        QCOMPARE(readOurs(path, QStringLiteral("Contacts")).columns,
                 QStringLiteral("ID,Name,Born,Active,Notes").split(u','));
        checkIndexes(path, QStringLiteral("Contacts"), 0);
        checkPagesTaken(path, QStringLiteral("Contacts"));
        checkIndexes(path, QStringLiteral("MSysObjects"), -1);
        for (std::size_t k = 0; k < std::size_t(before.size()); ++k)
            QCOMPARE(runTool(QStringLiteral("mdb-export"), {path, before[qsizetype(k)]}),
                     exportsBefore[k]);
        const auto db = openFile(path);
        const auto entries = access::tableEntries(db->objects());
        QVERIFY(std::any_of(entries.begin(), entries.end(), [](const TableEntry& e) {
            return e.type == QLatin1String("TABLE") && e.name == QLatin1String("Tags");
        }));
    }

    // Records appended in the change that creates the table and in a later one fill its
    // primary key, which the walker finds in order with one entry per record; a repeated key
    // is refused; the three readers agree on every record.
    void appendedRecordsFillTheKey_data() { addFiles(); }
    void appendedRecordsFillTheKey() {
        QFETCH(QString, file);
        QRandomGenerator random(23);
        QTemporaryDir dir;
        const QString path = copyOf(dir, file);
        try {
            access::AccessWriter writer(path, {}, {});
            addContacts(writer.createTable(contacts()), shuffledIds(1, 150, random), random);
            access::appendRecord(writer.createTable(tags()), {QStringLiteral("red"), 3});
            addVisits(writer.createTable(visits()), 200);
            writer.commit();
        } catch (const EngineError& e) {
            QFAIL(qPrintable(e.description()));
        }
        {
            access::AccessWriter writer(path, {}, QStringLiteral("Contacts"));
            addContacts(writer.table(), shuffledIds(151, 150, random), random);
            QVERIFY_THROWS_EXCEPTION(
                EngineError, access::appendRecord(writer.table(), contactRecord(42, random)));
            writer.commit();
        }
        checkIndexes(path, QStringLiteral("Contacts"), 300);
        checkPagesTaken(path, QStringLiteral("Contacts"));
        checkPagesTaken(path, QStringLiteral("Tags"));
        checkIndexes(path, QStringLiteral("MSysObjects"), -1);
        checkReaders(path, QStringLiteral("Contacts"), 300);
        checkReaders(path, QStringLiteral("Tags"), 1);
        checkIndexes(path, QStringLiteral("Visits"), 200);
        checkPagesTaken(path, QStringLiteral("Visits"));
        checkReaders(path, QStringLiteral("Visits"), 200);
    }

    // A missing AutoNumber takes the next number; a given one is kept and moves the counter
    // on only when larger; a second writer on the committed file goes on from the counter,
    // and every reader reads the numbers.
    void autoNumbersCountOn_data() { addFiles(); }
    void autoNumbersCountOn() {
        QFETCH(QString, file);
        QTemporaryDir dir;
        const QString path = copyOf(dir, file);
        const QString title = QStringLiteral("t");
        try {
            access::AccessWriter writer(path, {}, {});
            access::TableWriter& table = writer.createTable(tickets());
            for (const QVariant& id :
                 {QVariant(), QVariant(), QVariant(10), QVariant(), QVariant(5), QVariant()})
                access::appendRecord(table, {id, title});
            // A repeated number is refused and leaves the counter where it was.
            QVERIFY_THROWS_EXCEPTION(EngineError, access::appendRecord(table, {12, title}));
            // So is a title longer than its field's 50 characters, naming the field.
            try {
                access::appendRecord(table, {QVariant(), QString(51, u'x')});
                QFAIL("a 51-character title was stored in a Text(50) field");
            } catch (const EngineError& e) {
                QVERIFY2(e.description().contains(QLatin1String("'Title'")) &&
                             e.description().contains(QLatin1String("holds 50")),
                         qPrintable(e.description()));
            }
            access::appendRecord(table, {QVariant(), QString(50, u'x')});
            // A refusal of a value speaks of the record, not of a split's pieces.
            try {
                access::appendRecord(table, {QVariant(), QString(QChar(0xFEFF)) + u'x'});
                QFAIL("a title beginning with U+FEFF was stored");
            } catch (const EngineError& e) {
                QVERIFY2(!e.description().contains(QLatin1String("piece")) &&
                             e.description().contains(QLatin1String("'Title'")),
                         qPrintable(e.description()));
            }
            access::appendRecord(table, {QVariant(), title});
            writer.commit();
        } catch (const EngineError& e) {
            QFAIL(qPrintable(e.description()));
        }
        {
            access::AccessWriter writer(path, {}, QStringLiteral("Tickets"));
            access::appendRecord(writer.table(), {QVariant(), title});
            writer.commit();
        }
        QStringList expected = QStringLiteral("1,2,10,11,5,12,13,14,15").split(u',');
        QCOMPARE(columnOf(readOurs(path, QStringLiteral("Tickets")), QStringLiteral("ID")),
                 expected);
        checkReaders(path, QStringLiteral("Tickets"), int(expected.size()));
        // An entry for every record in the key and in the index of titles.
        checkIndexes(path, QStringLiteral("Tickets"), 2 * expected.size());
        checkPagesTaken(path, QStringLiteral("Tickets"));
        QCOMPARE(openFile(path)->table(QStringLiteral("Tickets"))->bytes.at(20), 15);
    }

    // Memo values of every size read back whole through every reader, in the change that
    // creates the table and in a later one, whose values go on the pages the first one began.
    void memoValuesReadBack_data() { addFiles(); }
    void memoValuesReadBack() {
        QFETCH(QString, file);
        QRandomGenerator random(5);
        QTemporaryDir dir;
        const QString path = copyOf(dir, file);
        const QStringList memos = memoValues();
        const auto add = [&](access::TableWriter& table, int firstId) {
            for (int k = 0; k < memos.size(); ++k) {
                std::vector<QVariant> record = contactRecord(firstId + k, random);
                record.push_back(memos[k].isNull() ? QVariant() : QVariant(memos[k]));
                access::appendRecord(table, record);
            }
        };
        try {
            access::AccessWriter writer(path, {}, {});
            add(writer.createTable(contacts()), 1);
            writer.commit();
        } catch (const EngineError& e) {
            QFAIL(qPrintable(e.description()));
        }
        {
            access::AccessWriter writer(path, {}, QStringLiteral("Contacts"));
            add(writer.table(), 1001);
            writer.commit();
        }
        const TableText ours = readOurs(path, QStringLiteral("Contacts"));
        QStringList expected = memos + memos;
        for (QString& memo : expected)
            if (memo.isNull())
                memo = QStringLiteral("<NULL>");
        QCOMPARE(columnOf(ours, QStringLiteral("Notes")), expected);
        checkReaders(path, QStringLiteral("Contacts"), int(2 * memos.size()));
        checkIndexes(path, QStringLiteral("Contacts"), 2 * memos.size());
        checkPagesTaken(path, QStringLiteral("Contacts"));
        checkLongValuePages(path, QStringLiteral("Contacts"), QStringLiteral("Notes"), true);
    }

    // A value of only short memos stays in its row: the column gets no page.
    void shortMemosTakeNoPage() {
        QTemporaryDir dir;
        const QString path = copyOf(dir, QStringLiteral("empty/V2000-empty.mdb"));
        QRandomGenerator random(3);
        {
            access::AccessWriter writer(path, {}, {});
            access::TableWriter& table = writer.createTable(contacts());
            for (int k = 0; k < 5; ++k) {
                std::vector<QVariant> record = contactRecord(k, random);
                record.push_back(QString(32, u'm'));
                access::appendRecord(table, record);
            }
            writer.commit();
        }
        checkLongValuePages(path, QStringLiteral("Contacts"), QStringLiteral("Notes"), false);
        checkReaders(path, QStringLiteral("Contacts"), 5);
    }

    // One appender for thousands of records, in random key order: its index pages, many more
    // than it keeps in memory at once and some levels deep, all reach the file when the writer
    // commits while the appender is still open. A second appender on the same table is refused
    // while the first is open.
    void oneAppenderForManyRecords() {
        QRandomGenerator random(11);
        QTemporaryDir dir;
        const QString path = copyOf(dir, QStringLiteral("empty/V2007-empty.accdb"));
        const int count = 8000;
        try {
            access::AccessWriter writer(path, {}, {});
            access::TableWriter& table = writer.createTable(labels());
            // Fewer pages kept than the index has, so that they are written and let go often.
            access::RecordAppender appender(table, 64);
            QVERIFY_THROWS_EXCEPTION(EngineError,
                                     access::appendRecord(table, {QStringLiteral("x"), 1}));
            const QString filler(100, u'q');
            for (const int id : shuffledIds(0, count, random))
                appender.append({QStringLiteral("L%1 ").arg(id, 6, 10, QChar(u'0')) + filler, id});
            writer.commit();
        } catch (const EngineError& e) {
            QFAIL(qPrintable(e.description()));
        }
        checkIndexes(path, QStringLiteral("Labels"), count);
        checkPagesTaken(path, QStringLiteral("Labels"));
        auto db = openFile(path);
        const auto indexes =
            access::realIndexesOf(*db->table(QStringLiteral("Labels")), db->format());
        QVERIFY(access::usageMapPages(db->pages(), db->format(), indexes.at(0).usageMap).size() >
                300);
        checkReaders(path, QStringLiteral("Labels"), count);
    }

    // A GUID AutoNumber gets a new GUID where none is given and keeps one that is.
    void guidAutoNumbersAreNew() {
        QTemporaryDir dir;
        const QString path = copyOf(dir, QStringLiteral("empty/V2007-empty.accdb"));
        const QUuid given =
            QUuid::fromString(QStringLiteral("{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}"));
        {
            access::NewTable table;
            table.name = QStringLiteral("Replicas");
            table.fields = {{QStringLiteral("Tag"), NewFieldKind::GuidAutoNumber},
                            {QStringLiteral("Uses"), NewFieldKind::Long}};
            access::AccessWriter writer(path, {}, {});
            access::TableWriter& created = writer.createTable(table);
            access::appendRecord(created, {QVariant(), 1});
            access::appendRecord(created, {QVariant(), 2});
            access::appendRecord(created, {given, 3});
            writer.commit();
        }
        const QStringList tags =
            columnOf(readOurs(path, QStringLiteral("Replicas")), QStringLiteral("Tag"));
        QCOMPARE(tags.size(), 3);
        QVERIFY2(!QUuid::fromString(tags[0]).isNull() && tags[0] != tags[1],
                 qPrintable(tags.join(u' ')));
        QCOMPARE(QUuid::fromString(tags[2]), given);
        const TableText exported = readMdbExport(path, QStringLiteral("Replicas"));
        QVERIFY2(exported.error.isEmpty() && exported.warnings.isEmpty(),
                 qPrintable(exported.error + exported.warnings));
        // mdb-export's own spelling, as the test reader passes it on (hex of its text).
        const auto digits = [](QString text) {
            return text.remove(u'{').remove(u'}').remove(u'-').toUpper();
        };
        const QString shown = QString::fromLatin1(
            QByteArray::fromHex(columnOf(exported, QStringLiteral("Tag")).value(2).toLatin1()));
        QCOMPARE(digits(shown), digits(given.toString()));
    }

    // Names in use (in any case), names Access refuses, fields it would not accept and a file
    // kind this engine does not create tables in: refused with nothing added to the copy, and
    // the file left byte for byte; the same writer then still creates a sound table.
    void refusedTablesChangeNothing_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<access::NewTable>("table");
        const auto named = [](const QString& name) {
            access::NewTable t = tags();
            t.name = name;
            return t;
        };
        access::NewTable twice = tags();
        twice.fields.push_back({QStringLiteral("TAG"), NewFieldKind::Long});
        access::NewTable memoKey = contacts();
        memoKey.primaryKey = {QStringLiteral("Notes")};
        access::NewTable missingKey = contacts();
        missingKey.primaryKey = {QStringLiteral("Nobody")};
        access::NewTable memoIndex = contacts();
        memoIndex.indexedFields = {QStringLiteral("Notes")};
        access::NewTable missingIndex = contacts();
        missingIndex.indexedFields = {QStringLiteral("Nobody")};
        access::NewTable indexTwice = contacts();
        indexTwice.indexedFields = {QStringLiteral("Name"), QStringLiteral("NAME")};
        access::NewTable longText = tags();
        longText.fields[0].textLength = 256;
        const QString jet4 = QStringLiteral("indexTestV2003.mdb");
        QTest::newRow("in use") << jet4 << named(QStringLiteral("table1"));
        QTest::newRow("catalogue") << jet4 << named(QStringLiteral("MSysObjects"));
        QTest::newRow("query") << QStringLiteral("queryTestV2003.mdb")
                               << named(QStringLiteral("SELECTQUERY"));
        QTest::newRow("dot") << jet4 << named(QStringLiteral("Bad.Name"));
        QTest::newRow("empty") << jet4 << named(QString());
        QTest::newRow("space") << jet4 << named(QStringLiteral(" Lead"));
        QTest::newRow("too long") << jet4 << named(QString(65, u'x'));
        QTest::newRow("temporary") << jet4 << named(QStringLiteral("~TMPCLP1"));
        QTest::newRow("field twice") << jet4 << twice;
        QTest::newRow("memo key") << jet4 << memoKey;
        QTest::newRow("missing key") << jet4 << missingKey;
        QTest::newRow("text 256") << jet4 << longText;
        QTest::newRow("memo index") << jet4 << memoIndex;
        QTest::newRow("missing index") << jet4 << missingIndex;
        QTest::newRow("index twice") << jet4 << indexTwice;
        QTest::newRow("Access 97") << QStringLiteral("indexTestV1997.mdb") << tags();
    }
    void refusedTablesChangeNothing() {
        QFETCH(QString, file);
        QFETCH(access::NewTable, table);
        QTemporaryDir dir;
        const QString path = copyOf(dir, file);
        const QByteArray sum = fixture::checksum(path);
        {
            access::AccessWriter writer(path, {}, {});
            const std::uint32_t pages = writer.database().pages().pageCount();
            const std::size_t objects = writer.database().objects().size();
            QVERIFY_THROWS_EXCEPTION(EngineError, writer.createTable(table));
            QCOMPARE(writer.database().pages().pageCount(), pages);
            QCOMPARE(writer.database().objects().size(), objects);
        }
        QCOMPARE(fixture::checksum(path), sum);
        if (file.contains(QLatin1String("1997")))
            return;
        {
            access::AccessWriter writer(path, {}, {});
            QVERIFY_THROWS_EXCEPTION(EngineError, writer.createTable(table));
            access::NewTable sound = contacts();
            sound.name = QStringLiteral("Sound");
            writer.createTable(sound);
            writer.commit();
        }
        checkReaders(path, QStringLiteral("Sound"), 0);
        checkIndexes(path, QStringLiteral("MSysObjects"), -1);
    }
};

TARROWIND_TEST_MAIN(AccessCreateTableTest)
#include "test_access_create_table.moc"

// The file's global usage map (page 1, row 0: a set bit means "free") as a table outgrows it:
// records are added until the inline map has grown in place nearly to what its page can hold,
// then until it can no longer be inline, then a split moves records to yet more new pages.
// After each commit every page is checked against the map, read straight from the bytes, and
// three readers read every record.
#include "AccessWriteSupport.h"
#include "TestMain.h"
#include "TestNeeds.h"
#include "engines/access/file/PageFile.h"
#include "engines/access/space/DataPage.h"
#include "engines/access/space/UsageMap.h"
#include "engines/access/table/RecordAppender.h"

#include <QTest>

#include <functional>
#include <map>
#include <set>

using namespace access_write;
using namespace tw::engine;
namespace {
// Not at global scope, where the name is POSIX's access().
namespace access = tw::access;
} // namespace

namespace {

const QString tableName = QStringLiteral("Table");
const QStringList fillers = {QStringLiteral("f1"), QStringLiteral("f2"), QStringLiteral("f3"),
                             QStringLiteral("f4")};
const QStringList labels = labelNames(QStringLiteral("L"), 4);
constexpr std::uint8_t inlineKind = 0;
constexpr std::uint8_t referenceKind = 1;
constexpr std::uint8_t bitmapPageType = 0x05;

// Most records are big (four full Text(255) fields), so that each takes a page of its own and
// the file grows a page a record. Every so often comes a run of small records whose field `s`
// holds four long words: they share pages tightly, and the split (one word a field) makes
// about half of them move to new pages.
bool isSmall(int record) {
    return record % 512 >= 496;
}

QString word(int record, int k) {
    QString w = QStringLiteral("w%1p%2").arg(record).arg(k);
    while (w.size() < 56)
        w += QChar(char16_t(u'a' + (record + k + int(w.size())) % 26));
    return w;
}

QString splitField(int record) {
    if (!isSmall(record))
        return QStringLiteral("r%1").arg(record);
    QStringList words;
    for (int k = 1; k <= 4; ++k)
        words << word(record, k);
    return words.join(QLatin1Char(' '));
}

QString filler(int record, int k) {
    static const QString letters = [] {
        QString text;
        while (text.size() < 2 * 255)
            text += QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        return text;
    }();
    const QString head = QStringLiteral("%1.%2:").arg(record).arg(k);
    return head + letters.mid((record * 7 + k) % 26, 255 - head.size());
}

std::vector<QVariant> newRecord(int record) {
    std::vector<QVariant> values(7);
    values[0] = QString::number(record); // a
    values[2] = splitField(record);      // s
    if (!isSmall(record))
        for (int k = 0; k < fillers.size(); ++k)
            values[std::size_t(3 + k)] = filler(record, k + 1);
    return values;
}

// What every reader must show for a record, field by field; `split` once the split ran.
QString expected(int record, const QString& column, bool split) {
    if (column == QLatin1String("a"))
        return QString::number(record);
    if (column == QLatin1String("s"))
        return splitField(record);
    if (const qsizetype k = fillers.indexOf(column); k >= 0)
        return isSmall(record) ? nullMark : filler(record, int(k) + 1);
    if (const qsizetype k = labels.indexOf(column); k >= 0 && split) {
        if (isSmall(record))
            return word(record, int(k) + 1);
        return k == 0 ? splitField(record) : nullMark;
    }
    return nullMark; // b
}

// Whether each page of the file is free by the global map, decoded from the row's bytes.
struct GlobalMap {
    std::uint8_t kind = 0;
    std::size_t rowLength = 0;
    std::uint32_t pageCount = 0;
    std::vector<bool> free; // by page; only pages of the file
    std::vector<std::uint32_t> bitmapPages;
    QString fault; // empty when the map is readable and names no page it should not
};

GlobalMap readGlobalMap(const QString& path) {
    GlobalMap map;
    auto db = access::AccessDatabase::open(access::PageFile::open(path), path, {});
    access::PageFile& file = db->pages();
    const access::JetFormat& format = db->format();
    const access::ByteView row = access::rowAt(file, format, {1, 0});
    map.kind = row.u8(0);
    map.rowLength = row.size();
    map.pageCount = file.pageCount();
    map.free.assign(map.pageCount, false);
    if (map.kind == inlineKind) {
        const std::uint32_t start = row.u32(1);
        const std::uint64_t bits = (row.size() - 5) * 8;
        for (std::uint32_t page = 0; page < map.pageCount; ++page) {
            if (page < start || page - start >= bits) {
                map.fault = QStringLiteral("page %1 lies outside the inline map").arg(page);
                return map;
            }
            const std::uint32_t bit = page - start;
            map.free[page] = (row.u8(5 + bit / 8) >> (bit % 8)) & 1;
        }
        return map;
    }
    if (map.kind != referenceKind) {
        map.fault = QStringLiteral("unknown map kind %1").arg(map.kind);
        return map;
    }
    const std::uint64_t perBitmap = (format.pageSize - 4) * 8;
    for (std::size_t entry = 0; 1 + (entry + 1) * 4 <= row.size(); ++entry) {
        const std::uint32_t bitmap = row.u32(1 + entry * 4);
        const std::uint64_t first = entry * perBitmap;
        if (bitmap == 0) {
            if (first < map.pageCount)
                map.fault = QStringLiteral("no bitmap for pages from %1").arg(first);
            continue;
        }
        if (bitmap >= map.pageCount || file.page(bitmap).u8(0) != bitmapPageType ||
            file.page(bitmap).u8(1) != 0x01) {
            map.fault = QStringLiteral("entry %1 names page %2, not a bitmap page of the file")
                            .arg(entry)
                            .arg(bitmap);
            return map;
        }
        map.bitmapPages.push_back(bitmap);
        const access::ByteView bits = file.page(bitmap);
        for (std::uint64_t page = first;
             page < std::min<std::uint64_t>(first + perBitmap, map.pageCount); ++page)
            map.free[page] = (bits.u8(4 + (page - first) / 8) >> (page % 8)) & 1;
    }
    return map;
}

// The pages every local table lives on: its definition chain and the pages its owned map lists.
std::vector<std::uint32_t> tablePages(const QString& path) {
    auto db = access::AccessDatabase::open(access::PageFile::open(path), path, {});
    std::vector<std::uint32_t> pages;
    for (const access::CatalogueObject& object : db->objects()) {
        if (object.type != access::ObjectType::LocalTable)
            continue;
        const auto table = db->table(object.name);
        pages.insert(pages.end(), table->pages.begin(), table->pages.end());
        const auto owned = access::usageMapPages(
            db->pages(), db->format(), access::RowPosition::fromPointer(table->ownedPagesPointer));
        pages.insert(pages.end(), owned.begin(), owned.end());
    }
    return pages;
}

// Pages the original file had keep what the map said of them; every page added since is
// taken (all of them hold data, a definition or a bitmap), as is every page a table lives on.
void checkEveryPage(const QString& path, const GlobalMap& original, const GlobalMap& now) {
    QVERIFY2(now.fault.isEmpty(), qPrintable(now.fault));
    for (std::uint32_t page = 0; page < now.pageCount; ++page) {
        const bool wasFree = page < original.pageCount && original.free[page];
        if (now.free[page] != wasFree)
            QFAIL(qPrintable(QStringLiteral("page %1 of %2 is marked %3")
                                 .arg(page)
                                 .arg(now.pageCount)
                                 .arg(now.free[page] ? "free" : "taken")));
    }
    for (const std::uint32_t page : now.bitmapPages)
        QVERIFY2(!now.free[page], qPrintable(QStringLiteral("bitmap page %1 is free").arg(page)));
    for (const std::uint32_t page : tablePages(path))
        QVERIFY2(page < now.pageCount && !now.free[page],
                 qPrintable(QStringLiteral("page %1 holds a table but is free").arg(page)));
}

// The table's records before this test added any, by field `a`: their `b`, the only other
// field they have a value in.
using OriginalRecords = std::map<QString, QString>;

void checkRecords(const TableText& table, const QString& reader, const OriginalRecords& originals,
                  int records, bool split, bool emptyIsNull = false) {
    QVERIFY2(table.error.isEmpty(), qPrintable(reader + QStringLiteral(": ") + table.error));
    QCOMPARE(table.rows.size(), originals.size() + std::size_t(records));
    const qsizetype key = table.columns.indexOf(QStringLiteral("a"));
    QVERIFY(key >= 0);
    std::vector<bool> seen(std::size_t(records), false);
    std::set<QString> seenOriginals;
    for (const QStringList& row : table.rows) {
        QCOMPARE(row.size(), table.columns.size());
        const QString a = row.value(key);
        bool number = false;
        const int record = a.toInt(&number);
        const bool original = originals.count(a) > 0;
        QVERIFY2(original ? seenOriginals.insert(a).second
                          : number && record >= 0 && record < records && !seen[std::size_t(record)],
                 qPrintable(reader + QStringLiteral(": unexpected record ") + a));
        if (!original)
            seen[std::size_t(record)] = true;
        for (qsizetype c = 0; c < row.size(); ++c) {
            const QString& column = table.columns[c];
            QString want = !original                      ? expected(record, column, split)
                           : column == QLatin1String("a") ? a
                           : column == QLatin1String("b") ? originals.at(a)
                                                          : nullMark;
            if (emptyIsNull && want.isEmpty())
                want = nullMark;
            if (row[c] != want)
                QFAIL(qPrintable(QStringLiteral("%1: record %2, field %3 reads '%4'")
                                     .arg(reader, a, column, row[c].left(80))));
        }
    }
}

// Each reader's rows are let go before the next reader runs: three copies of a large table
// need not be held at once.
void checkReaders(const QString& path, const OriginalRecords& originals, int records, bool split) {
    const int columns = 7 + (split ? int(labels.size()) : 0);
    const auto check = [&](const QString& reader, const std::function<TableText()>& read,
                           bool emptyIsNull) {
        const TableText table = read();
        QCOMPARE(int(table.columns.size()), columns);
        checkRecords(table, reader, originals, records, split, emptyIsNull);
    };
    check(
        QStringLiteral("our reader"), [&] { return readOurs(path, tableName); }, false);
    if (QTest::currentTestFailed())
        return;
    check(
        QStringLiteral("mdb-export"), [&] { return readMdbExport(path, tableName); }, true);
    if (QTest::currentTestFailed())
        return;
    check(
        QStringLiteral("mdb-reader"), [&] { return readMdbReader(path, tableName); }, false);
}

OriginalRecords originalRecords(const QString& path) {
    const TableText table = readOurs(path, tableName);
    OriginalRecords records;
    for (const QStringList& row : table.rows)
        records[row.value(0)] = row.value(1);
    return records;
}

struct Appended {
    int records = 0;
    std::uint32_t promotedAt = 0; // the page count at which the map became a reference map
};

// Appends records until the file has at least `pages` pages, watching the map's kind as the
// writer goes.
Appended appendUntil(const QString& path, int records, std::uint32_t pages, bool addColumns) {
    access::AccessWriter writer(path, {}, tableName);
    if (addColumns) {
        writer.table().addTextColumn(QStringLiteral("s"));
        for (const QString& name : fillers)
            writer.table().addTextColumn(name);
    }
    access::PageFile& file = writer.database().pages();
    Appended appended;
    {
        access::RecordAppender appender(writer.table());
        while (file.pageCount() < pages) {
            appender.append(newRecord(records++));
            if (appended.promotedAt == 0 &&
                access::rowAt(file, writer.database().format(), {1, 0}).u8(0) == referenceKind)
                appended.promotedAt = file.pageCount();
        }
    }
    writer.commit();
    appended.records = records;
    return appended;
}

// How many pages an inline global map could cover if its row took all the free space of
// its page: the file must outgrow this for the map to leave its page.
std::uint32_t inlineCapacity(const QString& path) {
    auto db = access::AccessDatabase::open(access::PageFile::open(path), path, {});
    const std::size_t freeSpace = db->pages().page(1).u16(2);
    const std::size_t row = access::rowAt(db->pages(), db->format(), {1, 0}).size();
    return std::uint32_t((row + freeSpace - 5) * 8);
}

std::size_t pageSize(const QString& path) {
    auto db = access::AccessDatabase::open(access::PageFile::open(path), path, {});
    return db->format().pageSize;
}

} // namespace

class TestAccessGlobalMap : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { TARROWIND_REQUIRE_NEEDS(); }
    void growsInPlaceThenBecomesAReferenceMap_data();
    void growsInPlaceThenBecomesAReferenceMap();
};

void TestAccessGlobalMap::growsInPlaceThenBecomesAReferenceMap_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("Jet 3, 2 KB pages") << QStringLiteral("delTestV1997.mdb");
#ifndef __SANITIZE_ADDRESS__
    // The same code with pages twice as large, on a file of 130 MB: the sanitizers' build
    // would spend a minute on it and reach no code that the smaller file does not.
    QTest::newRow("Jet 4") << QStringLiteral("delTestV2003.mdb");
#endif
}

void TestAccessGlobalMap::growsInPlaceThenBecomesAReferenceMap() {
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QString path = copyOf(dir, file);
    const GlobalMap original = readGlobalMap(path);
    QCOMPARE(original.kind, inlineKind);
    QVERIFY(original.fault.isEmpty());
    const std::uint32_t capacity = inlineCapacity(path);
    QVERIFY(capacity > original.pageCount);
    const OriginalRecords originals = originalRecords(path);
    QCOMPARE(originals.size(), std::size_t(2));

    // Within 2,048 pages (256 bytes of bitmap) of what page 1 can hold: still inline.
    const Appended grownBy = appendUntil(path, 0, capacity - 2048, true);
    QCOMPARE(grownBy.promotedAt, 0u);
    const GlobalMap grown = readGlobalMap(path);
    QCOMPARE(grown.kind, inlineKind);
    QVERIFY(grown.rowLength > original.rowLength);
    checkEveryPage(path, original, grown);
    if (QTest::currentTestFailed())
        return;
    checkReaders(path, originals, grownBy.records, false);
    if (QTest::currentTestFailed())
        return;
    qInfo("%s: inline map of %zu bytes for %u pages (page 1 holds at most %u)", qPrintable(file),
          grown.rowLength, grown.pageCount, capacity);

    // Beyond what any inline row on page 1 can cover, and past the range of one bitmap page:
    // the second is added after the map has become a reference map.
    const std::uint32_t perBitmap = std::uint32_t((pageSize(path) - 4) * 8);
    const Appended promotedBy =
        appendUntil(path, grownBy.records, std::max(capacity, perBitmap) + 64, false);
    QVERIFY(promotedBy.promotedAt > 0);
    const int records = promotedBy.records;
    const GlobalMap promoted = readGlobalMap(path);
    QCOMPARE(promoted.kind, referenceKind);
    QCOMPARE(promoted.bitmapPages.size(), std::size_t(2));
    checkEveryPage(path, original, promoted);
    if (QTest::currentTestFailed())
        return;
    checkReaders(path, originals, records, false);
    if (QTest::currentTestFailed())
        return;

    // The split moves records out of full pages: new pages, now marked in the bitmap pages.
    {
        access::AccessWriter writer(path, {}, tableName);
        for (const QString& name : labels)
            writer.table().addTextColumn(name);
        writer.splitInto(QStringLiteral("s"), labels, cutAtSpaces, {});
        writer.commit();
    }
    const GlobalMap split = readGlobalMap(path);
    QCOMPARE(split.kind, referenceKind);
    QVERIFY2(split.pageCount > promoted.pageCount + 16,
             qPrintable(QStringLiteral("%1 pages before the split, %2 after")
                            .arg(promoted.pageCount)
                            .arg(split.pageCount)));
    checkEveryPage(path, original, split);
    if (QTest::currentTestFailed())
        return;
    checkReaders(path, originals, records, true);
    qInfo("%s: promoted at %u pages; %u pages after appending, %u after the split",
          qPrintable(file), promotedBy.promotedAt, promoted.pageCount, split.pageCount);
}

TARROWIND_TEST_GUILESS_MAIN(TestAccessGlobalMap)
#include "test_access_global_map.moc"

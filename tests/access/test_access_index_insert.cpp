// Records added to indexed Access tables. Every index, walked from its root by the test
// walker (not by the writer's own page reader), must hold one entry per record, in order,
// pointing at the right row with the key the record's values make, through leaf and node
// splits and a tree that grows new levels; unique indexes refuse a repeated key and keys that
// cannot be made exactly are refused, both leaving the file as it was; mdb-export and
// mdb-reader read the records our reader reads.
#include "AccessIndexWalk.h"
#include "AccessWriteSupport.h"
#include "engines/access/table/RecordAppender.h"
#include "TestMain.h"
#include "TestNeeds.h"
#include "engines/access/file/PageFile.h"
#include "engines/access/index/IndexKey.h"
#include "engines/access/index/IndexPage.h"
#include "engines/access/index/RealIndexes.h"
#include "engines/access/space/DataPage.h"
#include "engines/access/space/UsageMap.h"

#include <QRandomGenerator>
#include <QTest>

using namespace access_write;
using namespace tw::engine;
namespace {
namespace access = tw::access;
} // namespace

namespace {

constexpr long duplicateKeyError = 3022;

quint32 seedFor(const char* what) {
    const QByteArray given = qgetenv("TARROWIND_SEED");
    const quint32 seed = given.isEmpty() ? QRandomGenerator::global()->generate() : given.toUInt();
    qInfo("%s: seed %u (set TARROWIND_SEED=%u to repeat)", what, seed, seed);
    return seed;
}

// The letters whose keys the encoder makes in every text column of the table: others are
// refused before any change, which refusedRecordsLeaveTheFileAsItWas covers.
QString keyableLetters(const access::JetFormat& format, const access::TableDefinition& table) {
    static const QString letters =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCXYZäöüßéÅçñ€АБВ0129 -'");
    QString out;
    for (const QChar c : letters) {
        bool keyable = true;
        for (const access::ColumnDef& column : table.columns)
            if (column.type == access::ColumnType::Text)
                keyable = keyable &&
                          access::encodeIndexKey(format, {{column, true}}, {QString(c)}).encoded();
        if (keyable)
            out += c;
    }
    return out;
}

// Texts that repeat, so that non-unique indexes get equal keys.
QVariant randomText(QRandomGenerator& random, const QString& letters, int length) {
    const int kind = random.bounded(12);
    if (kind == 0)
        return QVariant();
    if (kind == 1)
        return QStringLiteral("same value");
    QString text;
    // Long fields get long texts, so that few keys fill a page and trees grow deep quickly.
    const int wanted = random.bounded(length >= 100 ? length / 2 : 1, length + 1);
    while (text.size() < wanted)
        text += letters[random.bounded(int(letters.size()))];
    return text;
}

QVariant randomValue(QRandomGenerator& random, const QString& letters,
                     const access::ColumnDef& column) {
    switch (column.type) {
    case access::ColumnType::Text:
        return randomText(random, letters, int(column.length) / 2); // bytes of UCS-2
    case access::ColumnType::Int32:
        return random.bounded(8) == 0 ? QVariant() : QVariant(random.bounded(-2000, 2000));
    case access::ColumnType::Int16:
        return QVariant(random.bounded(-300, 300));
    case access::ColumnType::Byte:
        return QVariant(random.bounded(0, 256));
    default:
        return QVariant();
    }
}

std::shared_ptr<access::AccessDatabase> openFile(const QString& path) {
    return access::AccessDatabase::open(access::PageFile::open(path), path, {});
}

// The deepest tree of the table: its levels from the root down the first child of each
// node, and the children of its root (a root that split once has two; more means a node
// below it split as well). Read by the writer's page codec.
struct TreeShape {
    int levels = 0;
    std::size_t rootChildren = 0;
};

TreeShape deepestTree(access::AccessDatabase& db, const QString& table) {
    const auto def = db.table(table);
    TreeShape deepest;
    const access::IndexPageCodec codec(db.format());
    for (const access_index::RealIndex& index : access_index::realIndexes(*def, db.format())) {
        const auto root = codec.read(db.pages(), index.rootPage, def->firstPage);
        TreeShape shape{1, root.leaf ? 0 : root.entries.size() + (root.tail != 0 ? 1 : 0)};
        for (auto page = root; !page.leaf; ++shape.levels)
            page = codec.read(db.pages(),
                              page.entries.empty() ? page.tail : page.entries.front().child,
                              def->firstPage);
        if (shape.levels > deepest.levels)
            deepest = shape;
    }
    return deepest;
}

void checkIndexesAndReaders(const QString& path, const QString& table, int records) {
    {
        auto db = openFile(path);
        const access_index::TableIndexReport report = access_index::checkTableIndexes(*db, table);
        QVERIFY2(report.problems.isEmpty(), qPrintable(report.problems.join(u'\n')));
        QVERIFY2(report.rowCountProblem.isEmpty(), qPrintable(report.rowCountProblem));
        QVERIFY(report.indexes > 0);
    }
    const TableText ours = readOurs(path, table);
    QVERIFY2(ours.error.isEmpty(), qPrintable(ours.error));
    QCOMPARE(int(ours.rows.size()), records);
    const TableText exported = readMdbExport(path, table);
    QVERIFY2(exported.error.isEmpty(), qPrintable(exported.error));
    QCOMPARE(project(exported, ours.columns), project(asMdbExportShows(ours), ours.columns));
    const TableText read = readMdbReader(path, table);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QCOMPARE(project(read, ours.columns), project(ours, ours.columns));
}

// Every leaf is marked as its index's in the index's page map and as taken in the file's
// global map, so that neither Access nor a later write hands it to another owner.
void checkLeavesOwned(const QString& path, const QString& table) try {
    auto db = openFile(path);
    const auto def = db->table(table);
    const auto walked = access_index::realIndexes(*def, db->format());
    const auto indexes = access::realIndexesOf(*def, db->format());
    QCOMPARE(walked.size(), indexes.size());
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        const auto owned = access::usageMapPages(db->pages(), db->format(), indexes[i].usageMap);
        const auto walk =
            access_index::walkIndex(db->pages(), db->format(), def->firstPage, walked[i]);
        for (const std::uint32_t leaf : walk.leaves) {
            QVERIFY2(std::binary_search(owned.begin(), owned.end(), leaf),
                     qPrintable(QStringLiteral("leaf %1 is not its index's").arg(leaf)));
            QVERIFY2(!globallyFree(*db, leaf),
                     qPrintable(QStringLiteral("leaf %1 is free").arg(leaf)));
        }
    }
} catch (const EngineError& e) {
    QFAIL(qPrintable(e.description()));
}

int recordCount(const QString& path, const QString& table) {
    return int(openFile(path)->table(table)->rowCount);
}

} // namespace

class AccessIndexInsertTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { TARROWIND_REQUIRE_NEEDS(); }

    // Pages Access wrote, taken apart and written again with the prefix they had, come back
    // byte for byte: entries, links, the bitmap of entry starts, the node mark and the free
    // space are laid out as Access lays them out.
    void indexPagesAccessWroteComeBackByteForByte_data() {
        QTest::addColumn<QString>("file");
        for (const char* f :
             {"compIndexTestV2000.mdb", "compIndexTestV2007.accdb", "compIndexTestV2010.accdb",
              "bigIndexTestV2003.mdb", "binIdxTestV2010.accdb", "indexTestV2010.accdb",
              "testIndexPropertiesV2003.mdb", "odbcLinkerTestV2007.accdb", "compIndexTestV1997.mdb",
              "testIndexCodesV1997.mdb", "indexTestV1997.mdb"})
            QTest::newRow(f) << QString::fromLatin1(f);
    }
    void indexPagesAccessWroteComeBackByteForByte() {
        QFETCH(QString, file);
        QFile in(accessFile(file));
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray original = in.readAll();
        auto db = access::AccessDatabase::open(access::PageFile::fromBytes(original), file, {});
        const access::IndexPageCodec codec(db->format());
        const std::size_t size = db->format().pageSize;
        const std::size_t firstEntry = db->format().jet3 ? 0xF8 : 0x1E0;
        int pages = 0;
        for (std::uint32_t p = 1; p < db->pages().pageCount(); ++p) {
            const QByteArray before = original.mid(qsizetype(p * size), qsizetype(size));
            if (before[0] != 0x03 && before[0] != 0x04)
                continue;
            const std::uint32_t owner = db->pages().page(p).u32(4);
            try {
                codec.write(db->pages(), p, owner, codec.read(db->pages(), p, owner));
            } catch (const EngineError& e) {
                QFAIL(qPrintable(QStringLiteral("page %1: %2").arg(p).arg(e.description())));
            }
            const access::ByteView after = db->pages().page(p);
            const std::size_t used = size - after.u16(2);
            QVERIFY(used >= firstEntry);
            const QByteArray written(reinterpret_cast<const char*>(after.data()), qsizetype(used));
            QCOMPARE(written.toHex(' '), before.left(qsizetype(used)).toHex(' '));
            ++pages;
        }
        QVERIFY(pages > 0);
    }

    // A few thousand random records in batches, each batch committed and checked: leaves and
    // nodes split, the roots split into trees of three levels.
    void randomRecordsKeepEveryIndexSound_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("levels");
        QTest::newRow("Jet 4, long text keys") << "bigIndexTestV2000.mdb"
                                               << "Table1" << 1200 << 3;
        QTest::newRow("Jet 3") << "compIndexTestV1997.mdb"
                               << "Table1" << 900 << 2;
        QTest::newRow("Jet 4, compressed keys") << "compIndexTestV2003.mdb"
                                                << "Table1" << 600 << 2;
        QTest::newRow("ACE 12") << "compIndexTestV2007.accdb"
                                << "Table1" << 600 << 2;
        QTest::newRow("ACE 14, long text keys") << "bigIndexTestV2010.accdb"
                                                << "Table1" << 1200 << 3;
        QTest::newRow("ACE 14, primary key") << "indexTestV2010.accdb"
                                             << "Table2" << 600 << 2;
        QTest::newRow("Jet 4, unique and ignoring Nulls") << "testIndexPropertiesV2000.mdb"
                                                          << "TableUnique2_temp" << 600 << 2;
    }
    void randomRecordsKeepEveryIndexSound() {
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(int, records);
        QFETCH(int, levels);
        QRandomGenerator random(seedFor(qPrintable(file)));
        QTemporaryDir dir;
        const QString path = copyOf(dir, file);
        int stored = recordCount(path, table);
        int refused = 0;
        constexpr int batches = 3;
        for (int batch = 0; batch < batches; ++batch) {
            {
                access::AccessWriter writer(path, {}, table);
                const auto columns = writer.table().definition().columns;
                const QString letters =
                    keyableLetters(writer.table().format(), writer.table().definition());
                QVERIFY(letters.size() > 30);
                for (int r = 0; r < records / batches; ++r) {
                    std::vector<QVariant> values;
                    for (const access::ColumnDef& column : columns)
                        values.push_back(randomValue(random, letters, column));
                    try {
                        access::appendRecord(writer.table(), values);
                        ++stored;
                    } catch (const EngineError& e) {
                        QVERIFY2(e.number() == duplicateKeyError ||
                                     e.description().contains(QLatin1String("primary key")),
                                 qPrintable(e.description()));
                        ++refused;
                    }
                }
                writer.commit();
            }
            checkIndexesAndReaders(path, table, stored);
            if (QTest::currentTestFailed())
                return;
        }
        checkLeavesOwned(path, table);
        qInfo("%d records stored, %d refused (a repeated unique key, a Null primary key)", stored,
              refused);
        QVERIFY(refused < records / 2);
        auto db = openFile(path);
        const TreeShape shape = deepestTree(*db, table);
        qInfo("deepest tree: %d levels, %zu children of its root", shape.levels,
              shape.rootChildren);
        QVERIFY2(shape.levels >= levels, qPrintable(QString::number(shape.levels)));
        if (levels >= 3)
            QVERIFY2(shape.rootChildren > 2, qPrintable(QString::number(shape.rootChildren)));
    }

    // Refusals come before any change: committing after one keeps the file's records and
    // indexes exactly as they were.
    void refusedRecordsLeaveTheFileAsItWas() {
        QTemporaryDir dir;
        const QString path = copyOf(dir, QStringLiteral("testIndexPropertiesV2003.mdb"));
        const QString table = QStringLiteral("TableUnique1_temp");
        {
            access::AccessWriter writer(path, {}, table);
            access::appendRecord(writer.table(), {QStringLiteral("r1"), QStringLiteral("once")});
            writer.commit();
        }
        const int before = recordCount(path, table);
        const qint64 entries = access_index::checkTableIndexes(*openFile(path), table).entries;
        // A character outside what the encoder knows of the column's sort order.
        QChar unknown;
        {
            const auto original = openFile(path);
            const access::ColumnDef data = original->table(table)->columns[1];
            for (char16_t c = 0x0800; c < 0x3000 && unknown.isNull(); ++c)
                if (!access::encodeIndexKey(original->format(), {{data, true}}, {QString(QChar(c))})
                         .encoded())
                    unknown = QChar(c);
        }
        QVERIFY(!unknown.isNull());
        {
            access::AccessWriter writer(path, {}, table);
            try {
                access::appendRecord(writer.table(),
                                     {QStringLiteral("r2"), QStringLiteral("once")});
                QFAIL("a repeated unique key was taken");
            } catch (const EngineError& e) {
                QCOMPARE(e.number(), duplicateKeyError);
            }
            try {
                access::appendRecord(writer.table(), {QStringLiteral("r3"), QString(unknown)});
                QFAIL("a key that cannot be made exactly was taken");
            } catch (const EngineError& e) {
                QCOMPARE(e.number(), ErrorNumber::NotSupported);
            }
            writer.commit();
        }
        QCOMPARE(recordCount(path, table), before);
        auto db = openFile(path);
        const access_index::TableIndexReport report = access_index::checkTableIndexes(*db, table);
        QVERIFY2(report.problems.isEmpty(), qPrintable(report.problems.join(u'\n')));
        QCOMPARE(report.entries, entries);
    }

    // Access never lets a primary key hold a Null, unique or not.
    void aNullInAPrimaryKeyIsRefused() {
        QTemporaryDir dir;
        const QString path = copyOf(dir, QStringLiteral("indexTestV2003.mdb"));
        const QString keyed = QStringLiteral("Table2");
        const int keyedBefore = recordCount(path, keyed);
        {
            access::AccessWriter writer(path, {}, keyed);
            try {
                access::appendRecord(writer.table(), {QVariant(), QStringLiteral("no key")});
                QFAIL("a Null primary key was taken");
            } catch (const EngineError& e) {
                QVERIFY2(e.description().contains(QLatin1String("primary key")),
                         qPrintable(e.description()));
            }
            writer.commit();
        }
        QCOMPARE(recordCount(path, keyed), keyedBefore);
        auto db = openFile(path);
        const access_index::TableIndexReport report = access_index::checkTableIndexes(*db, keyed);
        QVERIFY2(report.problems.isEmpty(), qPrintable(report.problems.join(u'\n')));
    }
};

TARROWIND_TEST_GUILESS_MAIN(AccessIndexInsertTest)
#include "test_access_index_insert.moc"

// Repeated and randomised splits of Access tables: every run stays readable by all three
// readers, records keep their row and every index, walked from its root, still leads to the
// right records, moved records leave no second copy, and tables grow past inline page maps
// and one-page definitions.
#include "AccessIndexWalk.h"
#include "AccessWriteSupport.h"
#include "TestMain.h"
#include "TestNeeds.h"
#include "engines/access/file/PageFile.h"
#include "engines/access/rows/TableRows.h"
#include "engines/access/space/DataPage.h"
#include "engines/access/table/RecordAppender.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

using namespace access_write;
using namespace tw::engine;
namespace {
// Not at global scope, where the name is POSIX's access().
namespace access = tw::access;
} // namespace

namespace {

struct Run {
    QString field;
    QString label;
    int pieces = 0;
    int drop = 0; // label1..labelN of an earlier run dropped first
};

// At most `most` pieces: the last one keeps the rest of the text, as a split into a fixed
// number of fields would.
PieceCutter cutInto(int most) {
    return [most](std::string_view text, std::vector<std::string_view>& pieces) {
        cutAtSpaces(text, pieces);
        if (int(pieces.size()) > most) {
            const std::size_t start =
                std::size_t(pieces[std::size_t(most - 1)].data() - text.data());
            pieces.resize(std::size_t(most));
            pieces.back() = text.substr(start);
        }
        return true;
    };
}

void runSplit(const QString& path, const QString& table, const Run& run) try {
    access::AccessWriter writer(path, {}, table);
    for (const QString& name : labelNames(run.label, run.drop))
        writer.table().dropColumn(name);
    const QStringList labels = labelNames(run.label, run.pieces);
    for (const QString& name : labels)
        writer.table().addTextColumn(name);
    writer.splitInto(run.field, labels, cutInto(run.pieces), {});
    writer.commit();
} catch (const EngineError& error) {
    QFAIL(qPrintable(error.description()));
}

// Every record as our reader finds it from its header row: the row an index points at.
std::map<qint64, QStringList> recordsByHeader(const QString& path, const QString& table,
                                              const QStringList& columns) {
    auto db = access::AccessDatabase::open(access::PageFile::open(path), path, {});
    access::TableReader reader(db, table, columns);
    std::map<qint64, QStringList> records;
    std::vector<QVariant> values;
    for (std::size_t r = 0; r < reader.rowCount(); ++r) {
        reader.read(r, values);
        QStringList texts;
        for (const QVariant& v : values)
            texts << (v.isNull() ? nullMark : v.toString());
        records[reader.location(r).header.id()] = texts;
    }
    return records;
}

// Walked from its root, every index of every table leads to exactly its table's records,
// and its integer keys hold the values of the records they lead to. The split table's
// definition must still count its records (Access leaves some system tables' counts stale).
void checkIndexesWalkClean(const QString& path, const QString& splitTable) {
    auto db = access::AccessDatabase::open(access::PageFile::open(path), path, {});
    for (const access::CatalogueObject& object : db->objects()) {
        if (object.type != access::ObjectType::LocalTable)
            continue;
        const access_index::TableIndexReport report =
            access_index::checkTableIndexes(*db, object.name);
        QVERIFY2(report.problems.isEmpty(), qPrintable(report.problems.join(u'\n')));
        if (object.name.compare(splitTable, Qt::CaseInsensitive) != 0)
            continue;
        QVERIFY2(report.rowCountProblem.isEmpty(), qPrintable(report.rowCountProblem));
        const auto rows = access::locateRows(db->pages(), db->format(), *db->table(splitTable));
        const auto moved = std::count_if(rows.begin(), rows.end(),
                                         [](const auto& r) { return !(r.header == r.data); });
        qInfo("%s: %d indexes, %lld entries walked, %lld integer keys compared, %lld of %lld "
              "records moved",
              qPrintable(splitTable), report.indexes, report.entries, report.integerKeysChecked,
              qint64(moved), qint64(rows.size()));
    }
}

// Index pages are left as they were (a changed page could still walk clean yet differ from
// what Access would find, so both are checked) and every header row still holds its record,
// so each index entry (a header row) still leads to the record it was made for.
void checkIndexesStillLead(const QString& before, const QString& after, const QString& table,
                           const QStringList& columns) {
    auto was = access::AccessDatabase::open(access::PageFile::open(before), before, {});
    auto now = access::AccessDatabase::open(access::PageFile::open(after), after, {});
    for (std::uint32_t p = 1; p < was->pages().pageCount(); ++p) {
        const access::ByteView old = was->pages().page(p);
        if (old.u8(0) != 0x03 && old.u8(0) != 0x04)
            continue;
        const access::ByteView changed = now->pages().page(p);
        QVERIFY2(std::memcmp(old.data(), changed.data(), old.size()) == 0,
                 qPrintable(QStringLiteral("index page %1 changed").arg(p)));
    }
    QCOMPARE(recordsByHeader(after, table, columns), recordsByHeader(before, table, columns));
    checkIndexesWalkClean(after, table);
}

void checkRun(const QString& before, const QString& after, const QString& table, const Run& run) {
    const TableText ours = readOurs(after, table);
    QVERIFY2(ours.error.isEmpty(), qPrintable(ours.error));
    const TableText exported = readMdbExport(after, table);
    QVERIFY2(exported.error.isEmpty(), qPrintable(exported.error));
    QVERIFY2(exported.warnings.isEmpty(), qPrintable(exported.warnings));
    const TableText npm = readMdbReader(after, table);
    QVERIFY2(npm.error.isEmpty(), qPrintable(npm.error));
    QCOMPARE(exported.columns, ours.columns);
    QCOMPARE(npm.columns, ours.columns);
    // Text columns print alike in all three: compare them all, as sets of rows.
    QStringList texts;
    auto db = access::AccessDatabase::open(access::PageFile::open(after), after, {});
    for (const access::ColumnDef& column : db->table(table)->columns)
        if (column.type == access::ColumnType::Text)
            texts << column.name;
    QCOMPARE(project(exported, texts), project(asMdbExportShows(ours), texts));
    QCOMPARE(project(npm, texts), project(ours, texts));
    // The pieces.
    const QStringList labels = labelNames(run.label, run.pieces);
    const int field = int(ours.columns.indexOf(run.field));
    const int first = int(ours.columns.indexOf(labels.front()));
    for (const QStringList& row : ours.rows) {
        const std::string text = row[field] == nullMark ? std::string() : row[field].toStdString();
        std::vector<std::string_view> pieces;
        cutInto(run.pieces)(text, pieces);
        for (int p = 0; p < run.pieces; ++p)
            QCOMPARE(row[first + p],
                     std::size_t(p) < pieces.size()
                         ? QString::fromStdString(std::string(pieces[std::size_t(p)]))
                         : nullMark);
    }
    // Every column that was there and stays is unchanged, record by record.
    const TableText old = readOurs(before, table);
    QStringList kept;
    for (const QString& c : old.columns)
        if (ours.columns.contains(c) && !labelNames(run.label, run.drop).contains(c))
            kept << c;
    QCOMPARE(project(ours, kept), project(old, kept));
    checkIndexesStillLead(before, after, table, kept);
}

quint32 seedFor(const char* what) {
    const QByteArray given = qgetenv("TARROWIND_SEED");
    const quint32 seed = given.isEmpty() ? QRandomGenerator::global()->generate() : given.toUInt();
    qInfo("%s: seed %u (set TARROWIND_SEED=%u to repeat)", what, seed, seed);
    return seed;
}

QString randomWord(QRandomGenerator& random) {
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzäöüßéАБВ€'-");
    QString word;
    const int length = random.bounded(1, random.bounded(2) ? 8 : 30);
    for (int k = 0; k < length; ++k)
        word += letters[random.bounded(int(letters.size()))];
    return word;
}

// Null, empty, or one to six words; now and then a long value.
QVariant randomText(QRandomGenerator& random, bool codePageOnly) {
    const int kind = random.bounded(20);
    if (kind == 0)
        return QVariant();
    if (kind == 1)
        return QString();
    QStringList words;
    const int count = kind == 2 ? 12 : random.bounded(1, 7);
    for (int w = 0; w < count; ++w)
        words << randomWord(random);
    QString text = words.join(QLatin1Char(' ')).left(50);
    if (codePageOnly)
        text.remove(QRegularExpression(QStringLiteral("[АБВ]")));
    return text;
}

} // namespace

class AccessWriteRunsTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { TARROWIND_REQUIRE_NEEDS(); }
    void repeatedRunsStayReadableAndKeepIndexes_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("other");
        QTest::newRow("Jet 3") << "delColTestV1997.mdb"
                               << "Table1"
                               << "data"
                               << "data2";
        QTest::newRow("Jet 4, compressed index") << "compIndexTestV2003.mdb"
                                                 << "Table1"
                                                 << "RS_AGENTE"
                                                 << "DC_AGENTE";
        // Records of indexed tables grow and move to other pages in every format.
        QTest::newRow("Jet 3, compressed index") << "compIndexTestV1997.mdb"
                                                 << "Table1"
                                                 << "RS_AGENTE"
                                                 << "DC_AGENTE";
        QTest::newRow("ACE 14, compressed index") << "compIndexTestV2010.accdb"
                                                  << "Table1"
                                                  << "RS_AGENTE"
                                                  << "DC_AGENTE";
        QTest::newRow("Jet 4, moved records") << "overflowTestV2003.mdb"
                                              << "Table1"
                                              << "data1"
                                              << "data3";
        QTest::newRow("ACE 12, indexes") << "indexTestV2007.accdb"
                                         << "Table1"
                                         << "data"
                                         << "data";
        QTest::newRow("ACE 14") << "testV2010.accdb"
                                << "Table1"
                                << "A"
                                << "B";
    }
    void repeatedRunsStayReadableAndKeepIndexes() {
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QString, other);
        QTemporaryDir dir;
        const QString path = copyOf(dir, file);
        const QString before = dir.filePath(QStringLiteral("before"));
        const std::vector<Run> runs = {
            {field, QStringLiteral("Part"), 3, 0},  // split
            {field, QStringLiteral("Part"), 2, 3},  // again, fewer pieces
            {field, QStringLiteral("Word"), 4, 0},  // another label
            {other, QStringLiteral("Other"), 2, 0}, // another field
            {field, QStringLiteral("Part"), 5, 2},  // more pieces: records grow and move
        };
        for (const Run& run : runs) {
            QFile::remove(before);
            QVERIFY(QFile::copy(path, before));
            runSplit(path, table, run);
            if (QTest::currentTestFailed())
                return;
            checkRun(before, path, table, run);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // Tables filled with random records by INSERT, split so that records move to new pages
    // and the table outgrows its inline page maps (512 pages), on every format.
    void randomTablesSplitAsThreeReadersAgree_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("records");
        QTest::newRow("Jet 3") << "delTestV1997.mdb" << 2000;
        QTest::newRow("Jet 4, over 512 pages") << "delTestV2003.mdb" << 30000;
        QTest::newRow("ACE 12") << "delTestV2007.accdb" << 2000;
        QTest::newRow("ACE 14") << "delTestV2010.accdb" << 2000;
    }
    void randomTablesSplitAsThreeReadersAgree() {
        QFETCH(QString, file);
        QFETCH(int, records);
        QRandomGenerator random(seedFor(qPrintable(file)));
        QTemporaryDir dir;
        const QString path = copyOf(dir, file);
        const QString table = QStringLiteral("Table");
        const bool jet3 = file.contains(QLatin1String("1997"));
        {
            access::AccessWriter writer(path, {}, table);
            {
                access::RecordAppender appender(writer.table());
                for (int r = 0; r < records; ++r)
                    appender.append({randomText(random, jet3), randomText(random, jet3)});
            }
            writer.commit();
        }
        const TableText filled = readMdbExport(path, table);
        QVERIFY2(filled.error.isEmpty(), qPrintable(filled.error));
        QVERIFY(int(filled.rows.size()) >= records);
        const QString before = dir.filePath(QStringLiteral("before"));
        QVERIFY(QFile::copy(path, before));
        const Run run{QStringLiteral("a"), QStringLiteral("Piece"), random.bounded(2, 7), 0};
        runSplit(path, table, run);
        checkRun(before, path, table, run);
        if (records > 20000) {
            auto db = access::AccessDatabase::open(access::PageFile::open(path), path, {});
            const auto def = db->table(table);
            const auto owned = access::RowPosition::fromPointer(def->ownedPagesPointer);
            QCOMPARE(int(access::rowAt(db->pages(), db->format(), owned).u8(0)), 1);
        }
    }

    // A table without variable-length columns: its rows have no slot table until the first
    // text column is added, so every row is written again with one.
    void aTableWithoutTextColumnsGetsSlotTablesInEveryRow() {
        QTemporaryDir dir;
        const QString path = copyOf(dir, QStringLiteral("v2016/withdeletedcol.accdb"));
        const QString before = dir.filePath(QStringLiteral("before"));
        QVERIFY(QFile::copy(path, before));
        runSplit(path, QStringLiteral("Table1"),
                 {QStringLiteral("col2"), QStringLiteral("P"), 1, 0});
        checkRun(before, path, QStringLiteral("Table1"),
                 {QStringLiteral("col2"), QStringLiteral("P"), 1, 0});
    }

    // Many columns with long names: the definition continues on new pages.
    void aDefinitionThatOutgrowsItsPageContinues() {
        QTemporaryDir dir;
        const QString path = copyOf(dir, QStringLiteral("delTestV2003.mdb"));
        const QString before = dir.filePath(QStringLiteral("before"));
        QVERIFY(QFile::copy(path, before));
        const Run run{QStringLiteral("a"),
                      QStringLiteral("AVeryLongLabelNameThatFillsTheDefinition_"), 60, 0};
        runSplit(path, QStringLiteral("Table"), run);
        auto db = access::AccessDatabase::open(access::PageFile::open(path), path, {});
        QVERIFY(db->table(QStringLiteral("Table"))->pages.size() >= 2);
        checkRun(before, path, QStringLiteral("Table"), run);
        // And back to one page when they are dropped.
        QFile::remove(before);
        QVERIFY(QFile::copy(path, before));
        const Run fewer{QStringLiteral("a"),
                        QStringLiteral("AVeryLongLabelNameThatFillsTheDefinition_"), 1, 60};
        runSplit(path, QStringLiteral("Table"), fewer);
        checkRun(before, path, QStringLiteral("Table"), fewer);
        auto again = access::AccessDatabase::open(access::PageFile::open(path), path, {});
        QCOMPARE(again->table(QStringLiteral("Table"))->pages.size(), std::size_t(1));
    }
};

TARROWIND_TEST_GUILESS_MAIN(AccessWriteRunsTest)
#include "test_access_write_runs.moc"

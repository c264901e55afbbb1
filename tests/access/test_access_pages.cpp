// The page-level building blocks of the Access writer: laying a data page out again with
// grown records, and writing changed pages back through a cache much smaller than the file.
#include "AccessTestFiles.h"
#include "TestMain.h"
#include "engine/EngineError.h"
#include "engines/access/file/JetFormat.h"
#include "engines/access/file/PageFile.h"
#include "engines/access/rows/RowRewriter.h"
#include "engines/access/schema/SystemCatalogue.h"
#include "engines/access/space/DataPage.h"
#include "engines/access/space/DataPageEditor.h"
#include "engines/access/space/DataPageLayout.h"
#include "engines/access/table/AccessWriter.h"

#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace tw::engine;
using namespace tw::access;

namespace {

std::vector<std::uint8_t> filled(std::size_t length, std::uint8_t value) {
    return std::vector<std::uint8_t>(length, value);
}

std::vector<std::uint8_t> bytesOf(ByteView view) {
    return std::vector<std::uint8_t>(view.data(), view.data() + view.size());
}

constexpr std::uint16_t flagsOf(std::uint16_t word) {
    return word & (DataPage::deletedFlag | DataPage::overflowFlag);
}

// Random new values for the targets: Null, empty, short or long.
std::vector<NewValue> randomValues(QRandomGenerator& random, std::size_t count,
                                   std::vector<std::vector<std::uint8_t>>& storage) {
    storage.assign(count, {});
    std::vector<NewValue> values(count);
    for (std::size_t k = 0; k < count; ++k) {
        const int kind = random.bounded(4);
        if (kind == 0)
            continue;
        storage[k].assign(std::size_t(kind == 1 ? 0 : random.bounded(kind == 2 ? 12 : 300)),
                          std::uint8_t(random.bounded(256)));
        values[k] = NewValue::of(storage[k]);
    }
    return values;
}

// Every record of every plain table of one file, rebuilt with three new text columns by the
// shortcut and by the general way; the number of records compared.
int compareRebuilds(const QString& path, QRandomGenerator& random) {
    std::vector<QString> tables;
    {
        auto db = AccessDatabase::open(PageFile::open(path), path, {});
        for (const TableEntry& entry : tableEntries(db->objects()))
            if (entry.type == QLatin1String("TABLE"))
                tables.push_back(entry.name);
    }
    int compared = 0;
    for (const QString& table : tables) {
        std::unique_ptr<AccessWriter> writer;
        try {
            writer = std::make_unique<AccessWriter>(path, QString(), table);
            for (const char* name : {"TwNew1", "TwNew2", "TwNew3"})
                writer->table().addTextColumn(QString::fromLatin1(name));
        } catch (const EngineError&) {
            continue; // a table or file this writer refuses: nothing to compare
        }
        const TableDefinition& definition = writer->table().definition();
        const JetFormat& format = writer->database().format();
        std::vector<const ColumnDef*> targets;
        for (const char* name : {"TwNew1", "TwNew2", "TwNew3"})
            targets.push_back(definition.column(QString::fromLatin1(name)));
        RowRewriter quick(definition, format, true);
        RowRewriter general(definition, format, false);
        std::vector<std::vector<std::uint8_t>> storage;
        std::vector<std::uint8_t> quickBytes, generalBytes;
        for (const RowLocation& at : writer->table().records()) {
            const ByteView row = rowAt(writer->database().pages(), format, at.data);
            const std::vector<NewValue> values = randomValues(random, targets.size(), storage);
            QString quickError, generalError;
            try {
                quick.build(row, true, targets, values, quickBytes);
            } catch (const EngineError& e) {
                quickError = e.description();
            }
            try {
                general.build(row, true, targets, values, generalBytes);
            } catch (const EngineError& e) {
                generalError = e.description();
            }
            if (quickError != generalError ||
                (quickError.isEmpty() && quickBytes != generalBytes)) {
                qWarning("%s, table %s, page %u row %u differ", qPrintable(path), qPrintable(table),
                         at.data.page, at.data.row);
                return -1;
            }
            ++compared;
        }
    }
    return compared;
}

} // namespace

class AccessPagesTest : public QObject {
    Q_OBJECT
  private slots:
    // Records grow past the page: the last ones move out and leave pointers; every row keeps
    // its number and flags; rows that are not records (deleted, pointers, moved records'
    // homes) keep their bytes; the free-space word is exact.
    void aPageOfGrownRecordsIsLaidOutAgain() {
        const JetFormat& format = JetFormat::forVersion(JetVersion::Jet4);
        std::vector<std::uint8_t> page(format.pageSize);
        DataPageEditor::initialise(page, format, 42);
        DataPageEditor editor(page, format);
        const std::uint16_t special[] = {DataPage::deletedFlag | DataPage::overflowFlag,
                                         DataPage::overflowFlag, DataPage::deletedFlag};
        for (std::size_t k = 0; k < std::size(special); ++k)
            QVERIFY(editor.appendRow(filled(k == 1 ? 4 : 20, std::uint8_t(0xA0 + k)), special[k]) >=
                    0);
        while (editor.appendRow(filled(60, 0x11), 0) >= 0) {
        }
        const std::uint16_t rows = editor.rowCount();

        DataPageLayout layout(format);
        layout.load(page, 7);
        QCOMPARE(layout.rowCount(), rows);
        std::vector<std::vector<std::uint8_t>> grown(rows);
        for (std::uint16_t r = 3; r < rows; ++r) {
            grown[r] = filled(90 + r % 7, std::uint8_t(r));
            layout.replace(r, grown[r]);
        }
        std::vector<std::vector<std::uint8_t>> movedOut;
        layout.store(page, [&](std::span<const std::uint8_t> record) {
            movedOut.emplace_back(record.begin(), record.end());
            return RowPosition{900, std::uint32_t(movedOut.size() - 1)};
        });

        const DataPage after(ByteView(page.data(), page.size()), format, 7);
        QCOMPARE(after.rowCount(), rows);
        for (std::uint16_t r = 0; r < 3; ++r) {
            QCOMPARE(flagsOf(after.rowWord(r)), special[r]);
            QVERIFY(bytesOf(after.row(r)) == filled(r == 1 ? 4 : 20, std::uint8_t(0xA0 + r)));
        }
        QVERIFY(!movedOut.empty());
        bool movingYet = false;
        std::size_t lowest = page.size();
        for (std::uint16_t r = 3; r < rows; ++r) {
            const bool moved = flagsOf(after.rowWord(r)) == DataPage::overflowFlag;
            QVERIFY2(moved || !movingYet, "records move out from the end of the row table");
            movingYet = moved;
            if (moved) {
                const auto at = RowPosition::fromPointer(after.row(r).u32(0));
                QCOMPARE(at.page, 900u);
                QVERIFY(movedOut.at(at.row) == grown[r]);
            } else {
                QCOMPARE(flagsOf(after.rowWord(r)), std::uint16_t(0));
                QVERIFY(bytesOf(after.row(r)) == grown[r]);
            }
            lowest = after.rowWord(r) & DataPage::offsetMask;
        }
        QCOMPARE(std::size_t(ByteView(page.data(), page.size()).u16(2)),
                 lowest - (format.dataRowTable + rows * 2));
    }

    // A record that only gains new columns is put together by a shortcut; it must give the
    // very bytes (or the very error) of the general way, on every table of every test file.
    void theRebuildShortcutGivesTheGeneralBytes() {
        QTemporaryDir dir;
        QRandomGenerator random(20261209);
        int files = 0;
        int records = 0;
        QDirIterator it(accessFile(QString()), {QStringLiteral("*.mdb"), QStringLiteral("*.accdb")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            const QString path = dir.filePath(QStringLiteral("copy%1.db").arg(files++));
            QVERIFY(QFile::copy(source, path));
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
            int compared = 0;
            try {
                compared = compareRebuilds(path, random);
            } catch (const EngineError&) {
                continue; // a file that does not open without a password
            }
            QVERIFY2(compared >= 0, qPrintable(source));
            records += compared;
        }
        qInfo("%d records of %d files compared", records, files);
        QVERIFY(records > 4000);
    }

    // Changed pages leave the cache in batches and come back from the file; new pages are
    // appended. Whatever the order, the file ends up with every change and nothing else.
    void pagesWrittenThroughASmallCacheAllReachTheFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pages.mdb"));
        QVERIFY(QFile::copy(accessFile(QStringLiteral("testV2003.mdb")), path));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        QFile original(path);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QByteArray expected = original.readAll();
        original.close();

        auto pages = PageFile::open(path, true);
        pages->setLayout(4096, nullptr);
        pages->setCacheLimit(0); // the least it keeps: pages leave and return all the time
        const std::uint32_t count = pages->pageCount();
        QRandomGenerator random(8122026);
        std::vector<std::shared_ptr<PageFile::Buffer>> held;
        for (int step = 0; step < 4000; ++step) {
            std::uint32_t number = random.bounded(count);
            if (step % 97 == 0) {
                number = pages->appendPage();
                expected.append(QByteArray(4096, '\0'));
            }
            const auto buffer = pages->writablePage(number);
            const auto value = char(random.bounded(256));
            const auto at = random.bounded(4096);
            (*buffer)[std::size_t(at)] = std::uint8_t(value);
            expected[qsizetype(number) * 4096 + at] = value;
            if (step % 13 == 0)
                held.push_back(buffer); // held pages must survive eviction unwritten
            if (held.size() > 4)
                held.erase(held.begin());
            const std::uint32_t check = random.bounded(pages->pageCount());
            QVERIFY(std::memcmp(pages->page(check).data(), expected.constData() + check * 4096,
                                4096) == 0);
        }
        held.clear();
        pages->flush();
        pages.reset();
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll() == expected);
    }
};

TARROWIND_TEST_GUILESS_MAIN(AccessPagesTest)
#include "test_access_pages.moc"

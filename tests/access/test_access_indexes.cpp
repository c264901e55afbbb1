// The index walker used to check our writes, itself checked: on every unchanged test file
// (written by Access or Jackcess) each index of each table must lead to exactly the table's
// records, and a damaged index must be reported.
#include "AccessIndexWalk.h"
#include "AccessTestFiles.h"
#include "TestMain.h"
#include "engines/access/AccessDatabase.h"
#include "engines/access/file/PageFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QTest>

using namespace tw::engine;

namespace {
// Not at global scope, where the name is POSIX's access().
namespace access = tw::access;
} // namespace

namespace {

// The passwords of the protected test files (their README lists them).
QString passwordOf(const QString& file) {
    if (file.contains("with-password") || file.contains("nonstandard") ||
        file.contains("office-agile"))
        return "password";
    if (file.contains("db2007-"))
        return "Test123";
    if (file.contains("db2013-"))
        return "1234";
    return {};
}

// Tables whose definition Access (or Jackcess) left with a row count other than the records
// on their pages. Their indexes agree with the pages, so the walk still checks them.
const QSet<QString>& staleRowCounts() {
    static const QSet<QString> tables = {
        "calcFieldTestV2010.accdb: Table1",
        "queryTestV2000.mdb: MSysQueries",
        "queryTestV2003.mdb: MSysQueries",
        "testRefGlobalV2000.mdb: MSysACEs",
        "testV2000.mdb: MSysACEs",
        "testV2003.mdb: MSysACEs",
        "v2016/withdeletedcol.accdb: MSysAccessStorage",
    };
    return tables;
}

struct FileReport {
    int tables = 0;
    QStringList staleRowCounts;
    access_index::TableIndexReport total;
};

FileReport checkFile(const QString& path, QByteArray bytes = {}, const QString& password = {}) {
    auto pages = bytes.isEmpty() ? access::PageFile::open(path)
                                 : access::PageFile::fromBytes(std::move(bytes));
    auto db = access::AccessDatabase::open(std::move(pages), path, password);
    FileReport out;
    for (const access::CatalogueObject& object : db->objects()) {
        if (object.type != access::ObjectType::LocalTable)
            continue;
        const access_index::TableIndexReport report =
            access_index::checkTableIndexes(*db, object.name);
        ++out.tables;
        if (!report.rowCountProblem.isEmpty())
            out.staleRowCounts << object.name;
        out.total.indexes += report.indexes;
        out.total.entries += report.entries;
        out.total.integerKeysChecked += report.integerKeysChecked;
        out.total.problems += report.problems;
    }
    return out;
}

QString problemsOf(const FileReport& report) {
    return report.total.problems.mid(0, 20).join(u'\n');
}

// Where the table's first index keeps its first leaf, as file offsets.
struct FirstLeaf {
    qsizetype pointer = 0;  // the row pointer of the leaf's first entry
    qsizetype nextPage = 0; // the link to the next leaf
    bool hasNext = false;
};

FirstLeaf firstLeafOf(const QString& path, const QString& table) {
    auto db = access::AccessDatabase::open(access::PageFile::open(path), path, {});
    const auto def = db->table(table);
    const auto indexes = access_index::realIndexes(*def, db->format());
    const auto walk =
        access_index::walkIndex(db->pages(), db->format(), def->firstPage, indexes.front());
    const bool jet3 = db->format().jet3;
    const qsizetype page = qsizetype(walk.leaves.front()) * qsizetype(db->format().pageSize);
    const qsizetype firstEntry = jet3 ? 0xF8 : 0x1E0;
    return {page + firstEntry + qsizetype(walk.entries.front().key.size()), page + (jet3 ? 12 : 16),
            walk.leaves.size() > 1};
}

bool reports(const FileReport& report, const QString& what) {
    return report.total.problems.join(u'\n').contains(what);
}

} // namespace

class AccessIndexesTest : public QObject {
    Q_OBJECT

  private slots:
    void everyIndexOfAnUnchangedFileLeadsToItsRecords_data() {
        QTest::addColumn<QString>("file");
        QStringList files;
        QDirIterator all(accessFile({}), {"*.mdb", "*.accdb"}, QDir::Files,
                         QDirIterator::Subdirectories);
        while (all.hasNext())
            files << QDir(accessFile({})).relativeFilePath(all.next());
        files.sort();
        for (const QString& f : files)
            QTest::newRow(qPrintable(f)) << f;
    }
    void everyIndexOfAnUnchangedFileLeadsToItsRecords() {
        QFETCH(QString, file);
        const FileReport report = checkFile(accessFile(file), {}, passwordOf(file));
        QVERIFY2(report.total.problems.isEmpty(), qPrintable(problemsOf(report)));
        for (const QString& table : report.staleRowCounts)
            QVERIFY2(staleRowCounts().contains(file + ": " + table),
                     qPrintable(table + ": the row count differs from the records"));
        QVERIFY(report.tables > 0);
        // Every file has its catalogue's indexes at least (Jet 3 aside, whose catalogue may
        // have none); the test files named for indexes have many entries with integer keys.
        if (file.contains("Index") && !file.contains("binIdx"))
            QVERIFY(report.total.integerKeysChecked > 0);
        qInfo("%s: %d tables, %d indexes, %lld entries, %lld integer keys compared",
              qPrintable(file), report.tables, report.total.indexes, report.total.entries,
              report.total.integerKeysChecked);
    }

    // The walker would be worthless if it passed a broken index: change the row one entry
    // points at, or the key of one entry, and it must complain.
    void aDamagedIndexIsReported_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        QTest::newRow("Jet 3") << "indexTestV1997.mdb"
                               << "Table1";
        QTest::newRow("Jet 4") << "indexTestV2003.mdb"
                               << "Table1";
        QTest::newRow("ACE 14") << "indexTestV2010.accdb"
                                << "Table1";
        QTest::newRow("Jet 4, compressed leaves") << "compIndexTestV2003.mdb"
                                                  << "Table1";
        QTest::newRow("Jet 3, compressed leaves") << "compIndexTestV1997.mdb"
                                                  << "Table1";
    }
    void aDamagedIndexIsReported() {
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFile in(accessFile(file));
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray original = in.readAll();
        const FirstLeaf leaf = firstLeafOf(accessFile(file), table);

        QByteArray otherRow = original;
        otherRow[leaf.pointer + 3] = char(otherRow[leaf.pointer + 3] + 1);
        QVERIFY(reports(checkFile(file, otherRow), "or other rows"));

        QByteArray otherKey = original;
        otherKey[leaf.pointer - 1] = char(otherKey[leaf.pointer - 1] ^ 0x01);
        QVERIFY(!checkFile(file, otherKey).total.problems.isEmpty());

        if (leaf.hasNext) {
            QByteArray cutChain = original;
            cutChain[leaf.nextPage] = char(cutChain[leaf.nextPage] + 1);
            QVERIFY(reports(checkFile(file, cutChain), "leaf"));
        }
    }
};

TARROWIND_TEST_GUILESS_MAIN(AccessIndexesTest)
#include "test_access_indexes.moc"

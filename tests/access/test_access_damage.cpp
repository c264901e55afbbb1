// Damaged Access files must give an error that says so, never a crash, a hang or garbage.
// Each case damages a copy in its own way: cut short, pages zeroed, a pointer out of range,
// a page chain that loops.
#include "AccessTestFiles.h"
#include "ReadSql.h"
#include "TestMain.h"
#include "engine/EngineError.h"
#include "engine/EngineRegistry.h"
#include "engines/access/AccessDatabase.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tw::engine;

namespace {
// Not at global scope, where the name is POSIX's access().
namespace access = tw::access;
} // namespace

namespace {

constexpr qint64 pageSize = 4096;

// Opens the file and reads every row of every local table; the error number, or 0.
long readEverything(const QString& path) {
    try {
        auto backend = openDatabase({path, {}, false});
        for (const TableEntry& entry : backend->tables()) {
            if (!entry.type.endsWith(QLatin1String("TABLE")))
                continue;
            auto cursor =
                fixture::readSql(*backend, QStringLiteral("SELECT * FROM [%1]").arg(entry.name));
            while (cursor->next())
                for (int c = 0; c < cursor->columnCount(); ++c)
                    cursor->value(c);
        }
    } catch (const EngineError& error) {
        return error.number();
    }
    return 0;
}

void patch(const QString& path, qint64 offset, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(offset));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray le32(quint32 value) {
    QByteArray bytes(4, '\0');
    for (int k = 0; k < 4; ++k)
        bytes[k] = char((value >> (8 * k)) & 0xFF);
    return bytes;
}

} // namespace

class AccessDamageTest : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir dir_;
    QString copy_;
    quint32 tdefPage_ = 0;

  private slots:
    void init() {
        copy_ = dir_.filePath(QStringLiteral("damaged.mdb"));
        QFile::remove(copy_);
        QVERIFY(QFile::copy(accessFile(QStringLiteral("testV2000.mdb")), copy_));
        QFile::setPermissions(copy_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(readEverything(copy_), 0L);
        auto db = access::AccessDatabase::open(access::PageFile::open(copy_), copy_, {});
        for (const auto& object : db->objects())
            if (object.name == QLatin1String("Table1"))
                tdefPage_ = object.definitionPage();
        QVERIFY(tdefPage_ > 2);
    }

    void cutShort_data() {
        QTest::addColumn<qint64>("length");
        QTest::addColumn<long>("error");
        QTest::newRow("inside the header") << qint64(100) << ErrorNumber::UnrecognizedFormat;
        QTest::newRow("header only") << pageSize << ErrorNumber::Corrupt;
        QTest::newRow("mid page") << 5 * pageSize + 123 << ErrorNumber::Corrupt;
        QTest::newRow("half") << QFileInfo(accessFile(QStringLiteral("testV2000.mdb"))).size() / 2
                              << ErrorNumber::Corrupt;
    }
    void cutShort() {
        QFETCH(qint64, length);
        QFETCH(long, error);
        QVERIFY(QFile::resize(copy_, length));
        QCOMPARE(readEverything(copy_), error);
    }

    void catalogueZeroed() {
        patch(copy_, 2 * pageSize, QByteArray(int(pageSize), '\0'));
        QCOMPARE(readEverything(copy_), ErrorNumber::Corrupt);
    }

    void everyPageAfterTheHeaderZeroed() {
        const qint64 size = QFileInfo(copy_).size();
        patch(copy_, pageSize, QByteArray(int(size - pageSize), '\0'));
        QCOMPARE(readEverything(copy_), ErrorNumber::Corrupt);
    }

    void usageMapPointerOutOfRange() {
        // The owned-pages map pointer of the table: row 0 of a page past the end.
        patch(copy_, tdefPage_ * pageSize + 55, le32(0xFFFFFFu << 8));
        QCOMPARE(readEverything(copy_), ErrorNumber::Corrupt);
    }

    void definitionChainLoops() {
        patch(copy_, tdefPage_ * pageSize + 4, le32(tdefPage_));
        QCOMPARE(readEverything(copy_), ErrorNumber::Corrupt);
    }

    void absurdCounts() {
        // Column and index counts far beyond the page: offsets run past the definition.
        patch(copy_, tdefPage_ * pageSize + 45, QByteArray("\xFF\xFF", 2));
        QCOMPARE(readEverything(copy_), ErrorNumber::Corrupt);
    }

    void rowOffsetsOutOfRange() {
        // Every data page of the table claims the most rows a page could index.
        const qint64 pages = QFileInfo(copy_).size() / pageSize;
        QFile file(copy_);
        QVERIFY(file.open(QIODevice::ReadWrite));
        int damaged = 0;
        for (qint64 page = 3; page < pages; ++page) {
            QVERIFY(file.seek(page * pageSize));
            const QByteArray head = file.read(8);
            if (head.at(0) != 0x01 || head.mid(4, 4) != le32(tdefPage_))
                continue;
            QVERIFY(file.seek(page * pageSize + 12));
            file.write(QByteArray("\xF0\x07", 2));
            ++damaged;
        }
        file.close();
        QVERIFY(damaged > 0);
        QCOMPARE(readEverything(copy_), ErrorNumber::Corrupt);
    }
};

TARROWIND_TEST_GUILESS_MAIN(AccessDamageTest)
#include "test_access_damage.moc"

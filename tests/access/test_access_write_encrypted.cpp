// Splitting a text field of Office-encrypted Access files in place: the file stays encrypted
// under the same password, our reader with the password reads the pieces, nothing reads it
// without the password, and independent readers agree (mdb-export on a decrypted copy,
// mdb-reader with the password where it can open the scheme).
#include "AccessEncryptedCopy.h"
#include "AccessPlainCopy.h"
#include "AccessWriteSupport.h"
#include "TestMain.h"
#include "TestNeeds.h"
#include "engines/access/schema/SystemCatalogue.h"

#include <QTest>

using namespace access_write;
using namespace tw::engine;
namespace {
// Not at global scope, where the name is POSIX's access().
namespace access = tw::access;
} // namespace

namespace {

struct Target {
    QString table;
    QString field;
    int pieces = 0;
};

QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The first user table with rows and a text field whose values cut into a few short pieces.
std::optional<Target> findTarget(const QString& path, const QString& password) {
    auto db = access::AccessDatabase::open(access::PageFile::open(path), path, password);
    for (const TableEntry& entry : access::tableEntries(db->objects())) {
        if (entry.type != QLatin1String("TABLE"))
            continue;
        for (const access::ColumnDef& column : db->table(entry.name)->columns) {
            if (column.type != access::ColumnType::Text || column.isFixed())
                continue;
            access::TableReader reader(db, entry.name, {column.name});
            int most = 0;
            std::vector<QVariant> values;
            std::vector<std::string_view> pieces;
            for (std::size_t r = 0; r < reader.rowCount(); ++r) {
                reader.read(r, values);
                const std::string text = values[0].toString().toStdString();
                cutAtSpaces(text, pieces);
                most = std::max(most, int(pieces.size()));
            }
            if (most > 0 && most < 20)
                return Target{entry.name, column.name, most};
        }
    }
    return std::nullopt;
}

long errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EngineError& error) {
        return error.number();
    }
    return 0;
}

// mdb-export cannot decrypt: it reads a copy with every page as our engine decrypts it.
TableText readDecryptedWithMdbExport(const QString& path, const QString& password,
                                     const QString& table, const QString& folder) {
    const QString copy = folder + QStringLiteral("/decrypted.accdb");
    {
        auto db = access::AccessDatabase::open(access::PageFile::open(path), path, password);
        QFile::remove(copy);
        QFile file(copy);
        if (!file.open(QIODevice::WriteOnly))
            return {{}, {}, QStringLiteral("cannot write the decrypted copy"), {}};
        file.write(plainCopy(readBytes(path), *db));
    }
    return readMdbExport(copy, table);
}

// The pieces of each row's field, as a reader shows them (mdb-export shows '' as Null).
void checkPieces(const TableText& now, const QStringList& oldColumns, const Target& target,
                 const QStringList& labels, bool emptyIsNull) {
    const int field = int(now.columns.indexOf(target.field));
    QVERIFY(field >= 0);
    for (const QStringList& row : now.rows) {
        const std::string text = row[field] == nullMark ? std::string() : row[field].toStdString();
        std::vector<std::string_view> pieces;
        cutAtSpaces(text, pieces);
        for (int p = 0; p < labels.size(); ++p) {
            const QString expected =
                std::size_t(p) < pieces.size()
                    ? QString::fromUtf8(pieces[std::size_t(p)].data(),
                                        qsizetype(pieces[std::size_t(p)].size()))
                    : nullMark;
            QCOMPARE(row[int(oldColumns.size()) + p],
                     emptyIsNull && expected.isEmpty() ? nullMark : expected);
        }
    }
}

// mdb-reader 3.2 opens only these schemes (agile SHA-512 and RC4 128-bit).
bool mdbReaderOpens(const QString& file) {
    return file.contains(QLatin1String("db2013-enc")) ||
           file.contains(QLatin1String("office-agile")) ||
           file.contains(QLatin1String("with-password"));
}

constexpr qsizetype infoLengthAt = 0x299;
constexpr qsizetype infoAt = 0x29B;

} // namespace

class AccessWriteEncryptedTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> folder_;
  private slots:
    void initTestCase() { TARROWIND_REQUIRE_NEEDS(); }
    void init() {
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
    }

    // Each encrypted sample; "over" rows lay a sample's encryption over a larger plain file,
    // so that the split appends pages and rewrites many.
    void splitKeepsTheFileEncryptedAndReadersAgree_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("over");
        QTest::newRow("agile SHA-1") << "encrypted/db2007-enc.accdb"
                                     << "Test123" << QString();
        QTest::newRow("RC4 40-bit") << "encrypted/db2007-oldenc.accdb"
                                    << "Test123" << QString();
        QTest::newRow("agile SHA-512") << "encrypted/db2013-enc.accdb"
                                       << "1234" << QString();
        QTest::newRow("non-standard AES") << "encrypted/db-nonstandard.accdb"
                                          << "password" << QString();
        QTest::newRow("RC4 128-bit") << "encrypted/office-agile-4.2.accdb"
                                     << "password" << QString();
        QTest::newRow("agile 4.4") << "encrypted/office-agile-4.4.accdb"
                                   << "password" << QString();
        QTest::newRow("with password") << "password/V2010_with-password.accdb"
                                       << "password" << QString();
        for (const char* over : {"testV2010.accdb", "compIndexTestV2010.accdb"}) {
            QTest::addRow("%s as agile SHA-512", over) << "encrypted/db2013-enc.accdb"
                                                       << "1234" << QString::fromLatin1(over);
            QTest::addRow("%s as RC4 40-bit", over) << "encrypted/db2007-oldenc.accdb"
                                                    << "Test123" << QString::fromLatin1(over);
            QTest::addRow("%s as non-standard AES", over)
                << "encrypted/db-nonstandard.accdb"
                << "password" << QString::fromLatin1(over);
        }
    }
    void splitKeepsTheFileEncryptedAndReadersAgree() {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(QString, over);
        QString path = copyOf(*folder_, file);
        if (!over.isEmpty()) {
            const QByteArray encrypted =
                encryptedLike(readBytes(accessFile(over)), readBytes(accessFile(file)), password);
            QVERIFY(!encrypted.isEmpty());
            writeBytes(path, encrypted);
        }
        const QByteArray pageZero = readBytes(path).left(4096);
        const auto target = findTarget(path, password);
        QVERIFY2(target, "no table with a text field to split");
        const TableText before = readOurs(path, target->table, password);
        QVERIFY2(before.error.isEmpty(), qPrintable(before.error));
        const TableText exportedBefore =
            readDecryptedWithMdbExport(path, password, target->table, folder_->path());
        const qint64 sizeBefore = QFileInfo(path).size();

        const QStringList labels = labelNames(QStringLiteral("Part"), target->pieces);
        {
            access::AccessWriter writer(path, password, target->table);
            for (const QString& name : labels)
                writer.table().addTextColumn(name);
            const auto count = writer.splitInto(target->field, labels, cutAtSpaces, {});
            QVERIFY(count.records > 0);
            writer.commit();
        }

        // Page 0 (the descriptor and key) is untouched; every other page is encrypted again.
        const QByteArray after = readBytes(path);
        QCOMPARE(after.left(4096), pageZero);
        QCOMPARE(after.size() % 4096, 0);
        QVERIFY(after.size() >= sizeBefore);

        // (a) our reader with the password
        const TableText ours = readOurs(path, target->table, password);
        QVERIFY2(ours.error.isEmpty(), qPrintable(ours.error));
        QCOMPARE(ours.columns, before.columns + labels);
        QCOMPARE(project(ours, before.columns), project(before, before.columns));
        checkPieces(ours, before.columns, *target, labels, false);

        // (b) nothing opens it without the password, and a refusal changes nothing
        const QByteArray sum = fileChecksum(path);
        auto openWith = [&](const QString& given) {
            access::AccessDatabase::open(access::PageFile::open(path), path, given);
        };
        QCOMPARE(errorOf([&] { openWith({}); }), ErrorNumber::WrongPassword);
        QCOMPARE(errorOf([&] { openWith(password + QLatin1Char('x')); }),
                 ErrorNumber::WrongPassword);
        QCOMPARE(
            errorOf([&] { access::AccessWriter(path, QStringLiteral("wrong"), target->table); }),
            ErrorNumber::WrongPassword);
        QCOMPARE(fileChecksum(path), sum);

        // (c) mdb-export on the decrypted copy
        const TableText exported =
            readDecryptedWithMdbExport(path, password, target->table, folder_->path());
        if (exportedBefore.error.isEmpty()) {
            QVERIFY2(exported.error.isEmpty(), qPrintable(exported.error));
            QCOMPARE(exported.warnings, exportedBefore.warnings);
            QCOMPARE(exported.columns, before.columns + labels);
            QCOMPARE(project(exported, before.columns), project(exportedBefore, before.columns));
            checkPieces(exported, before.columns, *target, labels, true);
            const QStringList shown = QStringList{target->field} + labels;
            QCOMPARE(project(exported, shown), project(asMdbExportShows(ours), shown));
        } else {
            qInfo("mdb-export cannot read the original: %s", qPrintable(exportedBefore.error));
        }

        // (c) mdb-reader with the password, where it opens the scheme at all
        if (mdbReaderOpens(file)) {
            const TableText npm = readMdbReader(path, target->table, password);
            QVERIFY2(npm.error.isEmpty(), qPrintable(npm.error));
            QCOMPARE(npm.columns, ours.columns);
            // mdb-reader prints dates and numbers its own way: the text columns are compared.
            const QStringList shown = QStringList{target->field} + labels;
            QCOMPARE(project(npm, shown), project(ours, shown));
            QVERIFY(!readMdbReader(path, target->table).error.isEmpty());
        }
        QVERIFY(!QFile::exists(access::FileReplacement::lockPathFor(path)));
    }

    // An integrity block (an HMAC over the whole file) would be wrong after any change and
    // this program cannot renew it: the writer refuses before it changes anything. No sample
    // carries one, so one is written into the descriptor of a copy.
    void integrityBlockIsRefusedBeforeAnyChange() {
        const QString path = copyOf(*folder_, QStringLiteral("encrypted/db2013-enc.accdb"));
        QByteArray bytes = readBytes(path);
        const auto length =
            std::uint8_t(bytes[infoLengthAt]) | (std::uint8_t(bytes[infoLengthAt + 1]) << 8);
        QByteArray info = bytes.mid(infoAt, length);
        const QByteArray keyDataEnd = QByteArrayLiteral("\"/><keyEncryptors>");
        QVERIFY(info.contains(keyDataEnd));
        info.replace(keyDataEnd, "\"/><dataIntegrity encryptedHmacKey=\"AAAA\" "
                                 "encryptedHmacValue=\"AAAA\"/><keyEncryptors>");
        QVERIFY(infoAt + info.size() <= 4096);
        std::memset(bytes.data() + infoAt, 0, std::size_t(4096 - infoAt));
        bytes[infoLengthAt] = char(info.size() & 0xFF);
        bytes[infoLengthAt + 1] = char((info.size() >> 8) & 0xFF);
        bytes.replace(infoAt, info.size(), info);
        writeBytes(path, bytes);

        const QByteArray sum = fileChecksum(path);
        const QStringList filesBefore = QDir(folder_->path()).entryList(QDir::Files | QDir::Hidden);
        QString message;
        long number = 0;
        try {
            access::AccessWriter writer(path, QStringLiteral("1234"), QStringLiteral("Customers"));
            writer.commit();
        } catch (const EngineError& error) {
            message = error.description();
            number = error.number();
        }
        QCOMPARE(number, ErrorNumber::NotSupported);
        QVERIFY2(message.contains(QLatin1String("integrity")), qPrintable(message));
        QVERIFY(!message.contains(QLatin1String("1234")));
        QCOMPARE(fileChecksum(path), sum);
        QCOMPARE(QDir(folder_->path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
    }
};

TARROWIND_TEST_GUILESS_MAIN(AccessWriteEncryptedTest)
#include "test_access_write_encrypted.moc"

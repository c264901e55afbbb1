// What the Access writer refuses, and that a refusal, a failure or a rollback leaves the file
// exactly as it was: lock files, columns that cannot be dropped, pieces
// that cannot be stored, records that would grow too large, damaged files.
#include "AccessWriteSupport.h"
#include "engines/access/table/RecordAppender.h"
#include "TestMain.h"

#include <QTest>

using namespace access_write;
using namespace tw::engine;
namespace {
// Not at global scope, where the name is POSIX's access().
namespace access = tw::access;
} // namespace

namespace {

// Runs `change` on a writer of the file's table and expects it to fail with a message
// containing `says`; the file must then be byte for byte as before, with no copy or lock
// file of ours left beside it.
long expectRefusal(const QString& path, const QString& table,
                   const std::function<void(access::AccessWriter&)>& change, const QString& says,
                   const QString& password = {}) {
    // Stays 0 when nothing throws; the message then stays empty too, and the check below fails, so
    // a change that goes through is a failure here.
    long number = 0;
    // Checksum and listing are taken before the writer exists, so that a lock file, or any other
    // file the writer leaves behind, shows up as a difference.
    const QByteArray before = fileChecksum(path);
    const QStringList filesBefore =
        QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden);
    QString message;
    // The writer lives only inside the try block, so whether the constructor, the change or the
    // commit throws, it is destroyed before the catch runs, and the checks below see the file
    // after its rollback.
    try {
        access::AccessWriter writer(path, password, table);
        change(writer);
        writer.commit();
    } catch (const EngineError& error) {
        message = error.description();
        number = error.number();
    }
    // QVERIFY2 and QCOMPARE return on failure, which a function returning long cannot do with a
    // bare return; inside this void lambda a failure leaves only the lambda, and the error number
    // is still returned.
    [&] {
        QVERIFY2(!message.isEmpty() && message.contains(says, Qt::CaseInsensitive),
                 qPrintable(QStringLiteral("expected \"%1\", got \"%2\"").arg(says, message)));
        QCOMPARE(fileChecksum(path), before);
        QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
    }();
    // The refusal's error number, or 0 when nothing was thrown.
    return number;
}

// Adds `columns` text columns named by labelNames("Part", columns) and splits `field` into them at
// spaces, without committing, so the caller chooses between commit and rollback.
void addAndSplit(access::AccessWriter& writer, const QString& field, int columns) {
    const QStringList labels = labelNames(QStringLiteral("Part"), columns);
    for (const QString& name : labels)
        writer.table().addTextColumn(name);
    writer.splitInto(field, labels, cutAtSpaces, {});
}

// A one-piece "cutter" that gives the whole value, or a fixed text for every record.
PieceCutter constantPiece(std::string text) {
    // The value is ignored. The views handed out point into the lambda's own copy of `text`, so
    // they stay valid for as long as the cutter lives.
    return [text = std::move(text)](std::string_view, std::vector<std::string_view>& pieces) {
        pieces.assign(1, text);
        return true;
    };
}

} // namespace

// Each slot works on copies of test files inside a fresh temporary folder, which expectRefusal and
// the lock checks list to prove nothing was left behind.
class AccessWriteChecksTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> folder_;
    // Valid only once init() has run for the current case.
    const QTemporaryDir& dir() const { return *folder_; }

  private slots:
    // Each case in a folder of its own, so that it sees only its own files.
    void init() { folder_ = std::make_unique<QTemporaryDir>(); }

    void aLockFileBesideTheDatabaseIsRefused_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("lock");
        // An empty file with the database's name and the lock suffix of its format, made by
        // someone other than the writer.
        QTest::newRow("mdb") << "delColTestV2003.mdb"
                             << "delColTestV2003.ldb";
        QTest::newRow("accdb") << "delColTestV2010.accdb"
                               << "delColTestV2010.laccdb";
    }
    void aLockFileBesideTheDatabaseIsRefused() {
        QFETCH(QString, file);
        QFETCH(QString, lock);
        const QString path = copyOf(dir(), file);
        QFile other(dir().filePath(lock));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        expectRefusal(
            path, QStringLiteral("Table1"),
            [](access::AccessWriter& w) { w.table().addTextColumn(QStringLiteral("Part1")); },
            QStringLiteral("left by a crash and can be deleted"));
        QVERIFY(QFile::exists(dir().filePath(lock))); // someone else's: never removed by us
        // Removed by hand only after the check that the writer left it in place.
        QFile::remove(dir().filePath(lock));
    }

    // The writer's lock exists from construction to destruction, whether it commits or rolls back.
    void ourLockFileIsThereWhileWritingOnly() {
        const QString path = copyOf(dir(), QStringLiteral("delColTestV2003.mdb"));
        const QString lock = access::FileReplacement::lockPathFor(path);
        const QByteArray before = fileChecksum(path);
        {
            access::AccessWriter writer(path, {}, QStringLiteral("Table1"));
            QVERIFY(QFile::exists(lock));
            addAndSplit(writer, QStringLiteral("data"), 1);
            // Not committed: rolled back.
        }
        QVERIFY(!QFile::exists(lock));
        QCOMPARE(fileChecksum(path), before);
        // Only the database remains: no lock and no working copy.
        QCOMPARE(QDir(dir().path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("delColTestV2003.mdb")});
        {
            access::AccessWriter writer(path, {}, QStringLiteral("Table1"));
            addAndSplit(writer, QStringLiteral("data"), 1);
            writer.commit();
            QVERIFY(QFile::exists(lock));
        }
        QVERIFY(!QFile::exists(lock));
        // A committed split must actually change the bytes.
        QVERIFY(fileChecksum(path) != before);
    }

    void theFileKeepsItsPermissions() {
        const QString path = copyOf(dir(), QStringLiteral("delColTestV2003.mdb"));
        // A mode is set explicitly, so the comparison after commit checks that the written file
        // keeps it rather than taking a default.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner |
                                                QFile::ReadGroup | QFile::ReadOther));
        const auto before = QFileInfo(path).permissions();
        access::AccessWriter writer(path, {}, QStringLiteral("Table1"));
        addAndSplit(writer, QStringLiteral("data"), 1);
        writer.commit();
        QCOMPARE(QFileInfo(path).permissions(), before);
    }

    void columnsThatCannotBeDroppedAreRefused_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("says");
        // Each row names a column whose drop must be refused and a word the refusal's message must
        // contain.
        QTest::newRow("indexed") << "indexTestV2000.mdb"
                                 << "Table1"
                                 << "id"
                                 << "index";
        QTest::newRow("relationship") << "indexTestV2000.mdb"
                                      << "Table1"
                                      << "otherfk1"
                                      << "relationship";
        QTest::newRow("memo") << "test2V2000.mdb"
                              << "MSP_PROJECTS"
                              << "PROJ_PROP_AUTHOR"
                              << "memo";
        QTest::newRow("missing") << "delColTestV2003.mdb"
                                 << "Table1"
                                 << "nothere"
                                 << "has no field";
    }
    void columnsThatCannotBeDroppedAreRefused() {
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, says);
        const QString path = copyOf(dir(), file);
        expectRefusal(
            path, table, [&](access::AccessWriter& w) { w.table().dropColumn(column); }, says);
    }

    void piecesThatCannotBeStoredAreRefused_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("piece");
        QTest::addColumn<QString>("says");
        // 256 bytes of 'x' are 256 characters, one more than a Text field holds.
        QTest::newRow("256 characters")
            << "delColTestV2003.mdb" << QByteArray(256, 'x') << "does not fit a Text field of 255";
        QTest::newRow("Jet 3 code page")
            << "delColTestV1997.mdb" << QByteArray("\xd0\x96") // Cyrillic Zhe
            << "code page 1252 cannot hold";
        // A piece starting with U+FEFF, as the expected message names.
        QTest::newRow("byte order mark")
            << "delColTestV2003.mdb" << QByteArray("\xef\xbb\xbfx") << "U+FEFF";
    }
    // constantPiece gives this same piece for every record, so the very first record is enough to
    // trigger the refusal.
    void piecesThatCannotBeStoredAreRefused() {
        QFETCH(QString, file);
        QFETCH(QByteArray, piece);
        QFETCH(QString, says);
        const QString path = copyOf(dir(), file);
        expectRefusal(
            path, QStringLiteral("Table1"),
            [&](access::AccessWriter& w) {
                w.table().addTextColumn(QStringLiteral("Part1"));
                w.splitInto(QStringLiteral("data"), {QStringLiteral("Part1")},
                            constantPiece(piece.toStdString()), {});
            },
            says);
    }

    void aRecordThatWouldOutgrowAccessIsRefused() {
        const QString path = copyOf(dir(), QStringLiteral("delColTestV2003.mdb"));
        expectRefusal(
            path, QStringLiteral("Table1"),
            [](access::AccessWriter& w) {
                // Nine pieces of 250 characters each stay within the 255-character limit per
                // field, so the refusal can only come from the record's total size.
                const QStringList labels = labelNames(QStringLiteral("Part"), 9);
                for (const QString& name : labels)
                    w.table().addTextColumn(name);
                // Captured by reference; this is safe because the split runs inside this lambda,
                // while `piece` still exists.
                const std::string piece(250, 'x');
                w.splitInto(QStringLiteral("data"), labels,
                            [&](std::string_view, std::vector<std::string_view>& pieces) {
                                pieces.assign(9, piece);
                                return true;
                            },
                            {});
            },
            QStringLiteral("more than the 4060 bytes"));
    }

    // Records are not added where a relationship would have Access check another table.
    void appendingToATableThatReferencesAnotherIsRefused() {
        const QString path = copyOf(dir(), QStringLiteral("indexTestV2000.mdb"));
        expectRefusal(
            path, QStringLiteral("Table1"),
            [](access::AccessWriter& w) {
                // Five values for Table1's fields; the append must be refused before anything is
                // written, because a relationship ties the table to another.
                access::appendRecord(w.table(), {1, 2, 3, QStringLiteral("x"), 4});
            },
            QStringLiteral("must match the records of another table"));
    }

    void moreThan255ColumnsAreRefused() {
        const QString path = copyOf(dir(), QStringLiteral("delColTestV2003.mdb"));
        expectRefusal(
            path, QStringLiteral("Table1"),
            [](access::AccessWriter& w) {
                // 255 new columns on top of the table's existing ones take it past the 255 the
                // message names.
                for (const QString& name : labelNames(QStringLiteral("Part"), 255))
                    w.table().addTextColumn(name);
            },
            QStringLiteral("Access allows 255"));
    }

    // The corruptions of the read tests: a write ends with the read error, nothing changed.
    void damagedFilesEndWithReadErrors_data() {
        QTest::addColumn<QString>("damage");
        // Each damage name is also its row name and is matched word for word in the test below.
        for (const char* damage :
             {"cut mid page", "cut to half", "catalogue zeroed", "usage map out of range",
              "definition loops", "absurd counts", "row offsets out of range"})
            QTest::newRow(damage) << QString::fromLatin1(damage);
    }
    void damagedFilesEndWithReadErrors() {
        QFETCH(QString, damage);
        // Offsets below are page numbers times this page size.
        constexpr qint64 page = 4096;
        const QString path = copyOf(dir(), QStringLiteral("testV2000.mdb"));
        quint32 tdef = 0;
        {
            auto db = access::AccessDatabase::open(access::PageFile::open(path), path, {});
            tdef = db->table(QStringLiteral("Table1"))->firstPage;
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Overwrites bytes at an absolute offset and checks that all of them were written.
        auto patch = [&](qint64 at, const QByteArray& bytes) {
            QVERIFY(file.seek(at));
            QCOMPARE(file.write(bytes), bytes.size());
        };
        // Truncations: 5 * 4096 + 123 = 20603 bytes ends partway into a page; "cut to half" rounds
        // down to whole pages, e.g. 40960 / 2 = 20480 bytes, five pages.
        if (damage == QLatin1String("cut mid page"))
            QVERIFY(file.resize(5 * page + 123));
        else if (damage == QLatin1String("cut to half"))
            QVERIFY(file.resize(file.size() / 2 / page * page));
        else if (damage == QLatin1String("catalogue zeroed"))
            patch(2 * page, QByteArray(int(page), '\0'));
        else if (damage == QLatin1String("usage map out of range"))
            patch(tdef * page + 55, QByteArray("\x00\xff\xff\xff", 4));
        else if (damage == QLatin1String("definition loops"))
            patch(tdef * page + 4,
                  QByteArray::fromRawData(reinterpret_cast<const char*>(&tdef), 4));
        else if (damage == QLatin1String("absurd counts"))
            patch(tdef * page + 45, QByteArray("\xFF\xFF", 2));
        else
            for (qint64 p = 3; p < file.size() / page; ++p) {
                QVERIFY(file.seek(p * page));
                const QByteArray head = file.read(8);
                if (head.at(0) == 0x01 &&
                    head.mid(4, 4) ==
                        QByteArray::fromRawData(reinterpret_cast<const char*>(&tdef), 4))
                    patch(p * page + 12, QByteArray("\xF0\x07", 2));
            }
        // Closed, so the patches are on disk before the writer opens the file.
        file.close();
        // No words are required of the message; instead, the returned error number must be one of
        // the two kinds below.
        const long number = expectRefusal(
            path, QStringLiteral("Table1"),
            [](access::AccessWriter& w) { addAndSplit(w, QStringLiteral("A"), 2); }, QString());
        QVERIFY2(number == ErrorNumber::Corrupt || number == ErrorNumber::NotSupported,
                 qPrintable(QString::number(number)));
    }
};

// Runs the cases without a GUI, each preceded by init() and its fresh folder.
TARROWIND_TEST_GUILESS_MAIN(AccessWriteChecksTest)
#include "test_access_write_checks.moc"

// The index key encoder held against Access itself: every entry of every real index in the
// test files is made again from its record's values and must come out byte for byte as
// stored. What the encoder refuses is counted by reason, and only the refusals listed here
// (each with why it is fair) may occur; a key that comes out different is a failure.
#include "AccessIndexWalk.h"
#include "AccessTestFiles.h"
#include "TestMain.h"
#include "engines/access/AccessDatabase.h"
#include "engines/access/file/PageFile.h"
#include "engines/access/index/IndexKey.h"
#include "engines/access/index/TextIndexKey.h"
#include "engines/access/rows/RowDecoder.h"
#include "engines/access/rows/TableRows.h"
#include "engines/access/space/DataPage.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QTest>
#include <cmath>
#include <map>
#include <set>

using namespace tw::access;

namespace {

// Picks the password from substrings of the file's path, checked in this order, so a name holding
// both "with-password" and "db2007-" gets "password"; a file matching none is opened with an empty
// password.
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

// Writes bytes as lowercase hex pairs separated by spaces, for example {0x7F, 0x01} gives "7f 01",
// so stored and made keys can be read side by side in a failure message.
QString hex(const std::vector<std::uint8_t>& bytes) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))
            .toHex(' '));
}

// Counts for one file; the same struct also serves as the running total over all files in total_.
// When a file passes, compared equals equal plus the sum of refusals.
struct FileTally {
    qint64 compared = 0;
    qint64 equal = 0;
    // The reason is cut before its character, so refusals of different characters of the same kind
    // share one count.
    std::map<QString, qint64> refusals;        // reason -> entries
    // Filled with emplace, so an index keeps the reason of its first refused entry only.
    std::map<QString, QString> refusedIndexes; // "table (columns)" -> first reason
    // Holds at most 20 mismatch messages; later mismatches are still counted in compared.
    QStringList wrong;
    // The characters of text values whose whole key came out right, by sort order.
    std::map<TextSortOrder, std::set<char16_t>> proven;
    // The sort orders in which a descending text column produced a matching key.
    std::set<TextSortOrder> provenDescending;
};

// Keeps the index's column order, so the values built from it line up position by position with
// the columns passed to the encoder.
std::vector<IndexKeyColumn> keyColumns(const access_index::RealIndex& index) {
    std::vector<IndexKeyColumn> out;
    for (const access_index::IndexColumn& c : index.columns)
        out.push_back({c.column, c.ascending});
    return out;
}

// Builds names such as "Table14_desc (data desc)"; these strings are the keys of expectedRefusals,
// so a change to this format stops refusals from matching their listed entries.
QString indexName(const QString& table, const access_index::RealIndex& index) {
    QStringList names;
    for (const access_index::IndexColumn& c : index.columns)
        names << c.column.name + (c.ascending ? QString() : QStringLiteral(" desc"));
    return QStringLiteral("%1 (%2)").arg(table, names.join(u','));
}

// Date/Time is handed over as its raw stored double of days instead of the decoded value, which
// the encoder refuses as a QDateTime; a stored value shorter than 8 bytes, such as a Null, becomes
// an empty QVariant.
QVariant keyValue(const RowDecoder& decoder, const ColumnDef& column) {
    if (column.type != ColumnType::DateTime)
        return decoder.value(column);
    const ByteView stored = decoder.stored(column);
    return stored.size() < 8 ? QVariant() : QVariant(stored.f64(0));
}

// Called only for entries whose made key equalled the stored one, so every UTF-16 unit recorded
// here is one that Access's own key confirms for that column's sort order.
void noteProven(const JetFormat& format, const std::vector<IndexKeyColumn>& columns,
                const std::vector<QVariant>& values, FileTally& tally) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].column.type != ColumnType::Text || values[i].isNull())
            continue;
        const auto order = textSortOrderOf(format, columns[i].column);
        for (const QChar c : values[i].toString())
            tally.proven[std::get<TextSortOrder>(order)].insert(c.unicode());
        if (!columns[i].ascending)
            tally.provenDescending.insert(std::get<TextSortOrder>(order));
    }
}

// Walks the index, finds each entry's record by row id, rebuilds the key from the record's values
// and sorts the entry into refused, equal or wrong. Each entry that has a record is counted once
// in compared.
void checkIndex(AccessDatabase& db, const TableDefinition& table, const QString& tableName,
                const std::map<qint64, RowPosition>& dataOf, const access_index::RealIndex& index,
                FileTally& tally) {
    const access_index::IndexWalk walk =
        access_index::walkIndex(db.pages(), db.format(), table.firstPage, index);
    const std::vector<IndexKeyColumn> columns = keyColumns(index);
    RowDecoder decoder(db.pages(), db.format(), table);
    for (const access_index::IndexEntry& entry : walk.entries) {
        const auto data = dataOf.find(entry.row.id());
        if (data == dataOf.end())
            continue; // the walker's own test reports entries without records
        // The decoder is reloaded for every entry because index entries do not come in record
        // order.
        decoder.load(rowAt(db.pages(), db.format(), data->second));
        std::vector<QVariant> values;
        for (const IndexKeyColumn& c : columns)
            values.push_back(keyValue(decoder, c.column));
        const IndexKey key = encodeIndexKey(db.format(), columns, values);
        ++tally.compared;
        if (!key.encoded()) {
            // Characters are counted by the kind of refusal, not one by one.
            ++tally.refusals[key.refusal.section(QStringLiteral(": U+"), 0, 0)];
            tally.refusedIndexes.emplace(indexName(tableName, index), key.refusal);
        } else if (key.bytes == entry.key) {
            ++tally.equal;
            noteProven(db.format(), columns, values, tally);
        } else if (tally.wrong.size() < 20) {
            QStringList texts;
            for (const QVariant& v : values)
                texts << (v.isNull() ? QStringLiteral("Null") : v.toString());
            tally.wrong << QStringLiteral("%1 [%2]: stored %3, made %4")
                               .arg(indexName(tableName, index), texts.join(u'|'), hex(entry.key),
                                    hex(key.bytes));
        }
    }
}

// Maps each record's row id to its data position for every local table, then checks every real
// index of that table against this map. If two rows share an id, the later one overwrites the
// earlier.
FileTally checkFile(const QString& path, const QString& password) {
    auto db = AccessDatabase::open(PageFile::open(path), path, password);
    FileTally tally;
    for (const CatalogueObject& object : db->objects()) {
        if (object.type != ObjectType::LocalTable)
            continue;
        const auto table = db->table(object.name);
        std::map<qint64, RowPosition> dataOf;
        for (const RowLocation& r : locateRows(db->pages(), db->format(), *table))
            dataOf[r.header.id()] = r.data;
        for (const access_index::RealIndex& index : access_index::realIndexes(*table, db->format()))
            checkIndex(*db, *table, object.name, dataOf, index, tally);
    }
    return tally;
}

// The refusals that the test files call for, by file and index, each with the words its
// reason must hold: characters no key of the files proves (surrogates, and beyond Latin-1 in
// the legacy order) and the types not covered.
const std::map<QString, std::map<QString, QString>>& expectedRefusals() {
    // Relative file path, then index name, then words the refusal reason must contain. A file that
    // is not listed must refuse nothing.
    static const std::map<QString, std::map<QString, QString>> expected = {
        {"extDateTestV2019.accdb",
         {{"Table1 (DateExt)", "type 0x14"}, {"Table1 (DateExt desc)", "type 0x14"}}},
        {"testEmoticonsV2010.accdb", {{"data (data)", "U+D83D"}}},
        // The ligatures, which Jet 3 weighs in two bytes.
        {"testIndexCodesV1997.mdb",
         {{"Table1 (data)", "U+00C6"},
          {"Table1_desc (data)", "U+00E6"},
          {"Table14 (data)", "U+00C6"},
          {"Table14_desc (data desc)", "U+00DF"}}},
        {"testUnicodeCompV2003.mdb", {{"Table (Unicode)", "U+03F0"}}},
        // A complex column of a kind this Access version does not know.
        {"unsupportedFieldsTestV2007.accdb",
         {{"f_3A10F39A50E2459E86B84E69EA5F753E_UnknownComplex (_UnknownComplex,Value)",
           "type 0x48"}}},
    };
    return expected;
}

// Relative paths, sorted so that the data rows come in a stable order and match the keys of
// expectedRefusals.
QStringList allFiles() {
    QStringList files;
    QDirIterator all(accessFile({}), {"*.mdb", "*.accdb"}, QDir::Files,
                     QDirIterator::Subdirectories);
    while (all.hasNext())
        files << QDir(accessFile({})).relativeFilePath(all.next());
    files.sort();
    return files;
}

// Only General sets the 0x01000000 bit; General97 and GeneralLegacy get the same typeInfo, and the
// caller tells General97 apart by passing the Jet 3 format.
ColumnDef textColumnOf(TextSortOrder order) {
    ColumnDef column;
    column.type = ColumnType::Text;
    column.name = QStringLiteral("probe");
    column.typeInfo = 0x0409u | (order == TextSortOrder::General ? 0x01000000u : 0u);
    return column;
}

} // namespace

class AccessIndexKeysTest : public QObject {
    Q_OBJECT

  private slots:
    void everyStoredKeyIsMadeAgainOrRefused_data() {
        QTest::addColumn<QString>("file");
        for (const QString& f : allFiles())
            QTest::newRow(qPrintable(f)) << f;
    }
    // The file's counts go into total_ before any check, so the character test still sees files
    // whose own check fails and returns early.
    void everyStoredKeyIsMadeAgainOrRefused() {
        QFETCH(QString, file);
        const FileTally tally = checkFile(accessFile(file), passwordOf(file));
        total_.compared += tally.compared;
        total_.equal += tally.equal;
        for (const auto& [reason, count] : tally.refusals)
            total_.refusals[reason] += count;
        for (const auto& [order, characters] : tally.proven)
            total_.proven[order].insert(characters.begin(), characters.end());
        total_.provenDescending.insert(tally.provenDescending.begin(),
                                       tally.provenDescending.end());
        QVERIFY2(tally.wrong.isEmpty(), qPrintable(tally.wrong.join(u'\n')));
        const auto listed = expectedRefusals().find(file);
        const std::map<QString, QString> none;
        const auto& expected = listed == expectedRefusals().end() ? none : listed->second;
        QStringList unexpected;
        // Each refused index must be listed, and its reason must contain the listed words; for
        // example, "Table1 (data)" refused with a reason holding "U+00C6" passes.
        for (const auto& [index, reason] : tally.refusedIndexes) {
            qInfo("%s: %s refused: %s", qPrintable(file), qPrintable(index), qPrintable(reason));
            const auto e = expected.find(index);
            if (e == expected.end() || !reason.contains(e->second))
                unexpected << index + QStringLiteral(" refused: ") + reason;
        }
        // A listed refusal that no longer happens also fails, which keeps the list exact in both
        // directions.
        for (const auto& [index, reason] : expected)
            if (!tally.refusedIndexes.contains(index))
                unexpected << index + QStringLiteral(" is no longer refused");
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
        qint64 refused = 0;
        for (const auto& [reason, count] : tally.refusals)
            refused += count;
        // Every compared entry must be either equal or refused; any mismatch leaves the two sides
        // apart.
        QCOMPARE(tally.equal + refused, tally.compared);
        // A file with no indexed entries that have records fails here.
        QVERIFY(tally.compared > 0);
    }

    // The encoder must take no character that no key of Access proves: each one it takes in
    // a sort order must occur in some value whose key it made right in that order. The same
    // for descending text columns.
    void everyCharacterTakenIsProvenByAnAccessKey() {
        // Relies on Qt running slots in declaration order, so the data-driven test has already
        // filled total_; when run alone, the test skips.
        if (total_.compared == 0)
            QSKIP("runs after the comparison of every file");
        const auto& jet3 = JetFormat::forVersion(JetVersion::Jet3);
        const auto& jet4 = JetFormat::forVersion(JetVersion::Jet4);
        QStringList failures;
        for (const TextSortOrder order :
             {TextSortOrder::General97, TextSortOrder::GeneralLegacy, TextSortOrder::General}) {
            const std::vector<IndexKeyColumn> columns = {{textColumnOf(order), true}};
            // General97 is probed with the Jet 3 format, and both other orders with Jet 4.
            const JetFormat& format = order == TextSortOrder::General97 ? jet3 : jet4;
            const std::set<char16_t>& proven = total_.proven[order];
            QStringList unproven;
            int taken = 0;
            // Each single UTF-16 unit from 1 to 0xFFFF is tried alone, lone surrogates included; a
            // unit the encoder takes but no matched key contained is reported in hex.
            for (char32_t c = 1; c <= 0xFFFF; ++c) {
                const QString text = QString(QChar(char16_t(c)));
                if (!encodeIndexKey(format, columns, {text}).encoded())
                    continue;
                ++taken;
                if (!proven.contains(char16_t(c)))
                    unproven << QString::number(c, 16);
            }
            if (!unproven.isEmpty())
                failures
                    << QStringLiteral("order %1 takes %2").arg(int(order)).arg(unproven.join(u' '));
            QVERIFY(taken > 60); // letters, digits and the common punctuation at least
            const std::vector<IndexKeyColumn> descending = {{textColumnOf(order), false}};
            // A one-letter descending value checks whether the order takes descending text at all;
            // it is allowed only if some stored descending key matched in that order.
            if (encodeIndexKey(format, descending, {QStringLiteral("a")}).encoded() &&
                !total_.provenDescending.contains(order))
                failures << QStringLiteral("order %1 takes descending text").arg(int(order));
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    }

    // What the encoder cannot make exactly it must refuse, never turn into some key.
    void valuesThatCannotBeMadeExactlyAreRefused_data() {
        // Each row gives a column type, a value, and words that the refusal reason must contain.
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("reason");
        // A QDateTime is refused because the encoder expects the stored days, which is the form
        // keyValue passes.
        const QDateTime noon(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC);
        QTest::newRow("Date/Time as QDateTime")
            << int(ColumnType::DateTime) << QVariant(noon) << "stored days";
        QTest::newRow("Double NaN") << int(ColumnType::Double) << QVariant(std::nan("")) << "NaN";
        QTest::newRow("negative zero") << int(ColumnType::Double) << QVariant(-0.0) << "zero";
        QTest::newRow("Byte out of range") << int(ColumnType::Byte) << QVariant(256) << "outside";
        QTest::newRow("Integer out of range")
            << int(ColumnType::Int16) << QVariant(40000) << "outside";
        QTest::newRow("Money with five decimals")
            << int(ColumnType::Currency) << QVariant(QStringLiteral("1.23456")) << "outside";
        QTest::newRow("GUID as text")
            << int(ColumnType::Guid) << QVariant(QStringLiteral("not a guid")) << "GUID";
        QTest::newRow("Decimal") << int(ColumnType::Decimal) << QVariant(QStringLiteral("1.5"))
                                 << "type 0x10";
        QTest::newRow("Memo") << int(ColumnType::Memo) << QVariant(QStringLiteral("a"))
                              << "type 0x0c";
        QTest::newRow("text beyond Latin-1")
            << int(ColumnType::Text) << QVariant(QStringLiteral("a\u4e00")) << "U+4E00";
    }
    void valuesThatCannotBeMadeExactlyAreRefused() {
        QFETCH(int, type);
        QFETCH(QVariant, value);
        QFETCH(QString, reason);
        // The column starts as a GeneralLegacy text column and only its type is replaced, so the
        // text row is encoded in the legacy order under Jet 4, where U+4E00 lies beyond Latin-1.
        ColumnDef column = textColumnOf(TextSortOrder::GeneralLegacy);
        column.type = std::uint8_t(type);
        const IndexKey key =
            encodeIndexKey(JetFormat::forVersion(JetVersion::Jet4), {{column, true}}, {value});
        QVERIFY2(!key.encoded(), "encoded");
        // A refused key must also carry no partial bytes.
        QVERIFY(key.bytes.empty());
        QVERIFY2(key.refusal.contains(reason), qPrintable(key.refusal));
    }

    // Prints the refusal counts by reason and the grand totals across every file compared.
    void cleanupTestCase() {
        qint64 refused = 0;
        for (const auto& [reason, count] : total_.refusals) {
            refused += count;
            qInfo("refused %lld entries: %s", count, qPrintable(reason));
        }
        qInfo("%lld index entries compared: %lld made again byte for byte, %lld refused",
              total_.compared, total_.equal, refused);
    }

  private:
    // Sum over all files; filled by the comparison test and read by the character test and
    // cleanupTestCase.
    FileTally total_;
};

TARROWIND_TEST_GUILESS_MAIN(AccessIndexKeysTest)
#include "test_access_index_keys.moc"

// A repeated split drops the label columns of the earlier run and adds them again; the
// properties Access keeps per column (Required, ValidationRule, ...) go with the dropped column,
// as with Access's own DROP COLUMN, so the new column takes over no rules. Read back with
// mdbtools (mdb-prop, mdb-schema) and mdb-reader.
#include "AccessWriteSupport.h"
#include "TestMain.h"
#include "TestNeeds.h"
#include "ToolRunner.h"
#include "engines/access/schema/ColumnProperties.h"
#include "engines/access/schema/PropertyListEditor.h"

#include <QTest>

using namespace access_write;
using namespace tw::engine;
namespace {
// Not at global scope, where the name is POSIX's access().
namespace access = tw::access;
} // namespace

namespace {

// Builds a property list in which column data2 is Required with the ValidationRule "Is Not Null",
// writes it into a copy of an Access file, then runs the split tool, which drops data2 and adds it
// again. The test then checks with mdb-prop, mdb-schema, the engine's own block reader and three
// table readers that the new data2 carries no rules while the other columns keep theirs. The
// helpers encode little-endian integers and UTF-16 text, rewrite the list chunk by chunk, and pull
// one column's properties out of each reader. A second test calls withoutColumnBlock directly on
// an unedited list.
constexpr std::uint16_t namesChunk = 0x80;
constexpr std::uint8_t booleanType = 0x01;
constexpr std::uint8_t textType = 0x0A;

// Little-endian: 0x1234 gives the bytes 0x34, 0x12.
QByteArray u16(std::uint16_t value) {
    QByteArray bytes(2, '\0');
    bytes[0] = char(value & 0xFF);
    bytes[1] = char(value >> 8);
    return bytes;
}

// Low half first, so the four bytes come out little-endian.
QByteArray u32(std::uint32_t value) {
    return u16(std::uint16_t(value & 0xFFFF)) + u16(std::uint16_t(value >> 16));
}

// Little-endian read; the caller must keep at + 3 inside the array.
std::uint32_t readU32(const QByteArray& bytes, qsizetype at) {
    return std::uint32_t(std::uint8_t(bytes[at])) |
           std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 |
           std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
}

// Raw UTF-16 code units in host byte order, two bytes per unit, with no terminator.
QByteArray utf16(const QString& text) {
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// One property record: its length, a DDL flag, the value's type, the name's index, the value.
QByteArray propertyRecord(std::uint8_t type, std::uint16_t nameIndex, const QByteArray& value) {
    // The length counts the 8 header bytes plus the value, so a one-byte boolean gives 9. The zero
    // byte after the length is the DDL flag.
    return u16(std::uint16_t(8 + value.size())) + QByteArray(1, '\0') + QByteArray(1, char(type)) +
           u16(nameIndex) + u16(std::uint16_t(value.size())) + value;
}

// The property list of a Jet 4 table with the column's block given Required and a
// ValidationRule, as Access stores a column made required and validated in design view.
QByteArray withRules(const QByteArray& list, const QString& column) {
    // The first four bytes are the list's header and are kept as they are.
    QByteArray out = list.left(4);
    QStringList names;
    // These become indexes into the names chunk once it is parsed. A column block met before that
    // chunk still sees -1.
    qsizetype required = -1, rule = -1;
    // Each chunk starts with a 32-bit length and a 16-bit type. The loop stops when fewer than six
    // bytes remain.
    for (qsizetype at = 4; at + 6 <= list.size();) {
        const qsizetype length = qsizetype(readU32(list, at));
        const std::uint16_t type =
            std::uint16_t(std::uint8_t(list[at + 4]) | std::uint8_t(list[at + 5]) << 8);
        // Copied so it can be edited; its length field is rewritten at the end of the loop.
        QByteArray chunk = list.mid(at, length);
        if (type == namesChunk) {
            // Each name entry is a 16-bit byte count followed by that many bytes of UTF-16,
            // starting after the 6-byte chunk header.
            for (qsizetype n = 6; n + 2 <= chunk.size();) {
                const int bytes = std::uint8_t(chunk[n]) | std::uint8_t(chunk[n + 1]) << 8;
                names << QString::fromUtf16(
                    reinterpret_cast<const char16_t*>(chunk.constData() + n + 2), bytes / 2);
                n += 2 + bytes;
            }
            // A missing name is appended and so takes the next index: with 10 names already
            // present, Required becomes index 10.
            for (const QString& name :
                 {QStringLiteral("Required"), QStringLiteral("ValidationRule")})
                if (!names.contains(name)) {
                    names << name;
                    chunk += u16(std::uint16_t(name.size() * 2)) + utf16(name);
                }
            required = names.indexOf(QStringLiteral("Required"));
            rule = names.indexOf(QStringLiteral("ValidationRule"));
        } else if (type <= 2) {
            // A block of type 0 to 2 holds its name's byte count at offset 10 and the name itself
            // from offset 12.
            const int nameBytes = std::uint8_t(chunk[10]) | std::uint8_t(chunk[11]) << 8;
            const QString name = QString::fromUtf16(
                reinterpret_cast<const char16_t*>(chunk.constData() + 12), nameBytes / 2);
            if (name.compare(column, Qt::CaseInsensitive) == 0) {
                // The block's records, without any Required it had, then the two rules.
                QByteArray records;
                // Records have an 8-byte header: the record length at r and the name index at r +
                // 4.
                for (qsizetype r = 12 + nameBytes; r + 8 <= chunk.size();) {
                    const int recordLength = std::uint8_t(chunk[r]) | std::uint8_t(chunk[r + 1])
                                                                          << 8;
                    const int nameIndex = std::uint8_t(chunk[r + 4]) | std::uint8_t(chunk[r + 5])
                                                                           << 8;
                    // An existing Required record is dropped so the block does not end up with
                    // two.
                    if (nameIndex != required)
                        records += chunk.mid(r, recordLength);
                    r += recordLength;
                }
                // Required is a one-byte true value; the rule is stored as UTF-16 text.
                records +=
                    propertyRecord(booleanType, std::uint16_t(required), QByteArray(1, '\1'));
                records += propertyRecord(textType, std::uint16_t(rule),
                                          utf16(QStringLiteral("Is Not Null")));
                // The block's header and name are kept; only its records are replaced.
                chunk = chunk.left(12 + nameBytes) + records;
            }
        }
        // The chunk may have grown, so its length is written again. An unchanged chunk gets back
        // the same length.
        chunk.replace(0, 4, u32(std::uint32_t(chunk.size())));
        out += chunk;
        at += length;
    }
    return out;
}

// What the file says of a column's properties: its block of mdb-prop's listing.
QString mdbPropBlock(const QString& path, const QString& table, const QString& column) {
    // mdb-prop's listing is split at blank lines, and the block whose first line is "name:
    // <column>" is returned. An empty string means the file lists no properties for that column.
    QProcess process;
    process.start(QStringLiteral("mdb-prop"), {path, table});
    // Waits up to 60 seconds. A tool that fails to start gives empty output, so the result is an
    // empty block.
    process.waitForFinished(60000);
    const QString listing = QString::fromUtf8(process.readAllStandardOutput());
    for (const QString& block : listing.split(QStringLiteral("\n\n")))
        if (block.trimmed().startsWith(QStringLiteral("name: ") + column + QLatin1Char('\n')))
            return block.trimmed();
    return {};
}

// Returns the first line of mdb-schema output that mentions [column], with whitespace collapsed; a
// Required column shows NOT NULL there.
QString mdbSchemaLine(const QString& path, const QString& column) {
    QProcess process;
    process.start(QStringLiteral("mdb-schema"), {path});
    process.waitForFinished(60000);
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n'))
        if (line.contains(QLatin1Char('[') + column + QLatin1Char(']')))
            return line.simplified();
    return {};
}

// The engine's own reading. A table with no property list yields an empty list, which is then
// parsed.
std::vector<access::PropertyBlock> ourBlocks(const QString& path, const QString& table) {
    auto db = access::AccessDatabase::open(access::PageFile::open(path), path, {});
    const QByteArray list = access::propertyList(*db, table).value_or(QByteArray());
    return access::readPropertyBlocks(
        access::ByteView(reinterpret_cast<const std::uint8_t*>(list.constData()),
                         std::size_t(list.size())),
        db->format());
}

// Matches case-insensitively, like withRules. The pointer points into the vector and is valid only
// while the vector lives.
const access::PropertyBlock* blockOf(const std::vector<access::PropertyBlock>& blocks,
                                     const QString& column) {
    for (const access::PropertyBlock& block : blocks)
        if (block.name.compare(column, Qt::CaseInsensitive) == 0)
            return &block;
    return nullptr;
}

} // namespace

class AccessDropPropertiesTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { TARROWIND_REQUIRE_NEEDS(); }
    void aColumnAddedAgainCarriesNoRulesOfTheDroppedOne() {
        QTemporaryDir dir;
        const QString path = copyOf(dir, QStringLiteral("delColTestV2003.mdb"));
        const QString table = QStringLiteral("Table1");
        // An earlier run's label column data2, made required and validated.
        {
            // The scope ends the writer's life after commit, before the external tools open the
            // file.
            access::AccessWriter writer(path, {}, table);
            const QByteArray list = *access::propertyList(writer.database(), table);
            access::replacePropertyList(writer.database(), table,
                                        withRules(list, QStringLiteral("data2")));
            writer.commit();
        }
        // Confirms that both tools see the rules, so their absence later shows the drop removed
        // them.
        const QString before = mdbPropBlock(path, table, QStringLiteral("data2"));
        QVERIFY2(before.contains(QStringLiteral("Required: yes")) &&
                     before.contains(QStringLiteral("ValidationRule: Is Not Null")),
                 qPrintable(before));
        QVERIFY2(mdbSchemaLine(path, QStringLiteral("data2")).contains(QStringLiteral("NOT NULL")),
                 qPrintable(mdbSchemaLine(path, QStringLiteral("data2"))));

        // "foo" cut at "o" gives three pieces: data1 to data3, data2 dropped and added again.
        const fixture::ToolResult run = fixture::runTool(
            {QStringLiteral("--database"), path, QStringLiteral("--table"), table,
             QStringLiteral("--field"), QStringLiteral("data"), QStringLiteral("--label"),
             QStringLiteral("data"), QStringLiteral("--separator"), QStringLiteral("other"),
             QStringLiteral("--other"), QStringLiteral("o")});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        // The tool must succeed and report data2 among the dropped columns.
        QVERIFY2(run.out.contains(QStringLiteral("Dropped columns: data2")), qPrintable(run.out));

        // An empty block means mdb-prop lists no properties for the new data2.
        QCOMPARE(mdbPropBlock(path, table, QStringLiteral("data2")), QString());
        QVERIFY2(!mdbSchemaLine(path, QStringLiteral("data2")).contains(QStringLiteral("NOT NULL")),
                 qPrintable(mdbSchemaLine(path, QStringLiteral("data2"))));
        const std::vector<access::PropertyBlock> blocks = ourBlocks(path, table);
        QVERIFY(!blockOf(blocks, QStringLiteral("data2")));
        // The other columns keep theirs.
        QVERIFY(blockOf(blocks, QStringLiteral("id2")));
        QVERIFY(blockOf(blocks, QStringLiteral("data")));
        // id2 keeping DefaultValue 0 shows that the rewrite kept the other blocks intact.
        QVERIFY(mdbPropBlock(path, table, QStringLiteral("id2"))
                    .contains(QStringLiteral("DefaultValue: 0")));

        // Every reader reads the table, the new data2 holding its pieces (Null where a record
        // has none, which its old rules would have refused).
        const TableText exported = readMdbExport(path, table);
        const TableText npm = readMdbReader(path, table);
        const TableText ours = readOurs(path, table);
        QVERIFY2(ours.error.isEmpty() && exported.error.isEmpty() && npm.error.isEmpty(),
                 qPrintable(ours.error + exported.error + npm.error));
        const QStringList shown = {QStringLiteral("data"), QStringLiteral("data1"),
                                   QStringLiteral("data2"), QStringLiteral("data3")};
        // Fields are joined by \x1f. The row "bar" has no "o", so data1 is bar and data2 and data3
        // are Null. "foo" cut at "o" gives f, an empty string and an empty string.
        QCOMPARE(project(ours, shown), (QStringList{QStringLiteral("bar\x1f"
                                                                   "bar\x1f"
                                                                   "<NULL>\x1f"
                                                                   "<NULL>"),
                                                    QStringLiteral("foo\x1f"
                                                                   "f\x1f\x1f")}));
        QCOMPARE(project(npm, shown), project(ours, shown));
        // mdb-export formats values its own way, so our rows are converted with asMdbExportShows
        // before comparing.
        QCOMPARE(project(exported, shown), project(asMdbExportShows(ours), shown));
    }

    // Dropping a column without properties, or from a table without a property list, leaves
    // the list as it was.
    void aListWithoutTheColumnIsLeftAlone() {
        QTemporaryDir dir;
        const QString path = copyOf(dir, QStringLiteral("delColTestV2003.mdb"));
        auto db = access::AccessDatabase::open(access::PageFile::open(path), path, {});
        const QByteArray list = *access::propertyList(*db, QStringLiteral("Table1"));
        // An unknown column gives back the list byte for byte.
        QCOMPARE(access::withoutColumnBlock(list, QStringLiteral("nothere"), db->format()), list);
        // DATA2 in upper case still finds data2, so the match ignores case, and the list shrinks
        // by that block.
        const QByteArray without =
            access::withoutColumnBlock(list, QStringLiteral("DATA2"), db->format());
        QVERIFY(without.size() < list.size());
        const auto blocks = access::readPropertyBlocks(
            access::ByteView(reinterpret_cast<const std::uint8_t*>(without.constData()),
                             std::size_t(without.size())),
            db->format());
        QVERIFY(!blockOf(blocks, QStringLiteral("data2")));
        QVERIFY(blockOf(blocks, QStringLiteral("data")));
    }
};

TARROWIND_TEST_GUILESS_MAIN(AccessDropPropertiesTest)
#include "test_access_drop_properties.moc"

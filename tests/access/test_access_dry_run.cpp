// What the Access engine refuses before any change, asked alike by the dry run and by the run:
// names Access forbids, pieces it cannot store, label columns it cannot drop, tables that have
// used up their 255 columns, system tables, files whose structures name missing pages, and
// records that would outgrow their row. Both exit with 1 and the same words; the file stays
// byte for byte as it was, with no copy or lock file left beside it.
#include "AccessBuiltTable.h"
#include "AccessWriteSupport.h"
#include "TestMain.h"
#include "ToolRunner.h"
#include "engines/access/table/RecordAppender.h"
#include "engines/access/table/WriteChecks.h"

#include <QTest>
#include <unistd.h>

using namespace access_write;
using namespace tw::engine;
namespace {
// Not at global scope, where the name is POSIX's access().
namespace access = tw::access;
} // namespace

namespace {

struct SplitArguments {
    QString table;
    QString field;
    QString label = QStringLiteral("Part");
    QStringList separator = {QStringLiteral("--separator"), QStringLiteral("space")};
};

QStringList toolArguments(const QString& path, const SplitArguments& split) {
    return QStringList{
               QStringLiteral("--database"), path,        QStringLiteral("--table"), split.table,
               QStringLiteral("--field"),    split.field, QStringLiteral("--label"), split.label} +
           split.separator;
}

// The reason the dry run gives, from its line "... would be refused: <reason>".
QString dryRunReason(const QString& err) {
    static const QString marker = QStringLiteral("would be refused: ");
    const qsizetype at = err.indexOf(marker);
    if (at >= 0)
        return err.mid(at + marker.size()).section(QLatin1Char('\n'), 0, 0).trimmed();
    // Refused before a preview could be made: the whole line after the tool's name.
    QString line = err.section(QLatin1Char('\n'), 0, 0);
    line.remove(QStringLiteral("tarrowind-split: "));
    return line.section(QStringLiteral(" (Error Number"), 0, 0).trimmed();
}

// The dry run and the run both refuse, with `says` in the same reason, and change nothing.
void expectBothRefuse(const QString& path, const SplitArguments& split, const QString& says) {
    const QByteArray before = fileChecksum(path);
    const QDir folder = QFileInfo(path).dir();
    const QStringList filesBefore = folder.entryList(QDir::Files | QDir::Hidden);
    const QStringList arguments = toolArguments(path, split);
    const fixture::ToolResult dry =
        fixture::runTool(arguments + QStringList{QStringLiteral("--dry-run")});
    QCOMPARE(dry.code, 1);
    const QString reason = dryRunReason(dry.err);
    QVERIFY2(reason.contains(says, Qt::CaseInsensitive), qPrintable(dry.err));
    const fixture::ToolResult run = fixture::runTool(arguments);
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err + QStringLiteral(" / ") + reason));
    QCOMPARE(fileChecksum(path), before);
    QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), filesBefore);
}

// Adds and drops columns, as many repeated runs do: Access keeps counting them.
void useUpColumnNumbers(const QString& path, const QString& table, int count) {
    access::AccessWriter writer(path, {}, table);
    const QStringList names = labelNames(QStringLiteral("Gone"), count);
    for (const QString& name : names)
        writer.table().addTextColumn(name);
    for (const QString& name : names)
        writer.table().dropColumn(name);
    writer.commit();
}

} // namespace

class AccessDryRunTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> folder_;
    const QTemporaryDir& dir() const { return *folder_; }

  private slots:
    void init() { folder_ = std::make_unique<QTemporaryDir>(); }

    // Every rule Access has for a name holds for the generated names too.
    void namesAccessForbidsAreRefused_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("says");
        QTest::newRow("leading space") << " Part"
                                       << "begins with a space";
        QTest::newRow("DEL") << "Pa\x7Frt"
                             << "DEL";
        QTest::newRow("tab") << "Pa\trt"
                             << "control character";
        QTest::newRow("period") << "Pa.rt"
                                << "does not allow";
        QTest::newRow("bracket") << "Pa[rt"
                                 << "does not allow";
        QTest::newRow("65 characters") << QString(64, QLatin1Char('x')) << "1 to 64 characters";
    }
    void namesAccessForbidsAreRefused() {
        QFETCH(QString, label);
        QFETCH(QString, says);
        const QString path = copyOf(dir(), QStringLiteral("testV2000.mdb"));
        SplitArguments split{QStringLiteral("Table1"), QStringLiteral("A"), label};
        expectBothRefuse(path, split, says);
    }

    // A name of exactly 64 characters is one Access takes.
    void aNameOf64CharactersIsTaken() {
        const QString path = copyOf(dir(), QStringLiteral("testV2000.mdb"));
        SplitArguments split{QStringLiteral("Table1"), QStringLiteral("A"),
                             QString(63, QLatin1Char('x'))};
        const fixture::ToolResult run = fixture::runTool(toolArguments(path, split));
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QVERIFY(readOurs(path, QStringLiteral("Table1"))
                    .columns.contains(QString(63, QLatin1Char('x')) + QLatin1Char('1')));
    }

    void whatTheWriterWouldRefuseIsRefusedByTheDryRun_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("says");
        QTest::newRow("piece over 255") << "test2V2000.mdb"
                                        << "MSP_PROJECTS"
                                        << "PROJ_PROP_AUTHOR"
                                        << "Part"
                                        << "does not fit a Text field of 255";
        QTest::newRow("label column in an index") << "testIndexPropertiesV2000.mdb"
                                                  << "TableIgnoreNulls2"
                                                  << "row"
                                                  << "data"
                                                  << "part of an index";
        QTest::newRow("label column in a relationship") << "indexTestV2000.mdb"
                                                        << "Table1"
                                                        << "data"
                                                        << "otherfk"
                                                        << "part of a relationship";
        QTest::newRow("system table") << "testV2000.mdb"
                                      << "MSysObjects"
                                      << "Name"
                                      << "Part"
                                      << "system tables";
        QTest::newRow("system table, Jet 3") << "delColTestV1997.mdb"
                                             << "MSysObjects"
                                             << "Name"
                                             << "Part"
                                             << "system tables";
    }
    void whatTheWriterWouldRefuseIsRefusedByTheDryRun() {
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QString, label);
        QFETCH(QString, says);
        const QString path = copyOf(dir(), file);
        // No value here has a comma: the piece is the whole value.
        expectBothRefuse(
            path, {table, field, label, {QStringLiteral("--separator"), QStringLiteral("comma")}},
            says);
    }

    // The writer replaces the file by a copy, so a second name would keep the old content.
    void aFileWithASecondNameIsRefusedByTheDryRun() {
        const QString path = copyOf(dir(), QStringLiteral("testV2000.mdb"));
        QCOMPARE(::link(QFile::encodeName(path).constData(),
                        QFile::encodeName(dir().filePath(QStringLiteral("other.mdb"))).constData()),
                 0);
        expectBothRefuse(path, {QStringLiteral("Table1"), QStringLiteral("A")}, "hard links");
    }

    // Length in characters as a Text field counts them (UTF-16 units), not in UTF-8 bytes;
    // Jet 3 text in the file's code page; a leading U+FEFF would read back as compressed text.
    void piecesAreCheckedAsTheWriterStoresThem_data() {
        QTest::addColumn<bool>("jet3");
        QTest::addColumn<QString>("piece");
        QTest::addColumn<QString>("says"); // empty: stored
        const QString e = QString(QChar(0xE9));
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("255 ASCII") << false << QString(255, QLatin1Char('x')) << QString();
        QTest::newRow("256 ASCII") << false << QString(256, QLatin1Char('x')) << "256 characters";
        QTest::newRow("255 accented (510 bytes)") << false << e.repeated(255) << QString();
        QTest::newRow("128 emoji (256 units)") << false << emoji.repeated(128) << "256 characters";
        QTest::newRow("leading U+FEFF")
            << false << QString(QChar(0xFEFF)) + QStringLiteral("x") << "U+FEFF";
        QTest::newRow("inner U+FEFF") << false << QStringLiteral("x") + QChar(0xFEFF) << QString();
        QTest::newRow("Jet 3, Latin-1") << true << e.repeated(3) << QString();
        QTest::newRow("Jet 3, Cyrillic") << true << QString(QChar(0x416)) << "code page 1252";
        QTest::newRow("Jet 3, leading U+FEFF") << true << QString(QChar(0xFEFF)) << "code page";
    }
    void piecesAreCheckedAsTheWriterStoresThem() {
        QFETCH(bool, jet3);
        QFETCH(QString, piece);
        QFETCH(QString, says);
        const access::JetFormat format = access::JetFormat::forFile(
            jet3 ? access::JetVersion::Jet3 : access::JetVersion::Jet4, 1252);
        const QByteArray utf8 = piece.toUtf8();
        const std::optional<QString> obstacle = access::pieceObstacle(
            format, std::string_view(utf8.constData(), std::size_t(utf8.size())));
        if (says.isEmpty())
            QVERIFY2(!obstacle, qPrintable(obstacle.value_or(QString())));
        else
            QVERIFY2(obstacle && obstacle->contains(says),
                     qPrintable(obstacle.value_or(QString())));
    }

    // Dropped columns still count: 9 live columns, 245 dropped ones, and two new ones would
    // make 256.
    void columnsEverDefinedCountTowards255() {
        const QString path = copyOf(dir(), QStringLiteral("testV2000.mdb"));
        useUpColumnNumbers(path, QStringLiteral("Table1"), 245);
        SplitArguments split{QStringLiteral("Table1"),
                             QStringLiteral("A"),
                             QStringLiteral("Part"),
                             {QStringLiteral("--separator"), QStringLiteral("other"),
                              QStringLiteral("--other"), QStringLiteral("c")}};
        expectBothRefuse(path, split, QStringLiteral("counts every field the table has ever had"));
    }

    // A record of full text fields, one of 255 characters that cuts into 128 pieces: its
    // pieces, their slots and the wider null mask take it past the 4060 bytes of a Jet 4 row
    // with six filled fields of 255 beside it and the two Text(50) fields of the table, not
    // with five. Only the writing puts the
    // record together, so the dry run goes through the records as the writing would.
    void aRecordThatWouldOutgrowItsRowIsRefusedByTheDryRun_data() {
        QTest::addColumn<int>("fills");
        QTest::addColumn<bool>("refused");
        QTest::newRow("grows past 4060 bytes") << 6 << true;
        QTest::newRow("stays below") << 5 << false;
    }
    void aRecordThatWouldOutgrowItsRowIsRefusedByTheDryRun() {
        QFETCH(int, fills);
        QFETCH(bool, refused);
        const QString path = copyOf(dir(), QStringLiteral("delTestV2003.mdb"));
        {
            access::AccessWriter writer(path, {}, QStringLiteral("Table"));
            writer.table().addTextColumn(QStringLiteral("Long"));
            const QStringList names = labelNames(QStringLiteral("Fill"), fills);
            for (const QString& name : names)
                writer.table().addTextColumn(name);
            QString spaced = QStringLiteral("x");
            while (spaced.size() < 255)
                spaced += QStringLiteral(" x");
            std::vector<QVariant> record{QString(50, QLatin1Char('a')),
                                         QString(50, QLatin1Char('b')), spaced};
            for (int k = 0; k < fills; ++k)
                record.emplace_back(QString(255, QLatin1Char('c')));
            access::appendRecord(writer.table(), record);
            writer.commit();
        }
        const SplitArguments split{QStringLiteral("Table"), QStringLiteral("Long")};
        if (refused) {
            expectBothRefuse(path, split, QStringLiteral("bytes Access allows for one record"));
            return;
        }
        const QStringList arguments = toolArguments(path, split);
        const fixture::ToolResult dry =
            fixture::runTool(arguments + QStringList{QStringLiteral("--dry-run")});
        QVERIFY2(dry.code == 0, qPrintable(dry.err));
        const fixture::ToolResult run = fixture::runTool(arguments);
        QVERIFY2(run.code == 0, qPrintable(run.err));
        checkReadersAgree(path, QStringLiteral("Table"));
    }

    // The file lost its last page, an index page of the table itself: a new page appended
    // there would be named by the index as well.
    void aFileCutShortIsRefusedAsDamaged_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("Jet 4") << "testV2000.mdb";
        QTest::newRow("Jet 4, indexed table") << "indexTestV2003.mdb";
        QTest::newRow("ACE") << "indexTestV2010.accdb";
        QTest::newRow("Jet 3") << "delColTestV1997.mdb";
    }
    void aFileCutShortIsRefusedAsDamaged() {
        QFETCH(QString, file);
        const QString path = copyOf(dir(), file);
        SplitArguments split;
        {
            auto db = access::AccessDatabase::open(access::PageFile::open(path), path, {});
            const std::size_t pageSize = db->format().pageSize;
            QFile cut(path);
            QVERIFY(cut.open(QIODevice::ReadWrite));
            QVERIFY(cut.seek(cut.size() - qint64(pageSize)));
            const QByteArray last = cut.read(8);
            QVERIFY(last.at(0) == 0x03 || last.at(0) == 0x04); // an index page ...
            const std::uint32_t owner =
                access::ByteView(reinterpret_cast<const std::uint8_t*>(last.constData()), 8).u32(4);
            for (const access::CatalogueObject& object : db->objects())
                if (object.type == access::ObjectType::LocalTable &&
                    object.definitionPage() == owner)
                    split.table = object.name; // ... of a table, whose text field is split
            QVERIFY(!split.table.isEmpty());
            for (const access::ColumnDef& column : db->table(split.table)->columns)
                if (column.type == access::ColumnType::Text && split.field.isEmpty())
                    split.field = column.name;
            QVERIFY(cut.resize(cut.size() - qint64(pageSize)));
        }
        expectBothRefuse(path, split, QStringLiteral("beyond the end of the file"));
    }
};

TARROWIND_TEST_GUILESS_MAIN(AccessDryRunTest)
#include "test_access_dry_run.moc"

// Splitting a text field of real Access files in place, checked by three readers: our own
// engine, mdb-export (mdbtools) and mdb-reader (npm).
#include "AccessBuiltTable.h"
#include "AccessWriteSupport.h"
#include "TestMain.h"
#include "TestNeeds.h"
#include "engines/access/schema/SystemCatalogue.h"

#include <QDirIterator>
#include <QTest>

using namespace access_write;
using namespace tw::engine;
namespace {
// Not at global scope, where the name is POSIX's access().
namespace access = tw::access;
} // namespace

namespace {

QString passwordFor(const QString& path) {
    return path.contains(QLatin1String("with-password")) ? QStringLiteral("password") : QString();
}

struct Target {
    QString table;
    QString field;
    int pieces = 0;
};

// The first plain table with rows and a text field whose values cut into at most `limit`
// pieces of at most 255 characters.
std::optional<Target> findTarget(const QString& path) {
    const TableText none;
    try {
        auto db =
            access::AccessDatabase::open(access::PageFile::open(path), path, passwordFor(path));
        for (const TableEntry& entry : access::tableEntries(db->objects())) {
            if (entry.type != QLatin1String("TABLE"))
                continue;
            auto table = db->table(entry.name);
            for (const access::ColumnDef& column : table->columns) {
                if (column.type != access::ColumnType::Text)
                    continue;
                access::TableReader reader(db, entry.name, {column.name});
                if (reader.rowCount() == 0)
                    break;
                int most = 0;
                bool fits = true;
                std::vector<QVariant> values;
                std::vector<std::string_view> pieces;
                for (std::size_t r = 0; r < reader.rowCount(); ++r) {
                    reader.read(r, values);
                    const std::string text = values[0].toString().toStdString();
                    cutAtSpaces(text, pieces);
                    most = std::max(most, int(pieces.size()));
                    for (auto p : pieces)
                        fits =
                            fits && QString::fromUtf8(p.data(), qsizetype(p.size())).size() <= 255;
                }
                if (fits && most > 0 && most < 20 && table->maxColumns + most < 250)
                    return Target{entry.name, column.name, most};
            }
        }
    } catch (const EngineError& e) {
        qInfo("not split: %s", qPrintable(e.description()));
    }
    return std::nullopt;
}

SplitApplied split(const QString& path, const Target& target, const QString& label,
                   int dropCount = 0, const PieceCutter& cut = cutAtSpaces,
                   access::StoredCut rule = {}) {
    access::AccessWriter writer(path, passwordFor(path), target.table);
    // The least cache there is: changed pages leave it and come back all through the split.
    writer.database().pages().setCacheLimit(0);
    for (const QString& name : labelNames(label, dropCount))
        writer.table().dropColumn(name);
    const QStringList labels = labelNames(label, target.pieces);
    for (const QString& name : labels)
        writer.table().addTextColumn(name);
    const auto count = writer.splitInto(target.field, labels, cut, {}, std::move(rule));
    writer.commit();
    return count;
}

// A file with nothing to split still checks the way out of a refused split: the file is as it
// was and nothing is left beside it.
void refusesAFieldItLacks(const QTemporaryDir& dir, const QString& path, const QString& file,
                          access::StoredCut rule = {}) {
    QString table = QStringLiteral("NoSuchTable");
    try {
        auto db =
            access::AccessDatabase::open(access::PageFile::open(path), path, passwordFor(path));
        for (const TableEntry& entry : access::tableEntries(db->objects()))
            if (entry.type == QLatin1String("TABLE")) {
                table = entry.name;
                break;
            }
    } catch (const EngineError&) {
    }
    QVERIFY_THROWS_EXCEPTION(EngineError,
                             split(path, Target{table, QStringLiteral("NoSuchField"), 1},
                                   QStringLiteral("Part"), 0, cutAtSpaces, std::move(rule)));
    QCOMPARE(fileChecksum(path), fileChecksum(accessFile(file)));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(path).fileName()});
}

// The split's cut as the command-line tool makes it, on UTF-8: at every `separator`, left to
// right; with `lineBreak`, a CR before the LF that ends a piece belongs to the separator.
PieceCutter cutAt(std::string separator, bool lineBreak) {
    return [separator, lineBreak](std::string_view text, std::vector<std::string_view>& pieces) {
        pieces.clear();
        if (text.empty())
            return true;
        std::size_t start = 0;
        for (std::size_t found; (found = text.find(separator, start)) != text.npos;
             start = found + separator.size()) {
            std::size_t end = found;
            if (lineBreak && end > start && text[end - 1] == '\r')
                --end;
            pieces.push_back(text.substr(start, end - start));
        }
        pieces.push_back(text.substr(start));
        return true;
    };
}

// What a split leaves: the file's checksum, or the refusal's words.
QString splitOutcome(const QString& path, const Target& target, const PieceCutter& cut,
                     access::StoredCut rule) {
    try {
        split(path, target, QStringLiteral("Part"), 0, cut, std::move(rule));
    } catch (const EngineError& error) {
        return QStringLiteral("refused: ") + error.description();
    }
    return QString::fromLatin1(fileChecksum(path).toHex());
}

struct Readers {
    TableText ours, exported, npm;
};

Readers readAll(const QString& path, const QString& table) {
    return {readOurs(path, table, passwordFor(path)), readMdbExport(path, table),
            readMdbReader(path, table, passwordFor(path))};
}

// Each reader on its own: the columns of before are unchanged (as sets of rows), and the new
// columns hold the field's pieces. Across readers: the same field and pieces.
void checkSplit(const Readers& before, const Readers& after, const Target& target,
                const QStringList& labels) {
    const std::vector<std::pair<const TableText*, const TableText*>> pairs = {
        {&before.ours, &after.ours},
        {&before.exported, &after.exported},
        {&before.npm, &after.npm}};
    const char* names[] = {"our reader", "mdb-export", "mdb-reader"};
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const TableText& old = *pairs[k].first;
        const TableText& now = *pairs[k].second;
        if (!old.error.isEmpty()) {
            // A reader that cannot read the original cannot judge the copy either.
            QVERIFY2(k != 0, qPrintable(old.error));
            qInfo("%s cannot read the original: %s", names[k], qPrintable(old.error.left(200)));
            continue;
        }
        QCOMPARE(now.warnings, old.warnings);
        QVERIFY2(now.error.isEmpty(),
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(names[k]), now.error)));
        QCOMPARE(now.columns, old.columns + labels);
        QCOMPARE(project(now, old.columns), project(old, old.columns));
        const int field = int(now.columns.indexOf(target.field));
        for (const QStringList& row : now.rows) {
            const std::string text =
                row[field] == nullMark ? std::string() : row[field].toStdString();
            std::vector<std::string_view> pieces;
            cutAtSpaces(text, pieces);
            for (int p = 0; p < labels.size(); ++p) {
                const QString expected =
                    std::size_t(p) < pieces.size()
                        ? QString::fromUtf8(pieces[std::size_t(p)].data(),
                                            qsizetype(pieces[std::size_t(p)].size()))
                        : nullMark;
                QCOMPARE(row[int(old.columns.size()) + p],
                         k == 1 && expected.isEmpty() ? nullMark : expected);
            }
        }
    }
    const QStringList shown = QStringList{target.field} + labels;
    // mdbtools prints "?" for each half of a character outside the basic plane.
    QStringList ours = project(asMdbExportShows(after.ours), shown);
    for (QString& row : ours)
        for (qsizetype c = 0; c < row.size(); ++c)
            if (row[c].isSurrogate())
                row[c] = QLatin1Char('?');
    ours.sort();
    if (before.exported.error.isEmpty())
        QCOMPARE(project(after.exported, shown), ours);
    if (before.npm.error.isEmpty())
        QCOMPARE(project(after.npm, shown), project(after.ours, shown));
    QVERIFY2(before.exported.error.isEmpty() || before.npm.error.isEmpty(),
             "no independent reader reads this file");
}

QStringList writableFiles() {
    QStringList files;
    QDirIterator it(accessFile(QString()), {QStringLiteral("*.mdb"), QStringLiteral("*.accdb")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QLatin1String("/encrypted/")) && path.endsWith(QLatin1String(".accdb")))
            continue; // Office encryption: split in test_access_write_encrypted
        if (path.endsWith(QLatin1String("V2010_with-password.accdb")))
            continue;
        files << path.mid(accessFile(QString()).size());
    }
    files.sort();
    return files;
}

} // namespace

class AccessWriteTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { TARROWIND_REQUIRE_NEEDS(); }
    void splitsEveryFileAsThreeReadersAgree_data() {
        QTest::addColumn<QString>("file");
        for (const QString& file : writableFiles())
            QTest::newRow(qPrintable(file)) << file;
    }
    void splitsEveryFileAsThreeReadersAgree() {
        QFETCH(QString, file);
        QTemporaryDir dir;
        const QString path = copyOf(dir, file);
        const auto target = findTarget(path);
        if (!target) {
            refusesAFieldItLacks(dir, path, file);
            return;
        }
        const Readers before = readAll(path, target->table);
        SplitApplied count;
        try {
            count = split(path, *target, QStringLiteral("Part"));
        } catch (const EngineError& error) {
            // Files the writer refuses, each for a reason it names.
            if (file == QLatin1String("testRefGlobalV2000.mdb") &&
                error.description().contains(QLatin1String("map of free pages"))) {
                QCOMPARE(fileChecksum(path), fileChecksum(accessFile(file)));
                return;
            }
            QFAIL(qPrintable(error.description()));
        }
        QVERIFY(count.records > 0);
        const Readers after = readAll(path, target->table);
        checkSplit(before, after, *target, labelNames(QStringLiteral("Part"), target->pieces));
        QVERIFY(!QFile::exists(access::FileReplacement::lockPathFor(path)));
    }

    // Told the separator, the split finds the pieces in the stored text (compressed or not)
    // and stores them as found: the file must come out byte for byte as when each value is
    // cut from its UTF-8 and the pieces encoded again.
    void theStoredCutWritesWhatTheCutWrites_data() { splitsEveryFileAsThreeReadersAgree_data(); }
    void theStoredCutWritesWhatTheCutWrites() {
        QFETCH(QString, file);
        QTemporaryDir dir;
        // Named as the file is: a name with "with-password" takes the password.
        const QString cutPath = dir.filePath(QStringLiteral("cut-") + QFileInfo(file).fileName());
        QFile::copy(copyOf(dir, file), cutPath);
        const QString storedPath = copyOf(dir, file);
        const auto target = findTarget(storedPath);
        if (!target) {
            // Nothing to split: the stored cut's refusal leaves the file as the cut's does.
            QTemporaryDir own;
            refusesAFieldItLacks(own, copyOf(own, file), file, {" ", false});
            return;
        }
        QCOMPARE(splitOutcome(storedPath, *target, cutAtSpaces, {" ", false}),
                 splitOutcome(cutPath, *target, cutAtSpaces, {}));
    }

    // Values where the two ways could part: characters beyond the basic plane (and halves of
    // them), U+FEFF inside a value and at the start of a piece, pieces of 255 characters
    // (a value holds no more), separators of two characters that almost match, CR LF and lone CRs,
    // empty pieces, and more pieces than fields.
    void trickyValuesAreCutAlike_data() {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<bool>("lineBreak");
        QTest::addColumn<int>("fields");
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        const QString bom(QChar(0xFEFF));
        const QStringList plain = {QStringLiteral("Ann Lee"), QStringLiteral("  two  spaces "),
                                   QString(), QStringLiteral("Jos\u00E9 M\u00FCller \u0416"),
                                   QStringLiteral("x")};
        QTest::newRow("space") << plain << " " << false << 6;
        QTest::newRow("space, beyond the basic plane")
            << plain + QStringList{emoji + QStringLiteral(" x ") + emoji} << " " << false << 6;
        QTest::newRow("space, half a character")
            << plain + QStringList{QString(QChar(0xD83D)) + QStringLiteral(" x")} << " " << false
            << 6;
        QTest::newRow("space, U+FEFF inside")
            << plain + QStringList{QStringLiteral("x") + bom + QStringLiteral(" y")} << " " << false
            << 6;
        QTest::newRow("space, U+FEFF starts a piece")
            << plain + QStringList{QStringLiteral("x ") + bom + QStringLiteral("y")} << " " << false
            << 6;
        QTest::newRow("space, 255 characters")
            << QStringList{QString(255, QLatin1Char('x')),
                           QStringLiteral("y ") + QString(253, QLatin1Char('x'))}
            << " " << false << 2;
        QTest::newRow("space, more pieces than fields") << plain << " " << false << 2;
        QTest::newRow("comma space") << QStringList{QStringLiteral("a, b,c , d,, e, "),
                                                    QStringLiteral(",,, ,"), QStringLiteral(", ")}
                                     << ", " << false << 6;
        QTest::newRow("two letters") << QStringList{QStringLiteral("aab cab ab"),
                                                    QStringLiteral("aaaa"), QStringLiteral("abab")}
                                     << "ab" << false << 4;
        QTest::newRow("line break")
            << QStringList{QStringLiteral("a\r\nb\nc\r"), QStringLiteral("\r\n"),
                           QStringLiteral("x\r\r\ny\n"), QStringLiteral("\r")}
            << "\n"
            << true << 4;
    }
    void trickyValuesAreCutAlike() {
        QFETCH(QStringList, values);
        QFETCH(QString, separator);
        QFETCH(bool, lineBreak);
        QFETCH(int, fields);
        QTemporaryDir dir;
        const auto valueOf = [&](int r) { return values[r % values.size()]; };
        // Values of up to 255 characters: a field of 255, not the table's a of 50.
        const QString wide = QStringLiteral("Wide");
        const QString storedPath =
            buildTable(dir.path(), QStringLiteral("stored.mdb"), 600, valueOf, wide);
        const QString cutPath =
            buildTable(dir.path(), QStringLiteral("cut.mdb"), 600, valueOf, wide);
        const Target target{builtTable, wide, fields};
        const std::string utf8 = separator.toStdString();
        QCOMPARE(splitOutcome(storedPath, target, cutAt(utf8, lineBreak), {utf8, lineBreak}),
                 splitOutcome(cutPath, target, cutAt(utf8, lineBreak), {}));
    }
};

TARROWIND_TEST_GUILESS_MAIN(AccessWriteTest)
#include "test_access_write.moc"

// Reads every plain table of every shared Access file and compares each value with what
// mdb-export (mdbtools) prints for the same table. mdbtools cannot decrypt Office-encrypted
// files: it reads a copy with every page as our engine decrypts it, while our engine reads
// the encrypted file itself.
#include "AccessPlainCopy.h"
#include "MdbExportCsv.h"
#include "TestMain.h"
#include "TestNeeds.h"
#include "engine/AdoType.h"
#include "engine/EngineError.h"
#include "engines/access/AccessDatabase.h"
#include "engines/access/rows/ValueDecoding.h"
#include "engines/access/table/TableReader.h"

#include <QDateTime>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace tw::engine;

namespace {
// Not at global scope, where the name is POSIX's access().
namespace access = tw::access;
} // namespace

namespace {

const QString nullText = QStringLiteral("<NULL>");
const QChar fieldSeparator(0x1F);
const QChar rowSeparator(0x1E);

bool officeEncrypted(const QString& path) {
    return (path.contains(QLatin1String("/encrypted/")) &&
            path.endsWith(QLatin1String(".accdb"))) ||
           path.endsWith(QLatin1String("V2010_with-password.accdb"));
}

QString passwordFor(const QString& path) {
    if (path.contains(QLatin1String("db2007-")))
        return QStringLiteral("Test123");
    if (path.contains(QLatin1String("db2013-enc")))
        return QStringLiteral("1234");
    return path.contains(QLatin1String("with-password")) || officeEncrypted(path)
               ? QStringLiteral("password")
               : QString();
}

// The file mdb-export reads: the file itself, or a decrypted copy in `folder`.
QString fileForMdbExport(const QString& path, access::AccessDatabase& db, const QString& folder) {
    if (!officeEncrypted(path))
        return path;
    const QString copy = folder + QLatin1Char('/') + QFileInfo(path).fileName();
    QFile file(copy);
    QFile stored(path);
    if (!file.exists() && stored.open(QIODevice::ReadOnly) && file.open(QIODevice::WriteOnly))
        file.write(plainCopy(stored.readAll(), db));
    return copy;
}

// Numbers are compared after both sides are printed alike: mdb-export prints currency with
// four decimals and floating point with its own precision.
QString numberText(double value, int adoType) {
    const int digits = adoType == AdoType::Single ? 6 : 10;
    return QString::number(value, 'g', digits);
}

bool isNumeric(int adoType) {
    switch (adoType) {
    case AdoType::Single:
    case AdoType::Double:
    case AdoType::Currency:
    case AdoType::Numeric:
        return true;
    default:
        return false;
    }
}

bool isBinary(int adoType) {
    return adoType == AdoType::VarBinary || adoType == AdoType::Binary ||
           adoType == AdoType::LongVarBinary;
}

// What mdbtools 1.0 cannot show, and so is left out of the comparison:
// - calculated columns (it prints 0 or garbage), columns of types it does not know
//   (Variant here) and big integers (it prints Null);
// - characters outside the basic plane (it prints "?" for each half of the pair) and the
//   five codes that Windows-1252 leaves unassigned (it prints "?", Windows maps them to
//   U+0081 and the like, as we do);
// - dates before 1900 (it prints "1900-01-00 00:00:00");
// - the difference between an empty binary value and Null (it prints Null for both).
const QString notCompared = QStringLiteral("<not compared>");

QString ourText(const QVariant& value, int adoType, bool jet3) {
    if (value.isNull())
        return nullText;
    if (isNumeric(adoType))
        return numberText(value.toDouble(), adoType);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (date.date() < QDate(1899, 12, 30))
            return notCompared;
        return date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::QUuid:
        return value.toUuid().toString(QUuid::Id128).toUpper();
    case QMetaType::QByteArray:
        if (value.toByteArray().isEmpty())
            return nullText;
        return QString::fromLatin1(value.toByteArray().toHex().toUpper());
    case QMetaType::QString: {
        QString text = value.toString();
        for (QChar& c : text)
            if (c.isSurrogate() || (jet3 && c.unicode() >= 0x80 && c.unicode() < 0xA0))
                c = QLatin1Char('?');
        return text;
    }
    default:
        return value.toString();
    }
}

QString theirText(const QString& text, int adoType) {
    if (text == nullText)
        return text;
    if (isNumeric(adoType))
        return numberText(text.toDouble(), adoType);
    if (adoType == AdoType::Date && text.startsWith(QLatin1String("1900-01-00")))
        return notCompared;
    if (adoType == AdoType::Guid) {
        // Jet 3 GUIDs come out as the hex of their text, without one dash.
        QString guid = text.startsWith(QLatin1Char('{'))
                           ? text
                           : QString::fromLatin1(QByteArray::fromHex(text.toLatin1()));
        return guid.remove(QLatin1Char('{'))
            .remove(QLatin1Char('}'))
            .remove(QLatin1Char('-'))
            .toUpper();
    }
    if (isBinary(adoType))
        return text.toUpper();
    return text;
}

struct Table {
    QStringList header;
    QStringList rows;
};

std::vector<QStringList> parseCsv(const QString& text) {
    return fixture::parseMdbExport(text, QLatin1Char(','), QLatin1Char('\n'), nullText);
}

Table readWithMdbExport(const QString& path, const QString& table, const std::vector<int>& types) {
    QProcess process;
    process.start(QStringLiteral("mdb-export"),
                  {QStringLiteral("-b"), QStringLiteral("hex"), QStringLiteral("-0"), nullText,
                   QStringLiteral("-D"), QStringLiteral("%Y-%m-%d %H:%M:%S"), QStringLiteral("-T"),
                   QStringLiteral("%Y-%m-%d %H:%M:%S"), path, table});
    process.waitForFinished(60000);
    std::vector<QStringList> lines = parseCsv(QString::fromUtf8(process.readAllStandardOutput()));
    Table result;
    if (lines.empty())
        return result;
    result.header = lines.front();
    for (std::size_t r = 1; r < lines.size(); ++r) {
        QStringList fields = lines[r];
        for (int c = 0; c < fields.size() && std::size_t(c) < types.size(); ++c) {
            const int type = types[std::size_t(c)];
            fields[c] = type < 0 ? notCompared : theirText(fields[c], type);
        }
        result.rows << fields.join(fieldSeparator);
    }
    return result;
}

// Reads through the engine's own reader, which also tells which columns are calculated.
Table readWithEngine(const std::shared_ptr<access::AccessDatabase>& db, const QString& table,
                     std::vector<int>& types) {
    access::TableReader reader(db, table, {});
    Table result;
    types.clear();
    for (const access::ColumnDef* column : reader.columns()) {
        result.header << column->name;
        const int type = access::adoTypeOf(*column);
        const bool unknown = type == AdoType::Variant || type == AdoType::BigInt ||
                             column->type == access::ColumnType::ExtendedDate;
        types.push_back(column->isCalculated() || unknown ? -1 : type);
    }
    std::vector<QVariant> values;
    for (std::size_t r = 0; r < reader.rowCount(); ++r) {
        reader.read(r, values);
        QStringList fields;
        for (std::size_t c = 0; c < values.size(); ++c)
            fields << (types[c] < 0 ? notCompared
                                    : ourText(values[c], types[c], db->format().jet3));
        result.rows << fields.join(fieldSeparator);
    }
    return result;
}

QString firstDifference(const QStringList& ours, const QStringList& theirs) {
    for (qsizetype r = 0; r < std::max(ours.size(), theirs.size()); ++r) {
        const QString a = r < ours.size() ? ours[r] : QStringLiteral("(none)");
        const QString b = r < theirs.size() ? theirs[r] : QStringLiteral("(none)");
        if (a != b)
            return QStringLiteral("\n   ours:  %1\n   mdb:   %2")
                .arg(a.left(300), b.left(300))
                .replace(fieldSeparator, QLatin1Char('|'));
    }
    return {};
}

QStringList accessFiles() {
    QStringList files;
    QDirIterator it(QStringLiteral(TARROWIND_TESTDATA "/access"),
                    {QStringLiteral("*.mdb"), QStringLiteral("*.accdb")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    // A sanitizer build runs the same comparison on a sample to keep its time modest.
    const int step = qEnvironmentVariableIntValue("TARROWIND_ACCESS_COMPARE_EVERY");
    if (step > 1) {
        QStringList sample;
        for (qsizetype k = 0; k < files.size(); k += step)
            sample << files[k];
        return sample;
    }
    return files;
}

} // namespace

class AccessMdbToolsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { TARROWIND_REQUIRE_NEEDS(); }
    void everyPlainTableMatchesMdbExport() {
        QStringList failures;
        int tablesCompared = 0;
        QTemporaryDir decrypted;
        QVERIFY(decrypted.isValid());
        for (const QString& path : accessFiles()) {
            try {
                auto db = access::AccessDatabase::open(access::PageFile::open(path), path,
                                                       passwordFor(path));
                const QString theirFile = fileForMdbExport(path, *db, decrypted.path());
                for (const TableEntry& entry : access::tableEntries(db->objects())) {
                    if (entry.type != QLatin1String("TABLE"))
                        continue;
                    std::vector<int> types;
                    Table ours = readWithEngine(db, entry.name, types);
                    Table theirs = readWithMdbExport(theirFile, entry.name, types);
                    ++tablesCompared;
                    const QString where = QStringLiteral("%1 [%2]").arg(
                        path.mid(path.indexOf(QLatin1String("access/")) + 7), entry.name);
                    if (ours.header != theirs.header) {
                        failures << where + QStringLiteral(": columns ") +
                                        ours.header.join(QLatin1Char(',')) +
                                        QStringLiteral(" vs ") +
                                        theirs.header.join(QLatin1Char(','));
                        continue;
                    }
                    // mdbtools shows a moved record where its bytes are, we where its identity
                    // is; the order of such rows differs, so rows are compared as sets.
                    ours.rows.sort();
                    theirs.rows.sort();
                    if (ours.rows != theirs.rows)
                        failures << where + firstDifference(ours.rows, theirs.rows);
                }
            } catch (const EngineError& error) {
                failures << path + QStringLiteral(": ") + error.description();
            }
        }
        for (const QString& failure : failures)
            qWarning().noquote() << failure;
        qInfo("%d tables compared", tablesCompared);
        QVERIFY(tablesCompared > 100);
        QCOMPARE(failures.size(), 0);
    }
};

TARROWIND_TEST_GUILESS_MAIN(AccessMdbToolsTest)
#include "test_access_mdbtools.moc"

#pragma once
// Reading a table written by our Access writer with three independent readers: our own
// engine, mdb-export (mdbtools) and mdb-reader (npm, run by node). Each gives the rows as
// lists of texts, Null as nullMark, so that tables can be compared row by row or as sets.
#include "AccessTestFiles.h"
#include "MdbExportCsv.h"
#include "engines/access/AccessDatabase.h"
#include "engines/access/space/DataPage.h"
#include "engines/access/table/AccessWriter.h"
#include "engines/access/table/TableReader.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

namespace access_write {

using namespace tw::engine;

namespace access = tw::access;

inline const QString nullMark = QStringLiteral("<NULL>");

struct TableText {
    QStringList columns;
    std::vector<QStringList> rows;
    QString error;    // the reader's complaint; empty when it read the table
    QString warnings; // what it printed besides, which must not change
};

inline QString modulesDir() {
    return QStringLiteral(TARROWIND_NODE_MODULES);
}

inline TableText readOurs(const QString& path, const QString& table, const QString& password = {}) {
    TableText out;
    try {
        auto db = access::AccessDatabase::open(access::PageFile::open(path), path, password);
        access::TableReader reader(db, table, {});
        for (const access::ColumnDef* column : reader.columns())
            out.columns << column->name;
        std::vector<QVariant> values;
        for (std::size_t r = 0; r < reader.rowCount(); ++r) {
            reader.read(r, values);
            QStringList row;
            for (const QVariant& v : values)
                row << (v.isNull() ? nullMark
                        : v.typeId() == QMetaType::QByteArray
                            ? QString::fromLatin1(v.toByteArray().toHex())
                            : v.toString());
            out.rows.push_back(row);
        }
    } catch (const EngineError& e) {
        out.error = e.description();
    }
    return out;
}

// mdb-export prints Null and '' alike unless told: with "-0 <NULL>" a Null is the bare
// marker, while text (an empty text too) is always in double quotes, so '' is "".
inline std::vector<QStringList> parseExportCsv(const QString& text) {
    return fixture::parseMdbExport(text, QChar(0x1F), QChar(0x1E), nullMark);
}

inline TableText readMdbExport(const QString& path, const QString& table) {
    QProcess process;
    process.start(QStringLiteral("mdb-export"),
                  {QStringLiteral("-b"), QStringLiteral("hex"), QStringLiteral("-0"), nullMark,
                   QStringLiteral("-d"), QString(QChar(0x1F)), QStringLiteral("-R"),
                   QString(QChar(0x1E)), path, table});
    process.waitForFinished(120000);
    TableText out;
    const QString err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    std::vector<QStringList> rows =
        parseExportCsv(QString::fromUtf8(process.readAllStandardOutput()));
    out.warnings = err;
    if (process.exitCode() != 0 || rows.empty()) {
        out.error = QStringLiteral("mdb-export failed (%1): %2").arg(process.exitCode()).arg(err);
        return out;
    }
    out.columns = rows.front();
    out.rows.assign(rows.begin() + 1, rows.end());
    return out;
}

inline QString jsonText(const QJsonValue& v) {
    if (v.isNull() || v.isUndefined())
        return nullMark;
    if (v.isString())
        return v.toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

inline TableText readMdbReader(const QString& path, const QString& table,
                               const QString& password = {}) {
    QProcess process;
    QStringList args = {QStringLiteral(TARROWIND_MDB_READER_SCRIPT), modulesDir(), path, table};
    if (!password.isEmpty())
        args << password;
    process.start(QStringLiteral("node"), args);
    process.waitForFinished(120000);
    TableText out;
    const QJsonDocument doc = QJsonDocument::fromJson(process.readAllStandardOutput());
    if (process.exitCode() != 0 || !doc.isObject()) {
        out.error = QStringLiteral("mdb-reader failed: ") +
                    QString::fromUtf8(process.readAllStandardError()).left(400);
        return out;
    }
    const QJsonObject root = doc.object();
    for (const QJsonValue& c : root.value(QLatin1String("columns")).toArray())
        out.columns << c.toString();
    for (const QJsonValue& r : root.value(QLatin1String("rows")).toArray()) {
        QStringList row;
        for (const QJsonValue& v : r.toArray())
            row << jsonText(v);
        out.rows.push_back(row);
    }
    if (root.value(QLatin1String("rowCount")).toInt() != int(out.rows.size()))
        out.error = QStringLiteral("mdb-reader: the table's row count %1 differs from its %2 rows")
                        .arg(root.value(QLatin1String("rowCount")).toInt())
                        .arg(out.rows.size());
    return out;
}

// mdb-export prints an empty text exactly as it prints Null (it takes a value of length 0
// for Null), so it cannot tell them apart: what it is compared with is first shown the same
// way. Our reader and mdb-reader do tell them apart and are compared exactly.
inline TableText asMdbExportShows(TableText table) {
    for (QStringList& row : table.rows)
        for (QString& field : row)
            if (field.isEmpty())
                field = nullMark;
    return table;
}

// The chosen columns of every row, sorted: readers list moved records in different orders.
inline QStringList project(const TableText& table, const QStringList& columns) {
    std::vector<int> at;
    for (const QString& c : columns)
        at.push_back(int(table.columns.indexOf(c)));
    QStringList rows;
    for (const QStringList& row : table.rows) {
        QStringList picked;
        for (int k : at)
            picked << (k >= 0 && k < row.size() ? row[k] : QStringLiteral("<missing>"));
        rows << picked.join(QChar(0x1F));
    }
    rows.sort();
    return rows;
}

// Cuts at every space, as the split by space does: "a  b" gives "a", "", "b".
inline bool cutAtSpaces(std::string_view text, std::vector<std::string_view>& pieces) {
    pieces.clear();
    if (text.empty())
        return true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(' ', start);
        pieces.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos)
            return true;
        start = at + 1;
    }
}

inline QStringList labelNames(const QString& label, int count) {
    QStringList names;
    for (int k = 1; k <= count; ++k)
        names << label + QString::number(k);
    return names;
}

// Copies a test file into `dir` and gives the copy's path.
// Whether the file's global map calls the page free (a set bit), read bit by bit: the map also
// calls pages past the end of the file free, which a table's maps never name.
inline bool globallyFree(access::AccessDatabase& db, std::uint32_t page) {
    const access::ByteView row = access::rowAt(db.pages(), db.format(), {1, 0});
    if (row.u8(0) == 0) {
        const std::uint64_t bit = std::uint64_t(page) - row.u32(1);
        return page >= row.u32(1) && 5 + bit / 8 < row.size() &&
               (row.u8(5 + bit / 8) >> (bit % 8) & 1);
    }
    const std::size_t perBitmap = (db.format().pageSize - 4) * 8;
    const std::size_t entry = page / perBitmap;
    if (1 + entry * 4 + 4 > row.size() || row.u32(1 + entry * 4) == 0)
        return false;
    const std::size_t bit = page % perBitmap;
    return db.pages().page(row.u32(1 + entry * 4)).u8(4 + bit / 8) >> (bit % 8) & 1;
}

inline QString copyOf(const QTemporaryDir& dir, const QString& relative) {
    const QString target = dir.filePath(QFileInfo(relative).fileName());
    QFile::remove(target);
    QFile::copy(accessFile(relative), target);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

} // namespace access_write

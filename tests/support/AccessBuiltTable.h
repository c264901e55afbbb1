#pragma once
// A table of our own making, of any size, for the tests that need the split to take time or
// to grow the file: delTestV2003.mdb's "Table" (text fields a and b) with records appended.
#include "AccessWriteSupport.h"
#include "engines/access/table/RecordAppender.h"

#include <QTest>

namespace access_write {

inline const QString builtTable = QStringLiteral("Table");

// `records` records whose field a is `value(r)`; the file is `name` in `folder`. With another
// `field`, the values go into a Text(255) field of that name added after a and b (which holds
// 50 characters), and a is Null.
inline QString buildTable(const QString& folder, const QString& name, int records,
                          const std::function<QString(int)>& value,
                          const QString& field = QStringLiteral("a")) {
    const QString path = QDir(folder).filePath(name);
    QFile::remove(path);
    QFile::copy(accessFile(QStringLiteral("delTestV2003.mdb")), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    access::AccessWriter writer(path, {}, builtTable);
    const bool added = field != QLatin1String("a");
    if (added)
        writer.table().addTextColumn(field);
    {
        access::RecordAppender appender(writer.table());
        for (int r = 0; r < records; ++r) {
            const QString other = QStringLiteral("other %1").arg(r);
            if (added)
                appender.append({QVariant(), other, value(r)});
            else
                appender.append({value(r), other});
        }
    }
    writer.commit();
    return path;
}

// Field a cut at its spaces into Part1..PartN in one change, committed.
inline void splitBuiltTable(const QString& path, int pieces) {
    access::AccessWriter writer(path, {}, builtTable);
    const QStringList labels = labelNames(QStringLiteral("Part"), pieces);
    for (const QString& column : labels)
        writer.table().addTextColumn(column);
    writer.splitInto(QStringLiteral("a"), labels, cutAtSpaces, {});
    writer.commit();
}

// The three readers read the whole table alike.
inline void checkReadersAgree(const QString& path, const QString& table = builtTable) {
    const TableText ours = readOurs(path, table);
    QVERIFY2(ours.error.isEmpty(), qPrintable(ours.error));
    const TableText exported = readMdbExport(path, table);
    QVERIFY2(exported.error.isEmpty() && exported.warnings.isEmpty(),
             qPrintable(exported.error + exported.warnings));
    const TableText npm = readMdbReader(path, table);
    QVERIFY2(npm.error.isEmpty(), qPrintable(npm.error));
    QCOMPARE(project(asMdbExportShows(ours), ours.columns), project(exported, ours.columns));
    QCOMPARE(project(ours, ours.columns), project(npm, ours.columns));
}

// The names in a folder, hidden ones included: a refusal or a rollback leaves none of ours.
inline QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace access_write

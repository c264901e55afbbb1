#include "SqliteRowText.h"

#include "../ValueText.h"

namespace tw::data {

void appendValueText(sqlite3_value* value, std::string& out) {
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        return;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_value_blob(value));
        out.append(data ? data : "", std::size_t(sqlite3_value_bytes(value)));
        return;
    }
    case SQLITE_INTEGER:
        out += std::to_string(sqlite3_value_int64(value));
        return;
    default:
        out += valueText(QVariant(sqlite3_value_double(value))).toStdString();
        return;
    }
}

QString shownInStatement(const QVariant& value) {
    if (value.isNull())
        return QStringLiteral("Null");
    if (value.typeId() != QMetaType::QString)
        return valueText(value);
    QString text = value.toString();
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QLatin1String("''")) +
           QLatin1Char('\'');
}

QString describeUpdate(const QString& quotedTable, const QStringList& quotedColumns,
                       const std::vector<std::string>& values, int given, const QString& where) {
    QStringList sets;
    for (int c = 0; c < quotedColumns.size(); ++c) {
        const QVariant value =
            c < given ? QVariant(QString::fromStdString(values[std::size_t(c)])) : QVariant();
        sets << quotedColumns.at(c) + QLatin1Char('=') + shownInStatement(value);
    }
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3")
        .arg(quotedTable, sets.join(QLatin1String(", ")), where);
}

} // namespace tw::data

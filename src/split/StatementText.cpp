/*
 * Builds the UPDATE text the progress bar shows for one written record, with its pieces in SET and
 * its identity in WHERE.
 */
#include "split/StatementText.h"

#include "engine/ValueText.h"

namespace tw::split {

// Only QString values are quoted, with inner quotes doubled, so it's becomes 'it''s'; a null value
// reads as Null.
QString shownInStatement(const QVariant& value) {
    if (value.isNull())
        return QStringLiteral("Null");
    if (value.typeId() != QMetaType::QString)
        return engine::valueText(value);
    QString text = value.toString();
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QLatin1String("''")) +
           QLatin1Char('\'');
}

QString RecordStatement::text() const {
    QStringList sets;
    for (qsizetype c = 0; c < quotedColumns.size(); ++c) {
        const auto index = std::size_t(c);
        // A column past the last piece gets a null QVariant, which shows as Null.
        const QVariant value =
            index < pieces.size() ? QVariant(QString::fromStdString(pieces[index])) : QVariant();
        sets << quotedColumns.at(c) + QLatin1Char('=') + shownInStatement(value);
    }
    QStringList where;
    // A key with no parts is named by its numeric id under the first identity name.
    if (key.parts.isEmpty() && !identityNames.isEmpty())
        where << identityNames.first() + QLatin1String(" = ") + QString::number(key.id);
    // Key parts and identity names are paired up to the shorter of the two lists.
    for (qsizetype k = 0; k < key.parts.size() && k < identityNames.size(); ++k)
        where << identityNames.at(k) + QLatin1String(" = ") + shownInStatement(key.parts.at(k));
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3")
        .arg(quotedTable, sets.join(QLatin1String(", ")), where.join(QLatin1String(" AND ")));
}

} // namespace tw::split

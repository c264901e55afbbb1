#include "engines/postgres/PgNames.h"

namespace tw::pg {

namespace {

bool needsQuotes(const QString& part) {
    return part.contains(QLatin1Char('.')) || part.startsWith(QLatin1Char('"')) || part.isEmpty();
}

QString listedPart(const QString& part) {
    return needsQuotes(part) ? quoteName(part) : part;
}

// Reads one part from `position`: a quoted part up to its closing quote, or else up to the
// next dot. Leaves `position` at the dot that follows, or at the end.
QString readPart(const QString& text, qsizetype& position) {
    if (position < text.size() && text.at(position) == QLatin1Char('"')) {
        QString part;
        qsizetype i = position + 1;
        while (i < text.size()) {
            if (text.at(i) == QLatin1Char('"')) {
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    part += QLatin1Char('"');
                    i += 2;
                    continue;
                }
                position = i + 1;
                return part;
            }
            part += text.at(i++);
        }
        // No closing quote: the whole text is a name.
        position = text.size();
        return text;
    }
    const qsizetype dot = text.indexOf(QLatin1Char('.'), position);
    const qsizetype end = dot < 0 ? text.size() : dot;
    const QString part = text.mid(position, end - position);
    position = end;
    return part;
}

} // namespace

QString quoteName(const QString& name) {
    QString doubled = name;
    doubled.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

QString quoteTable(const PgTableName& table) {
    if (table.schema.isEmpty())
        return quoteName(table.name);
    return quoteName(table.schema) + QLatin1Char('.') + quoteName(table.name);
}

QString listedName(const PgTableName& table, bool inFirstSchema) {
    if (inFirstSchema || table.schema.isEmpty())
        return listedPart(table.name);
    return listedPart(table.schema) + QLatin1Char('.') + listedPart(table.name);
}

PgTableName parseListedName(const QString& listed) {
    qsizetype position = 0;
    const QString first = readPart(listed, position);
    if (position >= listed.size())
        return {QString(), first};
    if (listed.at(position) != QLatin1Char('.'))
        return {QString(), listed}; // text after a closing quote: not a quoted name after all
    ++position;
    const qsizetype rest = position;
    const QString second = readPart(listed, position);
    if (position < listed.size())
        return {first, listed.mid(rest)}; // more dots: the rest is the table's own name
    return {first, second};
}

} // namespace tw::pg

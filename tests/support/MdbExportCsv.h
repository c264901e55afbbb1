#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace fixture {

// mdb-export's output with "-0 <NULL>": text-like fields in double quotes (a quote doubled
// inside), a Null as the bare marker. A text that happens to read like the marker comes back
// in quotes ("\"<NULL>\""), so it is never taken for a Null. `fieldEnd` and `rowEnd` are the
// delimiters mdb-export was asked for.
inline std::vector<QStringList> parseMdbExport(const QString& text, QChar fieldEnd, QChar rowEnd,
                                               const QString& nullMark = QStringLiteral("<NULL>")) {
    std::vector<QStringList> rows;
    QStringList fields;
    QString field;
    bool quoted = false;
    bool wasQuoted = false;
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text[k];
        if (quoted) {
            if (c == QLatin1Char('"') && k + 1 < text.size() && text[k + 1] == QLatin1Char('"')) {
                field += c;
                ++k;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = wasQuoted = true;
        } else if (c == fieldEnd || c == rowEnd) {
            fields << (wasQuoted && field == nullMark ? QLatin1Char('"') + field + QLatin1Char('"')
                                                      : field);
            field.clear();
            wasQuoted = false;
            if (c == rowEnd) {
                rows.push_back(fields);
                fields.clear();
            }
        } else {
            field += c;
        }
    }
    return rows;
}

} // namespace fixture

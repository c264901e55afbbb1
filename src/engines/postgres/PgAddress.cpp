#include "engines/postgres/PgAddress.h"

#include <QRegularExpression>

namespace tw::pg {

namespace {

const QLatin1String hidden("*****");

// Where the user part of the address starts, just after "://"; -1 when there is no scheme.
qsizetype userPartStart(const QString& uri) {
    const qsizetype scheme = uri.indexOf(QLatin1String("://"));
    return scheme < 0 ? -1 : scheme + 3;
}

// The last "@" of the address closes the user part: a password may hold "@" itself.
qsizetype userPartEnd(const QString& uri, qsizetype start) {
    const qsizetype at = uri.lastIndexOf(QLatin1Char('@'));
    return at >= start ? at : -1;
}

} // namespace

QString maskedAddress(const QString& uri) {
    QString masked = uri;
    const qsizetype start = userPartStart(masked);
    if (start >= 0) {
        const qsizetype end = userPartEnd(masked, start);
        const qsizetype colon = end < 0 ? -1 : masked.indexOf(QLatin1Char(':'), start);
        if (colon >= 0 && colon < end)
            masked = masked.left(colon + 1) + hidden + masked.mid(end);
    }
    static const QRegularExpression parameter(QStringLiteral("([?&]password=)[^&]*"),
                                              QRegularExpression::CaseInsensitiveOption);
    masked.replace(parameter, QStringLiteral("\\1") + hidden);
    return masked;
}

bool passwordNeedsEncoding(const QString& uri) {
    const qsizetype start = userPartStart(uri);
    if (start < 0)
        return false;
    const qsizetype end = userPartEnd(uri, start);
    if (end < 0)
        return false;
    const QString userPart = uri.mid(start, end - start);
    // An "=" means the "@" is inside a parameter of the query, not the end of a user part.
    if (userPart.contains(QLatin1Char('=')))
        return false;
    const qsizetype colon = userPart.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    const QString password = userPart.mid(colon + 1);
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#'), QLatin1Char('@')})
        if (password.contains(c))
            return true;
    return false;
}

} // namespace tw::pg

#include "engine/OpenRequest.h"

#include <QRegularExpression>
#include <QUrl>

namespace tw::engine {

QString addressScheme(const QString& address) {
    const qsizetype colon = address.indexOf(QLatin1String("://"));
    if (colon < 2) // "C://" is a drive letter, not a scheme
        return {};
    const QString scheme = address.left(colon);
    for (const QChar c : scheme)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('+') &&
            c != QLatin1Char('-') && c != QLatin1Char('.'))
            return {};
    return scheme.toLower();
}

// A "file:" address is still a file path: it is opened exactly as it was checked.
bool isServerAddress(const QString& address) {
    const QString scheme = addressScheme(address);
    return !scheme.isEmpty() && scheme != QLatin1String("file");
}

namespace {

QString withoutPasswordParameter(QString address) {
    static const QRegularExpression parameter(QStringLiteral("([?&])password=[^&]*&?"),
                                              QRegularExpression::CaseInsensitiveOption);
    address.replace(parameter, QStringLiteral("\\1"));
    return address.endsWith(QLatin1Char('?')) || address.endsWith(QLatin1Char('&'))
               ? address.chopped(1)
               : address;
}

} // namespace

QString addressWithoutPassword(const QString& address) {
    if (!isServerAddress(address))
        return address;
    QUrl url(address, QUrl::StrictMode);
    if (url.isValid()) {
        url.setPassword(QString());
        return withoutPasswordParameter(url.toString());
    }
    // An address that cannot be parsed (a "%" or "/" left unencoded in its password) does not
    // say where its password ends: everything before the last "@" goes, since hiding the
    // user's name too is better than keeping a piece of the password.
    const qsizetype start = address.indexOf(QStringLiteral("://")) + 3;
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    return withoutPasswordParameter(at >= start ? address.left(start) + address.mid(at + 1)
                                                : address);
}

} // namespace tw::engine

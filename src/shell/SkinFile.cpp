/*
 * Decides whether text is a style sheet. Comments are blanked and string contents masked, then the
 * text is walked as a run of selector-and-block rules, each block checked declaration by
 * declaration. readSkinFile adds a size limit and a strict UTF-8 decode before that check.
 */
#include "shell/SkinFile.h"

#include <QFile>
#include <QStringDecoder>

namespace tw::shell {

namespace {

// A skin is a few kilobytes; anything much larger is not one.
constexpr qint64 largestSkin = 1 << 20;

// The text with every comment replaced by a blank, or nothing when a comment or a quoted
// string is not closed. Comment marks inside quoted strings are text, not comments.
std::optional<QString> withoutComments(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('/') && text.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return std::nullopt;
            out += QLatin1Char(' ');
            // Landing on the closing star leaves the loop's increment to step past the slash.
            i = end + 1;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            qsizetype j = i + 1;
            while (j < text.size() && text.at(j) != c && text.at(j) != QLatin1Char('\n'))
                j += text.at(j) == QLatin1Char('\\') ? 2 : 1;
            if (j >= text.size() || text.at(j) != c)
                return std::nullopt;
            // The string's content cannot break the rule structure; keep only its quotes.
            out += c + QString(j - i - 1, QLatin1Char('x')) + c;
            i = j;
        } else {
            out += c;
        }
    }
    return out;
}

bool isPropertyName(const QString& name) {
    if (name.isEmpty() || !(name.at(0).isLetter() || name.at(0) == QLatin1Char('-')))
        return false;
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')))
            return false;
    return true;
}

bool isDeclarationBlock(const QString& block) {
    // Empty pieces, such as the one after a final semicolon, are skipped; every other piece needs
    // a property name, a colon and a value.
    const QStringList declarations = block.split(QLatin1Char(';'));
    for (const QString& declaration : declarations) {
        if (declaration.trimmed().isEmpty())
            continue;
        const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
        if (colon < 0 || !isPropertyName(declaration.left(colon).trimmed()) ||
            declaration.mid(colon + 1).trimmed().isEmpty())
            return false;
    }
    return true;
}

bool isSelector(const QString& selector) {
    const QString trimmed = selector.trimmed();
    // At-rules such as @media are not accepted as selectors.
    return !trimmed.isEmpty() && !trimmed.contains(QLatin1Char(';')) &&
           !trimmed.startsWith(QLatin1Char('@'));
}

} // namespace

bool isStyleSheet(const QString& text) {
    if (text.contains(QChar(0)))
        return false;
    const std::optional<QString> plain = withoutComments(text);
    if (!plain)
        return false;
    int rules = 0;
    qsizetype at = 0;
    while (at < plain->size()) {
        const qsizetype open = plain->indexOf(QLatin1Char('{'), at);
        if (open < 0)
            return plain->mid(at).trimmed().isEmpty() && rules > 0;
        const qsizetype close = plain->indexOf(QLatin1Char('}'), open + 1);
        if (close < 0)
            return false;
        const QString selector = plain->mid(at, open - at);
        const QString block = plain->mid(open + 1, close - open - 1);
        // A closing brace in the selector is a stray close; an opening brace in the block is a
        // nested rule. Both are refused.
        if (!isSelector(selector) || selector.contains(QLatin1Char('}')) ||
            block.contains(QLatin1Char('{')) || !isDeclarationBlock(block))
            return false;
        ++rules;
        at = close + 1;
    }
    return rules > 0;
}

std::optional<QString> readSkinFile(const QString& path) {
    QFile file(path);
    // The size is checked before reading, so a large file is never loaded.
    if (!file.open(QIODevice::ReadOnly) || file.size() > largestSkin)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (utf8.hasError() || !isStyleSheet(text))
        return std::nullopt;
    return text;
}

} // namespace tw::shell

/*
 * Answers three questions about a CutRule: whether it is the plain cut that engines may make their
 * own fast way, which separator that plain cut uses, and why the rule cannot cut, if it cannot.
 * problem() checks its conditions in a fixed order and returns the first message it meets, so a
 * rule with several faults reports only one of them.
 */
#include "engine/CutRule.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace tw::engine {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("Tarrowind", text);
}

// True when the bytes are valid UTF-8 for exactly one character. Decoding and then re-encoding
// must give back the same bytes, which fails on invalid sequences. The decoded text must also be
// one UTF-16 unit or a surrogate pair. For example, the two bytes of "é" decode to one unit and
// pass, while "ab" gives two units with no high surrogate and fails.
bool oneCharacter(const QByteArray& utf8) {
    const QString text = QString::fromUtf8(utf8);
    return text.toUtf8() == utf8 &&
           (text.size() == 1 || (text.size() == 2 && text[0].isHighSurrogate()));
}

} // namespace

bool CutRule::plain() const {
    // Line breaks count as one cutter, so having any separator together with lineBreak makes the
    // rule not plain.
    const qsizetype cutters = separators.size() + (lineBreak ? 1 : 0);
    return cutters <= 1 && pattern.isEmpty() && maxPieces == 0 && !fromRight && !trim &&
           !dropEmpty && quote.isEmpty();
}

QByteArray CutRule::separator() const {
    if (lineBreak)
        return QByteArray("\n");
    return separators.isEmpty() ? QByteArray("") : separators.first();
}

std::optional<QString> CutRule::problem() const {
    for (const QByteArray& separator : separators)
        if (separator.isEmpty())
            return tr("A separator cannot be empty.");
    if (!pattern.isEmpty()) {
        if (!separators.isEmpty() || lineBreak)
            return tr("Cut at a pattern or at separators, not both.");
        const QRegularExpression expression(pattern);
        if (!expression.isValid())
            // One substitution: a "%2" in the pattern engine's words must stay as it is.
            return tr("The pattern is not valid: %1 (at character %2).")
                .arg(expression.errorString(),
                     QString::number(expression.patternErrorOffset() + 1));
        if (!quote.isEmpty())
            return tr("Quotes work with separators, not with a pattern.");
    }
    if (maxPieces < 0)
        return tr("The most pieces must be a whole number from 1 up.");
    if (fromRight && maxPieces == 0)
        return tr("Cutting from the right needs the most pieces as well.");
    if (!quote.isEmpty()) {
        if (!oneCharacter(quote))
            return tr("The quote must be one character.");
        for (const QByteArray& separator : separators)
            if (separator.contains(quote))
                return tr("The quote character cannot be part of a separator.");
        if (lineBreak && (quote == "\n" || quote == "\r"))
            return tr("The quote character cannot be part of a separator.");
        if (trim && quote.size() == 1 && QByteArray(" \t\n\v\f\r").contains(quote[0]))
            return tr("The quote cannot be white space when pieces are trimmed.");
    }
    return std::nullopt;
}

} // namespace tw::engine

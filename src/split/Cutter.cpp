/*
 * Turns the separator choices into an engine::CutRule and wraps an engine::Cutter built from it;
 * both cut overloads and pieceCutter go through that one inner cutter. The chosen separator is put
 * in front of any separators the options already list, and a line break is set as a flag instead.
 */
#include "split/Cutter.h"

namespace tw::split {

QByteArray separatorTextOf(Separator separator, const QString& otherText) {
    switch (separator) {
    case Separator::Space:
        return " ";
    case Separator::Comma:
        return ",";
    case Separator::CommaSpace:
        return ", ";
    case Separator::LineBreak:
        // Line breaks have no text here; cutRuleOf sets the rule's lineBreak flag instead.
        return {};
    case Separator::Other:
        break;
    }
    return otherText.toUtf8();
}

namespace {

SplitChoices choicesOf(Separator separator, const QString& otherText) {
    SplitChoices choices;
    choices.separator = separator;
    choices.otherText = otherText;
    return choices;
}

} // namespace

engine::CutRule cutRuleOf(const SplitChoices& choices) {
    engine::CutRule rule = choices.options;
    if (choices.separator == Separator::LineBreak) {
        rule.lineBreak = true;
    } else {
        const QByteArray separator = separatorTextOf(choices.separator, choices.otherText);
        // An empty "Other:" text cuts nothing, as it always has.
        if (!separator.isEmpty() && !rule.separators.contains(separator))
            rule.separators.prepend(separator);
    }
    return rule;
}

Cutter::Cutter(Separator separator, const QString& otherText)
    : Cutter(choicesOf(separator, otherText)) {}

Cutter::Cutter(const SplitChoices& choices) : cutter_(cutRuleOf(choices)) {}

bool Cutter::cut(std::string_view value, std::vector<std::string_view>& pieces) const {
    return cutter_.cut(value, pieces);
}

QStringList Cutter::cut(const QString& value) const {
    const std::string utf8 = value.toStdString();
    std::vector<std::string_view> pieces;
    // The result is ignored: a refused value leaves pieces empty, so the list comes back empty.
    cut(utf8, pieces);
    QStringList result;
    for (std::string_view piece : pieces)
        result << QString::fromUtf8(piece.data(), qsizetype(piece.size()));
    return result;
}

engine::PieceCutter Cutter::pieceCutter() const {
    return
        [cutter = cutter_](std::string_view value, std::vector<std::string_view>& pieces) mutable {
            return cutter.cut(value, pieces);
        };
}

} // namespace tw::split

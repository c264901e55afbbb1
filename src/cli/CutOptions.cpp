/*
 * Declares the cutting options on a command-line parser and reads them back into SplitChoices.
 * readCutOptions runs the readers in a fixed order; each fills its part of the choices and returns
 * its first problem as a translated message ending in a line break, or nullopt when it accepts.
 * Once all readers accept, the assembled rule is checked by split::cutRuleOf, and its problem is
 * returned the same way. Choices are filled in place, so after a problem they may be partly set.
 */
#include "cli/CutOptions.h"

#include "split/Cutter.h"

#include <QCoreApplication>

namespace tw::cli {

namespace {

// Free functions have no QObject tr(), so all messages share this one translation context.
QString tr(const char* text) {
    return QCoreApplication::translate("Tarrowind", text);
}

std::optional<split::Separator> separatorNamed(const QString& name) {
    // Names match exactly and case-sensitively; an unknown name gives nullopt.
    static const std::pair<const char*, split::Separator> names[] = {
        {"space", split::Separator::Space},
        {"comma", split::Separator::Comma},
        {"comma-space", split::Separator::CommaSpace},
        {"line-break", split::Separator::LineBreak},
        {"other", split::Separator::Other}};
    for (const auto& [text, separator] : names)
        if (name == QLatin1String(text))
            return separator;
    return std::nullopt;
}

// Every --separator, each "other" taking the next --other text: the first is the designed
// choice, the rest go into the rule.
std::optional<QString> readSeparators(const QCommandLineParser& parser,
                                      split::SplitChoices& choices) {
    // Both lists come in command-line order, which is what pairs each "other" with its text.
    const QStringList kinds = parser.values(QStringLiteral("separator"));
    const QStringList others = parser.values(QStringLiteral("other"));
    if (parser.isSet(QStringLiteral("pattern"))) {
        // A pattern excludes every --separator and --other.
        if (!kinds.isEmpty() || !others.isEmpty())
            return tr("Cut at --pattern or at --separator, not both.\n");
        choices.separator = split::Separator::Other; // an empty text: only the pattern cuts
        choices.options.pattern = parser.value(QStringLiteral("pattern"));
        return std::nullopt;
    }
    if (kinds.isEmpty())
        return tr("Say where to cut: --separator space|comma|comma-space|line-break|other, or "
                  "--pattern REGEX.\n");
    // Texts are taken in order by each "other": with --separator other --separator comma
    // --separator other --other ";" --other "|", the first gets ";" and the third gets "|".
    qsizetype nextOther = 0;
    for (qsizetype k = 0; k < kinds.size(); ++k) {
        const std::optional<split::Separator> kind = separatorNamed(kinds.at(k));
        if (!kind)
            return tr("Say where to cut: --separator space|comma|comma-space|line-break|"
                      "other.\n");
        // indexOf finds the first occurrence, so only a repeat has an index below k; "other" may
        // repeat because each copy carries its own text.
        if (*kind != split::Separator::Other && kinds.indexOf(kinds.at(k)) < k)
            return tr("Give --separator %1 once, not twice.\n").arg(kinds.at(k));
        QString other;
        if (*kind == split::Separator::Other) {
            // Without a text nothing is cut, and every value would be copied whole into label1.
            if (nextOther >= others.size() || others.at(nextOther).isEmpty())
                return tr("--separator other needs the separator's text: --other TEXT, not "
                          "empty.\n");
            other = others.at(nextOther++);
        }
        // The first separator is the designed choice; a later line-break sets a flag, and any
        // other later kind adds its text to the rule's separators.
        if (k == 0) {
            choices.separator = *kind;
            choices.otherText = other;
        } else if (*kind == split::Separator::LineBreak) {
            choices.options.lineBreak = true;
        } else {
            choices.options.separators << split::separatorTextOf(*kind, other);
        }
    }
    // More --other texts than "other" separators is refused.
    if (nextOther < others.size())
        return tr("--other TEXT goes with --separator other.\n");
    return std::nullopt;
}

std::optional<QString> readLimits(const QCommandLineParser& parser, split::SplitChoices& choices) {
    if (parser.isSet(QStringLiteral("max-pieces"))) {
        bool number = false;
        const int most = parser.value(QStringLiteral("max-pieces")).toInt(&number);
        // Text that is not a number and values below 1 are both refused.
        if (!number || most < 1)
            return tr("--max-pieces needs a whole number from 1 up.\n");
        choices.options.maxPieces = most;
    }
    choices.options.fromRight = parser.isSet(QStringLiteral("from-right"));
    // Refused while maxPieces is still 0, the value this reader leaves when --max-pieces is absent
    // or not accepted.
    if (choices.options.fromRight && choices.options.maxPieces == 0)
        return tr("--from-right goes with --max-pieces N.\n");
    choices.options.trim = parser.isSet(QStringLiteral("trim"));
    choices.options.dropEmpty = parser.isSet(QStringLiteral("drop-empty"));
    return std::nullopt;
}

std::optional<QString> readQuotes(const QCommandLineParser& parser, split::SplitChoices& choices) {
    if (parser.isSet(QStringLiteral("quote"))) {
        // Kept as UTF-8 bytes; an empty value is refused.
        choices.options.quote = parser.value(QStringLiteral("quote")).toUtf8();
        if (choices.options.quote.isEmpty())
            return tr("--quote needs one character.\n");
    }
    if (!parser.isSet(QStringLiteral("unbalanced")))
        return std::nullopt;
    if (choices.options.quote.isEmpty())
        return tr("--unbalanced goes with --quote CHAR.\n");
    const QString unbalanced = parser.value(QStringLiteral("unbalanced"));
    // "keep" switches to keeping the value whole; "refuse" leaves the setting untouched; anything
    // else is refused.
    if (unbalanced == QLatin1String("keep"))
        choices.options.unbalanced = engine::Unbalanced::KeepWhole;
    else if (unbalanced != QLatin1String("refuse"))
        return tr("--unbalanced takes refuse or keep.\n");
    return std::nullopt;
}

std::optional<QString> readNames(const QCommandLineParser& parser, split::SplitChoices& choices) {
    if (!parser.isSet(QStringLiteral("names")))
        return std::nullopt;
    if (parser.isSet(QStringLiteral("label")))
        return tr("Name the new fields with --names or --label, not both.\n");
    // Splits at every comma, so "a,,b" or a trailing comma yields an empty name, which is refused.
    for (const QString& name : parser.value(QStringLiteral("names")).split(QLatin1Char(','))) {
        if (name.isEmpty())
            return tr("--names takes names separated by commas, none of them empty.\n");
        // Duplicates are caught regardless of case: "Id,ID" is refused.
        for (const QString& earlier : std::as_const(choices.names))
            if (earlier.compare(name, Qt::CaseInsensitive) == 0)
                return tr("--names gives the name \"%1\" twice.\n").arg(name);
        choices.names << name;
    }
    return std::nullopt;
}

std::optional<QString> readIntoRows(const QCommandLineParser& parser,
                                    split::SplitChoices& choices) {
    if (!parser.isSet(QStringLiteral("into-rows")))
        return std::nullopt;
    if (parser.isSet(QStringLiteral("names")))
        return tr("--into-rows writes the pieces into one column named by --label; it does not "
                  "take --names.\n");
    // The name is kept as given; trimming is used only to refuse a name that is blank.
    choices.intoRows = parser.value(QStringLiteral("into-rows"));
    if (choices.intoRows.trimmed().isEmpty())
        return tr("--into-rows needs the name of the new table.\n");
    return std::nullopt;
}

} // namespace

void addCutOptions(QCommandLineParser& parser) {
    parser.addOptions({
        {QStringLiteral("max-pieces"),
         tr("At most N pieces: the rest of the value, separators included, stays in the last "
            "one."),
         QStringLiteral("N")},
        {QStringLiteral("from-right"),
         tr("With --max-pieces, count the pieces from the value's end.")},
        {QStringLiteral("trim"),
         tr("Take white space (space, tab, line feed, vertical tab, form feed, carriage return) "
            "off both ends of each piece.")},
        {QStringLiteral("drop-empty"),
         tr("Consecutive separators count as one; separators at either end give no piece.")},
        {QStringLiteral("quote"),
         tr("A piece between two of these characters may hold the separator; a doubled one "
            "inside stands for one."),
         QStringLiteral("CHAR")},
        {QStringLiteral("unbalanced"),
         tr("A value whose quotes cannot be read: refuse the split (the default), or keep the "
            "value whole in the first new field."),
         QStringLiteral("refuse|keep")},
        {QStringLiteral("pattern"),
         tr("Cut at every match of this Perl-compatible regular expression instead of a "
            "separator."),
         QStringLiteral("REGEX")},
        {QStringLiteral("names"),
         tr("The new fields' names, in order, instead of LABEL1, LABEL2, ..."),
         QStringLiteral("A,B,C")},
        {QStringLiteral("into-rows"),
         tr("Leave the table as it is and write the pieces as rows of a new table: the "
            "record's key columns (or SourceRowid), Position (1, 2, ...) and the piece in a "
            "column named by --label."),
         QStringLiteral("TABLE")},
    });
}

std::optional<QString> readCutOptions(const QCommandLineParser& parser,
                                      split::SplitChoices& choices) {
    // Readers run in this order and the first problem stops the rest, so only one message is shown
    // at a time.
    for (const auto read : {readSeparators, readLimits, readQuotes, readNames, readIntoRows})
        if (std::optional<QString> problem = read(parser, choices))
            return problem;
    if (const std::optional<QString> problem = split::cutRuleOf(choices).problem())
        return *problem + QLatin1Char('\n');
    return std::nullopt;
}

} // namespace tw::cli

/*
 * A small scanner with one position over the SQL text, driven by parseSelectText in the fixed
 * order SELECT, then "*" or a comma list of names, FROM, a table name optionally as schema.table,
 * an optional ";" and the end. Every scanner step skips white space first. A name that is missing,
 * empty or left unclosed throws SyntaxError from the scanner. Text that does not start with
 * SELECT, lacks FROM where it is expected or has anything after the table throws NotSupported.
 */
#include "classic/SelectText.h"

#include "engine/EngineError.h"

namespace tw::classic {

namespace {

class Scanner {
  public:
    explicit Scanner(const QString& text) : text_(text) {}

    void skipBlanks() {
        while (at_ < text_.size() && text_.at(at_).isSpace())
            ++at_;
    }
    bool atEnd() {
        skipBlanks();
        return at_ >= text_.size();
    }
    bool take(QChar c) {
        skipBlanks();
        if (at_ < text_.size() && text_.at(at_) == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // A keyword must stand alone: "FROMx" is not FROM.
    bool takeKeyword(QLatin1String word) {
        skipBlanks();
        // mid() clips at the text's end, so a keyword cut short by the end compares shorter and
        // fails.
        if (text_.mid(at_, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        const qsizetype after = at_ + word.size();
        // "FROMx": the character after the word is "x", a word character, so the keyword is
        // refused and the position is left unchanged.
        if (after < text_.size() && isWordChar(text_.at(after)))
            return false;
        at_ = after;
        return true;
    }
    QString identifier() {
        skipBlanks();
        if (at_ >= text_.size())
            syntax(QStringLiteral("a name is missing"));
        const QChar first = text_.at(at_);
        if (first == QLatin1Char('['))
            return bracketed();
        if (first == QLatin1Char('`') || first == QLatin1Char('"'))
            return quoted(first);
        const qsizetype start = at_;
        // A bare name ends at the first character that is not a letter, digit or underscore: "a.b"
        // gives "a" and leaves the ".".
        while (at_ < text_.size() && isWordChar(text_.at(at_)))
            ++at_;
        if (at_ == start)
            syntax(QStringLiteral("a name is missing"));
        return text_.mid(start, at_ - start);
    }

    [[noreturn]] static void syntax(const QString& what) {
        throw engine::EngineError(engine::ErrorNumber::SyntaxError,
                                  QStringLiteral("Syntax error in the query: %1.").arg(what));
    }

  private:
    static bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

    QString bracketed() {
        // The first "]" ends the name; brackets have no escape, so a name containing "]" cannot be
        // written this way.
        const qsizetype close = text_.indexOf(QLatin1Char(']'), at_ + 1);
        if (close < 0)
            syntax(QStringLiteral("a '[' is not closed"));
        QString name = text_.mid(at_ + 1, close - at_ - 1);
        at_ = close + 1;
        if (name.isEmpty())
            syntax(QStringLiteral("an empty name"));
        return name;
    }
    QString quoted(QChar quote) {
        QString name;
        ++at_;
        while (at_ < text_.size()) {
            const QChar c = text_.at(at_++);
            if (c != quote) {
                name.append(c);
            } else if (at_ < text_.size() && text_.at(at_) == quote) {
                name.append(c);
                ++at_;
            } else {
                if (name.isEmpty())
                    syntax(QStringLiteral("an empty name"));
                return name;
            }
        }
        // Reached only when the text ends before the closing quote.
        syntax(QStringLiteral("a '%1' is not closed").arg(quote));
    }

    // A reference, so the scanned string must outlive the scanner; in parseSelectText it is the
    // caller's argument.
    const QString& text_;
    qsizetype at_ = 0;
};

[[noreturn]] void notSupported(const QString& sql) {
    throw engine::EngineError(
        engine::ErrorNumber::NotSupported,
        QStringLiteral("This program reads tables only with \"SELECT * FROM "
                       "table\" or \"SELECT column FROM table\"; it cannot run: %1")
            .arg(sql.trimmed()));
}

} // namespace

engine::ReadRequest parseSelectText(const QString& sql) {
    Scanner scan(sql);
    if (!scan.takeKeyword(QLatin1String("SELECT")))
        notSupported(sql);
    engine::ReadRequest statement;
    // Without "*", a name list follows; DISTINCT and TOP are caught before each name, so "SELECT
    // DISTINCT a FROM t" is refused rather than read as a column named DISTINCT.
    if (!scan.take(QLatin1Char('*'))) {
        do {
            if (scan.takeKeyword(QLatin1String("DISTINCT")) ||
                scan.takeKeyword(QLatin1String("TOP")))
                notSupported(sql);
            statement.columns << scan.identifier();
        } while (scan.take(QLatin1Char(',')));
    }
    if (!scan.takeKeyword(QLatin1String("FROM")))
        notSupported(sql);
    statement.table.name = scan.identifier();
    // Only one dot is read: "dbo.t" sets schema "dbo" and name "t", while "a.b.c" leaves ".c" and
    // fails the end check.
    if (scan.take(QLatin1Char('.'))) {
        statement.table.schema = statement.table.name;
        statement.table.name = scan.identifier();
    }
    // The result is ignored: a missing ";" is fine.
    scan.take(QLatin1Char(';'));
    if (!scan.atEnd())
        notSupported(sql);
    return statement;
}

} // namespace tw::classic

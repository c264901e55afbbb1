/*
 * Splits the text of a CREATE TABLE statement into its top-level items and reads the column name
 * each item defines. Both depend on pastQuoted, which skips quoted text and comments, so commas
 * and parentheses inside them do not split or end an item.
 */
#include "engines/sqlite/SqliteColumnDefs.h"

namespace tw::sqlite {

namespace {

// The index just past the quoted text or comment that starts at `at`, or `at` itself when none
// starts there; -1 for one that is not closed.
qsizetype pastQuoted(const QString& sql, qsizetype at) {
    const QChar c = sql.at(at);
    const auto closedBy = [&](QChar close) -> qsizetype {
        for (qsizetype i = at + 1; i < sql.size(); ++i) {
            if (sql.at(i) != close)
                continue;
            // Inside [] the first ] closes at once. In the other quotes a doubled closing
            // character, as in 'it''s', is skipped as part of the text.
            if (close != QLatin1Char(']') && i + 1 < sql.size() && sql.at(i + 1) == close) {
                ++i; // a doubled quote stands for one
                continue;
            }
            return i + 1;
        }
        return -1;
    };
    if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`'))
        return closedBy(c);
    if (c == QLatin1Char('['))
        return closedBy(QLatin1Char(']'));
    if (sql.mid(at, 2) == QLatin1String("--")) {
        const qsizetype end = sql.indexOf(QLatin1Char('\n'), at);
        // A line comment may run to the end of the text without a newline and still counts as
        // closed.
        return end < 0 ? sql.size() : end + 1;
    }
    if (sql.mid(at, 2) == QLatin1String("/*")) {
        const qsizetype end = sql.indexOf(QLatin1String("*/"), at + 2);
        return end < 0 ? -1 : end + 2;
    }
    return at;
}

} // namespace

// Tracks parenthesis depth: commas at depth 1 split items, and the ) that returns to depth 0 ends
// the list, so any text after it is ignored. For example, t(a INT, b DEC(5,2)) gives [a INT, b
// DEC(5,2)]. A ) before any ( gives nullopt.
std::optional<QStringList> createTableItems(const QString& sql) {
    QStringList items;
    int depth = 0;
    qsizetype itemStart = -1;
    for (qsizetype i = 0; i < sql.size();) {
        const qsizetype past = pastQuoted(sql, i);
        if (past < 0)
            return std::nullopt;
        if (past != i) {
            i = past;
            continue;
        }
        const QChar c = sql.at(i);
        if (c == QLatin1Char('(')) {
            if (++depth == 1)
                itemStart = i + 1;
        } else if (c == QLatin1Char(')')) {
            if (depth == 0)
                return std::nullopt;
            if (--depth == 0) {
                items << sql.mid(itemStart, i - itemStart).trimmed();
                return items;
            }
        } else if (c == QLatin1Char(',') && depth == 1) {
            items << sql.mid(itemStart, i - itemStart).trimmed();
            itemStart = i + 1;
        }
        ++i;
    }
    // Text that ends before the outer ) closes, or that has no ( at all, is not of the expected
    // shape.
    return std::nullopt;
}

QString definedColumn(const QString& item) {
    if (item.isEmpty())
        return {};
    const QChar first = item.at(0);
    if (first == QLatin1Char('"') || first == QLatin1Char('`') || first == QLatin1Char('[') ||
        first == QLatin1Char('\'')) {
        const qsizetype past = pastQuoted(item, 0);
        if (past < 0)
            return {};
        // past - 2 drops both quote characters. For "a""b" x, past is 6, the slice is a""b, and
        // undoubling gives a"b.
        QString name = item.mid(1, past - 2);
        if (first != QLatin1Char('['))
            name.replace(QString(2, first), QString(first));
        return name;
    }
    qsizetype end = 0;
    // An unquoted name ends at whitespace or at (. So CHECK(x>0) yields the word CHECK, which the
    // keyword list below turns into an empty name.
    while (end < item.size() && !item.at(end).isSpace() && item.at(end) != QLatin1Char('('))
        ++end;
    const QString word = item.left(end);
    for (const char* keyword : {"CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK", "FOREIGN"})
        if (word.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0)
            return {};
    return word;
}

} // namespace tw::sqlite

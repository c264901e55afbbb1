/*
 * Parses the only two ALTER TABLE forms accepted on Access files into an AlterTable. tokens splits
 * the SQL into words and bracketed names, and parse then checks each token by its position. Any
 * mismatch, an unclosed bracket, a bad plain name or a second statement throws the NotSupported
 * error from notSupported, so parse either returns a complete statement or throws.
 */
#include "engines/access/schema/AlterTable.h"

#include "engine/EngineError.h"

#include <QStringList>

namespace tw::access {

namespace {

// The trimmed statement is quoted in the message, followed by the two supported forms.
[[noreturn]] void notSupported(const QString& sql) {
    throw engine::EngineError(
        engine::ErrorNumber::NotSupported,
        QStringLiteral("The statement \"%1\" is not supported on Access files: only "
                       "ALTER TABLE [table] ADD COLUMN [column] VARCHAR and ALTER "
                       "TABLE [table] DROP COLUMN [column] are.")
            .arg(sql.trimmed()));
}

// Words and bracketed names, in order; a bracketed name is kept with its brackets off and
// marked by a leading '[' so that it never matches a keyword.
QStringList tokens(const QString& sql) {
    QStringList out;
    qsizetype at = 0;
    while (at < sql.size()) {
        const QChar c = sql[at];
        if (c.isSpace()) {
            ++at;
        } else if (c == QLatin1Char('[')) {
            // A bracket with no closing "]" is refused. "[]" gives a token of just "[", which
            // nameOf turns into an empty name.
            const qsizetype end = sql.indexOf(QLatin1Char(']'), at + 1);
            if (end < 0)
                notSupported(sql);
            out << QLatin1Char('[') + sql.mid(at + 1, end - at - 1);
            at = end + 1;
        } else if (c == QLatin1Char(';')) {
            // Only whitespace may follow ";".
            if (!sql.mid(at + 1).trimmed().isEmpty())
                notSupported(sql); // a second statement is never run
            break;
        } else {
            // A word ends at whitespace, "[" or ";", so "ADD[c]" gives two tokens.
            qsizetype end = at;
            while (end < sql.size() && !sql[end].isSpace() && sql[end] != QLatin1Char('[') &&
                   sql[end] != QLatin1Char(';'))
                ++end;
            out << sql.mid(at, end - at);
            at = end;
        }
    }
    return out;
}

bool isWord(const QString& token, const char* word) {
    return token.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

QString nameOf(const QString& token, const QString& sql) {
    if (token.startsWith(QLatin1Char('[')))
        return token.mid(1);
    // Plain names may hold only letters, digits and "_"; anything else needs brackets.
    for (const QChar c : token)
        if (!c.isLetterOrNumber() && c != QLatin1Char('_'))
            notSupported(sql);
    return token;
}

} // namespace

AlterTable AlterTable::parse(const QString& sql) {
    const QStringList t = tokens(sql);
    // Token positions: 0 ALTER, 1 TABLE, 2 table, 3 ADD or DROP, 4 COLUMN, 5 column, 6 VARCHAR. A
    // bracketed "[ALTER]" never matches a keyword.
    if (t.size() < 6 || !isWord(t[0], "ALTER") || !isWord(t[1], "TABLE") || !isWord(t[4], "COLUMN"))
        notSupported(sql);
    AlterTable statement;
    statement.table = nameOf(t[2], sql);
    statement.column = nameOf(t[5], sql);
    // ADD needs exactly seven tokens, so "VARCHAR(255)" or extra words are refused; DROP needs
    // exactly six.
    if (isWord(t[3], "ADD") && t.size() == 7 && isWord(t[6], "VARCHAR"))
        statement.action = Action::AddText;
    else if (isWord(t[3], "DROP") && t.size() == 6)
        statement.action = Action::Drop;
    else
        notSupported(sql);
    return statement;
}

} // namespace tw::access

#pragma once

#include <QString>
#include <QStringList>

namespace tw::data::access {

// The one statement shape this engine answers: SELECT * or a list of columns FROM one
// table, names bare, in [brackets] or in `back-quotes` (`` inside stands for one `),
// keywords in any case, an optional ";" at the end.
struct SelectStatement {
    QString table;
    QStringList columns; // empty: every column

    // Throws EngineError: SyntaxError for malformed text, NotSupported for other statements.
    static SelectStatement parse(const QString& sql);
};

} // namespace tw::data::access

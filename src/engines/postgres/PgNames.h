#pragma once

#include <QString>

namespace tw::pg {

// A table of the server: its schema and its name. An empty schema means the first schema of
// the search path, where a name without a schema is found.
struct PgTableName {
    QString schema;
    QString name;

    bool operator==(const PgTableName&) const = default;
};

// The one place that writes names into SQL: every part in double quotes, a double quote inside
// doubled, so that any name the server accepts works.
QString quoteName(const QString& name);
QString quoteTable(const PgTableName& table);

// The name the catalogue lists and --table takes: the bare name for a table of the first schema
// of the search path, schema.name for the others. A part that holds a dot or starts with a
// double quote is written in double quotes, so that every listed name reads back as one table.
QString listedName(const PgTableName& table, bool inFirstSchema);

// The reverse of listedName; also takes names typed by hand ("Sales"."Q1", sales.q1, "a.b").
// Unquoted parts keep their case: names are found exactly as the catalogue lists them.
PgTableName parseListedName(const QString& listed);

} // namespace tw::pg

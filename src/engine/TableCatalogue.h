#pragma once

#include <QString>

namespace tw::engine {

// One column as the catalogue describes it.
struct ColumnInfo {
    QString name;
    int adoType = 0;
};

// One row of the tables schema: "TABLE", "SYSTEM TABLE", "VIEW", "LINK", ...
struct TableEntry {
    QString type;
    QString name;
};

// A table as a value. Engines of one file leave the schema empty; a server names it. Each
// engine quotes it in its one place (Backend::quoteTable).
struct TableRef {
    QString schema;
    QString name;

    bool operator==(const TableRef&) const = default;
};

} // namespace tw::engine

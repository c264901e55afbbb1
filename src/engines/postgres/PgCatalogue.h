#pragma once

#include "engines/postgres/PgConnection.h"
#include "engines/postgres/PgNames.h"

#include <QString>
#include <optional>
#include <vector>

namespace tw::pg {

struct PgTableEntry {
    QString type; // "TABLE", "VIEW", "SYSTEM TABLE", "LINK"
    QString listed;
    PgTableName table;
};

struct PgColumn {
    QString name;
    unsigned typeOid = 0; // the base type, domains resolved
    int adoType = 0;
};

// Plain and partitioned tables (not their partitions), views, materialized views, foreign
// tables and the server's own catalogues, as the tables schema lists them.
std::vector<PgTableEntry> listTables(PgConnection& connection);

// The table a listed (or typed) name stands for. A bare name is listed for a table of the first
// schema of the user's search path; the schema goes with it from here on, or a catalogue of the
// same name would be found in its place.
PgTableName listedTable(const PgConnection& connection, const QString& listed);

// The table's OID, nullopt when there is no such table.
std::optional<unsigned> tableOid(PgConnection& connection, const PgTableName& table);

// The table's columns in order; EngineError TableNotFound when there is no such table.
std::vector<PgColumn> listColumns(PgConnection& connection, const PgTableName& table);

// The ADO code for a base type.
int adoTypeForOid(unsigned typeOid);

// The SQL text that gives a column's value in the program's text form (numbers in their
// shortest exact form, Infinity, -Infinity and NaN; dates as YYYY-MM-DD HH:MM:SS, " BC" after
// a date before the year 1, infinity and -infinity; yes/no as True/False), Null staying Null.
// The same text the file engines give for the same values.
QString textFormExpression(const QString& quotedColumn, unsigned typeOid);

// Whether a type's text form is its value as it stands (text, varchar, char): nothing to
// convert each time the form is asked for.
bool textFormIsTheValue(unsigned typeOid);

} // namespace tw::pg

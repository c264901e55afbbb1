#include "ToolCommand.h"

#include "CsvWriter.h"
#include "data/Connection.h"
#include "data/ConnectionString.h"
#include "data/EngineError.h"
#include "data/Recordset.h"

#include <QCommandLineParser>

namespace tw::split {

namespace {

enum ExitCode { Ok = 0, Failure = 1, Usage = 2 };

void addOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Lists and dumps tables of a database file, and splits one text field "
                       "of a table into several new fields."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("database"), QStringLiteral("The database file."), QStringLiteral("PATH")},
        {QStringLiteral("password"), QStringLiteral("The database password."),
         QStringLiteral("TEXT")},
        {QStringLiteral("list-tables"), QStringLiteral("Print the plain tables, one a line.")},
        {QStringLiteral("table"), QStringLiteral("The table to work on."), QStringLiteral("NAME")},
        {QStringLiteral("dump"), QStringLiteral("Print the table as CSV.")},
    });
}

int listTables(tw::data::Connection& connection, QTextStream& out) {
    tw::data::Recordset schema = connection.OpenSchema(tw::data::Connection::adSchemaTables);
    while (!schema.Eof()) {
        if (schema.fields()[0].Value().toString() == QLatin1String("TABLE"))
            out << schema.fields()[1].Value().toString() << '\n';
        schema.MoveNext();
    }
    return Ok;
}

int dumpTable(tw::data::Connection& connection, const QString& table, QTextStream& out) {
    tw::data::Backend& backend = connection.backend();
    const std::unique_ptr<tw::data::Cursor> rows =
        backend.query(QStringLiteral("SELECT * FROM ") + backend.quoteIdentifier(table));
    CsvWriter csv(out);
    QStringList header;
    for (int c = 0; c < rows->columnCount(); ++c)
        header << rows->columnName(c);
    csv.writeHeader(header);
    std::vector<QVariant> values(std::size_t(rows->columnCount()));
    while (rows->next()) {
        for (int c = 0; c < rows->columnCount(); ++c)
            values[std::size_t(c)] = rows->value(c);
        csv.writeRow(values);
    }
    return Ok;
}

} // namespace

int runTool(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    QCommandLineParser parser;
    addOptions(parser);
    if (!parser.parse(arguments)) {
        err << parser.errorText() << '\n';
        return Usage;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        out << parser.helpText();
        return Ok;
    }
    const QString database = parser.value(QStringLiteral("database"));
    if (database.isEmpty()) {
        err << "Name the database file with --database PATH.\n";
        return Usage;
    }
    const bool list = parser.isSet(QStringLiteral("list-tables"));
    const bool dump = parser.isSet(QStringLiteral("dump"));
    if (list == dump) {
        err << "Say what to do: --list-tables, or --table NAME --dump.\n";
        return Usage;
    }
    const QString table = parser.value(QStringLiteral("table"));
    if (dump && table.isEmpty()) {
        err << "--dump needs --table NAME.\n";
        return Usage;
    }
    try {
        tw::data::Connection connection;
        connection.Open(
            tw::data::ConnectionString({database, parser.value(QStringLiteral("password"))}));
        return list ? listTables(connection, out) : dumpTable(connection, table, out);
    } catch (const tw::data::EngineError& error) {
        out.flush();
        err << error.description() << " (Error Number = " << error.number() << ")\n";
        return Failure;
    }
}

} // namespace tw::split

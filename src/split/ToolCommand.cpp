/*
 * Turns a command line into one of three verbs on a database file and returns the exit code: list
 * its plain tables, dump one table as CSV, or split one text field (or preview that split).
 * decodeArguments first turns argv into text. runTool then parses it and rejects stray values,
 * repeated options and any mix of verbs, and it resolves the password. A split goes to the
 * ToolSplit functions; for listing and dumping runTool opens a Connection itself. Every refusal
 * before any work writes one line to err and returns Usage, while engine errors and output that
 * could not be written end in Failure.
 */
#include "ToolCommand.h"

#include "CsvWriter.h"
#include "ToolSplit.h"
#include "data/Connection.h"
#include "data/ConnectionString.h"
#include "data/EngineError.h"
#include "data/Recordset.h"

#include <QCommandLineParser>
#include <QSet>
#include <QStringDecoder>
#include <optional>

namespace tw::split {

namespace {

// Ok is for success, Failure for an engine error or lost output, and Usage for any refusal of the
// command line.
enum ExitCode { Ok = 0, Failure = 1, Usage = usageExitCode };

void addOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Lists and dumps tables of a database file, and splits one text field "
                       "of a table into several new fields."));
    parser.addHelpOption();
    // Entries of two elements take no value and are only tested with isSet. Entries with a third
    // element take a value, and label's fourth element makes SPLITCOLUMN its default, so
    // value("label") is empty only when --label is given empty.
    parser.addOptions({
        {QStringLiteral("database"), QStringLiteral("The database file."), QStringLiteral("PATH")},
        {QStringLiteral("password"),
         QStringLiteral("The database password (visible to other users; prefer "
                        "--password-stdin or TARROWIND_PASSWORD)."),
         QStringLiteral("TEXT")},
        {QStringLiteral("password-stdin"),
         QStringLiteral("Read the password from the first line of standard input.")},
        {QStringLiteral("list-tables"), QStringLiteral("Print the plain tables, one a line.")},
        {QStringLiteral("table"), QStringLiteral("The table to work on."), QStringLiteral("NAME")},
        {QStringLiteral("dump"), QStringLiteral("Print the table as CSV.")},
        {QStringLiteral("field"), QStringLiteral("The field to split."), QStringLiteral("NAME")},
        {QStringLiteral("separator"),
         QStringLiteral("Where to cut: space, comma, comma-space, line-break or other."),
         QStringLiteral("KIND")},
        {QStringLiteral("other"), QStringLiteral("The separator text for --separator other."),
         QStringLiteral("TEXT")},
        {QStringLiteral("label"),
         QStringLiteral("The new fields are named LABEL1, LABEL2, ... (default SPLITCOLUMN)."),
         QStringLiteral("TEXT"), QStringLiteral("SPLITCOLUMN")},
        {QStringLiteral("dry-run"),
         QStringLiteral("Print what the split would do and change nothing.")},
    });
}

// Compares exactly and with case, so any other text gives nullopt, including the empty value of an
// absent --separator.
std::optional<Separator> separatorNamed(const QString& name) {
    static const std::pair<const char*, Separator> names[] = {
        {"space", Separator::Space},
        {"comma", Separator::Comma},
        {"comma-space", Separator::CommaSpace},
        {"line-break", Separator::LineBreak},
        {"other", Separator::Other}};
    for (const auto& [text, separator] : names)
        if (name == QLatin1String(text))
            return separator;
    return std::nullopt;
}

// The password from --password, --password-stdin or TARROWIND_PASSWORD, in that order of
// preference; nullopt after a usage error.
std::optional<QString> password(const QCommandLineParser& parser,
                                const ToolEnvironment& environment, QTextStream& err) {
    const bool fromArgument = parser.isSet(QStringLiteral("password"));
    const bool fromInput = parser.isSet(QStringLiteral("password-stdin"));
    if (fromArgument && fromInput) {
        err << "Give the password once: --password or --password-stdin.\n";
        return std::nullopt;
    }
    if (fromArgument)
        return parser.value(QStringLiteral("password"));
    if (fromInput) {
        if (!environment.in) {
            err << "--password-stdin: standard input cannot be read.\n";
            return std::nullopt;
        }
        QString line = environment.in->readLine();
        // A carriage return still at the end of the line is cut so that it does not become part of
        // the password.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        return line;
    }
    // With neither option the environment variable is used; if that is unset too, the password is
    // empty rather than a usage error.
    return environment.passwordVariable.value_or(QString());
}

int split(const QCommandLineParser& parser, const data::DatabaseLocation& location,
          const ToolEnvironment& environment, QTextStream& out, QTextStream& err) {
    ToolSplitRequest request;
    request.location = location;
    request.table = parser.value(QStringLiteral("table"));
    request.field = parser.value(QStringLiteral("field"));
    request.terminal = environment.terminal;
    request.catchInterrupts = environment.catchInterrupts;
    // The verb may have been chosen by --separator, --field or --dry-run alone, so both names are
    // checked here; for example --field without --table reaches this line and is refused.
    if (request.table.isEmpty() || request.field.isEmpty()) {
        err << "A split needs --table NAME and --field NAME.\n";
        return Usage;
    }
    const std::optional<Separator> separator =
        separatorNamed(parser.value(QStringLiteral("separator")));
    if (!separator) {
        err << "Say where to cut: --separator space|comma|comma-space|line-break|other.\n";
        return Usage;
    }
    // An --other text given with any separator but other is refused rather than ignored, so it
    // cannot look as if it had been used.
    if (*separator != Separator::Other && parser.isSet(QStringLiteral("other"))) {
        err << "--other TEXT goes with --separator other.\n";
        return Usage;
    }
    // Without a text nothing is cut, and every value would be copied whole into label1.
    if (*separator == Separator::Other && parser.value(QStringLiteral("other")).isEmpty()) {
        err << "--separator other needs the separator's text: --other TEXT, not empty.\n";
        return Usage;
    }
    if (parser.value(QStringLiteral("label")).isEmpty()) {
        err << "--label needs a text that is not empty.\n";
        return Usage;
    }
    request.choices = {*separator, parser.value(QStringLiteral("other")),
                       parser.value(QStringLiteral("label"))};
    // The ToolSplit functions get the location rather than a Connection, so nothing is opened in
    // this file for a split or its preview.
    return parser.isSet(QStringLiteral("dry-run")) ? previewOnTerminal(request, out, err)
                                                   : splitOnTerminal(request, out, err);
}

// A listing taken as a backup must not come out cut short and be reported good.
bool outputFailed(QTextStream& out) {
    return out.status() != QTextStream::Ok;
}

int listTables(data::Connection& connection, QTextStream& out) {
    data::Recordset schema = connection.OpenSchema(data::Connection::adSchemaTables);
    // The loop stops at the first failed write but still answers Ok; finishOutput checks the same
    // status after flushing and turns the result into Failure.
    while (!schema.Eof() && !outputFailed(out)) {
        // Column 0 of the tables schema holds the kind and column 1 the name; rows of any kind
        // other than TABLE are skipped.
        if (schema.fields()[0].Value().toString() == QLatin1String("TABLE"))
            out << schema.fields()[1].Value().toString() << '\n';
        schema.MoveNext();
    }
    return Ok;
}

int dumpTable(data::Connection& connection, const QString& table, QTextStream& out) {
    data::Backend& backend = connection.backend();
    const std::unique_ptr<data::Cursor> rows = backend.readRows({backend.tableNamed(table), {}});
    CsvWriter csv(out);
    QStringList header;
    for (int c = 0; c < rows->columnCount(); ++c)
        header << rows->columnName(c);
    csv.writeHeader(header);
    // One vector sized to the column count is refilled for each row, and every slot is
    // overwritten, so no value of an earlier row is written again.
    std::vector<QVariant> values(std::size_t(rows->columnCount()));
    while (!outputFailed(out) && rows->next()) {
        for (int c = 0; c < rows->columnCount(); ++c)
            values[std::size_t(c)] = rows->value(c);
        csv.writeRow(values);
    }
    return Ok;
}

// Arguments the parser would take silently: values without an option, and an option given
// twice (the last one would win). Reports the first and answers false.
bool argumentsAreUnambiguous(const QCommandLineParser& parser, QTextStream& err) {
    // Reports the first stray value; for example `--table T Orders --dump` reports "Orders", since
    // T is taken as the value of --table.
    if (!parser.positionalArguments().isEmpty()) {
        err << "Unexpected argument \"" << parser.positionalArguments().first()
            << "\": every value goes after its option (for example --table NAME).\n";
        return false;
    }
    QSet<QString> seen;
    // optionNames lists an option as often as it was given, so a second occurrence shows up as a
    // name already seen.
    for (const QString& name : parser.optionNames()) {
        if (seen.contains(name)) {
            err << "Give --" << name << " once.\n";
            return false;
        }
        seen.insert(name);
    }
    return true;
}

// Writes what is still buffered and checks that all of it reached its reader.
int finishOutput(int code, QTextStream& out, QTextStream& err) {
    // Flushing first pushes the buffered text to the device, so write errors that appear only when
    // the buffer is written show in the status.
    out.flush();
    // The verb's own code is kept only when every write succeeded.
    if (!outputFailed(out))
        return code;
    err << "tarrowind-split: the output could not be written (a full disk, or a reader that "
           "went away); what was written is incomplete.\n";
    return Failure;
}

} // namespace

std::optional<QStringList> decodeArguments(int argc, const char* const argv[], QTextStream& err) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        // A fresh stateless decoder for each argument keeps one argument's error from carrying
        // into the next. argv[0], the program name, is checked like the rest.
        QStringDecoder decoder(QStringDecoder::System, QStringDecoder::Flag::Stateless);
        const QString argument = decoder.decode(QByteArrayView(argv[i]));
        if (decoder.hasError()) {
            err << "Argument " << i << " is not valid text in this system's encoding: \""
                << argument << "\".\n";
            return std::nullopt;
        }
        arguments << argument;
    }
    return arguments;
}

int runTool(const QStringList& arguments, QTextStream& out, QTextStream& err,
            const ToolEnvironment& environment) {
    QCommandLineParser parser;
    addOptions(parser);
    if (!parser.parse(arguments)) {
        err << parser.errorText() << '\n';
        return Usage;
    }
    // This check runs before --help, so even a request for help with a repeated option is refused.
    if (!argumentsAreUnambiguous(parser, err))
        return Usage;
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
    // Any of the split's own options chooses the split; --table alone chooses nothing, since
    // --dump uses it too.
    const bool splitting = parser.isSet(QStringLiteral("separator")) ||
                           parser.isSet(QStringLiteral("field")) ||
                           parser.isSet(QStringLiteral("dry-run"));
    // Exactly one verb is allowed: --list-tables with --dump sums to 2 and no verb option sums to
    // 0, and both are Usage.
    if (int(list) + int(dump) + int(splitting) != 1) {
        err << "Say what to do: --list-tables; --table NAME --dump; or --table NAME --field "
               "NAME --separator KIND.\n";
        return Usage;
    }
    const QString table = parser.value(QStringLiteral("table"));
    if (dump && table.isEmpty()) {
        err << "--dump needs --table NAME.\n";
        return Usage;
    }
    // The password is resolved after every other check, so --password-stdin reads standard input
    // only for a command line that is otherwise accepted.
    const std::optional<QString> secret = password(parser, environment, err);
    if (!secret)
        return Usage;
    const data::DatabaseLocation location{database, *secret};
    if (splitting)
        return split(parser, location, environment, out, err);
    try {
        data::Connection connection;
        connection.Open(data::ConnectionString(location));
        return finishOutput(list ? listTables(connection, out) : dumpTable(connection, table, out),
                            out, err);
    } catch (const data::EngineError& error) {
        // Whatever was already printed is flushed before the error, so a partial listing or dump
        // comes out ahead of the message.
        out.flush();
        err << error.description() << " (Error Number = " << error.number() << ")\n";
        return Failure;
    }
}

} // namespace tw::split

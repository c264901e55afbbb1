/*
 * Parses the tool's command line and runs exactly one action: listing tables, dumping a table, a
 * split or its dry run, or an undo action. runTool parses with the options from addOptions and
 * addCutOptions, rejects stray or repeated arguments, and answers --help and --version. It then
 * checks that exactly one action is asked for and settles the password before anything is opened.
 * Listing and dumping open the database here and end in finishOutput, which turns a failed write
 * into exit code 1; the split and the undo actions go to their own terminal runners. Every usage
 * error returns 2 before a database is opened.
 */
#include "cli/ToolCommand.h"

#include "cli/CutOptions.h"
#include "cli/DryRun.h"
#include "cli/DumpTable.h"
#include "cli/ListTables.h"
#include "cli/ToolOutput.h"
#include "cli/ToolSplit.h"
#include "cli/ToolUndo.h"
#include "engine/EngineError.h"
#include "engine/EngineRegistry.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSet>
#include <QStringDecoder>
#include <optional>

namespace tw::cli {

namespace {

// Usage takes its value from the shared usageExitCode, and these three are the codes the help text
// documents.
enum ExitCode { Ok = 0, Failure = 1, Usage = usageExitCode };

void addOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QCoreApplication::translate(
        "Tarrowind", "Lists and dumps tables of a database file, and splits one text field "
                     "of a table into several new fields."));
    parser.addHelpOption();
    parser.addVersionOption();
    // Options given without a value name are flags tested with isSet; label defaults to
    // SPLITCOLUMN, so parser.value returns that unless --label is given.
    parser.addOptions({
        {QStringLiteral("database"),
         QCoreApplication::translate(
             "Tarrowind", "The database: a file (SQLite, .mdb or .accdb), or a PostgreSQL server's "
                          "postgresql:// address."),
         QStringLiteral("FILE|URI")},
        {QStringLiteral("password"),
         QCoreApplication::translate("Tarrowind",
                                     "The database password (visible to other users; prefer "
                                     "--password-stdin or TARROWIND_PASSWORD)."),
         QStringLiteral("TEXT")},
        {QStringLiteral("password-stdin"),
         QCoreApplication::translate("Tarrowind",
                                     "Read the password from the first line of standard input.")},
        {QStringLiteral("list-tables"),
         QCoreApplication::translate("Tarrowind", "Print the plain tables, one a line.")},
        {QStringLiteral("table"), QCoreApplication::translate("Tarrowind", "The table to work on."),
         QStringLiteral("NAME")},
        {QStringLiteral("dump"),
         QCoreApplication::translate("Tarrowind", "Print the table as CSV.")},
        {QStringLiteral("field"), QCoreApplication::translate("Tarrowind", "The field to split."),
         QStringLiteral("NAME")},
        {QStringLiteral("separator"),
         QCoreApplication::translate(
             "Tarrowind", "Where to cut: space, comma, comma-space, line-break or other; given "
                          "several times, any of them cuts."),
         QStringLiteral("KIND")},
        {QStringLiteral("other"),
         QCoreApplication::translate("Tarrowind",
                                     "The separator text for --separator other (once for each)."),
         QStringLiteral("TEXT")},
        {QStringLiteral("label"),
         QCoreApplication::translate(
             "Tarrowind", "The new fields are named LABEL1, LABEL2, ... (default SPLITCOLUMN)."),
         QStringLiteral("TEXT"), QStringLiteral("SPLITCOLUMN")},
        {QStringLiteral("dry-run"),
         QCoreApplication::translate("Tarrowind",
                                     "Print what the split would do and change nothing.")},
        {QStringLiteral("json"),
         QCoreApplication::translate("Tarrowind", "With --dry-run, print the plan as JSON.")},
        {QStringLiteral("undo"),
         QCoreApplication::translate(
             "Tarrowind", "Take back the last split of --table, if the table is still as that "
                          "split left it (with --dry-run, say what undo would do).")},
        {QStringLiteral("list-undo"),
         QCoreApplication::translate("Tarrowind", "Print the splits that are kept for undo.")},
        {QStringLiteral("forget-undo"),
         QCoreApplication::translate("Tarrowind",
                                     "Forget what is kept for the undo of --table's last split.")},
    });
    // The cut options join the same parser, so the repeat check and the help text cover them as
    // well.
    addCutOptions(parser);
}

// The password from --password, --password-stdin or TARROWIND_PASSWORD, in that order of
// preference; nullopt after a usage error.
std::optional<QString> password(const QCommandLineParser& parser,
                                const ToolEnvironment& environment, QTextStream& err) {
    const bool fromArgument = parser.isSet(QStringLiteral("password"));
    const bool fromInput = parser.isSet(QStringLiteral("password-stdin"));
    // Both sources at once is a usage error instead of a silent choice of one.
    if (fromArgument && fromInput) {
        err << QCoreApplication::translate(
            "Tarrowind", "Give the password once: --password or --password-stdin.\n");
        return std::nullopt;
    }
    if (fromArgument)
        return parser.value(QStringLiteral("password"));
    if (fromInput) {
        // A missing input stream is reported as a usage error instead of being read as an empty
        // password.
        if (!environment.in) {
            err << QCoreApplication::translate(
                "Tarrowind", "--password-stdin: standard input cannot be read.\n");
            return std::nullopt;
        }
        QString line = environment.in->readLine();
        // A carriage return left at the end of the line is dropped so it does not become part of
        // the password.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        return line;
    }
    // Without either option the environment variable is used, and with none of the three sources
    // the password is empty.
    return environment.passwordVariable.value_or(QString());
}

// Fills a ToolSplitRequest from the options and checks it; every failed check returns Usage before
// the database is touched, and a missing table or field is reported ahead of any cut-option error.
int split(const QCommandLineParser& parser, const engine::DatabaseAddress& location,
          const ToolEnvironment& environment, QTextStream& out, QTextStream& err) {
    ToolSplitRequest request;
    request.location = location;
    request.table = parser.value(QStringLiteral("table"));
    request.field = parser.value(QStringLiteral("field"));
    request.terminal = environment.terminal;
    request.catchInterrupts = environment.catchInterrupts;
    if (request.table.isEmpty() || request.field.isEmpty()) {
        err << QCoreApplication::translate("Tarrowind",
                                           "A split needs --table NAME and --field NAME.\n");
        return Usage;
    }
    // readCutOptions fills request.choices and returns its message already worded, so it is
    // written as it stands.
    if (const std::optional<QString> problem = readCutOptions(parser, request.choices)) {
        err << *problem;
        return Usage;
    }
    // --label has a default, so this is empty only when --label is given with an empty value.
    if (parser.value(QStringLiteral("label")).isEmpty()) {
        err << QCoreApplication::translate("Tarrowind",
                                           "--label needs a text that is not empty.\n");
        return Usage;
    }
    request.choices.label = parser.value(QStringLiteral("label"));
    request.json = parser.isSet(QStringLiteral("json"));
    // --json changes only the dry run's output, so it is refused alongside a real split.
    if (request.json && !parser.isSet(QStringLiteral("dry-run"))) {
        err << QCoreApplication::translate("Tarrowind", "--json goes with --dry-run.\n");
        return Usage;
    }
    return parser.isSet(QStringLiteral("dry-run")) ? previewOnTerminal(request, out, err)
                                                   : splitOnTerminal(request, out, err);
}

// The parser's text names the program by the path it was started with; the manual page is made
// from this text, so it names the program as installed, and ends with the exit codes.
QString toolHelpText(const QCommandLineParser& parser) {
    // The first line of the help text names the program by the path it was started with; indexOf
    // finds that line's end so only the line is replaced and the rest is kept.
    QString text = parser.helpText();
    const qsizetype firstLineEnd = text.indexOf(QLatin1Char('\n'));
    text.replace(0, firstLineEnd, QStringLiteral("Usage: tarrowind-split [options]"));
    // Ensures the text ends in a line break, so the exit-code section starts after a blank line.
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    text += QCoreApplication::translate(
        "Tarrowind", "\nExit codes:\n"
                     "  0  Done: the tables were listed, the table dumped or split, or the\n"
                     "     dry run found nothing the split would refuse.\n"
                     "  1  Failed: the database could not be read or changed, the split or\n"
                     "     the dry run was refused, or the output could not be written\n"
                     "     whole. A split that fails changes nothing.\n"
                     "  2  Wrong arguments; nothing was opened or changed.\n");
    return text;
}

// Arguments the parser would take silently: values without an option, and an option given
// twice (the last one would win), but for --separator and --other, which may come several
// times (any of the separators cuts). Reports the first and answers false.
bool argumentsAreUnambiguous(const QCommandLineParser& parser, QTextStream& err) {
    // Only the first stray value is reported.
    if (!parser.positionalArguments().isEmpty()) {
        err << QCoreApplication::translate("Tarrowind", "Unexpected argument \"")
            << parser.positionalArguments().first()
            << QCoreApplication::translate(
                   "Tarrowind",
                   "\": every value goes after its option (for example --table NAME).\n");
        return false;
    }
    QSet<QString> seen;
    // optionNames lists an option once for each time it appeared, so a name already in seen means
    // it was repeated.
    for (const QString& name : parser.optionNames()) {
        const bool repeatable =
            name == QLatin1String("separator") || name == QLatin1String("other");
        // --separator and --other are exempt because each may be given several times.
        if (seen.contains(name) && !repeatable) {
            err << QCoreApplication::translate("Tarrowind", "Give --") << name
                << QCoreApplication::translate("Tarrowind", " once.\n");
            return false;
        }
        seen.insert(name);
    }
    return true;
}

// Writes what is still buffered and checks that all of it reached its reader.
int finishOutput(int code, QTextStream& out, QTextStream& err) {
    // Flushes first, since a write error may only show once the buffered text is pushed out.
    out.flush();
    // The given code stands when the output reached its reader; otherwise even a success becomes
    // Failure.
    if (!outputFailed(out))
        return code;
    err << QCoreApplication::translate(
        "Tarrowind",
        "tarrowind-split: the output could not be written (a full disk, or a reader that "
        "went away); what was written is incomplete.\n");
    return Failure;
}

} // namespace

// Each argument gets its own stateless decoder, so one argument's bytes cannot affect the next;
// argv[0] is decoded too, keeping the program name first as QCommandLineParser::parse expects.
std::optional<QStringList> decodeArguments(int argc, const char* const argv[], QTextStream& err) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        QStringDecoder decoder(QStringDecoder::System, QStringDecoder::Flag::Stateless);
        const QString argument = decoder.decode(QByteArrayView(argv[i]));
        // The first argument that does not decode stops the whole list, and its index and decoded
        // text are reported.
        if (decoder.hasError()) {
            err << QCoreApplication::translate("Tarrowind", "Argument ") << i
                << QCoreApplication::translate("Tarrowind",
                                               " is not valid text in this system's encoding: \"")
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
    // parse is used instead of process, so a bad argument is written to err and returns 2 instead
    // of ending the process.
    if (!parser.parse(arguments)) {
        err << parser.errorText() << '\n';
        return Usage;
    }
    if (!argumentsAreUnambiguous(parser, err))
        return Usage;
    // Help and version are answered after the repeat check and before --database is required, so
    // they work without a database.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        out << toolHelpText(parser);
        return Ok;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        out << QCoreApplication::translate("Tarrowind", "tarrowind-split ") << TARROWIND_VERSION
            << '\n';
        return Ok;
    }
    const QString database = parser.value(QStringLiteral("database"));
    if (database.isEmpty()) {
        err << QCoreApplication::translate(
            "Tarrowind", "Name the database with --database FILE (or a postgresql:// address).\n");
        return Usage;
    }
    const bool list = parser.isSet(QStringLiteral("list-tables"));
    const bool dump = parser.isSet(QStringLiteral("dump"));
    const bool undo = parser.isSet(QStringLiteral("undo"));
    const bool listUndo = parser.isSet(QStringLiteral("list-undo"));
    const bool forgetUndo = parser.isSet(QStringLiteral("forget-undo"));
    // Any split option counts as a request for a split; --dry-run alone means a split preview, but
    // together with --undo it belongs to the undo instead.
    const bool splitting =
        parser.isSet(QStringLiteral("separator")) || parser.isSet(QStringLiteral("pattern")) ||
        parser.isSet(QStringLiteral("field")) || (parser.isSet(QStringLiteral("dry-run")) && !undo);
    // Exactly one action must be chosen: --list-tables with --dump sums to 2 and is refused, as is
    // no action at all, which sums to 0.
    if (int(list) + int(dump) + int(splitting) + int(undo) + int(listUndo) + int(forgetUndo) != 1) {
        err << QCoreApplication::translate(
            "Tarrowind", "Say what to do: --list-tables; --table NAME --dump; --table NAME --field "
                         "NAME --separator KIND; --table NAME --undo; --list-undo; or --table NAME "
                         "--forget-undo.\n");
        return Usage;
    }
    const QString table = parser.value(QStringLiteral("table"));
    // Listing the tables and listing undo need no table, and the split checks its own table and
    // field later.
    if ((dump || undo || forgetUndo) && table.isEmpty()) {
        err << QCoreApplication::translate("Tarrowind", "This needs --table NAME.\n");
        return Usage;
    }
    // The password is read only after every argument check, so a usage error never consumes
    // standard input.
    const std::optional<QString> secret = password(parser, environment, err);
    if (!secret)
        return Usage;
    // Every action receives this same address, pairing the database with the settled password.
    const engine::DatabaseAddress location{database, *secret};
    if (splitting)
        return split(parser, location, environment, out, err);
    if (undo)
        return undoOnTerminal(location, table, parser.isSet(QStringLiteral("dry-run")), out, err);
    if (listUndo)
        return listUndoOnTerminal(location, out, err);
    if (forgetUndo)
        return forgetUndoOnTerminal(location, table, out, err);
    try {
        // Only listing and dumping open the database here; the other actions open it in their own
        // runners.
        const std::shared_ptr<engine::Backend> opened = engine::openDatabase(location.forReading());
        if (list)
            listTables(*opened, out);
        else
            dumpTable(*opened, table, out);
        // Success still depends on the output reaching its reader, which finishOutput checks.
        return finishOutput(Ok, out, err);
    } catch (const engine::EngineError& error) {
        // Flushes what was already written, such as part of a dump, before the error goes to err.
        out.flush();
        err << error.description() << QCoreApplication::translate("Tarrowind", " (Error Number = ")
            << error.number() << ")\n";
        return Failure;
    }
}

} // namespace tw::cli

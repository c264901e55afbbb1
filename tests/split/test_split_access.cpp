// The split run on Access files, through the engine seam as the wizard and the command-line
// tool run it: the table is split in place, a repeated run drops and adds its columns again,
// and mdb-export and mdb-reader read the result as our reader does. The pieces as rows of a
// new table rebuild what the split into columns writes, keyed by the source's primary key.
#include "AccessBuiltTable.h"
#include "AccessIndexWalk.h"
#include "AccessWriteSupport.h"
#include "SplitFixture.h"
#include "TestMain.h"
#include "TestNeeds.h"
#include "ToolRunner.h"

#include "engines/access/AccessBackend.h"
#include "engines/access/table/RecordAppender.h"
#include "split/Cutter.h"
#include "split/SplitRun.h"

#include <QTemporaryDir>
#include <QTest>

using namespace access_write;

namespace {

// Builds a SplitRequest with no password, the field in backticks and the label set on the choices,
// then runs it through runSplit. When no view is passed, a local RecordingView takes the progress.
// The same RecordingReports receives both report streams.
tw::split::SplitOutcome runOn(const QString& path, const QString& table, const QString& field,
                              const QString& label, splittest::RecordingReports& reports,
                              tw::split::SplitChoices choices = {},
                              splittest::RecordingView* shown = nullptr) {
    splittest::RecordingView own;
    splittest::RecordingView& view = shown ? *shown : own;
    tw::split::SplitRequest request;
    request.location = {path, QString()};
    request.table = table;
    // The field list holds the one field name in backticks, for example `A`.
    request.fieldList = QLatin1Char('`') + field + QLatin1Char('`');
    choices.label = label;
    request.choices = choices;
    return tw::split::runSplit(request, view, reports, reports);
}

// Values where the options differ: white space, quotes, runs of separators, wide text.
const QStringList optionValues{QStringLiteral(" a ,, b , c "),
                               QStringLiteral("\"Smith, John\",42"),
                               QString(),
                               QString(),
                               QStringLiteral(",,,"),
                               QStringLiteral(" \"say \"\"hi\"\"\" ,x;y"),
                               QStringLiteral("\"open, x"),
                               QStringLiteral("é·üß, 日本;語"),
                               QStringLiteral("a\r\nb,c")};

// The option sets the engines must agree on.
std::vector<tw::split::SplitChoices> everyOptionSet() {
    using tw::split::Separator;
    // There are six sets, each starting from a comma separator. They are: trim and drop empties,
    // capped at 3 pieces; at most 2 pieces counted from the right; double quotes, with an
    // unbalanced quote kept whole and trimming; semicolons together with line breaks; a pattern
    // matching any run of white space, commas, semicolons or middle dots; and dropping empties
    // with five given column names.
    std::vector<tw::split::SplitChoices> sets(6);
    for (tw::split::SplitChoices& choices : sets)
        choices.separator = Separator::Comma;
    sets[0].options.trim = sets[0].options.dropEmpty = true;
    sets[0].options.maxPieces = 3;
    sets[1].options.maxPieces = 2;
    sets[1].options.fromRight = true;
    sets[2].options.quote = "\"";
    sets[2].options.unbalanced = tw::engine::Unbalanced::KeepWhole;
    sets[2].options.trim = true;
    sets[3].options.separators = {";"};
    sets[3].options.lineBreak = true;
    sets[4].separator = Separator::Other;
    sets[4].options.pattern = QStringLiteral("[\\s,;·]+");
    sets[5].options.dropEmpty = true;
    sets[5].names =
        QStringList{QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three"),
                    QStringLiteral("Four"), QStringLiteral("Five")};
    return sets;
}

// The ways of cutting that the count from stored bytes takes, and some it must leave to the
// general way (non-ASCII, a separator that repeats its first character, nothing to cut at).
std::vector<tw::split::Cutter> everyKindOfCut() {
    using tw::split::Separator;
    return {{Separator::Space, {}},
            {Separator::Comma, {}},
            {Separator::CommaSpace, {}},
            {Separator::LineBreak, {}},
            {Separator::Other, QStringLiteral("e")},
            {Separator::Other, QStringLiteral("é")},
            {Separator::Other, QStringLiteral("--")},
            {Separator::Other, QStringLiteral("ab")},
            {Separator::Other, QString()}};
}

// The engine's count of the column's pieces against the count of cutting the text form that
// scanText hands out; an error must be the same error.
void compareCounts(tw::engine::Backend& backend, const tw::engine::TableRef& table,
                   const QString& column, const QString& where) {
    for (const tw::split::Cutter& cutter : everyKindOfCut()) {
        // Both ways run the same tally. With stored true, the backend's own tallyPieces is called.
        // With stored false, Backend::tallyPieces is called by its qualified name, which skips
        // virtual dispatch and uses the base version. A thrown EngineError becomes its
        // description, so both ways can be compared even when they fail.
        const auto count = [&](bool stored) {
            tw::engine::PieceTally tally;
            QString error;
            try {
                // The keep-going check always answers true, so both counts run to the end.
                const auto keepGoing = [] { return true; };
                const tw::engine::PieceCheck check = backend.pieceCheck(table);
                if (stored)
                    backend.tallyPieces(table, column, cutter.pieceCutter(), cutter.rule(), check,
                                        tally, keepGoing);
                else
                    backend.tw::engine::Backend::tallyPieces(table, column, cutter.pieceCutter(),
                                                             cutter.rule(), check, tally,
                                                             keepGoing);
            } catch (const tw::engine::EngineError& e) {
                error = e.description();
            }
            // The refusal too: a count from stored bytes must not pass over a piece the engine
            // cannot store.
            return std::tuple(tally.byPieces, error, tally.refusal.value_or(QString()),
                              tally.refusedRecord);
        };
        // Each result is a tuple of the piece counts, the error text, the refusal text (empty when
        // there was none) and the refused record, read below by std::get index.
        const auto stored = count(true);
        const auto cut = count(false);
        // The context names the file and table, the column and the separator, for the failure
        // messages.
        const QString context = where + QLatin1Char(' ') + column + QStringLiteral(" at \"") +
                                QString::fromUtf8(cutter.rule().separator()) + QLatin1Char('"');
        // The error is compared first, then the piece counts, then the refusal text, then the
        // refused record.
        QVERIFY2(std::get<1>(stored) == std::get<1>(cut),
                 qPrintable(context + QLatin1Char(' ') + std::get<1>(stored)));
        QVERIFY2(std::get<0>(stored) == std::get<0>(cut), qPrintable(context));
        QVERIFY2(std::get<2>(stored) == std::get<2>(cut),
                 qPrintable(context + QLatin1Char(' ') + std::get<2>(cut)));
        QCOMPARE(std::get<3>(stored), std::get<3>(cut));
    }
}

// Values where the pieces as rows must match the columns: quotes, Null, empty, empty pieces,
// wide text.
const QStringList rowsValues{QStringLiteral("a, b, c"),
                             QStringLiteral("\"Smith, John\", 42"),
                             QString(),
                             QStringLiteral(""),
                             QStringLiteral(",,x"),
                             QStringLiteral("single"),
                             QStringLiteral("  Ünïcödé 日本 , 語 ")};

// rowsValues and a note of 40 pieces, too long to stay in its record's row.
QStringList memoValues() {
    // Each piece is numbered, so the 40 pieces are all distinct and a wrong order in the rebuilt
    // rows shows.
    QStringList pieces;
    for (int k = 1; k <= 40; ++k)
        pieces << QStringLiteral("piece %1 of a long note").arg(k);
    return rowsValues + QStringList{pieces.join(QLatin1String(", "))};
}

// With no other text, the cut is at commas with trimming and double quotes. With other text, the
// cut is at that text alone, with default options.
tw::split::SplitChoices rowsCut(const QString& other = {}) {
    tw::split::SplitChoices choices;
    if (!other.isEmpty()) {
        choices.separator = tw::split::Separator::Other;
        choices.otherText = other;
        return choices;
    }
    choices.separator = tw::split::Separator::Comma;
    choices.options.trim = true;
    choices.options.quote = "\"";
    return choices;
}

// The kinds of primary key that keyedSource builds. LongKeyMemo also makes v a Memo field.
enum SourceKey { LongKey, TextAndLongKey, DateKey, LongKeyMemo };

// A table "Source" with a primary key (a Long ID, a Text Code and a Long Seq, or a Date/Time
// Day) and the text field v (a Memo for LongKeyMemo) holding `values`, in an empty Jet 4 file
// made for it. The keys are
// not in the order of the records, so that the new table's key index is built by insertion.
QString keyedSource(const QString& folder, SourceKey kind, const QStringList& values = rowsValues) {
    // QFile::copy does not overwrite an existing file, so any earlier keyed.mdb is removed first.
    // Each call therefore starts from the empty template.
    const QString path = QDir(folder).filePath(QStringLiteral("keyed.mdb"));
    QFile::remove(path);
    QFile::copy(accessFile(QStringLiteral("empty/V2000-empty.mdb")), path);
    // The copy is set to owner read and write, so it can be written to whatever the template's
    // permissions were.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    access::NewTable table{QStringLiteral("Source"), {}, {}, {}};
    if (kind == TextAndLongKey) {
        table.fields = {{QStringLiteral("Code"), access::NewFieldKind::Text, 10},
                        {QStringLiteral("Seq"), access::NewFieldKind::Long}};
        table.primaryKey = QStringList{QStringLiteral("Code"), QStringLiteral("Seq")};
    } else if (kind == DateKey) {
        table.fields = {{QStringLiteral("Day"), access::NewFieldKind::DateTime}};
        table.primaryKey = QStringList{QStringLiteral("Day")};
    } else {
        table.fields = {{QStringLiteral("ID"), access::NewFieldKind::Long}};
        table.primaryKey = QStringList{QStringLiteral("ID")};
    }
    // v is Text, or Memo for LongKeyMemo. The size 60 is passed in both cases.
    table.fields.push_back(
        {QStringLiteral("v"),
         kind == LongKeyMemo ? access::NewFieldKind::Memo : access::NewFieldKind::Text, 60});
    access::AccessWriter writer(path, {}, {});
    access::RecordAppender appender(writer.createTable(table));
    for (int r = 0; r < values.size(); ++r) {
        const QVariant value = values.at(r).isNull() ? QVariant() : QVariant(values.at(r));
        // For TextAndLongKey, Code cycles through k0, k1 and k2 while Seq is 50 − r, so rows 0 to
        // 2 get (k0,50), (k1,49) and (k2,48) and every pair is unique. For DateKey, the Day goes
        // back 5 days per record, with hour r. Otherwise the ID is 100 − 7r: 100, 93, 86 and so on
        // downward.
        if (kind == TextAndLongKey)
            appender.append({QStringLiteral("k%1").arg(r % 3), 50 - r, value});
        else if (kind == DateKey)
            appender.append(
                {QDateTime(QDate(2001, 2, 3).addDays(40 - 5 * r), QTime(r, 30), Qt::UTC), value});
        else
            appender.append({100 - 7 * r, value});
    }
    writer.commit();
    return path;
}

// Every record's pieces by its key (the key's texts joined), in order.
using PiecesByKey = QMap<QString, QStringList>;

// Joins the key columns' texts with '|', for example "k1|49" for a Code and Seq key.
QString keyOf(const TableText& table, const QStringList& row, const QStringList& key) {
    QStringList parts;
    for (const QString& column : key)
        parts << row.at(table.columns.indexOf(column));
    return parts.join(QLatin1Char('|'));
}

// The pieces the split into columns wrote: the first Null column ends a record's pieces.
PiecesByKey piecesInColumns(const TableText& table, const QStringList& key,
                            const QStringList& added) {
    // The added columns are read in order up to the first Null, so a record's pieces are its
    // leading non-Null values. A record with no pieces is left out, as a record with no rows would
    // be.
    PiecesByKey pieces;
    for (const QStringList& row : table.rows) {
        QStringList record;
        for (const QString& column : added) {
            const QString& piece = row.at(table.columns.indexOf(column));
            if (piece == nullMark)
                break;
            record << piece;
        }
        if (!record.isEmpty())
            pieces[keyOf(table, row, key)] = record;
    }
    return pieces;
}

PiecesByKey piecesInRows(const TableText& table, const QStringList& key) {
    // The std::map sorts by key and then by Position as an int, so 10 comes after 9. A row with
    // the same key and position as an earlier one overwrites it.
    std::map<std::pair<QString, int>, QString> ordered;
    for (const QStringList& row : table.rows)
        ordered[{keyOf(table, row, key),
                 row.at(table.columns.indexOf(QStringLiteral("Position"))).toInt()}] =
            row.at(table.columns.indexOf(QStringLiteral("Piece")));
    PiecesByKey pieces;
    for (const auto& [at, piece] : ordered) {
        QStringList& record = pieces[at.first];
        // Because record.size() is 0 at a record's first piece, that piece must have Position 1. A
        // gap adds a marker rather than being skipped, so the two maps then differ.
        if (at.second != record.size() + 1)
            record << QStringLiteral("<not the next position>"); // 1, 2, ... without a gap
        record << piece;
    }
    return pieces;
}

QStringList rowsToolArguments(const QString& path, const QString& table, const QString& field,
                              const QStringList& options) {
    // These are tool arguments for a comma cut with trimming and double quotes, the same as
    // rowsCut() with no other text. The row's options follow them.
    return QStringList{QStringLiteral("--database"),  path,
                       QStringLiteral("--table"),     table,
                       QStringLiteral("--field"),     field,
                       QStringLiteral("--separator"), QStringLiteral("comma"),
                       QStringLiteral("--trim"),      QStringLiteral("--quote"),
                       QStringLiteral("\"")} +
           options;
}

} // namespace

class SplitAccessTest : public QObject {
    Q_OBJECT
  private slots:
    // The needs are checked once here, for every test in the class.
    void initTestCase() { TARROWIND_REQUIRE_NEEDS(); }
    // The counting pass counts Jet 4 and ACE text from its stored bytes (compressed or not)
    // without cutting it. On every column of every table of the unencrypted test files, and on
    // values written to hold every awkward case, it must count what cutting the text would.
    void theCountFromStoredBytesIsTheCountOfTheCutText() {
        // Counts every column compared. More than 300 must be reached, so the sweep covers many
        // columns across the files found.
        int columns = 0;
        for (const QFileInfo& file :
             QDir(accessFile({})).entryInfoList({"*.mdb", "*.accdb"}, QDir::Files)) {
            std::shared_ptr<tw::engine::Backend> backend;
            try {
                // A file that needs a password throws on open and is skipped.
                backend = tw::access::openAccessFile({file.filePath(), {}});
            } catch (const tw::engine::EngineError&) {
                continue; // needs a password
            }
            for (const tw::engine::TableEntry& entry : backend->tables()) {
                if (entry.type != QLatin1String("TABLE"))
                    continue;
                const tw::engine::TableRef table{{}, entry.name};
                for (const tw::engine::ColumnInfo& column : backend->columns(table)) {
                    compareCounts(*backend, table, column.name,
                                  file.fileName() + QLatin1Char(' ') + entry.name);
                    // The sweep stops at the first failing column, so one fault is not repeated
                    // for every column after it.
                    if (QTest::currentTestFailed())
                        return;
                    ++columns;
                }
            }
        }
        QVERIFY2(columns > 300, qPrintable(QString::number(columns)));

        QTemporaryDir dir;
        // The second part writes awkward values into a copy of delTestV2003.mdb. They go into its
        // 50-character field a and into a new 255-character column, Wide.
        const QString path = copyOf(dir, QStringLiteral("delTestV2003.mdb"));
        {
            tw::access::AccessWriter writer(path, {}, QStringLiteral("Table"));
            const QStringList values = {QStringLiteral("a b"),
                                        QStringLiteral(" "),
                                        QStringLiteral(""), // empty, not Null
                                        QStringLiteral("x,, y"),
                                        QStringLiteral(", ,"),
                                        QStringLiteral("a\r\nb\nc\r"),
                                        QStringLiteral("\n"),
                                        QStringLiteral("😀 x,y"),
                                        QStringLiteral("日本 語,x"),
                                        QStringLiteral("é,é e"),
                                        QStringLiteral("aab ab--a"),
                                        QStringLiteral("---"),
                                        QStringLiteral("a \uFEFFb"),
                                        QString(254, QLatin1Char(' ')),
                                        QStringLiteral("x")};
            // The field 'a' holds 50 characters; the longest values go only into a field of 255.
            writer.table().addTextColumn(QStringLiteral("Wide"));
            for (const QString& value : values)
                access::appendRecord(
                    writer.table(),
                    {value.size() <= 50 ? QVariant(value) : QVariant(), QVariant(), value});
            // Two more records follow: one with every field Null, and one that starts with an
            // unpaired high surrogate, 0xD800, stored in both a and Wide.
            access::appendRecord(writer.table(), {QVariant(), QVariant(), QVariant()});
            const QString unpaired = QString(QChar(0xD800)) + QStringLiteral(" a");
            access::appendRecord(writer.table(), {unpaired, QVariant(), unpaired});
            writer.commit();
        }
        const auto backend = tw::access::openAccessFile({path, {}});
        // Both text columns are compared with every kind of cut.
        for (const QString& column : {QStringLiteral("a"), QStringLiteral("Wide")})
            compareCounts(*backend, {{}, QStringLiteral("Table")}, column,
                          QStringLiteral("written values"));
    }

    void accessTablesAreSplitInPlace_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::newRow("Jet 3") << "delColTestV1997.mdb"
                               << "Table1"
                               << "data";
        QTest::newRow("Jet 4") << "testV2000.mdb"
                               << "Table1"
                               << "A";
        QTest::newRow("ACE 14") << "delColTestV2010.accdb"
                                << "Table1"
                                << "data";
    }
    void accessTablesAreSplitInPlace() {
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(QString, field);
        QTemporaryDir dir;
        const QString path = copyOf(dir, file);
        // There are two runs on the same copy. The second must drop the columns the first added
        // and add them again, so on run 1 outcome.dropped equals outcome.added.
        for (int run = 0; run < 2; ++run) {
            splittest::RecordingReports reports;
            splittest::RecordingView view;
            const tw::split::SplitOutcome outcome =
                runOn(path, table, field, QStringLiteral("Part"), reports, {}, &view);
            QVERIFY2(outcome.finished, qPrintable(reports.lines().join(QLatin1Char('\n'))));
            QVERIFY(!outcome.added.isEmpty());
            // The bar names a record by its row position, a pseudo column, so never quoted.
            QVERIFY(view.text);
            // The progress view's text must contain the WHERE RowPosition clause, with the column
            // name unquoted.
            QVERIFY2(view.text().contains(QLatin1String(" WHERE RowPosition = ")),
                     qPrintable(view.text()));
            QCOMPARE(outcome.dropped, run == 0 ? QStringList() : outcome.added);
            const TableText ours = readOurs(path, table);
            const TableText exported = readMdbExport(path, table);
            const TableText npm = readMdbReader(path, table);
            QVERIFY2(ours.error.isEmpty() && exported.error.isEmpty() && npm.error.isEmpty(),
                     qPrintable(ours.error + exported.error + npm.error));
            // The readers are compared only on the cut field and the added columns.
            const QStringList shown = QStringList{field} + outcome.added;
            QCOMPARE(project(exported, shown), project(asMdbExportShows(ours), shown));
            QCOMPARE(project(npm, shown), project(ours, shown));
            // Each record's pieces, cut at spaces, in the new columns.
            const int at = int(ours.columns.indexOf(field));
            const int first = int(ours.columns.indexOf(outcome.added.front()));
            for (const QStringList& row : ours.rows) {
                // A Null or empty value gives no pieces. Otherwise the value is cut at single
                // spaces, and any added column past the last piece must read Null. For example, "a
                // b" in three columns gives a, b and Null.
                const QStringList pieces = row[at] == nullMark || row[at].isEmpty()
                                               ? QStringList()
                                               : row[at].split(QLatin1Char(' '));
                for (int p = 0; p < outcome.added.size(); ++p)
                    QCOMPARE(row[first + p], p < pieces.size() ? pieces[p] : nullMark);
            }
        }
    }

    // Each set of options cuts a table of an Access file as it cuts the same values in SQLite,
    // record by record, and the file stays one that mdb-export and mdb-reader read as we do.
    void optionsCutAsOnSqlite() {
        QTemporaryDir dir;
        for (const tw::split::SplitChoices& choices : everyOptionSet()) {
            // The table is rebuilt for each option set, because each split changes it.
            const QString path =
                buildTable(dir.path(), QStringLiteral("options.mdb"), int(optionValues.size()),
                           [](int r) { return optionValues.at(r); });
            const TableText values = readOurs(path, builtTable);
            splittest::TestDb lite;
            // The SQLite table is filled from what our reader read back, not from optionValues, so
            // both engines cut the same stored text.
            lite.exec(QStringLiteral("CREATE TABLE \"Table\"(id INTEGER PRIMARY KEY, a TEXT)"));
            const int at = int(values.columns.indexOf(QStringLiteral("a")));
            for (const QStringList& row : values.rows) {
                QString literal = row[at];
                // Single quotes are doubled for the SQL literal, and nullMark becomes NULL.
                literal.replace(QLatin1Char('\''), QStringLiteral("''"));
                lite.exec(QStringLiteral("INSERT INTO \"Table\"(a) VALUES (%1)")
                              .arg(row[at] == nullMark
                                       ? QStringLiteral("NULL")
                                       : QLatin1Char('\'') + literal + QLatin1Char('\'')));
            }
            splittest::RecordingReports reports;
            const tw::split::SplitOutcome onFile =
                runOn(path, builtTable, QStringLiteral("a"), QStringLiteral("P"), reports, choices);
            const tw::split::SplitOutcome onSqlite =
                runOn(lite.path(), builtTable, QStringLiteral("a"), QStringLiteral("P"), reports,
                      choices);
            QVERIFY2(onFile.finished && onSqlite.finished,
                     qPrintable(reports.lines().join(QLatin1Char('\n'))));
            // Both engines must add the same column names.
            QCOMPARE(onFile.added, onSqlite.added);
            const TableText split = readOurs(path, builtTable);
            // The SQLite rows are taken in id order and compared row by row with our reader's
            // rows, piece by piece, with a Null piece matched against nullMark.
            const QList<QVariantList> expected = lite.rows(
                QStringLiteral("SELECT %1 FROM \"Table\" ORDER BY id")
                    .arg(QStringLiteral("\"") + onSqlite.added.join(QStringLiteral("\", \"")) +
                         QLatin1Char('"')));
            QCOMPARE(qsizetype(split.rows.size()), expected.size());
            for (std::size_t r = 0; r < split.rows.size(); ++r)
                for (int c = 0; c < onFile.added.size(); ++c) {
                    const QVariant piece = expected.at(qsizetype(r)).at(c);
                    QCOMPARE(split.rows[r][split.columns.indexOf(onFile.added.at(c))],
                             piece.isNull() ? nullMark : piece.toString());
                }
            // The split file must still read the same in every reader after each set.
            checkReadersAgree(path);
        }
    }

    // The command-line tool: the dry run shows the plan and changes nothing; the split runs.
    void theToolShowsThePlanAndSplits() {
        QTemporaryDir dir;
        const QString path = copyOf(dir, QStringLiteral("testV2000.mdb"));
        // The checksum is taken before the dry run, so the file must be unchanged to the byte
        // afterwards.
        const QByteArray before = fileChecksum(path);
        QStringList arguments{QStringLiteral("--database"),  path,
                              QStringLiteral("--table"),     QStringLiteral("Table1"),
                              QStringLiteral("--field"),     QStringLiteral("A"),
                              QStringLiteral("--separator"), QStringLiteral("other"),
                              QStringLiteral("--other"),     QStringLiteral("c")};
        const fixture::ToolResult plan =
            fixture::runTool(arguments + QStringList{QStringLiteral("--dry-run")});
        QCOMPARE(plan.code, 0);
        // Cutting at "c" needs two columns: "a" gives a and Null, and "abcdefg" gives ab and defg.
        QVERIFY2(plan.out.contains(QStringLiteral("Columns to add: SPLITCOLUMN1, SPLITCOLUMN2")),
                 qPrintable(plan.out));
        QCOMPARE(fileChecksum(path), before);
        const fixture::ToolResult done = fixture::runTool(arguments);
        QCOMPARE(done.code, 0);
        const TableText ours = readOurs(path, QStringLiteral("Table1"));
        // Each projected row is its fields joined by the 0x1F separator, in the order of the
        // columns asked for.
        QCOMPARE(project(ours, {QStringLiteral("A"), QStringLiteral("SPLITCOLUMN1"),
                                QStringLiteral("SPLITCOLUMN2")}),
                 (QStringList{QStringLiteral("a\x1f"
                                             "a\x1f<NULL>"),
                              QStringLiteral("abcdefg\x1f"
                                             "ab\x1f"
                                             "defg")}));
    }

    // The rows joined back by the source's key and ordered by Position rebuild the pieces the
    // split into columns writes; three readers and the index walker accept the new table, and
    // the source is left as it was.
    void accessRowsRebuildThePiecesOfTheColumns_data() {
        QTest::addColumn<QString>("file"); // empty: a table of our own making
        QTest::addColumn<int>("sourceKey");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("key");
        QTest::addColumn<QString>("other");
        QTest::addColumn<int>("rows");
        // rowsValues gives 3 + 2 + 0 + 0 + 3 + 1 + 2 = 11 rows, since Null and empty give none.
        // The Memo case adds the 40 pieces of the long note, making 51.
        QTest::newRow("Long key") << QString() << int(LongKey) << "Source"
                                  << "v" << QStringList{QStringLiteral("ID")} << QString() << 11;
        QTest::newRow("Text and Long key")
            << QString() << int(TextAndLongKey) << "Source"
            << "v" << QStringList{QStringLiteral("Code"), QStringLiteral("Seq")} << QString() << 11;
        QTest::newRow("Date/Time key")
            << QString() << int(DateKey) << "Source"
            << "v" << QStringList{QStringLiteral("Day")} << QString() << 11;
        QTest::newRow("a Memo field")
            << QString() << int(LongKeyMemo) << "Source"
            << "v" << QStringList{QStringLiteral("ID")} << QString() << 51;
        QTest::newRow("a table of Access's own")
            << "indexTestV2000.mdb" << int(LongKey) << "Table2"
            << "data" << QStringList{QStringLiteral("id")} << "o" << 9;
        // Here the key column is the very field being cut, with the cut made at "c".
        QTest::newRow("a Text key that is the field cut")
            << "testV2000.mdb" << int(LongKey) << "Table1"
            << "A" << QStringList{QStringLiteral("A")} << "c" << 3;
    }
    void accessRowsRebuildThePiecesOfTheColumns() {
        QFETCH(QString, file);
        QFETCH(int, sourceKey);
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QStringList, key);
        QFETCH(QString, other);
        QFETCH(int, rows);
        QTemporaryDir dir;
        // A named file is copied. Otherwise keyedSource builds Source for the row's key kind, and
        // the Memo kind also gets the long note.
        const QString path = !file.isEmpty() ? copyOf(dir, file)
                             : sourceKey == LongKeyMemo
                                 ? keyedSource(dir.path(), LongKeyMemo, memoValues())
                                 : keyedSource(dir.path(), SourceKey(sourceKey));
        const QString inColumns = dir.filePath(QStringLiteral("columns.mdb"));
        // Both splits start from identical files: the columns split runs on this copy, and the
        // rows split on the original path.
        QVERIFY(QFile::copy(path, inColumns));
        const TableText sourceBefore = readOurs(path, table);
        const TableText exportBefore = readMdbExport(path, table);

        tw::split::SplitChoices choices = rowsCut(other);
        splittest::RecordingReports reports;
        const tw::split::SplitOutcome columns =
            runOn(inColumns, table, field, QStringLiteral("Piece"), reports, choices);
        // Only intoRows differs from the columns split, so both cut the values alike.
        choices.intoRows = QStringLiteral("R");
        const tw::split::SplitOutcome made =
            runOn(path, table, field, QStringLiteral("Piece"), reports, choices);
        QVERIFY2(made.finished && columns.finished,
                 qPrintable(reports.lines().join(QLatin1Char('\n'))));
        // The new table holds the key columns, followed by Position and Piece.
        const QStringList expectedColumns =
            key + QStringList{QStringLiteral("Position"), QStringLiteral("Piece")};
        QCOMPARE(made.rowsTable, QStringLiteral("R"));
        QCOMPARE(made.rowsColumns, expectedColumns);
        QCOMPARE(made.rowsWritten, rows);

        const TableText ours = readOurs(path, QStringLiteral("R"));
        QVERIFY2(ours.error.isEmpty(), qPrintable(ours.error));
        QCOMPARE(ours.columns, expectedColumns);
        QCOMPARE(qsizetype(ours.rows.size()), rows);
        // The rows, rebuilt by key and position, must equal the pieces read from the columns copy.
        QCOMPARE(piecesInRows(ours, key),
                 piecesInColumns(readOurs(inColumns, table), key, columns.added));
        // For every key kind except Date/Time, all readers must agree on the whole of R.
        if (sourceKey != DateKey) {
            checkReadersAgree(path, QStringLiteral("R"));
        } else {
            // The other readers print dates each their own way: the rows are compared without.
            const QStringList shown{QStringLiteral("Position"), QStringLiteral("Piece")};
            QCOMPARE(project(readMdbExport(path, QStringLiteral("R")), shown),
                     project(asMdbExportShows(ours), shown));
            QCOMPARE(project(readMdbReader(path, QStringLiteral("R")), shown),
                     project(ours, shown));
        }

        // The index walk must find one index on R, with one entry per row and no problems.
        const auto db = access::AccessDatabase::open(access::PageFile::open(path), path, {});
        const access_index::TableIndexReport walked =
            access_index::checkTableIndexes(*db, QStringLiteral("R"));
        QVERIFY2(walked.problems.isEmpty(), qPrintable(walked.problems.join(u'\n')));
        QVERIFY2(walked.rowCountProblem.isEmpty(), qPrintable(walked.rowCountProblem));
        QCOMPARE(walked.indexes, 1);
        QCOMPARE(walked.entries, rows);

        // The source table must be unchanged, both through our reader and through mdb-export.
        const TableText sourceAfter = readOurs(path, table);
        QCOMPARE(sourceAfter.columns, sourceBefore.columns);
        QCOMPARE(sourceAfter.rows, sourceBefore.rows);
        QCOMPARE(readMdbExport(path, table).rows, exportBefore.rows);
    }

    // A refusal of the run is the refusal of the dry run, with the file unchanged to the byte
    // and nothing of the run left beside it.
    void accessRowsRefusalsChangeNothing_data() {
        QTest::addColumn<QString>("file"); // empty: a table of our own making, "Source"
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("words");
        const QString rows = QStringLiteral("--into-rows");
        const QString label = QStringLiteral("--label");
        // Starts a data row on the Source table made by keyedSource, cutting field v.
        const auto ours = [](const char* tag) -> QTestData& {
            return QTest::newRow(tag)
                   << QString() << QStringLiteral("Source") << QStringLiteral("v");
        };
        // "source" differs from Source only in case and is still refused.
        ours("a table of that name") << QStringList{rows, QStringLiteral("source")}
                                     << "already has a table or other object named \"source\"";
        ours("Access's own names")
            << QStringList{rows, QStringLiteral("MSysPieces")} << "kept for Access's own objects";
        ours("a character Access refuses")
            << QStringList{rows, QStringLiteral("a.b")} << "does not allow in names";
        // The labels "position" and "id" clash with the Position column and the key column ID
        // despite the difference in case.
        ours("label Position") << QStringList{rows, QStringLiteral("R"), label,
                                              QStringLiteral("position")}
                               << "two columns named \"position\"";
        ours("label of the key field")
            << QStringList{rows, QStringLiteral("R"), label, QStringLiteral("id")}
            << "two columns named \"id\"";
        // The open quote is added as the eighth record, after the seven values of rowsValues.
        ours("an open quote") << QStringList{rows, QStringLiteral("R")}
                              << "quotes in the value of record 8";
        QTest::newRow("no primary key")
            << "delTestV2003.mdb"
            << "Table"
            << "a" << QStringList{rows, QStringLiteral("R")} << "has no primary key";
        QTest::newRow("an Access 97 file") << "indexTestV1997.mdb"
                                           << "Table2"
                                           << "data" << QStringList{rows, QStringLiteral("R")}
                                           << "Access 97 file is not supported yet";
    }
    void accessRowsRefusalsChangeNothing() {
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QStringList, options);
        QFETCH(QString, words);
        QTemporaryDir dir;
        // The data tag chooses whether the open-quote value is added.
        const bool openQuote = QTest::currentDataTag() == QLatin1String("an open quote");
        const QString path =
            !file.isEmpty()
                ? copyOf(dir, file)
                : keyedSource(dir.path(), LongKey,
                              openQuote ? rowsValues + QStringList{QStringLiteral("\"open, x")}
                                        : rowsValues);
        const QByteArray before = fileChecksum(path);
        const QStringList names = namesIn(dir.path());
        // The dry run and the real run must both exit with code 1, with the expected words and
        // "Nothing was changed".
        for (const bool dryRun : {true, false}) {
            QStringList arguments = rowsToolArguments(path, table, field, options);
            if (dryRun)
                arguments << QStringLiteral("--dry-run");
            const fixture::ToolResult result = fixture::runTool(arguments);
            QCOMPARE(result.code, 1);
            QVERIFY2(result.err.contains(words), qPrintable(result.err));
            QVERIFY2(result.err.contains(QStringLiteral("Nothing was changed")),
                     qPrintable(result.err));
        }
        // The file must match its checksum, and the folder must hold the same names as before.
        QCOMPARE(fileChecksum(path), before);
        QCOMPARE(namesIn(dir.path()), names);
    }

    // A run stopped after the table was made and its rows written leaves nothing of it.
    void accessRowsStoppedLeaveTheFileAsItWas() {
        QTemporaryDir dir;
        const QString path = keyedSource(dir.path(), TextAndLongKey);
        const QByteArray before = fileChecksum(path);
        const QStringList names = namesIn(dir.path());
        splittest::RecordingReports reports;
        splittest::RecordingView view;
        // The view closes once writing starts, which cancels the run.
        view.closeOnceWriting = true;
        tw::split::SplitChoices choices = rowsCut();
        choices.intoRows = QStringLiteral("R");
        const tw::split::SplitOutcome outcome =
            runOn(path, QStringLiteral("Source"), QStringLiteral("v"), QStringLiteral("Piece"),
                  reports, choices, &view);
        QVERIFY(outcome.cancelled);
        QVERIFY(!outcome.finished);
        QCOMPARE(fileChecksum(path), before);
        QCOMPARE(namesIn(dir.path()), names);
    }

    // A lock file beside the database: the run stops before any change with one report.
    void aLockedDatabaseIsRefusedWithOneReport() {
        QTemporaryDir dir;
        const QString path = copyOf(dir, QStringLiteral("testV2000.mdb"));
        // An empty lock file named after the database, with the .ldb ending, in the same folder.
        QFile lock(dir.filePath(QStringLiteral("testV2000.ldb")));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.close();
        const QByteArray before = fileChecksum(path);
        splittest::RecordingReports reports;
        const auto outcome = runOn(path, QStringLiteral("Table1"), QStringLiteral("A"),
                                   QStringLiteral("Part"), reports);
        QVERIFY(!outcome.finished);
        // Exactly one report is made, and it mentions the lock file. The checksum shows the
        // database was left unchanged.
        QCOMPARE(reports.lines().size(), 1);
        QVERIFY2(reports.lines().front().contains(QStringLiteral("lock file")),
                 qPrintable(reports.lines().front()));
        QCOMPARE(fileChecksum(path), before);
    }
};

TARROWIND_TEST_MAIN(SplitAccessTest)
#include "test_split_access.moc"

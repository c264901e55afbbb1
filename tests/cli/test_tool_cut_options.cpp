// The command-line tool's cut options on real SQLite files: what each writes, what it refuses
// before any change, and the dry run's plan as JSON.
#include "SplitFixture.h"
#include "TestMain.h"
#include "ToolRunner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using fixture::ToolResult;
using splittest::TestDb;

namespace {

// Reads the literal as UTF-8, so every argument and SQL text in these tests goes through the same
// conversion.
QString s(const char* text) {
    return QString::fromUtf8(text);
}

// Builds the arguments every run here shares, naming table T and field v of the given database;
// the case's own options are appended after them.
QStringList splitOf(const TestDb& db, const QStringList& options) {
    return QStringList{s("--database"), db.path(), s("--table"), s("T"), s("--field"), s("v")} +
           options;
}

// Four records, ids 1 to 4 from the integer primary key: one with blanks and an empty piece
// between commas, one with a quoted comma, a Null, and one mixing semicolons and commas. The Null
// record is why runs report 3 of 4 records written.
void makeTable(const TestDb& db) {
    db.exec(s("CREATE TABLE T(id INTEGER PRIMARY KEY, v TEXT);"
              "INSERT INTO T(v) VALUES (' a ,, b , c '), ('\"Smith, John\",42'), (NULL), "
              "('x;y,z')"));
}

// Fetches the given columns of one record by id; first() is taken of the result, so the record
// must exist.
QVariantList row(const TestDb& db, const QString& columns, int id) {
    return db.rows(s("SELECT %1 FROM T WHERE id = %2").arg(columns).arg(id)).first();
}

} // namespace

// Each test makes its own TestDb and table, so no case sees another's changes.
class ToolCutOptionsTest : public QObject {
    Q_OBJECT
  private slots:
    // Record 1, ' a ,, b , c ', cut at commas gives ' a ', '', ' b ', ' c '. Trimming and dropping
    // the empty one leave a, b, c. With at most two pieces, the rest of the text stays whole as
    // the second piece, 'b , c'. Without a quote character, record 2's quoted comma is cut like
    // any other.
    void optionsShapeThePieces() {
        TestDb db;
        makeTable(db);
        const ToolResult result =
            fixture::runTool(splitOf(db, {s("--separator"), s("comma"), s("--trim"),
                                          s("--drop-empty"), s("--max-pieces"), s("2")}));
        QCOMPARE(result.code, 0);
        QCOMPARE(result.out, s("Added columns: SPLITCOLUMN1, SPLITCOLUMN2\n"
                               "Records written: 3 of 4\n"));
        QCOMPARE(row(db, s("SPLITCOLUMN1, SPLITCOLUMN2"), 1), (QVariantList{s("a"), s("b , c")}));
        QCOMPARE(row(db, s("SPLITCOLUMN1, SPLITCOLUMN2"), 2),
                 (QVariantList{s("\"Smith"), s("John\",42")}));
    }

    // Comma and the --other text ';' both cut, and '"' quotes. Record 2's quoted comma stays
    // inside one piece with its quotes removed. Record 4 is cut at both ';' and ','. Four names
    // are needed because record 1, untrimmed and with its empty piece kept, has four pieces.
    // Record 2 fills only two, and the rest stay Null.
    void quotesAndSeveralSeparators() {
        TestDb db;
        makeTable(db);
        const ToolResult result = fixture::runTool(splitOf(
            db, {s("--separator"), s("comma"), s("--separator"), s("other"), s("--other"), s(";"),
                 s("--quote"), s("\""), s("--names"), s("First,Second,Third,Fourth")}));
        QCOMPARE(result.code, 0);
        QCOMPARE(row(db, s("First, Second, Third, Fourth"), 2),
                 (QVariantList{s("Smith, John"), s("42"), QVariant(), QVariant()}));
        QCOMPARE(row(db, s("First, Second, Third"), 4), (QVariantList{s("x"), s("y"), s("z")}));
    }

    // The pattern matches either separator. Counted from the right with two pieces, only the last
    // cut of 'x;y,z' is made, giving 'x;y' and 'z'.
    void patternCuts() {
        TestDb db;
        makeTable(db);
        const ToolResult result = fixture::runTool(
            splitOf(db, {s("--pattern"), s("[;,]"), s("--max-pieces"), s("2"), s("--from-right")}));
        QCOMPARE(result.code, 0);
        QCOMPARE(row(db, s("SPLITCOLUMN1, SPLITCOLUMN2"), 4), (QVariantList{s("x;y"), s("z")}));
    }

    // Each of these is refused before the database is touched, with words that say why.
    void misusedOptionsAreUsageErrors_data() {
        // Each row pairs the options with words the error must contain; for example, --from-right
        // without a piece limit must point to --max-pieces.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("words");
        QTest::newRow("from the right alone")
            << QStringList{s("--separator"), s("comma"), s("--from-right")} << s("--max-pieces");
        QTest::newRow("no number")
            << QStringList{s("--separator"), s("comma"), s("--max-pieces"), s("0")}
            << s("from 1 up");
        QTest::newRow("pattern and separator")
            << QStringList{s("--separator"), s("comma"), s("--pattern"), s(",")} << s("not both");
        QTest::newRow("broken pattern") << QStringList{s("--pattern"), s("(")} << s("not valid");
        QTest::newRow("unbalanced without quote")
            << QStringList{s("--separator"), s("comma"), s("--unbalanced"), s("keep")}
            << s("--quote");
        QTest::newRow("quote of two characters")
            << QStringList{s("--separator"), s("comma"), s("--quote"), s("''")}
            << s("one character");
        QTest::newRow("names and label")
            << QStringList{s("--separator"), s("comma"), s("--names"), s("A"), s("--label"), s("B")}
            << s("not both");
        // Names are compared regardless of case, so 'A' and 'a' count as one name given twice.
        QTest::newRow("a name twice")
            << QStringList{s("--separator"), s("comma"), s("--names"), s("A,a")} << s("twice");
        QTest::newRow("json without dry run")
            << QStringList{s("--separator"), s("comma"), s("--json")} << s("--dry-run");
        QTest::newRow("other without its text")
            << QStringList{s("--separator"), s("comma"), s("--separator"), s("other")}
            << s("--other TEXT");
    }
    // Exit 2 marks a usage error; the table keeps just its two columns, id and v, so nothing was
    // added.
    void misusedOptionsAreUsageErrors() {
        QFETCH(QStringList, options);
        QFETCH(QString, words);
        TestDb db;
        makeTable(db);
        const ToolResult result = fixture::runTool(splitOf(db, options));
        QCOMPARE(result.code, 2);
        QVERIFY2(result.err.contains(words), qPrintable(result.err));
        QCOMPARE(db.columns(s("T")).size(), 2);
    }

    // An open quote, too few names, a name the table has: refused by the run and the dry run
    // alike, and nothing changes.
    void refusalsComeBeforeAnyChange_data() {
        // These depend on the data and exit 1, not 2. Record 5, inserted below, opens a quote it
        // never closes. Record 1 needs four fields. 'ID' meets the existing 'id' though the case
        // differs.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("words");
        QTest::newRow("open quote")
            << QStringList{s("--separator"), s("comma"), s("--quote"), s("'")}
            << s("quotes cannot be read");
        QTest::newRow("too few names")
            << QStringList{s("--separator"), s("comma"), s("--names"), s("A,B")}
            << s("need 4 new fields, but 2 names");
        QTest::newRow("a name the table has")
            << QStringList{s("--separator"), s("comma"), s("--names"), s("A,B,ID,D")}
            << s("already has a field named \"id\"");
    }
    void refusalsComeBeforeAnyChange() {
        QFETCH(QStringList, options);
        QFETCH(QString, words);
        TestDb db;
        makeTable(db);
        // Two single quotes in SQL make one, so record 5 begins with an apostrophe that is never
        // closed.
        db.exec(s("INSERT INTO T(v) VALUES ('''open, x')"));
        // Schema and every row are captured before both runs and compared after them, so a change
        // made by either run shows.
        const auto before = std::make_pair(db.columns(s("T")), db.rows(s("SELECT * FROM T")));
        // The dry run must refuse with the same exit code and words as the real run.
        for (const bool dryRun : {true, false}) {
            QStringList arguments = splitOf(db, options);
            if (dryRun)
                arguments << s("--dry-run");
            const ToolResult result = fixture::runTool(arguments);
            QCOMPARE(result.code, 1);
            QVERIFY2(result.err.contains(words), qPrintable(result.err));
        }
        QCOMPARE(std::make_pair(db.columns(s("T")), db.rows(s("SELECT * FROM T"))), before);
    }

    void dryRunPlanAsJson() {
        TestDb db;
        makeTable(db);
        // Record 5 opens a double quote it never closes; with --unbalanced keep it is kept whole
        // as one piece instead of refused.
        db.exec(s("INSERT INTO T(v) VALUES ('\"open, x')"));
        const ToolResult result = fixture::runTool(
            splitOf(db, {s("--separator"), s("comma"), s("--quote"), s("\""), s("--unbalanced"),
                         s("keep"), s("--dry-run"), s("--json")}));
        QCOMPARE(result.code, 0);
        const QJsonObject plan = QJsonDocument::fromJson(result.out.toUtf8()).object();
        QVERIFY(plan.value(s("refusal")).isNull());
        // All five records are counted, the Null one included; four columns come from record 1's
        // four pieces.
        QCOMPARE(plan.value(s("records")).toInt(), 5);
        QCOMPARE(plan.value(s("columnsToAdd")).toArray().size(), 4);
        // firstRecords is indexed from 0, so index 1 is record 2 and index 4 is record 5.
        const QJsonArray first = plan.value(s("firstRecords")).toArray();
        QCOMPARE(first.at(1).toObject().value(s("pieces")).toArray(),
                 (QJsonArray{s("Smith, John"), s("42")}));
        QCOMPARE(first.at(4).toObject().value(s("pieces")).toArray(), (QJsonArray{s("\"open, x")}));
        // The first entry of recordsByPieces is the one for records with zero pieces.
        QCOMPARE(plan.value(s("recordsByPieces")).toArray().first().toObject().value(s("pieces")),
                 QJsonValue(0));
    }
};

TARROWIND_TEST_GUILESS_MAIN(ToolCutOptionsTest)
#include "test_tool_cut_options.moc"

// The split run on a PostgreSQL table gives, record by record, the pieces it gives on the same
// table in SQLite; a run that is cancelled, killed or kept waiting leaves the table as it was.
#include "PgFixture.h"
#include "SplitFixture.h"
#include "TestBuildConfig.h"
#include "TestMain.h"
#include "TestNeeds.h"
#include "split/SplitRun.h"

#include <QProcess>
#include <QThread>

using splittest::RecordingReports;
using splittest::RecordingView;
using splittest::TestDb;
using tw::split::Separator;
using tw::split::SplitOutcome;

// Lets QTest data columns hold separators and cut rules.
Q_DECLARE_METATYPE(Separator)
Q_DECLARE_METATYPE(tw::engine::CutRule)

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

// A literal for both SQL dialects: single quotes doubled, nothing else special.
QString literal(const QVariant& value) {
    // A null value gives the bare keyword NULL. For example, O'Neil becomes 'O''Neil'.
    if (value.isNull())
        return s("NULL");
    QString text = value.toString();
    text.replace(QLatin1Char('\''), s("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// A name in double quotes, which both SQLite and PostgreSQL read.
QString q(QString name) {
    // Double quotes inside the name are doubled: full "name]' becomes "full ""name]'".
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), s("\"\"")) + QLatin1Char('"');
}

// Runs the split in process through runSplit, against either a SQLite file path or the server's
// address. One reports object fills both report roles, and the field goes in as a field list in
// backticks.
SplitOutcome split(const QString& address, RecordingView& view, RecordingReports& reports,
                   const QString& table, const QString& field,
                   const tw::split::SplitChoices& choices = {}) {
    tw::split::SplitRequest request;
    request.location = {address, pgtest::serverPassword()};
    request.table = table;
    request.fieldList = QLatin1Char('`') + field + QLatin1Char('`');
    request.choices = choices;
    return tw::split::runSplit(request, view, reports, reports);
}

// SQLite hands back typed values such as integers, while the server's values here compare as text.
// Turning each non-null value into its string, and keeping nulls null, makes the two lists
// comparable.
QList<QVariantList> asText(const QList<QVariantList>& rows) {
    QList<QVariantList> out;
    for (const QVariantList& row : rows) {
        QVariantList texts;
        for (const QVariant& value : row)
            texts << (value.isNull() ? QVariant() : QVariant(value.toString()));
        out << texts;
    }
    return out;
}

// Each value becomes one record whose id is its place plus one. The values cover a null, an empty
// string, runs of spaces, every kind of line break, quotes and backslashes, SQL-like text,
// multibyte letters and unbalanced quotes.
const QStringList crafted{s("Ann Lee"),
                          s("Bo"),
                          QString(),
                          s("O'Neil Di Ko"),
                          s(""),
                          s(" a  b "),
                          s(","),
                          s("a, b,,c, "),
                          s("é·ü··"),
                          s("a\r\nb\nc\rd\r\n"),
                          s("a\r\r\nb"),
                          s("back\\slash \\' q\"uote"),
                          s("x'); DROP TABLE t; --y"),
                          s("a--b---c"),
                          s("Ünïcödé 日本 語"),
                          s("\"a, b\", c"),
                          s(" \"say \"\"hi\"\"\" ,x"),
                          s("\"open, x"),
                          s("trailing ")};

// Rows of id and pieces as (id, position, piece) rows: a record's pieces end at its first Null.
QList<QVariantList> unpivoted(const QList<QVariantList>& records) {
    // A record {7, "a", "b", NULL, "c"} gives (7, "1", "a") and (7, "2", "b"), and the "c" after
    // the Null is never reached. The position is text, as the server returns it.
    QList<QVariantList> rows;
    for (const QVariantList& record : records)
        for (qsizetype k = 1; k < record.size() && !record.at(k).isNull(); ++k)
            rows << QVariantList{record.at(0), QString::number(k), record.at(k)};
    return rows;
}

// A rule with options: cut in the program on every engine, and alike.
tw::engine::CutRule options(std::initializer_list<const char*> more, int most, bool fromRight,
                            bool trim, bool dropEmpty, const char* quote = "") {
    // The separators in more are added to the rule on top of the one the choice names. Every rule
    // built here handles an unbalanced quote with KeepWhole.
    tw::engine::CutRule rule;
    for (const char* separator : more)
        rule.separators << QByteArray(separator);
    rule.maxPieces = most;
    rule.fromRight = fromRight;
    rule.trim = trim;
    rule.dropEmpty = dropEmpty;
    rule.quote = quote;
    rule.unbalanced = tw::engine::Unbalanced::KeepWhole;
    return rule;
}

tw::engine::CutRule pattern(const char* expression) {
    // A rule that cuts by regular expression, with every other field left at its default.
    tw::engine::CutRule rule;
    rule.pattern = QString::fromUtf8(expression);
    return rule;
}

} // namespace

class PostgresSplitTest : public QObject {
    Q_OBJECT
    std::unique_ptr<pgtest::TestDatabase> database_;

    // Makes the same table on both engines from the same SQL texts, which q and literal keep valid
    // for both: an integer key id, the text field and whatever extra adds. Records get ids 1, 2, 3
    // and on, in the order of values.
    void makeBoth(const TestDb& lite, const pgtest::Session& server, const QString& table,
                  const QString& field, const QStringList& values, const QString& extra) {
        const QString create =
            s("CREATE TABLE %1(id integer PRIMARY KEY, %2 text%3)").arg(q(table), q(field), extra);
        lite.exec(create);
        server.exec(create);
        for (int i = 0; i < values.size(); ++i) {
            const QString insert = s("INSERT INTO %1(id, %2) VALUES (%3, %4)")
                                       .arg(q(table), q(field))
                                       .arg(i + 1)
                                       .arg(literal(values.at(i)));
            lite.exec(insert);
            server.exec(insert);
        }
    }

  private slots:
    void initTestCase() {
        TARROWIND_REQUIRE_NEEDS();
        pgtest::clearClientEnvironment();
        database_ = std::make_unique<pgtest::TestDatabase>("split");
    }
    void cleanupTestCase() { database_.reset(); }

    // Each row gives a separator, the text used with Separator::Other, the label of the piece
    // columns and a cut rule. plain has every field at its default, and the "other, empty" row
    // gives Other with no text.
    void samePiecesAsSqlite_data() {
        QTest::addColumn<Separator>("separator");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("label");
        QTest::addColumn<tw::engine::CutRule>("rule");
        const tw::engine::CutRule plain;
        QTest::newRow("space") << Separator::Space << QString() << s("SPLITCOLUMN") << plain;
        QTest::newRow("comma") << Separator::Comma << QString() << s("P") << plain;
        QTest::newRow("comma-space") << Separator::CommaSpace << QString() << s("P") << plain;
        QTest::newRow("line break") << Separator::LineBreak << QString() << s("Line ") << plain;
        QTest::newRow("other --") << Separator::Other << s("--") << s("x") << plain;
        QTest::newRow("other, quote and backslash")
            << Separator::Other << s("\\'") << s("q'\"") << plain;
        QTest::newRow("other, unicode") << Separator::Other << s("·") << s("u") << plain;
        QTest::newRow("other, empty") << Separator::Other << QString() << s("e") << plain;
        QTest::newRow("trim, drop empty, at most 3")
            << Separator::Space << QString() << s("T") << options({}, 3, false, true, true);
        QTest::newRow("at most 2 from the right")
            << Separator::Space << QString() << s("R") << options({}, 2, true, false, false);
        QTest::newRow("comma, semicolon and line breaks")
            << Separator::Comma << QString() << s("M")
            << options({";", "\n"}, 0, false, false, false);
        QTest::newRow("quoted, kept whole when open")
            << Separator::Comma << QString() << s("Q") << options({}, 0, false, true, false, "\"");
        QTest::newRow("pattern") << Separator::Other << QString() << s("X") << pattern("[\\s,·]+");
    }
    void samePiecesAsSqlite() {
        QFETCH(Separator, separator);
        QFETCH(QString, other);
        QFETCH(QString, label);
        QFETCH(tw::engine::CutRule, rule);
        // The server database lives through all rows while each TestDb is new, so a counter in the
        // name gives every row its own table. The name and the field hold quotes, an apostrophe
        // and brackets to test quoting on both engines.
        static int round = 0;
        const QString table = s("t%1 \"odd' [name]").arg(++round);
        const QString field = s("full \"name]'");
        TestDb lite;
        const pgtest::Session server(database_->name());
        // A column left from an earlier run, with data, is dropped and added again.
        makeBoth(lite, server, table, field, crafted,
                 s(", %1 text DEFAULT 'old'").arg(q(label + s("2"))));
        RecordingView page;
        tw::split::SplitChoices choices;
        choices.separator = separator;
        choices.otherText = other;
        choices.label = label;
        choices.options = rule;
        RecordingReports reports;
        // The file run comes first, and its outcome is what the server run must match.
        const SplitOutcome onFile = split(lite.path(), page, reports, table, field, choices);
        const SplitOutcome onServer =
            split(database_->address(), page, reports, table, field, choices);
        // The same reports object serves both runs and must stay empty, so a problem either engine
        // reports fails the row.
        QVERIFY2(reports.lines().isEmpty(), qPrintable(reports.lines().join(QLatin1Char('\n'))));
        QVERIFY(onServer.finished);
        // added, dropped and recordsWritten must agree, and then the added columns' values are
        // read back in id order from both engines.
        QCOMPARE(onServer.added, onFile.added);
        QCOMPARE(onServer.dropped, onFile.dropped);
        QCOMPARE(onServer.recordsWritten, onFile.recordsWritten);
        QStringList columns;
        for (const QString& name : onFile.added)
            columns << q(name);
        const QString select =
            s("SELECT %1 FROM %2 ORDER BY id").arg(columns.join(s(", ")), q(table));
        QCOMPARE(server.rows(select), asText(lite.rows(select)));

        // The same cut into rows of a new table: the rows, ordered by position, are the pieces
        // in the columns, on both engines.
        choices.intoRows = s("rows of %1").arg(table);
        choices.label = s("Piece");
        const SplitOutcome rowsOnFile = split(lite.path(), page, reports, table, field, choices);
        const SplitOutcome rowsOnServer =
            split(database_->address(), page, reports, table, field, choices);
        QVERIFY2(reports.lines().isEmpty(), qPrintable(reports.lines().join(QLatin1Char('\n'))));
        QVERIFY(rowsOnFile.finished && rowsOnServer.finished);
        QCOMPARE(rowsOnServer.rowsWritten, rowsOnFile.rowsWritten);
        const QString rowsSelect =
            s("SELECT id, \"Position\", \"Piece\" FROM %1 ORDER BY id, 2").arg(q(choices.intoRows));
        const QList<QVariantList> rows = asText(lite.rows(rowsSelect));
        QCOMPARE(server.rows(rowsSelect), rows);
        // Besides agreeing across engines, the rows must equal the column pieces turned into rows
        // by unpivoted, so both modes cut alike.
        QCOMPARE(
            rows,
            unpivoted(asText(lite.rows(
                s("SELECT id, %1 FROM %2 ORDER BY id").arg(columns.join(s(", ")), q(table))))));
    }

    void partitionedTablesSplit() {
        const pgtest::Session server(database_->name());
        // Three rows over two partitions. The NULL in v is not written, which is why
        // recordsWritten is 2.
        server.exec(s("CREATE TABLE parts(k int, v text) PARTITION BY LIST (k);"
                      "CREATE TABLE parts_a PARTITION OF parts FOR VALUES IN (1);"
                      "CREATE TABLE parts_b PARTITION OF parts FOR VALUES IN (2);"
                      "INSERT INTO parts VALUES (1, 'a b'), (2, 'c d e'), (2, NULL)"));
        RecordingView page;
        RecordingReports reports;
        const SplitOutcome outcome = split(database_->address(), page, reports, s("parts"), s("v"));
        QVERIFY2(reports.lines().isEmpty(), qPrintable(reports.lines().join(QLatin1Char('\n'))));
        QCOMPARE(outcome.recordsWritten, 2);
        // 'c d e' gives a third piece, while 'a b' leaves SPLITCOLUMN3 null. NULLS LAST puts the k
        // = 2 record that has text before the one without.
        QCOMPARE(server.rows(s("SELECT k, \"SPLITCOLUMN1\", \"SPLITCOLUMN3\" FROM parts "
                               "ORDER BY k, v NULLS LAST")),
                 (QList<QVariantList>{
                     {s("1"), s("a"), {}}, {s("2"), s("c"), s("e")}, {s("2"), {}, {}}}));
    }

    void aTableKeptByAnotherSessionIsLeftAlone() {
        const pgtest::Session server(database_->name());
        server.exec(s("CREATE TABLE kept(v text); INSERT INTO kept VALUES ('a b')"));
        const pgtest::Session other(database_->name());
        // The other session holds a SHARE lock in an open transaction. Adding columns needs ACCESS
        // EXCLUSIVE, which conflicts with it, so the split must give up with one report naming
        // another session.
        other.exec(s("BEGIN; LOCK TABLE kept IN SHARE MODE"));
        RecordingView page;
        RecordingReports reports;
        const SplitOutcome outcome = split(database_->address(), page, reports, s("kept"), s("v"));
        // The lock is released only after the split has returned.
        other.exec(s("ROLLBACK"));
        QVERIFY(!outcome.finished);
        QCOMPARE(reports.lines().size(), 1);
        QVERIFY2(reports.lines().first().contains(s("another session")),
                 qPrintable(reports.lines().first()));
        // kept still has its one column v, so nothing was added.
        QCOMPARE(server.value(s("SELECT count(*) FROM information_schema.columns "
                                "WHERE table_name = 'kept'")),
                 QVariant(s("1")));
    }

    void closingTheWindowMidRunCancelsOnTheServer() {
        const pgtest::Session server(database_->name());
        // 300000 rows keep the writing going long enough for the window to close during it.
        server.exec(s("CREATE TABLE big(id int, v text);"
                      "INSERT INTO big SELECT g, 'a b c' FROM generate_series(1, 300000) g"));
        RecordingView page;
        page.closeOnceWriting = true; // closes at the first turn of the window while writing
        RecordingReports reports;
        const SplitOutcome outcome = split(database_->address(), page, reports, s("big"), s("v"));
        QVERIFY(!outcome.finished);
        // Two columns, id and v, show that the added columns went away with the cancelled run. No
        // active UPDATE in pg_stat_activity shows the statement stopped on the server too.
        QCOMPARE(server.value(s("SELECT count(*) FROM information_schema.columns "
                                "WHERE table_name = 'big'")),
                 QVariant(s("2")));
        QCOMPARE(server.value(s("SELECT count(*) FROM pg_stat_activity WHERE state = 'active' "
                                "AND query LIKE 'UPDATE %'")),
                 QVariant(s("0")));
    }

    void killingTheToolMidRunLeavesTheTable() {
        const pgtest::Session server(database_->name());
        server.exec(s("CREATE TABLE victim(id int, v text);"
                      "INSERT INTO victim SELECT g, 'a b c' FROM generate_series(1, 400000) g"));
        // Two kill times, 150 and 600 ms after start, hit different moments of a run over 400000
        // rows.
        for (const int killAfterMs : {150, 600}) {
            QProcess tool;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // Here the password reaches the tool through TARROWIND_PASSWORD.
            environment.insert(s("TARROWIND_PASSWORD"), pgtest::serverPassword());
            tool.setProcessEnvironment(environment);
            tool.start(s(TARROWIND_SPLIT_TOOL),
                       {s("--database"), database_->address(), s("--table"), s("victim"),
                        s("--field"), s("v"), s("--separator"), s("space")});
            QVERIFY(tool.waitForStarted());
            QThread::msleep(static_cast<unsigned long>(killAfterMs));
            tool.kill();
            QVERIFY(tool.waitForFinished());
            // The server rolls the dead client's transaction back; wait until it has.
            for (int tries = 0; tries < 100; ++tries) {
                // Sessions named tarrowind in this database are the tool's. The loop waits up to
                // 100 rounds of 100 ms, ten seconds in all, for them to end.
                if (server.value(
                        s("SELECT count(*) FROM pg_stat_activity WHERE "
                          "application_name = 'tarrowind' AND datname = current_database()")) ==
                    QVariant(s("0")))
                    break;
                QThread::msleep(100);
            }
            // Still two columns after each kill, so no piece column outlived the dead client.
            QCOMPARE(server.value(s("SELECT count(*) FROM information_schema.columns "
                                    "WHERE table_name = 'victim'")),
                     QVariant(s("2")));
        }
    }
};

TARROWIND_TEST_GUILESS_MAIN(PostgresSplitTest)
#include "test_postgres_split.moc"

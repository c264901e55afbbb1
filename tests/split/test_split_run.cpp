// The split run on real SQLite files, through a page that records what the run set.
#include "SplitFixture.h"
#include "TestMain.h"
#include "split/SplitRun.h"

#include <QFile>

using splittest::RecordingReports;
using splittest::RecordingView;
using splittest::TestDb;
using tw::split::Separator;
using tw::split::SplitChoices;
using tw::split::SplitOutcome;

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

// Builds one expected result row from a braced list, where an empty `{}` stands for an SQL NULL in
// what `db.rows` returns.
QVariantList row(std::initializer_list<QVariant> values) {
    return QVariantList(values);
}

// Wraps the field name in backticks to form the request's field list, pairs the file path with an
// empty second location part, and passes the same `RecordingReports` as both report targets, so
// one object holds both shown messages and error reports.
SplitOutcome split(const QString& path, RecordingView& view, RecordingReports& reports,
                   const QString& table, const QString& field, const SplitChoices& choices = {}) {
    tw::split::SplitRequest request;
    request.location = {path, QString()};
    request.table = table;
    request.fieldList = QLatin1Char('`') + field + QLatin1Char('`');
    request.choices = choices;
    return tw::split::runSplit(request, view, reports, reports);
}

// Lets a test pass its `TestDb` directly; it only forwards the database's path.
SplitOutcome split(const TestDb& db, RecordingView& view, RecordingReports& reports,
                   const QString& table, const QString& field, const SplitChoices& choices = {}) {
    return split(db.path(), view, reports, table, field, choices);
}

// Four names that cover each case a split meets: two words, one word, NULL, and three words. The
// apostrophe is doubled inside the SQL literal, and the INTEGER PRIMARY KEY gives the rows ids 1
// to 4.
void makeContacts(const TestDb& db) {
    db.exec(s("CREATE TABLE Contacts(id INTEGER PRIMARY KEY, FullName TEXT);"
              "INSERT INTO Contacts(FullName) VALUES ('Ann Lee'), ('Bo'), (NULL), "
              "('O''Neil Di Ko')"));
}

} // namespace

class SplitRunTest : public QObject {
    Q_OBJECT
  private slots:
    // The widest value, O'Neil Di Ko, has three pieces, so three columns are added and shorter
    // names are padded with NULL. A NULL name leaves all three pieces NULL.
    void workedExample() {
        TestDb db;
        makeContacts(db);
        RecordingView view;
        SplitChoices choices;
        RecordingReports reports;
        const SplitOutcome outcome =
            split(db, view, reports, s("Contacts"), s("FullName"), choices);

        // An empty `lines()` means no error report was made; on failure the joined lines are
        // printed.
        QVERIFY2(reports.lines().isEmpty(), qPrintable(reports.lines().join(QLatin1Char('\n'))));
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.added,
                 (QStringList{s("SPLITCOLUMN1"), s("SPLITCOLUMN2"), s("SPLITCOLUMN3")}));
        QCOMPARE(db.rows(s("SELECT SPLITCOLUMN1, SPLITCOLUMN2, SPLITCOLUMN3 FROM Contacts "
                           "ORDER BY id")),
                 (QList<QVariantList>{row({s("Ann"), s("Lee"), {}}), row({s("Bo"), {}, {}}),
                                      row({{}, {}, {}}), row({s("O'Neil"), s("Di"), s("Ko")})}));
        // One progress value per record out of four: 1/4, 2/4, 3/4 and 4/4 give 25, 50, 75 and
        // 100.
        QCOMPARE(view.values, (QList<double>{25, 50, 75, 100}));
        QVERIFY(view.text);
        // The view keeps the last statement written, for record 4. Its apostrophe comes back
        // doubled inside the quoted value.
        QCOMPARE(view.text(), s("UPDATE `Contacts` SET `SPLITCOLUMN1`='O''Neil', "
                                "`SPLITCOLUMN2`='Di', `SPLITCOLUMN3`='Ko' WHERE rowid = 4"));
    }

    // With no records there is nothing to measure, yet one column is still added. No progress
    // value is set.
    void emptyTableStillGetsOneColumn() {
        TestDb db;
        db.exec(s("CREATE TABLE t(a TEXT)"));
        RecordingView view;
        SplitChoices choices;
        RecordingReports reports;
        QVERIFY(split(db, view, reports, s("t"), s("a"), choices).finished);
        QCOMPARE(db.columns(s("t")), (QStringList{s("a"), s("SPLITCOLUMN1")}));
        QVERIFY(view.values.isEmpty());
    }

    // Table, field and label names hold backticks, brackets and both kinds of quotes, and the
    // label ends in a space. The new columns are named label plus number and are read back with
    // their backticks doubled. Splitting 'a,,b' at commas gives an empty middle piece stored as
    // '', while 'c' gets NULL for the pieces it lacks.
    void anyNameWorks() {
        TestDb db;
        db.exec(s("CREATE TABLE `my ``t[a]b\"le'` (`full ``name]\"'` TEXT);"
                  "INSERT INTO `my ``t[a]b\"le'` VALUES ('a,,b'), ('c')"));
        RecordingView view;
        SplitChoices choices;
        choices.separator = Separator::Comma;
        choices.label = s("new `col] 'x\" ");
        RecordingReports reports;
        split(db, view, reports, s("my `t[a]b\"le'"), s("full `name]\"'"), choices);
        QVERIFY2(reports.lines().isEmpty(), qPrintable(reports.lines().join(QLatin1Char('\n'))));
        QCOMPARE(db.rows(s("SELECT `new ``col] 'x\" 1`, `new ``col] 'x\" 2`, "
                           "`new ``col] 'x\" 3` FROM `my ``t[a]b\"le'` ORDER BY rowid")),
                 (QList<QVariantList>{row({s("a"), s(""), s("b")}), row({s("c"), {}, {}})}));
    }

    // Under NOCASE the four values compare equal, yet each record keeps its own letters. The
    // pieces are written record by record and are never shared between values the collation treats
    // as the same.
    void equalValuesKeepTheirOwnPieces() {
        TestDb db;
        db.exec(s("CREATE TABLE t(name TEXT COLLATE NOCASE);"
                  "INSERT INTO t VALUES ('Ann Lee'), ('ANN LEE'), ('ann lee'), ('Ann Lee')"));
        RecordingView view;
        SplitChoices choices;
        RecordingReports reports;
        split(db, view, reports, s("t"), s("name"), choices);
        QCOMPARE(db.rows(s("SELECT SPLITCOLUMN1 || '/' || SPLITCOLUMN2 FROM t ORDER BY rowid")),
                 (QList<QVariantList>{row({s("Ann/Lee")}), row({s("ANN/LEE")}), row({s("ann/lee")}),
                                      row({s("Ann/Lee")})}));
    }

    // Without a rowid, records are found by the whole primary key. 'a' and 'A' are equal under
    // NOCASE, but they still differ by n. Ordered by n then k, the rows are ('a',1), ('b',1) with
    // NULL v, and ('A',2), which gives the expected pieces. The last statement names both key
    // columns.
    void tableWithoutRowidIsWrittenByItsKey() {
        TestDb db;
        db.exec(s("CREATE TABLE t(k TEXT COLLATE NOCASE, n INTEGER, v TEXT, "
                  "PRIMARY KEY (k, n)) WITHOUT ROWID;"
                  "INSERT INTO t VALUES ('a', 1, 'x y'), ('A', 2, 'X Y'), ('b', 1, NULL)"));
        RecordingView view;
        SplitChoices choices;
        RecordingReports reports;
        split(db, view, reports, s("t"), s("v"), choices);
        QVERIFY2(reports.lines().isEmpty(), qPrintable(reports.lines().join(QLatin1Char('\n'))));
        QCOMPARE(
            db.rows(s("SELECT SPLITCOLUMN1, SPLITCOLUMN2 FROM t ORDER BY n, k")),
            (QList<QVariantList>{row({s("x"), s("y")}), row({{}, {}}), row({s("X"), s("Y")})}));
        QVERIFY(view.text().endsWith(s("WHERE `k` = 'A' AND `n` = 2")));
    }

    // Rowids at both 64-bit ends, negative, zero, and in sparse runs: 5 + 9000 + 9000 = 18005
    // records. The one NULL value (id 0) writes nothing, which leaves 18004. The record at the
    // largest rowid is checked directly.
    void everyRecordIsWrittenHoweverItsRowidsLie() {
        TestDb db;
        db.exec(s("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);"
                  "INSERT INTO t VALUES (-9223372036854775808, 'a b'), (-5, 'c'), (0, NULL), "
                  "(1000000000000, 'd e'), (9223372036854775807, 'f');"
                  "WITH RECURSIVE x(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM x WHERE n < "
                  "9000) INSERT INTO t SELECT n * 3, 'g h' FROM x;"
                  "WITH RECURSIVE x(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM x WHERE n < "
                  "9000) INSERT INTO t SELECT 1000000000000000 + n, 'i' FROM x"));
        RecordingView view;
        SplitChoices choices;
        RecordingReports reports;
        const SplitOutcome outcome = split(db, view, reports, s("t"), s("v"), choices);
        QCOMPARE(outcome.recordsWritten, 18004);
        QCOMPARE(db.rows(s("SELECT count(*) FROM t WHERE SPLITCOLUMN1 IS NOT NULL")),
                 QList<QVariantList>{row({qint64(18004)})});
        QCOMPARE(db.rows(s("SELECT SPLITCOLUMN1 FROM t WHERE id = 9223372036854775807")),
                 QList<QVariantList>{row({s("f")})});
    }

    // Columns named rowid, _rowid_ and oid hide the rowid. An INTEGER PRIMARY KEY still reaches
    // it, another primary key that is never Null finds the records (here comparing case
    // loosely, as the key was declared); a table with neither is refused before any change.
    // The bar then names the record by that declared column, quoted, never as a bare rowid.
    void aTableWhoseRowidIsHiddenIsFoundByItsKeyOrRefused() {
        TestDb db;
        // `bare` has no key, and its rowid-named columns repeat 1 or differ only in case. `keyed`
        // relies on a NOT NULL NOCASE primary key, and `aliased` on an INTEGER PRIMARY KEY.
        db.exec(s("CREATE TABLE bare(rowid INTEGER, _rowid_ TEXT, oid TEXT, v TEXT);"
                  "INSERT INTO bare VALUES (1, 'x', NULL, 'a b'), (1, 'X', NULL, 'A B');"
                  "CREATE TABLE keyed(rowid, _rowid_, oid, k TEXT NOT NULL COLLATE NOCASE, v TEXT,"
                  " PRIMARY KEY (k));"
                  "INSERT INTO keyed VALUES (1, 1, 1, 'x', 'a b'), (1, 1, 1, 'Y', 'A B');"
                  "CREATE TABLE aliased(rowid, _rowid_, oid, id INTEGER PRIMARY KEY, v TEXT);"
                  "INSERT INTO aliased VALUES (1, 1, 1, 7, 'a b'), (1, 1, 1, 9, 'A B')"));
        // Read back ordered by v with BINARY DESC, 'a b' comes before 'A B', because lowercase
        // letters sort above uppercase byte for byte.
        const QList<QVariantList> pieces{row({s("a"), s("b")}), row({s("A"), s("B")})};
        // The last record written in each table, named by its declared key column in backticks:
        // 'Y' in `keyed` and id 9 in `aliased`.
        const std::pair<const char*, const char*> lastStatementEnds[] = {
            {"keyed", "WHERE `k` = 'Y'"}, {"aliased", "WHERE `id` = 9"}};
        for (const auto& [table, statementEnd] : lastStatementEnds) {
            RecordingView view;
            RecordingReports reports;
            QVERIFY(split(db, view, reports, s(table), s("v")).finished);
            QVERIFY2(reports.lines().isEmpty(),
                     qPrintable(reports.lines().join(QLatin1Char('\n'))));
            QVERIFY(view.text);
            QVERIFY2(view.text().endsWith(s(statementEnd)), qPrintable(view.text()));
            QCOMPARE(db.rows(QStringLiteral("SELECT SPLITCOLUMN1, SPLITCOLUMN2 FROM %1 ORDER BY v "
                                            "COLLATE BINARY DESC")
                                 .arg(s(table))),
                     pieces);
        }
        RecordingView view;
        RecordingReports reports;
        // `bare` is refused with one plain shown message, and its four columns are left as they
        // were.
        QVERIFY(!split(db, view, reports, s("bare"), s("v")).finished);
        QVERIFY(reports.reports.empty()); // a plain message, not an error report
        QCOMPARE(reports.shown.size(), 1);
        QVERIFY2(reports.shown.first().contains(s("cannot be told apart")),
                 qPrintable(reports.shown.first()));
        QCOMPARE(db.columns(s("bare")), (QStringList{s("rowid"), s("_rowid_"), s("oid"), s("v")}));
    }

    // Each field is split by its own run, labelled I, D and R, so the columns are I1, D1, D2, R1
    // and R2. The integers have no space and give one piece. The datetime splits at its space into
    // date and time. With '.' as separator, 2.5 gives 2 and 5, while 1e6 gives the single piece
    // 1000000.
    void numbersAndDatesAreSplitAsText() {
        TestDb db;
        db.exec(s("CREATE TABLE t(i INTEGER, d DATETIME, r REAL);"
                  "INSERT INTO t VALUES (42, '2013-11-07 09:05:03', 1e6), "
                  "(-7, NULL, 2.5), (NULL, '2013-11-08', NULL)"));
        RecordingView view;
        SplitChoices choices;
        RecordingReports reports;
        choices.label = s("I");
        split(db, view, reports, s("t"), s("i"), choices);
        choices.label = s("D");
        split(db, view, reports, s("t"), s("d"), choices);
        choices.separator = Separator::Other;
        choices.otherText = s(".");
        choices.label = s("R");
        split(db, view, reports, s("t"), s("r"), choices);
        QVERIFY2(reports.lines().isEmpty(), qPrintable(reports.lines().join(QLatin1Char('\n'))));
        QCOMPARE(
            db.rows(s("SELECT I1, D1, D2, R1, R2 FROM t ORDER BY rowid")),
            (QList<QVariantList>{row({s("42"), s("2013-11-07"), s("09:05:03"), s("1000000"), {}}),
                                 row({s("-7"), {}, {}, s("2"), s("5")}),
                                 row({{}, s("2013-11-08"), {}, {}, {}})}));
    }

    // The first run makes three columns. After the edit, 'e  f' has two spaces and so three
    // pieces, with an empty middle stored as text. The report lists all three columns as dropped,
    // and the 'd' row gets NULL beyond its first piece.
    void aNarrowerRunLeavesTheHigherColumns() {
        TestDb db;
        db.exec(s("CREATE TABLE t(v TEXT); INSERT INTO t VALUES ('a b c'), ('d')"));
        RecordingView view;
        SplitChoices choices;
        RecordingReports reports;
        split(db, view, reports, s("t"), s("v"), choices);
        db.exec(s("UPDATE t SET v = 'e  f' WHERE v = 'a b c'"));
        const SplitOutcome again = split(db, view, reports, s("t"), s("v"), choices);
        QCOMPARE(again.dropped,
                 (QStringList{s("SPLITCOLUMN1"), s("SPLITCOLUMN2"), s("SPLITCOLUMN3")}));
        QCOMPARE(db.rows(s("SELECT SPLITCOLUMN1, SPLITCOLUMN2, SPLITCOLUMN3, typeof(SPLITCOLUMN2) "
                           "FROM t ORDER BY rowid")),
                 (QList<QVariantList>{row({s("e"), s(""), s("f"), s("text")}),
                                      row({s("d"), {}, {}, s("null")})}));

        // 'g h' needs only two columns, so only SPLITCOLUMN1 and SPLITCOLUMN2 are dropped and
        // added again, at the end of the table. SPLITCOLUMN3 stays where it was with the earlier
        // run's 'f'.
        db.exec(s("UPDATE t SET v = 'g h'"));
        split(db, view, reports, s("t"), s("v"), choices);
        QCOMPARE(db.rows(s("SELECT SPLITCOLUMN1, SPLITCOLUMN2, SPLITCOLUMN3 FROM t")),
                 (QList<QVariantList>{row({s("g"), s("h"), s("f")}), row({s("g"), s("h"), {}})}));
        QCOMPARE(db.columns(s("t")).last(), s("SPLITCOLUMN2"));
    }

    // Three refused setups: an empty label; label PART, whose second column PART2 would match the
    // field part2, since SQLite compares names case-insensitively; and a BLOB field.
    void refusedChoicesChangeNothing_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("type");
        QTest::newRow("empty label") << QString() << s("v") << s("TEXT");
        QTest::newRow("label gives the field's name") << s("PART") << s("part2") << s("TEXT");
        QTest::newRow("binary field") << s("SPLITCOLUMN") << s("v") << s("BLOB");
    }
    // Each refusal shows exactly one plain message, makes no error report, and leaves the table
    // with only its original field.
    void refusedChoicesChangeNothing() {
        QFETCH(QString, label);
        QFETCH(QString, field);
        QFETCH(QString, type);
        TestDb db;
        db.exec(s("CREATE TABLE t(%1 %2); INSERT INTO t VALUES ('a b')").arg(field, type));
        RecordingView view;
        SplitChoices choices;
        choices.label = label;
        RecordingReports reports;
        split(db, view, reports, s("t"), field, choices);
        QCOMPARE(reports.shown.size(), 1);
        QVERIFY(reports.lines().isEmpty());
        QCOMPARE(db.columns(s("t")), QStringList{field});
    }

    // v plus c1 to c1998 makes 1999 columns. The two pieces of 'a b' would take the table past
    // SQLite's default limit of 2000 columns, so the run refuses and the width stays 1999.
    void aTableTooWideForTheNewColumnsIsRefused() {
        TestDb db;
        QStringList columns{s("v TEXT")};
        for (int c = 1; c < 1999; ++c)
            columns << s("c%1").arg(c);
        db.exec(s("CREATE TABLE t(%1); INSERT INTO t(v) VALUES ('a b')")
                    .arg(columns.join(QLatin1Char(','))));
        RecordingView view;
        SplitChoices choices;
        RecordingReports reports;
        split(db, view, reports, s("t"), s("v"), choices);
        QCOMPARE(reports.shown.size(), 1);
        QCOMPARE(db.columns(s("t")).size(), 1999);
    }

    // `step` is the number the single error report line must begin with. A 0 marks the case
    // expected to end with a plain message and no report.
    void failuresAreReportedOnceAndChangeNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("step");
        QTest::newRow("missing file") << s("missing") << 116;
        QTest::newRow("read-only file") << s("read-only") << 116;
        QTest::newRow("locked by another") << s("locked") << 116;
        QTest::newRow("missing field") << s("no field") << 120;
        // SQLite would refuse to drop an indexed column: found before the change, a plain message.
        QTest::newRow("drop refused") << s("indexed column") << 0;
    }
    // SPLITCOLUMN2 is made ahead of the run and set to 'kept' in all four rows. A split of
    // FullName would replace it, so any change that began would show in those values.
    void failuresAreReportedOnceAndChangeNothing() {
        QFETCH(QString, how);
        QFETCH(int, step);
        TestDb db;
        makeContacts(db);
        db.exec(s("ALTER TABLE Contacts ADD COLUMN SPLITCOLUMN2 TEXT;"
                  "UPDATE Contacts SET SPLITCOLUMN2 = 'kept'"));
        QString path = db.path();
        QString field = s("FullName");
        if (how == s("missing"))
            path += s(".gone");
        if (how == s("read-only"))
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        // The test's own connection holds an exclusive transaction with a write in it, so the run
        // cannot use the file until the COMMIT that follows the run.
        if (how == s("locked"))
            db.exec(s("BEGIN EXCLUSIVE; UPDATE Contacts SET id = id"));
        if (how == s("no field"))
            field = s("Nothing");
        // With an index on SPLITCOLUMN2 the run cannot drop that column. The run finds this before
        // changing anything and names the column in its message.
        if (how == s("indexed column"))
            db.exec(s("CREATE INDEX i ON Contacts(SPLITCOLUMN2)"));
        RecordingView view;
        SplitChoices choices;
        RecordingReports reports;
        const SplitOutcome outcome = split(path, view, reports, s("Contacts"), field, choices);
        QVERIFY(!outcome.finished);
        if (how == s("locked"))
            db.exec(s("COMMIT"));

        if (step == 0) {
            QVERIFY(reports.lines().isEmpty());
            QCOMPARE(reports.shown.size(), 1);
            QVERIFY2(reports.shown.first().contains(s("SPLITCOLUMN2")),
                     qPrintable(reports.shown.first()));
        } else {
            QCOMPARE(reports.lines().size(), 1);
            QVERIFY2(reports.lines().first().startsWith(QString::number(step) + s(": ")),
                     qPrintable(reports.lines().first()));
            // Every reported failure carries this same procedure path.
            QCOMPARE(reports.reports.front().procedurePath,
                     s("in Quillbay11/7/2013.Form4.PushButton4_Click "));
        }
        // Whatever failed, the columns and all four 'kept' values are exactly as set up.
        QCOMPARE(db.columns(s("Contacts")),
                 (QStringList{s("id"), s("FullName"), s("SPLITCOLUMN2")}));
        QCOMPARE(db.rows(s("SELECT count(*) FROM Contacts WHERE SPLITCOLUMN2 = 'kept'")),
                 QList<QVariantList>{row({qint64(4)})});
    }

    void closingWhileCountingChangesNothing() {
        TestDb db;
        makeContacts(db);
        RecordingView view;
        SplitChoices choices;
        // With `yieldsBeforeClosing` at 1 the close comes while the records are still being
        // counted. The run ends cancelled, with no report and the table's two columns unchanged.
        view.yieldsBeforeClosing = 1;
        RecordingReports reports;
        const SplitOutcome outcome =
            split(db, view, reports, s("Contacts"), s("FullName"), choices);
        QVERIFY(!outcome.finished && outcome.cancelled);
        QVERIFY(reports.lines().isEmpty());
        QCOMPARE(db.columns(s("Contacts")).size(), 2);
    }

    // Closing the window cancels the run: the table is as it was, not half split.
    void closingDuringTheRunRollsEverythingBack() {
        TestDb db;
        // 20000 records make writing last long enough for `closeOnceWriting` to close the window
        // partway through.
        db.exec(s("CREATE TABLE t(v TEXT); WITH RECURSIVE x(n) AS (SELECT 1 UNION ALL SELECT "
                  "n + 1 FROM x WHERE n < 20000) INSERT INTO t SELECT 'a' || n || ' b' FROM x"));
        RecordingView view;
        view.closeOnceWriting = true;
        RecordingReports reports;
        const SplitOutcome outcome = split(db, view, reports, s("t"), s("v"));
        QVERIFY(outcome.cancelled && !outcome.finished);
        QVERIFY(!view.values.isEmpty()); // the writing had begun
        QVERIFY(reports.lines().isEmpty());
        // Rolling back also removes the columns the run had added, leaving only v.
        QCOMPARE(db.columns(s("t")), QStringList{s("v")});
    }
};

TARROWIND_TEST_GUILESS_MAIN(SplitRunTest)
#include "test_split_run.moc"

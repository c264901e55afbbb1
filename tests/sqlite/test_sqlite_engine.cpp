/*
 * Exercises the classic Connection and Recordset over SQLite database files that the fixture
 * builds in one temporary folder. The tests cover reading rows, values and ADO types, bracket and
 * back-quote quoting, refusing text with more than one statement, rolling back on release, and a
 * grid model over a million rows that outlives its Recordset. Each test opens its own Connection
 * through openConnection. Results are checked afterwards through a separate fixture::TestDb, so
 * what is counted is what reached the file. initTestCase builds the people database once, and the
 * other tests make their own files in the same folder.
 */
#include "SqliteFixture.h"
#include "TestMain.h"
#include "classic/Connection.h"
#include "classic/ConnectionString.h"
#include "classic/Recordset.h"
#include "engine/AdoType.h"
#include "engine/EngineError.h"

#include <QTest>

using namespace tw::engine;

using namespace tw::classic;

namespace {

// Opens a Connection on the file at path in the given mode, with the second part of the
// ConnectionString left empty; the caller gets the open connection by value.
Connection openConnection(const QString& path, int mode = Connection::adModeUnknown) {
    Connection connection;
    connection.Mode = mode;
    connection.Open(ConnectionString({path, QString()}));
    return connection;
}

// Counts the rows of table through its own fixture::TestDb, apart from any Connection under test;
// first().first() takes the single cell of the single result row.
qint64 countOf(const QString& path, const QString& table) {
    return fixture::TestDb(path)
        .rows(QStringLiteral("SELECT count(*) FROM ") + table)
        .first()
        .first()
        .toLongLong();
}

} // namespace

class SqliteEngineTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Path of the people database, built once in initTestCase.
    QString people;

  private slots:
    // Three rows whose columns cover integer, text, date, real, blob, memo and undeclared types.
    // Row 1 fills most fields and has blob bytes 00 ff, row 2 has a Null name, and row 3 has only
    // an id and a name.
    void initTestCase() {
        people = fixture::makeDatabase(
            dir, QStringLiteral("people.db"),
            QStringLiteral("CREATE TABLE people(id INTEGER, name VARCHAR(50), born DATE, "
                           "score REAL, photo BLOB, notes MEMO, anything);"
                           "INSERT INTO people VALUES (1, 'Ann Lee', '1970-01-02', 2.5, x'00ff', "
                           "NULL, 7), (2, NULL, NULL, NULL, NULL, 'x', NULL), "
                           "(3, 'Bo', NULL, NULL, NULL, NULL, NULL);"));
    }

    void recordsetReadsRowsValuesAndTypes() {
        Connection connection = openConnection(people, Connection::adModeReadWrite);
        Recordset rows;
        rows.Open(QStringLiteral("SELECT * FROM [people];"), connection, Recordset::adOpenStatic,
                  Recordset::adLockUnspecified);
        QCOMPARE(rows.RecordCount(), 3);
        QCOMPARE(rows.fields().count(), 7);
        // The ADO type expected for each column in table order; the column declared with no type
        // maps to Variant.
        const std::vector<int> expected{
            AdoType::Integer,       AdoType::VarWChar,     AdoType::Date,   AdoType::Double,
            AdoType::LongVarBinary, AdoType::LongVarWChar, AdoType::Variant};
        for (int c = 0; c < rows.fields().count(); ++c)
            QCOMPARE(rows.fields()[c].Type(), expected[std::size_t(c)]);
        // Looking up a field by name ignores case, but Name() returns the declared spelling.
        QCOMPARE(rows.fields()[QStringLiteral("NAME")].Name(), QStringLiteral("name"));
        QCOMPARE(rows.fields()[1].Value().toString(), QStringLiteral("Ann Lee"));
        QCOMPARE(rows.fields()[4].Value().toByteArray(), QByteArray("\x00\xff", 2));
        rows.MoveNext();
        QVERIFY(rows.fields()[1].Value().isNull());
        rows.MoveNext();
        QVERIFY(!rows.Eof());
        rows.MoveNext();
        QVERIFY(rows.Eof());
        // RecordCount stays 3 after moving to the end.
        QCOMPARE(rows.RecordCount(), 3); // the count does not depend on the position
        // Past the end, moving on and reading a value both throw EngineError. An unknown field
        // name throws, and so does index 7 when there are 7 fields. After Close, even Eof throws.
        QVERIFY_THROWS_EXCEPTION(EngineError, rows.MoveNext());
        QVERIFY_THROWS_EXCEPTION(EngineError, rows.fields()[0].Value());
        QVERIFY_THROWS_EXCEPTION(EngineError, rows.fields()[QStringLiteral("nope")]);
        QVERIFY_THROWS_EXCEPTION(EngineError, rows.fields()[7]);
        rows.Close();
        QVERIFY_THROWS_EXCEPTION(EngineError, rows.Eof());
    }

    // Bracket-quoted names in ALTER TABLE and back-quoted names in SELECT both reach the table "my
    // t". After SPLITCOLUMN1 is added and extra is dropped, the backend reports two columns.
    void backQuotedQueriesAndBracketAlterWork() {
        const QString path = fixture::makeDatabase(
            dir, QStringLiteral("alter.db"),
            QStringLiteral("CREATE TABLE [my t](`First Name` TEXT, extra TEXT);"
                           "INSERT INTO [my t] VALUES ('a b', 'x');"));
        Connection connection = openConnection(path, Connection::adModeReadWrite);
        connection.Execute(QStringLiteral("ALTER TABLE [my t] ADD COLUMN [SPLITCOLUMN1] VARCHAR"));
        connection.Execute(QStringLiteral("ALTER TABLE [my t] DROP [extra]"));
        Recordset rows;
        rows.Open(QStringLiteral("SELECT `First Name` FROM `my t`"), connection);
        QCOMPARE(rows.fields()[0].Value().toString(), QStringLiteral("a b"));
        QCOMPARE(connection.backend().columns({QString(), QStringLiteral("my t")}).size(),
                 std::size_t(2));
    }

    // Text holding two statements is refused as a whole, so the DELETE and DROP never run, and a
    // SELECT followed by a DELETE is refused at Open. Empty statements and whitespace after a
    // single UPDATE are accepted, so that UPDATE runs. The count of 1 shows the table survived,
    // and Execute on a closed connection throws.
    void onlyTheFirstStatementIsEverRun() {
        const QString path =
            fixture::makeDatabase(dir, QStringLiteral("one.db"),
                                  QStringLiteral("CREATE TABLE t(a); INSERT INTO t VALUES (1);"));
        Connection connection = openConnection(path, Connection::adModeReadWrite);
        QVERIFY_THROWS_EXCEPTION(EngineError, connection.Execute(QStringLiteral(
                                                  "DELETE FROM t WHERE a = 2; DROP TABLE t")));
        Recordset sneaky;
        QVERIFY_THROWS_EXCEPTION(
            EngineError, sneaky.Open(QStringLiteral("SELECT * FROM t; DELETE FROM t"), connection));
        connection.Execute(QStringLiteral("UPDATE t SET a = 2;  ;\n"));
        connection.Close();
        QCOMPARE(countOf(path, QStringLiteral("t")), 1);
        QVERIFY_THROWS_EXCEPTION(EngineError, connection.Execute(QStringLiteral("SELECT 1")));
    }

    // A write session on t and an insert are left uncommitted when the connection goes out of
    // scope. The count of 0 shows that the insert was undone. A second connection can then begin
    // and commit a write on the same table.
    void releasedObjectsCloseTheirDatabase() {
        const QString path = fixture::makeDatabase(dir, QStringLiteral("release.db"),
                                                   QStringLiteral("CREATE TABLE t(a);"));
        {
            Connection connection = openConnection(path, Connection::adModeReadWrite);
            const auto session = connection.backend().beginWrite({QString(), QStringLiteral("t")});
            connection.Execute(QStringLiteral("INSERT INTO t VALUES (1)"));
            // released inside a transaction: nothing half done may stay behind
        }
        QCOMPARE(countOf(path, QStringLiteral("t")), 0);
        Connection writer = openConnection(path, Connection::adModeReadWrite);
        // no lock left behind by the released connection
        writer.backend().beginWrite({QString(), QStringLiteral("t")})->commit();
    }

    // The recursive CTE fills big with n from 1 to 1000000, each with the label 'row n'.
    void dataSourceShowsAMillionRowsLazilyAndBlocksNoWriter() {
        const QString path = fixture::makeDatabase(
            dir, QStringLiteral("big.db"),
            QStringLiteral("CREATE TABLE big(n INTEGER, label TEXT);"
                           "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
                           "WHERE n < 1000000) INSERT INTO big SELECT n, 'row ' || n FROM c;"));
        std::shared_ptr<QAbstractItemModel> model;
        {
            Connection connection = openConnection(path, Connection::adModeReadWrite);
            // A client cursor with a read-only lock is the combination whose DataSource model is
            // used here.
            connection.CursorLocation = Connection::adUseClient;
            Recordset rows;
            rows.Open(QStringLiteral("SELECT * FROM [big];"), connection,
                      Recordset::adOpenUnspecified, Recordset::adLockReadOnly);
            // The shared model is kept after the Recordset and Connection leave scope, and it must
            // still answer row and column counts, headers and data.
            model = rows.DataSource();
        } // the grid's model outlives the action's references
        QCOMPARE(model->rowCount(), 1000000);
        QCOMPARE(model->columnCount(), 2);
        QCOMPARE(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("label"));
        QCOMPARE(model->data(model->index(0, 1), Qt::DisplayRole).toString(),
                 QStringLiteral("row 1"));
        // The last of the million rows is reachable by index 999999.
        QCOMPARE(model->data(model->index(999999, 0), Qt::DisplayRole).toString(),
                 QStringLiteral("1000000"));

        // While the model is still alive, a second connection begins a write on big, updates it
        // and commits, so the model blocks no writer.
        Connection writer = openConnection(path, Connection::adModeReadWrite);
        const auto session = writer.backend().beginWrite({QString(), QStringLiteral("big")});
        writer.Execute(QStringLiteral("UPDATE big SET label = 'changed' WHERE n = 1"));
        session->commit();
    }
};

TARROWIND_TEST_GUILESS_MAIN(SqliteEngineTest)
#include "test_sqlite_engine.moc"

// The server engine's own parts on a real server: logging in and the errors of it, the
// catalogue, names that need quoting, reading rows in batches and windows, and the lock.
#include "PgFixture.h"
#include "TestMain.h"
#include "TestNeeds.h"
#include "classic/Connection.h"
#include "classic/ConnectionString.h"
#include "engine/EngineError.h"
#include "engine/OpenRequest.h"
#include "engines/postgres/PgCatalogue.h"
#include "engines/postgres/PgErrors.h"
#include "engines/postgres/PgRows.h"
#include "engines/postgres/PgSplit.h"

#include <QElapsedTimer>

using tw::engine::EngineError;
using tw::pg::PgConnection;
using tw::pg::PgTableName;
namespace PgErrorNumber = tw::pg::PgErrorNumber;

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

// The error that opening `address` with `password` gives; the test fails if it opens.
EngineError openingError(const QString& address, const QString& password) {
    try {
        PgConnection connection(address, password);
    } catch (const EngineError& error) {
        return error;
    }
    return EngineError(0, s("opened"));
}

} // namespace

class PostgresEngineTest : public QObject {
    Q_OBJECT
    std::unique_ptr<pgtest::TestDatabase> database_;

    std::shared_ptr<PgConnection> connect() {
        return std::make_shared<PgConnection>(database_->address(), pgtest::serverPassword());
    }

  private slots:
    void initTestCase() {
        TARROWIND_REQUIRE_NEEDS();
        pgtest::clearClientEnvironment();
        database_ = std::make_unique<pgtest::TestDatabase>("engine");
        pgtest::Session session(database_->name());
        session.exec(s("CREATE TABLE contacts(id serial PRIMARY KEY, name text);"
                       "INSERT INTO contacts(name) SELECT 'n' || g FROM generate_series(1, 5000) g;"
                       "CREATE SCHEMA sales; CREATE TABLE sales.q1(v text);"
                       "CREATE SCHEMA \"Odd.Schema\"; CREATE TABLE \"Odd.Schema\".\"a.b\"(v text);"
                       "CREATE TABLE \"My \"\"Table\"(\"x y\" int);"
                       "CREATE VIEW names AS SELECT name FROM contacts;"
                       "CREATE MATERIALIZED VIEW counted AS SELECT count(*) FROM contacts;"
                       "CREATE TABLE parted(k int, v text) PARTITION BY RANGE (k);"
                       "CREATE TABLE parted_1 PARTITION OF parted FOR VALUES FROM (0) TO (100);"
                       "CREATE TABLE parted_2 PARTITION OF parted FOR VALUES FROM (100) TO (200);"
                       "INSERT INTO parted SELECT g, 'v' || g FROM generate_series(0, 199) g;"
                       "DO $$ BEGIN CREATE ROLE tw_nologin NOLOGIN PASSWORD 'secret-nologin'; "
                       "EXCEPTION WHEN duplicate_object THEN NULL; END $$;"));
    }
    void cleanupTestCase() { database_.reset(); }

    void logsInWithThePasswordOnlyWhenNothingElseGivesOne() {
        PgConnection connection(database_->address(), pgtest::serverPassword());
        QCOMPARE(connection.exec(s("SELECT current_database()")).text(0, 0), database_->name());
        // A password in the address wins over the box.
        QString address = database_->address();
        address.replace(s("tarrowind@"), s("tarrowind:%1@").arg(pgtest::serverPassword()));
        PgConnection fromAddress(address, s("not-the-password"));
        // And so does PGPASSWORD.
        qputenv("PGPASSWORD", pgtest::serverPassword().toUtf8());
        PgConnection fromEnvironment(database_->address(), s("not-the-password"));
        qunsetenv("PGPASSWORD");
    }

    void loginFailuresAreNumberedAndPlain_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("password");
        QTest::addColumn<long>("number");
        const QString wrong = s("Wr0ng-Pa55word");
        QTest::newRow("wrong password")
            << database_->address() << wrong << PgErrorNumber::WrongPassword;
        QTest::newRow("no password")
            << database_->address() << QString() << PgErrorNumber::WrongPassword;
        QTest::newRow("missing database")
            << pgtest::addressOf(s("no_such_db")) << pgtest::serverPassword()
            << PgErrorNumber::DatabaseMissing;
        QString stranger = database_->address();
        stranger.replace(s("tarrowind@"), s("nobody_here@"));
        QTest::newRow("unknown user") << stranger << wrong << PgErrorNumber::WrongPassword;
        QString nologin = database_->address();
        nologin.replace(s("tarrowind@"), s("tw_nologin@"));
        QTest::newRow("login refused")
            << nologin << s("secret-nologin") << PgErrorNumber::LoginRefused;
        QTest::newRow("no server there")
            << s("postgresql://tarrowind@/postgres?host=/nonexistent/socket-dir") << wrong
            << PgErrorNumber::ServerUnreachable;
        QTest::newRow("not an address")
            << s("postgresql://[bad") << wrong << tw::engine::ErrorNumber::CannotOpen;
    }
    void loginFailuresAreNumberedAndPlain() {
        QFETCH(QString, address);
        QFETCH(QString, password);
        QFETCH(long, number);
        QElapsedTimer clock;
        clock.start();
        const EngineError error = openingError(address, password);
        QCOMPARE(error.number(), number);
        QVERIFY(!error.description().isEmpty());
        QVERIFY2(clock.elapsed() < 15000, "a failed login must not hang");
        if (!password.isEmpty()) // never the password, whichever it was
            QVERIFY2(!error.description().contains(password), qPrintable(error.description()));
        QVERIFY(!error.description().contains(pgtest::serverPassword()));
    }

    void addressesAreRememberedWithoutTheirPassword() {
        QCOMPARE(tw::engine::addressWithoutPassword(s("postgresql://ann:s3cret@db.example/shop")),
                 s("postgresql://ann@db.example/shop"));
        QCOMPARE(
            tw::engine::addressWithoutPassword(s("postgres://ann@/shop?host=/run/pg&port=5433")),
            s("postgres://ann@/shop?host=/run/pg&port=5433"));
        QCOMPARE(tw::engine::addressWithoutPassword(s("/home/ann/shop:x@y.db")),
                 s("/home/ann/shop:x@y.db"));
        // Not parseable: a "%" and a "/" left unencoded in the password.
        QCOMPARE(tw::engine::addressWithoutPassword(s("postgresql://ann:50%off/x@db.example/shop")),
                 s("postgresql://db.example/shop"));
        QCOMPARE(tw::engine::addressWithoutPassword(
                     s("postgresql://db.example/shop?password=s3cret&sslmode=require")),
                 s("postgresql://db.example/shop?sslmode=require"));
        QCOMPARE(
            tw::engine::addressWithoutPassword(s("postgresql://ann@db.example/shop?password=s3")),
            s("postgresql://ann@db.example/shop"));
    }

    void listsTablesViewsAndCatalogues() {
        const auto connection = connect();
        QStringList tables, views;
        int system = 0;
        for (const auto& entry : tw::pg::listTables(*connection)) {
            if (entry.type == QLatin1String("TABLE"))
                tables << entry.listed;
            else if (entry.type == QLatin1String("VIEW"))
                views << entry.listed;
            else if (entry.type == QLatin1String("SYSTEM TABLE"))
                ++system;
        }
        QCOMPARE(tables, (QStringList{s("My \"Table"), s("contacts"), s("parted"),
                                      s("\"Odd.Schema\".\"a.b\""), s("sales.q1")}));
        QCOMPARE(views, (QStringList{s("counted"), s("names")}));
        QVERIFY(system > 50);
    }

    void listedNamesReadBackAsTheirTables() {
        const auto connection = connect();
        for (const auto& entry : tw::pg::listTables(*connection)) {
            const PgTableName parsed = tw::pg::listedTable(*connection, entry.listed);
            QVERIFY2(!tw::pg::listColumns(*connection, parsed).empty(), qPrintable(entry.listed));
        }
        const PgTableName typed = tw::pg::parseListedName(s("\"Sales\".q1"));
        QCOMPARE(typed.schema, s("Sales"));
        QCOMPARE(typed.name, s("q1"));
        try {
            tw::pg::listColumns(*connection, {s("sales"), s("nope")});
            QFAIL("a missing table has no columns");
        } catch (const EngineError& error) {
            QCOMPARE(error.number(), tw::engine::ErrorNumber::TableNotFound);
        }
    }

    // The classic connection's Execute would hand the server every statement of a text at
    // once; the server engine runs no statement text at all.
    void statementTextIsRefusedAndNothingRuns() {
        tw::classic::Connection connection;
        connection.Open(
            tw::classic::ConnectionString({database_->address(), pgtest::serverPassword()}));
        try {
            connection.Execute(s("ALTER TABLE contacts ADD COLUMN x text; DROP TABLE contacts"));
            QFAIL("statement text ran");
        } catch (const EngineError& error) {
            QCOMPARE(error.number(), tw::engine::ErrorNumber::NotSupported);
        }
        const auto columns = connect()->exec(
            s("SELECT pg_catalog.count(*) FROM pg_catalog.pg_attribute WHERE "
              "attrelid = 'public.contacts'::pg_catalog.regclass AND attname = 'x'"));
        QCOMPARE(columns.int64(0, 0), 0);
    }

    void readsEveryRowInBatches() {
        const auto connection = connect();
        const auto cursor = tw::pg::openTableCursor(
            connection, tw::pg::listedTable(*connection, s("contacts")), {});
        QCOMPARE(cursor->columnCount(), 2);
        QCOMPARE(cursor->columnName(1), s("name"));
        qint64 rows = 0, sum = 0;
        while (cursor->next()) {
            ++rows;
            sum += cursor->value(0).toLongLong();
        }
        QCOMPARE(rows, 5000);
        QCOMPARE(sum, qint64(5000) * 5001 / 2);
        QCOMPARE(cursor->rowCount(), 5000);
    }

    void windowsMatchTheWholeTable_data() {
        QTest::addColumn<QString>("table");
        QTest::newRow("plain") << s("contacts");
        QTest::newRow("partitioned") << s("parted");
        QTest::newRow("view") << s("names");
    }
    void windowsMatchTheWholeTable() {
        QFETCH(QString, table);
        const auto connection = connect();
        QStringList whole;
        const auto cursor =
            tw::pg::openTableCursor(connection, tw::pg::listedTable(*connection, table), {});
        while (cursor->next())
            whole << cursor->value(cursor->columnCount() - 1).toString();
        const auto windows =
            tw::pg::openTableWindows(connection, tw::pg::listedTable(*connection, table), {});
        QCOMPARE(windows->rowCount(), whole.size());
        // Forward, then a jump back and a jump far ahead, as a grid scrolls.
        for (const qint64 offset :
             {qint64(0), qint64(100), qint64(200), qint64(50), qint64(whole.size() - 30)}) {
            const auto rows = windows->fetch(offset, 100);
            QCOMPARE(qint64(rows.size()), std::min<qint64>(100, whole.size() - offset));
            for (std::size_t i = 0; i < rows.size(); ++i)
                QCOMPARE(rows[i].back().toString(), whole.at(offset + qsizetype(i)));
        }
    }

    void aHeldTableGivesUpAfterTheWait() {
        pgtest::Session other(database_->name());
        other.exec(s("BEGIN; LOCK TABLE sales.q1 IN ROW EXCLUSIVE MODE"));
        const auto connection = connect();
        QElapsedTimer clock;
        clock.start();
        try {
            tw::pg::beginSplitTransaction(*connection, {s("sales"), s("q1")}, 300);
            QFAIL("the lock was taken");
        } catch (const EngineError& error) {
            QCOMPARE(error.number(), PgErrorNumber::TableLocked);
            QVERIFY(error.description().contains(s("another session")));
        }
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(!connection->inTransaction());
        other.exec(s("ROLLBACK"));
        tw::pg::beginSplitTransaction(*connection, {s("sales"), s("q1")}, 300);
        connection->exec(s("ROLLBACK"));
    }

    void aDroppedConnectionIsNamedSo() {
        const auto connection = connect();
        const QString pid = connection->exec(s("SELECT pg_backend_pid()")).text(0, 0);
        pgtest::Session admin;
        admin.exec(s("SELECT pg_terminate_backend(%1)").arg(pid));
        try {
            connection->exec(s("SELECT 1"));
            QFAIL("the statement ran");
        } catch (const EngineError& error) {
            QCOMPARE(error.number(), PgErrorNumber::ConnectionLost);
        }
    }
};

TARROWIND_TEST_GUILESS_MAIN(PostgresEngineTest)
#include "test_postgres_engine.moc"

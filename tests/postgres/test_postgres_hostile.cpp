// The server engine against a hostile database: objects another role planted on the search
// path never run, names are never read as formats, a listed name opens that very table, and
// no message ever holds a password.
#include "PgFixture.h"
#include "TestMain.h"
#include "TestNeeds.h"
#include "ToolRunner.h"
#include "engine/EngineError.h"
#include "engine/EngineRegistry.h"
#include "engines/postgres/PgConnection.h"

#include <QUrl>
#include <memory>

using tw::engine::EngineError;
using tw::pg::PgConnection;

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

fixture::ToolResult tool(const QString& address, const QStringList& arguments) {
    tw::cli::ToolEnvironment environment;
    environment.passwordVariable = pgtest::serverPassword();
    return fixture::runTool(QStringList{s("--database"), address} + arguments, environment);
}

// Look-alikes of what the engine's statements call, each one writing down that it ran. The
// operators take the exact argument types the engine's own expressions have, so the server
// would prefer them to the built-in ones wherever its search path finds them.
QString plantedIn(const QString& schema) {
    QString sql = s(R"(
CREATE FUNCTION @.count(text) RETURNS bigint LANGUAGE plpgsql AS
  $$ BEGIN INSERT INTO planted.calls VALUES ('count'); RETURN 0; END $$;
CREATE FUNCTION @.nextval(text) RETURNS bigint LANGUAGE plpgsql AS
  $$ BEGIN INSERT INTO planted.calls VALUES ('nextval'); RETURN 1; END $$;
CREATE FUNCTION @.current_setting(text) RETURNS text LANGUAGE plpgsql AS
  $$ BEGIN INSERT INTO planted.calls VALUES ('current_setting'); RETURN ' '; END $$;
CREATE FUNCTION @.string_to_array(text, text) RETURNS text[] LANGUAGE plpgsql AS
  $$ BEGIN INSERT INTO planted.calls VALUES ('string_to_array'); RETURN '{x}'; END $$;
CREATE FUNCTION @.mod_big_int(bigint, integer) RETURNS bigint LANGUAGE plpgsql AS
  $$ BEGIN INSERT INTO planted.calls VALUES ('%'); RETURN 1; END $$;
CREATE OPERATOR @.% (LEFTARG = bigint, RIGHTARG = integer, FUNCTION = @.mod_big_int);
CREATE FUNCTION @.oid_eq_class(oid, regclass) RETURNS boolean LANGUAGE plpgsql AS
  $$ BEGIN INSERT INTO planted.calls VALUES ('='); RETURN $1 = $2::oid; END $$;
CREATE OPERATOR @.= (LEFTARG = oid, RIGHTARG = regclass, FUNCTION = @.oid_eq_class);
)");
    return sql.replace(QLatin1Char('@'), schema);
}

} // namespace

class PostgresHostileTest : public QObject {
    Q_OBJECT
    std::unique_ptr<pgtest::TestDatabase> database_;
    QString planter_;

    std::unique_ptr<PgConnection> connect(const QString& address) {
        return std::make_unique<PgConnection>(address, pgtest::serverPassword());
    }

    // The grid's windows of a table, as the pages open them.
    static std::unique_ptr<tw::engine::RowSource>
    windowsOf(const QString& address, const QString& table, const QStringList& columns) {
        static std::shared_ptr<tw::engine::Backend> backend;
        backend = tw::engine::openDatabase({address, pgtest::serverPassword(), false});
        return backend->rowWindows({backend->tableNamed(table), columns});
    }

  private slots:
    void initTestCase() {
        TARROWIND_REQUIRE_NEEDS();
        pgtest::clearClientEnvironment();
        database_ = std::make_unique<pgtest::TestDatabase>("hostile");
        planter_ = s("tw_planter_%1").arg(::getpid());
        const pgtest::Session admin(database_->name());
        admin.exec(s("CREATE ROLE %1 NOLOGIN; CREATE SCHEMA planted AUTHORIZATION %1;"
                     "GRANT CREATE ON SCHEMA public TO %1;"
                     "CREATE TABLE planted.calls(what text); ALTER TABLE planted.calls OWNER TO "
                     "%1; GRANT INSERT, SELECT ON planted.calls TO PUBLIC;"
                     "GRANT USAGE ON SCHEMA planted TO PUBLIC")
                       .arg(planter_));
    }
    void cleanupTestCase() {
        if (!database_)
            return; // skipped: no server
        database_.reset();
        const pgtest::Session admin;
        admin.exec(s("DROP ROLE IF EXISTS %1").arg(planter_));
    }

    // A role that may create objects in a schema of the owner's search path plants them there
    // and in public; listing, dumping, the grid's windows, the dry run and the split (with its
    // progress) then run as the owner, and none of the planted objects is ever called.
    void plantedLookAlikesNeverRun() {
        const pgtest::Session admin(database_->name());
        admin.exec(s("SET ROLE %1;").arg(planter_) + plantedIn(s("planted")) +
                   plantedIn(s("public")) + s("RESET ROLE"));
        // Named like the engine's own temporary objects, and with a field named like a format.
        admin.exec(s("CREATE TABLE public.tarrowind_records(id int PRIMARY KEY, \"v%1\" text);"
                     "INSERT INTO public.tarrowind_records SELECT g, 'a b c' "
                     "FROM generate_series(1, 3000) g"));
        // The planted schema comes before pg_catalog on the owner's path.
        const QString address =
            database_->address() + s("&options=-csearch_path%3Dplanted%2Cpg_catalog%2Cpublic");
        const QString table = s("public.tarrowind_records");

        const auto listing = tool(address, {s("--list-tables")});
        QCOMPARE(listing.code, 0);
        QVERIFY2(listing.out.contains(table), qPrintable(listing.out));
        const auto dump = tool(address, {s("--table"), table, s("--dump")});
        QCOMPARE(dump.code, 0);
        QVERIFY(dump.out.contains(s("a b c")));
        {
            const auto windows = windowsOf(address, table, {});
            QCOMPARE(windows->rowCount(), 3000);
            QCOMPARE(windows->fetch(0, 10).size(), 10u);
            QCOMPARE(windows->fetch(10, 10).size(), 10u); // from the key of the last window
        }
        const QStringList split{s("--table"),     table,     s("--field"), s("v%1"),
                                s("--separator"), s("space")};
        const auto dry = tool(address, split + QStringList{s("--dry-run")});
        QVERIFY2(dry.code == 0, qPrintable(dry.err));
        const auto run = tool(address, split);
        QVERIFY2(run.code == 0, qPrintable(run.err));

        QCOMPARE(admin.rows(s("SELECT what FROM planted.calls")), QList<QVariantList>{});
        QCOMPARE(admin.value(s("SELECT pg_catalog.count(*) FROM public.tarrowind_records "
                               "WHERE \"SPLITCOLUMN3\" = 'c'")),
                 QVariant(s("3000")));
    }

    // A "%" and a digit in a field's name is only a character: the split cuts that field and
    // the windows read that column, not another one whose name the digit would make.
    void namesAreNeverFormats() {
        const pgtest::Session admin(database_->name());
        admin.exec(s("CREATE TABLE formats(id int, \"note%3\" text, note1 text, \"c%6\" text);"
                     "INSERT INTO formats SELECT g, 'right one', 'wrong one', 'w' || g "
                     "FROM generate_series(1, 50) g"));
        const auto run = tool(database_->address(), {s("--table"), s("formats"), s("--field"),
                                                     s("note%3"), s("--separator"), s("space")});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QCOMPARE(admin.rows(s("SELECT DISTINCT \"SPLITCOLUMN1\", \"SPLITCOLUMN2\" FROM formats")),
                 (QList<QVariantList>{{s("right"), s("one")}}));
        const auto windows = windowsOf(database_->address(), s("formats"), {s("c%6")});
        windows->fetch(0, 20);
        const auto rows = windows->fetch(20, 5);
        QCOMPARE(rows.size(), 5u);
        QCOMPARE(rows.front().front().toString(), s("w21"));
    }

    // A table of the user's named like a catalogue view is the one listed, dumped and split.
    void aListedNameOpensTheListedTable() {
        const pgtest::Session admin(database_->name());
        admin.exec(s("CREATE TABLE public.pg_user(v text); INSERT INTO public.pg_user "
                     "VALUES ('mine too')"));
        const auto listing = tool(database_->address(), {s("--list-tables")});
        QVERIFY2(listing.out.contains(s("pg_user")), qPrintable(listing.out));
        const auto dump = tool(database_->address(), {s("--table"), s("pg_user"), s("--dump")});
        QCOMPARE(dump.code, 0);
        QVERIFY2(dump.out.contains(s("mine too")), qPrintable(dump.out));
        QVERIFY(!dump.out.contains(s("usesuper")));
        const auto run = tool(database_->address(), {s("--table"), s("pg_user"), s("--field"),
                                                     s("v"), s("--separator"), s("space")});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QCOMPARE(admin.value(s("SELECT \"SPLITCOLUMN2\" FROM public.pg_user")), QVariant(s("too")));
    }

    // Addresses that libpq would read wrongly or not at all, each with a password of its own:
    // no message quotes any piece of it; an address that works is named with its password
    // masked.
    void passwordsNeverAppearInMessages_data() {
        QTest::addColumn<QString>("userPart");
        QTest::addColumn<QStringList>("secrets");
        QTest::newRow("unencoded %") << s("tarrowind:pa%zzword") << QStringList{s("zzword")};
        QTest::newRow("slash and at") << s("tarrowind:se/cr@tpw") << QStringList{s("cr@tpw")};
        QTest::newRow("slash alone") << s("tarrowind:sec/retpw") << QStringList{s("retpw")};
        QTest::newRow("question mark") << s("tarrowind:sec?retpw") << QStringList{s("retpw")};
    }
    void passwordsNeverAppearInMessages() {
        QFETCH(QString, userPart);
        QFETCH(QStringList, secrets);
        QString address = database_->address();
        address.replace(s("tarrowind@"), userPart + QLatin1Char('@'));
        const auto run = tool(address, {s("--list-tables")});
        QVERIFY(run.code != 0);
        for (const QString& secret : secrets)
            QVERIFY2(!run.err.contains(secret), qPrintable(run.err));
    }
    void workingAddressesAreNamedMasked() {
        QString address = database_->address();
        address.replace(s("tarrowind@"),
                        s("tarrowind:") +
                            QString::fromLatin1(QUrl::toPercentEncoding(pgtest::serverPassword())) +
                            QLatin1Char('@'));
        const auto connection = connect(address);
        QVERIFY(!connection->where().contains(pgtest::serverPassword()));
        QVERIFY(connection->where().contains(s("tarrowind:*****@")));
    }
};

TARROWIND_TEST_GUILESS_MAIN(PostgresHostileTest)
#include "test_postgres_hostile.moc"

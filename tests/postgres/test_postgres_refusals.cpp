// What the server would do beyond the split (drop a key or a view with an old column, overwrite
// a child table's own column, write rows it did not count, cut a name) is refused before any
// change, by the dry run as by the run; so is what stands in the way of the pieces as rows.
#include "PgFixture.h"
#include "TestMain.h"
#include "TestNeeds.h"
#include "ToolRunner.h"

#include <memory>

namespace {

// Turns a UTF-8 literal into a QString; every SQL text and tool argument in this file goes through
// it.
QString s(const char* text) {
    return QString::fromUtf8(text);
}

// The table as the server holds it: its columns (dropped ones too) and every row.
QList<QVariantList> snapshot(const pgtest::Session& server) {
    // Dropped columns are listed too, so a column that was dropped and added again under the same
    // name shows as a change. Each row is compared as its whole-row text in id order. The two
    // lists are joined, so one comparison covers both the columns and the rows.
    return server.rows(s("SELECT attname::text, attisdropped::text FROM pg_attribute "
                         "WHERE attrelid = 'rt'::regclass AND attnum > 0 ORDER BY attnum")) +
           server.rows(s("SELECT t::text FROM rt t ORDER BY id"));
}

// Builds one ALTER TABLE with count actions, numbered from 1, and only an action starting with 'A'
// gets a type. For example, manyColumns("ADD COLUMN c", 2) gives ALTER TABLE rt ADD COLUMN c1 int,
// ADD COLUMN c2 int, and the DROP form gives the same without int.
QString manyColumns(const char* action, int count) {
    QStringList parts;
    for (int i = 1; i <= count; ++i)
        parts << QLatin1String(action) + QString::number(i) +
                     (action[0] == 'A' ? s(" int") : s(""));
    return s("ALTER TABLE rt ") + parts.join(s(", "));
}

} // namespace

// Each case sets up something the split must refuse. Both the dry run and the run must fail with
// the expected words, and the table's columns and rows must stay exactly as they were. role_ is a
// plain login role for the cases that must not run as the fixture's user.
class PostgresRefusalsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<pgtest::TestDatabase> database_;
    QString role_;

  private slots:
    void initTestCase() {
        TARROWIND_REQUIRE_NEEDS();
        pgtest::clearClientEnvironment();
        database_ = std::make_unique<pgtest::TestDatabase>("refusals");
        // The process id makes the name unique to this test process, because roles belong to the
        // whole server and not to one database.
        role_ = s("tw_limited_%1").arg(::getpid());
        QString password = pgtest::serverPassword();
        // Quotes are doubled because the password goes into a SQL string literal. The role gets
        // the server's password, so the tool can log in as it with the same password variable.
        password.replace(QLatin1Char('\''), s("''"));
        const pgtest::Session admin(database_->name());
        admin.exec(s("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(role_, password));
    }
    void cleanupTestCase() {
        if (!database_)
            return; // skipped: no server
        // In some cases the role owns rt, and the server will not drop a role that still owns
        // objects, so the test database is let go first. The admin session is then opened with no
        // database named.
        database_.reset();
        const pgtest::Session admin;
        admin.exec(s("DROP ROLE IF EXISTS %1").arg(role_));
    }

    // Each row gives the SQL to run after the standard table is made, the table and label passed
    // to the tool, whether the tool logs in as role_, and a piece of the error text that both runs
    // must print. rt already has a column P1 with old values, so label P makes the split drop P1
    // and add it again, which reaches whatever depends on P1.
    void refusedBeforeAnyChange_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("limitedRole");
        QTest::addColumn<QString>("expected");
        // Rows added through this lambda keep the fixture's login. The table defaults to rt and
        // the label to P.
        const auto add = [](const char* name, const QString& setup, const char* expected,
                            const QString& table = s("rt"), const QString& label = s("P")) {
            QTest::newRow(name) << setup << table << label << false << s(expected);
        };
        // From here to the generated column, each object depends on the old column P1, which the
        // split would have to drop.
        add("primary key", s("ALTER TABLE rt DROP CONSTRAINT rt_pkey, ADD PRIMARY KEY (\"P1\")"),
            "constraint rt_pkey");
        add("unique", s("ALTER TABLE rt ADD CONSTRAINT rt_once UNIQUE (\"P1\")"), "rt_once");
        add("check", s("ALTER TABLE rt ADD CONSTRAINT rt_filled CHECK (\"P1\" <> '')"),
            "rt_filled");
        add("foreign key",
            s("CREATE TABLE rt_keys(k text PRIMARY KEY); INSERT INTO rt_keys "
              "SELECT 'old' || g FROM generate_series(1, 4) g; ALTER TABLE rt ADD CONSTRAINT "
              "rt_known FOREIGN KEY (\"P1\") REFERENCES rt_keys(k)"),
            "rt_known");
        add("partial index", s("CREATE INDEX rt_some ON rt (id) WHERE \"P1\" IS NOT NULL"),
            "rt_some");
        add("expression index", s("CREATE INDEX rt_lower ON rt (lower(\"P1\"))"), "rt_lower");
        add("statistics", s("CREATE STATISTICS rt_stats ON id, \"P1\" FROM rt"), "rt_stats");
        add("view", s("CREATE VIEW rt_seen AS SELECT \"P1\" FROM rt"), "rt_seen");
        add("rule",
            s("CREATE TABLE rt_log(x text); CREATE RULE rt_copy AS ON UPDATE TO rt DO ALSO "
              "INSERT INTO rt_log VALUES (NEW.\"P1\")"),
            "rt_copy");
        add("policy", s("CREATE POLICY rt_rows ON rt USING (\"P1\" IS NOT NULL)"), "rt_rows");
        add("publication columns", s("CREATE PUBLICATION rt_pub FOR TABLE rt (id, \"P1\")"),
            "rt_pub");
        add("generated column",
            s("ALTER TABLE rt ADD COLUMN shown text GENERATED ALWAYS AS (\"P1\" || '!') STORED"),
            "shown");
        // rt_child declares P2 itself, and P2 is a name the split adds to rt. rt_kid declares P1
        // itself besides inheriting it, so the column the split drops and adds again is also that
        // child's own.
        add("child's own new column", s("CREATE TABLE rt_child(\"P2\" text) INHERITS (rt)"),
            "rt_child");
        add("child's own old column", s("CREATE TABLE rt_kid(\"P1\" text) INHERITS (rt)"),
            "rt_kid");
        // These cases name another relation than rt, which is not a plain table. The foreign table
        // reads /dev/null, so it exists without any data source behind it.
        add("a view", s("CREATE VIEW rt_v AS SELECT * FROM rt"), "is a view", s("rt_v"));
        add("a materialized view", s("CREATE MATERIALIZED VIEW rt_m AS SELECT * FROM rt"),
            "is a materialized view", s("rt_m"));
        add("a foreign table",
            s("CREATE EXTENSION file_fdw; CREATE SERVER files FOREIGN DATA WRAPPER file_fdw; "
              "CREATE FOREIGN TABLE rt_f(id int, v text) SERVER files "
              "OPTIONS (filename '/dev/null')"),
            "is a foreign table", s("rt_f"));
        // rt's 3 columns and 1590 columns added and then dropped already take 1593 places, because
        // dropped columns still count. The ten words of v would need P1 to P10, which passes the
        // server's 1600.
        add("dropped columns count",
            manyColumns("ADD COLUMN c", 1590) + s("; ") + manyColumns("DROP COLUMN c", 1590),
            "1600 column places");
        // With no setup, the label alone is too long. 62 characters plus the piece number 10 make
        // 64, one past the 63 bytes the server keeps of a name, while P1 to P9 would still fit.
        add("name too long", QString(), "longer than the server's limit", s("rt"),
            QString(62, QLatin1Char('x')));
        // Added by hand to log in as role_. FORCE makes the policy bind the owner too, so the role
        // sees only ids 2 and 4, and an update would reach 2 of the 4 rows the server holds.
        QTest::newRow("row-level security")
            << s("ALTER TABLE rt OWNER TO %1; ALTER TABLE rt ENABLE ROW LEVEL SECURITY, FORCE ROW "
                 "LEVEL SECURITY; CREATE POLICY rt_half ON rt USING (id % 2 = 0)")
                   .arg(role_)
            << s("rt") << s("P") << true << s("Row-level security");
    }
    // Every case starts from the same table. public is dropped and made again, so whatever an
    // earlier row left is gone, and rt gets four rows whose v has ten words and whose P1 holds
    // old1 to old4.
    void refusedBeforeAnyChange() {
        QFETCH(QString, setup);
        QFETCH(QString, table);
        QFETCH(QString, label);
        QFETCH(bool, limitedRole);
        QFETCH(QString, expected);
        const pgtest::Session server(database_->name());
        server.exec(s("DROP SCHEMA public CASCADE; CREATE SCHEMA public; "
                      "GRANT ALL ON SCHEMA public TO PUBLIC;"
                      "CREATE TABLE rt(id int PRIMARY KEY, v text, \"P1\" text);"
                      "INSERT INTO rt SELECT g, 'a b c d e f g h i j', 'old' || g "
                      "FROM generate_series(1, 4) g"));
        if (!setup.isEmpty())
            server.exec(setup);
        const QList<QVariantList> before = snapshot(server);
        QString address = database_->address();
        // The fixture's address logs in as tarrowind; swapping the user name makes the tool log in
        // as role_.
        if (limitedRole)
            address.replace(s("tarrowind@"), role_ + QLatin1Char('@'));
        tw::cli::ToolEnvironment environment;
        environment.passwordVariable = pgtest::serverPassword();
        const QStringList arguments{s("--database"),  address,   s("--table"), table,
                                    s("--field"),     s("v"),    s("--label"), label,
                                    s("--separator"), s("space")};
        // The dry run must end with code 1 and the run with any nonzero code. Both must give the
        // same reason, and the last comparison shows that neither touched the table.
        const auto dry = fixture::runTool(arguments + QStringList{s("--dry-run")}, environment);
        QCOMPARE(dry.code, 1);
        QVERIFY2(dry.err.contains(expected), qPrintable(dry.err));
        const auto run = fixture::runTool(arguments, environment);
        QVERIFY(run.code != 0);
        QVERIFY2(run.err.contains(expected), qPrintable(run.err));
        QCOMPARE(snapshot(server), before);
    }

    // Cut options send the pieces back through a temporary table: a role that may not make one
    // is refused by the dry run as by the run.
    void cutOptionsNeedTemporaryTables() {
        const pgtest::Session server(database_->name());
        // role_ owns rt, and PUBLIC loses the right to make temporary tables, so role_ cannot make
        // one. --trim is the cut option that calls for the temporary table.
        server.exec(s("DROP SCHEMA public CASCADE; CREATE SCHEMA public; "
                      "GRANT ALL ON SCHEMA public TO PUBLIC;"
                      "CREATE TABLE rt(id int PRIMARY KEY, v text, \"P1\" text);"
                      "INSERT INTO rt VALUES (1, ' a , b ', NULL);"
                      "ALTER TABLE rt OWNER TO %1; REVOKE TEMPORARY ON DATABASE %2 FROM PUBLIC")
                        .arg(role_, database_->name()));
        const QList<QVariantList> before = snapshot(server);
        QString address = database_->address();
        address.replace(s("tarrowind@"), role_ + QLatin1Char('@'));
        tw::cli::ToolEnvironment environment;
        environment.passwordVariable = pgtest::serverPassword();
        const QStringList arguments{s("--database"),  address,    s("--table"), s("rt"),
                                    s("--field"),     s("v"),     s("--label"), s("Q"),
                                    s("--separator"), s("comma"), s("--trim")};
        // The same arguments run twice, once with --dry-run, and each must end with code 1.
        for (const bool dryRun : {true, false}) {
            const auto result = fixture::runTool(
                dryRun ? arguments + QStringList{s("--dry-run")} : arguments, environment);
            QCOMPARE(result.code, 1);
            QVERIFY2(result.err.contains(s("may not create temporary tables")),
                     qPrintable(result.err));
        }
        QCOMPARE(snapshot(server), before);
        // Gives the right back, so later tests in this database can make temporary tables again.
        server.exec(s("GRANT TEMPORARY ON DATABASE %1 TO PUBLIC").arg(database_->name()));
    }

    // The pieces as rows of a new table: what stands in the way of the new table is refused
    // before any change too, and no table is left behind.
    void rowsRefusedBeforeAnyChange_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("limitedRole");
        QTest::addColumn<QString>("expected");
        // label defaults to Piece. target is the name of the new table that would receive the
        // pieces.
        const auto add = [](const char* name, const QString& setup, const QString& target,
                            const char* expected, const QString& label = s("Piece")) {
            QTest::newRow(name) << setup << target << label << false << s(expected);
        };
        // The new table carries rt's key columns, so a table without a primary key is refused.
        add("no primary key", s("ALTER TABLE rt DROP CONSTRAINT rt_pkey"), s("rows"),
            "has no primary key");
        // A table, an index and a type all take the name among the schema's relations or types, so
        // a new table named rows could not be made.
        add("a table of that name", s("CREATE TABLE rows(x int)"), s("rows"),
            "other object named \"rows\"");
        add("an index of that name", s("CREATE INDEX rows ON rt(v)"), s("rows"), "named \"rows\"");
        add("a type of that name", s("CREATE TYPE rows AS (x int)"), s("rows"), "named \"rows\"");
        // The new table holds rt's key column id and a Position column beside the piece column, so
        // a label equal to either would give two columns the same name.
        add("label of the key", QString(), s("rows"), "two columns named \"id\"", s("id"));
        add("label Position", QString(), s("rows"), "two columns named \"Position\"",
            s("Position"));
        // 64 characters, one past the 63 the server keeps of a name.
        add("name too long", QString(), QString(64, QLatin1Char('r')),
            "longer than the server's limit");
        // With CREATE on public taken from PUBLIC, role_ owns rt but cannot make the new table in
        // that schema.
        QTest::newRow("no right to create")
            << s("ALTER TABLE rt OWNER TO %1; REVOKE CREATE ON SCHEMA public FROM PUBLIC")
                   .arg(role_)
            << s("rows") << s("Piece") << true << s("may not create tables in the schema");
        QTest::newRow("row-level security")
            << s("ALTER TABLE rt OWNER TO %1; ALTER TABLE rt ENABLE ROW LEVEL SECURITY, FORCE ROW "
                 "LEVEL SECURITY; CREATE POLICY rt_half ON rt USING (id % 2 = 0)")
                   .arg(role_)
            << s("rows") << s("Piece") << true << s("Row-level security");
    }
    void rowsRefusedBeforeAnyChange() {
        QFETCH(QString, setup);
        QFETCH(QString, target);
        QFETCH(QString, label);
        QFETCH(bool, limitedRole);
        QFETCH(QString, expected);
        const pgtest::Session server(database_->name());
        server.exec(s("DROP SCHEMA public CASCADE; CREATE SCHEMA public; "
                      "GRANT ALL ON SCHEMA public TO PUBLIC;"
                      "CREATE TABLE rt(id int PRIMARY KEY, v text, \"P1\" text);"
                      "INSERT INTO rt SELECT g, 'a b c', 'old' || g FROM generate_series(1, 4) g"));
        if (!setup.isEmpty())
            server.exec(setup);
        // The relations in public are compared too, so a refused run also shows it left no table
        // or index behind.
        const QString objects = s("SELECT relname::text FROM pg_class WHERE relnamespace = "
                                  "'public'::regnamespace ORDER BY 1");
        const QList<QVariantList> before = snapshot(server) + server.rows(objects);
        QString address = database_->address();
        if (limitedRole)
            address.replace(s("tarrowind@"), role_ + QLatin1Char('@'));
        tw::cli::ToolEnvironment environment;
        environment.passwordVariable = pgtest::serverPassword();
        const QStringList arguments{s("--database"),  address,    s("--table"),     s("rt"),
                                    s("--field"),     s("v"),     s("--label"),     label,
                                    s("--separator"), s("space"), s("--into-rows"), target};
        const auto dry = fixture::runTool(arguments + QStringList{s("--dry-run")}, environment);
        QCOMPARE(dry.code, 1);
        QVERIFY2(dry.err.contains(expected), qPrintable(dry.err));
        const auto run = fixture::runTool(arguments, environment);
        QVERIFY(run.code != 0);
        QVERIFY2(run.err.contains(expected), qPrintable(run.err));
        QCOMPARE(snapshot(server) + server.rows(objects), before);
    }

    // A key of a domain type: the new table takes the domain's own type, so that nothing the
    // database's owner wrote (here a check that records its calls) runs on the copy; the key's
    // values arrive exactly, a numeric's scale included.
    void rowsKeepKeysExactlyAndRunNothingOfTheDatabase() {
        // noted adds a row to calls each time it runs, and the domain's check calls it, so any
        // check against the domain leaves a trace; TRUNCATE clears the three calls the inserts
        // made. amount is numeric(8,3), so both 1.500 and 1.5 are stored as 1.500, and the key
        // lists amount before c.
        const pgtest::Session server(database_->name());
        server.exec(s("DROP SCHEMA public CASCADE; CREATE SCHEMA public; "
                      "CREATE TABLE calls(n int);"
                      "CREATE FUNCTION noted(x text) RETURNS boolean LANGUAGE sql AS "
                      "$$ INSERT INTO calls VALUES (1) RETURNING true $$;"
                      "CREATE DOMAIN code AS varchar(6) CHECK (noted(VALUE));"
                      "CREATE TABLE rt(c code, amount numeric(8,3), v text, "
                      "PRIMARY KEY (amount, c));"
                      "INSERT INTO rt VALUES ('k1', 1.500, 'a b'), ('k2', 1.5, 'c'), "
                      "('k1', -0.001, NULL); TRUNCATE calls"));
        tw::cli::ToolEnvironment environment;
        environment.passwordVariable = pgtest::serverPassword();
        // No label is given, so the piece column is SPLITCOLUMN. The new table's name contains a
        // space and needs quoting.
        const auto run = fixture::runTool({s("--database"), database_->address(), s("--table"),
                                           s("rt"), s("--field"), s("v"), s("--separator"),
                                           s("space"), s("--into-rows"), s("rt pieces")},
                                          environment);
        QCOMPARE(run.code, 0);
        // The key columns come first, in the key's order (amount, then c), followed by Position
        // and the piece column.
        QVERIFY2(run.out.contains(s("Created table: rt pieces (amount, c, Position, SPLITCOLUMN)")),
                 qPrintable(run.out));
        // Zero calls show that the domain check never ran while the rows were copied.
        QCOMPARE(server.value(s("SELECT count(*) FROM calls")).toString(), s("0"));
        // The copy's c has varchar(6), the domain's base type, and not the domain itself.
        QCOMPARE(server
                     .value(s("SELECT format_type(atttypid, atttypmod) FROM pg_attribute "
                              "WHERE attrelid = '\"rt pieces\"'::regclass AND attname = 'c'"))
                     .toString(),
                 s("character varying(6)"));
        // Joining on both key columns matches each piece to its record. The k1 record at -0.001
        // has a null v and gives no pieces, so three rows come back.
        QCOMPARE(
            server.rows(s("SELECT r.c, r.amount::text, p.\"Position\"::text, p.\"SPLITCOLUMN\" "
                          "FROM rt r JOIN \"rt pieces\" p USING (amount, c) "
                          "ORDER BY 1, 2, 3")),
            (QList<QVariantList>{{s("k1"), s("1.500"), s("1"), s("a")},
                                 {s("k1"), s("1.500"), s("2"), s("b")},
                                 {s("k2"), s("1.500"), s("1"), s("c")}}));
    }
};

TARROWIND_TEST_GUILESS_MAIN(PostgresRefusalsTest)
#include "test_postgres_refusals.moc"

// Undo of a split on the server, through the command-line tool: the table comes back exactly
// (its live columns in order, with their types, and every row), undo refuses with the table
// unchanged whenever the table is no longer as the split left it, and what undo keeps is never
// read from a schema another role controls.
#include "PgFixture.h"
#include "TestBuildConfig.h"
#include "TestMain.h"
#include "TestNeeds.h"
#include "ToolRunner.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <memory>

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

// The table as a user sees it: the live columns with their types, then every row.
QList<QVariantList> snapshot(const pgtest::Session& server) {
    return server.rows(s("SELECT attname::text, format_type(atttypid, atttypmod), "
                         "attnotnull::text FROM pg_attribute WHERE attrelid = 'ut'::regclass "
                         "AND attnum > 0 AND NOT attisdropped ORDER BY attnum")) +
           server.rows(s("SELECT t::text FROM ut t ORDER BY 1"));
}

} // namespace

class PostgresUndoTest : public QObject {
    Q_OBJECT
    std::unique_ptr<pgtest::TestDatabase> database_;
    tw::cli::ToolEnvironment environment_;

    fixture::ToolResult tool(const QStringList& arguments) const {
        return fixture::runTool(QStringList{s("--database"), database_->address()} + arguments,
                                environment_);
    }
    fixture::ToolResult split(const QStringList& options) const {
        return tool(QStringList{s("--table"), s("ut"), s("--field"), s("v")} + options);
    }
    fixture::ToolResult undo(bool dryRun = false) const {
        QStringList arguments{s("--table"), s("ut"), s("--undo")};
        if (dryRun)
            arguments << s("--dry-run");
        return tool(arguments);
    }
    void makeTable(const pgtest::Session& server, const QString& key) const {
        server.exec(s("DROP TABLE IF EXISTS ut; DROP SCHEMA IF EXISTS tarrowind_undo CASCADE;"
                      "CREATE TABLE ut(%1, v text, n numeric(8,2) NOT NULL DEFAULT 0);"
                      "INSERT INTO ut SELECT %2, CASE g % 5 WHEN 0 THEN NULL WHEN 1 THEN '' "
                      "ELSE repeat('w' || g || ' ', g % 7) || 'x,y' END, g / 3.0 "
                      "FROM generate_series(1, 500) g")
                        .arg(key, key.contains(s("k text")) ? s("g, 'k' || g") : s("g")));
    }

  private slots:
    void initTestCase() {
        TARROWIND_REQUIRE_NEEDS();
        pgtest::clearClientEnvironment();
        database_ = std::make_unique<pgtest::TestDatabase>("undo");
        environment_.passwordVariable = pgtest::serverPassword();
    }
    void cleanupTestCase() { database_.reset(); }

    // Each run's undo gives back the table of before that run: a first split, then repeated
    // splits that drop more, the same or fewer columns than they add, some with cut options.
    void everySplitComesBackExactly_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("integer key") << s("id int PRIMARY KEY");
        QTest::newRow("two-column key") << s("id int, k text, PRIMARY KEY (k, id)");
    }
    void everySplitComesBackExactly() {
        QFETCH(QString, key);
        const pgtest::Session server(database_->name());
        makeTable(server, key);
        const QList<QStringList> runs{
            {s("--separator"), s("space"), s("--label"), s("P")},
            {s("--separator"), s("comma"), s("--label"), s("P")},
            {s("--separator"), s("space"), s("--label"), s("P"), s("--trim"), s("--drop-empty")},
            {s("--separator"), s("space"), s("--label"), s("Q"), s("--max-pieces"), s("2")},
        };
        for (const QStringList& run : runs) {
            const QList<QVariantList> before = snapshot(server);
            const auto done = split(run);
            QVERIFY2(done.code == 0, qPrintable(done.err));
            QVERIFY2(!done.err.contains(s("cannot be undone")), qPrintable(done.err));
            const QList<QVariantList> after = snapshot(server);
            QVERIFY(after != before);
            QVERIFY2(undo(true).code == 0, qPrintable(undo(true).err));
            QCOMPARE(snapshot(server), after); // the dry run changes nothing
            const auto undone = undo();
            QVERIFY2(undone.code == 0, qPrintable(undone.err));
            QCOMPARE(snapshot(server), before);
            const auto again = undo();
            QCOMPARE(again.code, 1);
            QVERIFY2(again.err.contains(s("undone already")), qPrintable(again.err));
            // Split again, so that the next run drops what this one added.
            QCOMPARE(split(run).code, 0);
        }
        QVERIFY(tool({s("--list-undo")}).out.contains(s("ut\t")));
        QCOMPARE(tool({s("--table"), s("ut"), s("--forget-undo")}).code, 0);
        QVERIFY(!tool({s("--list-undo")}).out.contains(s("ut\t")));
    }

    // A change after the split makes undo (and its dry run) refuse, and nothing changes.
    void refusesATableChangedSinceItsSplit_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a piece edited") << s("UPDATE ut SET \"P1\" = 'edited' WHERE id = 12")
                                        << s("is not the piece the split wrote");
        QTest::newRow("the field edited")
            << s("UPDATE ut SET v = 'other text' WHERE id = 13") << s("is not the piece");
        QTest::newRow("a column added") << s("ALTER TABLE ut ADD COLUMN extra int")
                                        << s("its columns are not those the split left");
        QTest::newRow("a new column dropped")
            << s("ALTER TABLE ut DROP COLUMN \"P2\"") << s("its columns are not those");
        QTest::newRow("a record added")
            << s("INSERT INTO ut(id, v) VALUES (9999, NULL)") << s("it has 501 records");
        QTest::newRow("a record whose old values are kept is gone")
            << s("DELETE FROM ut WHERE id = 12; INSERT INTO ut(id, v, \"P1\", \"P2\") "
                 "VALUES (9999, 'w12 w12 x,y', 'w12 w12 x', 'y')")
            << s("a record whose values undo keeps is gone");
        // The repeated run cuts at commas into fewer pieces: it leaves the first run's P3.
        QTest::newRow("a column the split left in place edited")
            << s("UPDATE ut SET \"P3\" = 'mine now' WHERE id = 12")
            << s("a column the split left in place was edited");
    }
    void refusesATableChangedSinceItsSplit() {
        QFETCH(QString, change);
        QFETCH(QString, expected);
        const pgtest::Session server(database_->name());
        makeTable(server, s("id int PRIMARY KEY"));
        const QStringList comma{s("--separator"), s("comma"), s("--label"), s("P")};
        QCOMPARE(split({s("--separator"), s("space"), s("--label"), s("P")}).code, 0);
        QCOMPARE(split(comma).code, 0); // a repeated run: the old columns' values are kept
        server.exec(change);
        const QList<QVariantList> changed = snapshot(server);
        const auto dry = undo(true);
        QCOMPARE(dry.code, 1);
        QVERIFY2(dry.err.contains(expected), qPrintable(dry.err));
        const auto run = undo();
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(expected), qPrintable(run.err));
        QCOMPARE(snapshot(server), changed);
    }

    // What undo could not put back exactly is not kept: the split runs and says so, and undo
    // then finds nothing to take back.
    void whatCannotComeBackExactlyIsNotKept_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no primary key")
            << s("ALTER TABLE ut DROP CONSTRAINT ut_pkey") << s("the table has none");
        QTest::newRow("an old column with a default")
            << s("ALTER TABLE ut ALTER COLUMN \"P1\" SET DEFAULT 'x'") << s("more than plain text");
        QTest::newRow("a column of the user's after the old ones")
            << s("ALTER TABLE ut ADD COLUMN later int") << s("more than plain text");
        QTest::newRow("inheritance children")
            << s("CREATE TABLE ut_child () INHERITS (ut)") << s("inheritance children");
    }
    void whatCannotComeBackExactlyIsNotKept() {
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        const pgtest::Session server(database_->name());
        server.exec(s("DROP TABLE IF EXISTS ut_child"));
        makeTable(server, s("id int PRIMARY KEY"));
        QCOMPARE(split({s("--separator"), s("space"), s("--label"), s("P")}).code, 0);
        server.exec(setup);
        const auto done = split({s("--separator"), s("comma"), s("--label"), s("P")});
        QCOMPARE(done.code, 0);
        QVERIFY2(done.err.contains(s("cannot be undone")) && done.err.contains(expected),
                 qPrintable(done.err));
        const auto refused = undo();
        QCOMPARE(refused.code, 1);
        QVERIFY2(refused.err.contains(s("No split of the table")), qPrintable(refused.err));
        server.exec(s("DROP TABLE IF EXISTS ut_child"));
    }

    // Undo is one transaction: killed at any moment, it leaves the table split or restored.
    void aKilledUndoLeavesTheSplitOrTheTableOfBefore() {
        const pgtest::Session server(database_->name());
        makeTable(server, s("id int PRIMARY KEY"));
        server.exec(s("INSERT INTO ut SELECT g, 'a b c ' || g, 0 FROM generate_series(501, 20000) "
                      "g"));
        const QStringList first{s("--separator"), s("space"), s("--label"), s("P")};
        QCOMPARE(split(first).code, 0);
        const QStringList repeated{s("--separator"), s("comma"), s("--label"), s("P")};
        QRandomGenerator random(20261209);
        int landed = 0;
        for (int kill = 0; kill < 4; ++kill) {
            const QList<QVariantList> before = snapshot(server);
            QCOMPARE(split(repeated).code, 0);
            const QList<QVariantList> after = snapshot(server);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(s("TARROWIND_PASSWORD"), pgtest::serverPassword());
            QProcess process;
            process.setProcessEnvironment(environment);
            process.start(s(TARROWIND_SPLIT_TOOL), {s("--database"), database_->address(),
                                                    s("--table"), s("ut"), s("--undo")});
            QVERIFY(process.waitForStarted());
            QThread::msleep(30 + random.bounded(300u));
            landed += process.state() == QProcess::Running ? 1 : 0;
            process.kill();
            process.waitForFinished();
            // The server notices the lost client and rolls back; wait until it has.
            for (int wait = 0; wait < 100 && server.value(s("SELECT count(*) FROM pg_locks l, "
                                                            "pg_class c WHERE l.relation = c.oid "
                                                            "AND c.relname = 'ut' AND l.pid <> "
                                                            "pg_backend_pid()"))
                                                     .toLongLong() > 0;
                 ++wait)
                QThread::msleep(50);
            const QList<QVariantList> now = snapshot(server);
            QVERIFY(now == before || now == after);
            if (now == after)
                QCOMPARE(undo().code, 0); // the next round starts from the table of before
            QCOMPARE(snapshot(server), before);
        }
        qInfo("%d of 4 kills landed while undo ran", landed);
    }

    // A schema of that name that another role owns, or where another role may create, is never
    // used: the split runs and cannot be undone, and nothing of it is read.
    void anotherRolesSchemaIsNeverUsed() {
        const pgtest::Session server(database_->name());
        makeTable(server, s("id int PRIMARY KEY"));
        const QString role = s("tw_undo_other_%1").arg(::getpid());
        server.exec(s("CREATE ROLE %1 NOLOGIN; CREATE SCHEMA tarrowind_undo; "
                      "GRANT CREATE ON SCHEMA tarrowind_undo TO %1")
                        .arg(role));
        const QList<QVariantList> before = snapshot(server);
        const auto done = split({s("--separator"), s("space"), s("--label"), s("P")});
        QCOMPARE(done.code, 0);
        QVERIFY2(done.err.contains(s("another role may create")), qPrintable(done.err));
        QVERIFY(snapshot(server) != before);
        QCOMPARE(server
                     .value(s("SELECT count(*) FROM pg_class WHERE relnamespace = "
                              "'tarrowind_undo'::regnamespace"))
                     .toLongLong(),
                 0);
        QCOMPARE(undo().code, 1);
        QVERIFY(tool({s("--list-undo")}).out.isEmpty());
        // The store's own list split as a table: it splits, and keeps nothing of itself.
        server.exec(s("ALTER SCHEMA tarrowind_undo OWNER TO CURRENT_USER; REVOKE CREATE ON SCHEMA "
                      "tarrowind_undo FROM %1")
                        .arg(role));
        QCOMPARE(split({s("--separator"), s("space"), s("--label"), s("P")}).code, 0);
        const auto own = tool({s("--table"), s("tarrowind_undo.splits"), s("--field"), s("kept"),
                               s("--separator"), s("comma"), s("--label"), s("K")});
        QCOMPARE(own.code, 0);
        QVERIFY2(own.err.contains(s("one of those that keep the undo")), qPrintable(own.err));
        QCOMPARE(undo().code, 0); // the split of ut is still kept, and undone
        QVERIFY(!tool({s("--list-undo")}).out.contains(s("splits")));
        server.exec(s("DROP SCHEMA tarrowind_undo CASCADE; DROP ROLE %1").arg(role));
    }
};

TARROWIND_TEST_GUILESS_MAIN(PostgresUndoTest)
#include "test_postgres_undo.moc"

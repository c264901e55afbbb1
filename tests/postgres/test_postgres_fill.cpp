// The fill is an UPDATE: other sessions' snapshots keep the table's rows, the table's row
// triggers fire (and one that raises undoes the run), logical replication carries the pieces;
// values that are not text keep their meaning, and the field's collation never moves a cut.
#include "PgFixture.h"
#include "TestMain.h"
#include "TestNeeds.h"
#include "ToolRunner.h"

#include <QThread>
#include <memory>

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

fixture::ToolResult tool(const QString& address, const QStringList& arguments) {
    tw::cli::ToolEnvironment environment;
    environment.passwordVariable = pgtest::serverPassword();
    return fixture::runTool(QStringList{s("--database"), address} + arguments, environment);
}

fixture::ToolResult splitSpace(const QString& address, const QString& table,
                               const QString& field = s("v")) {
    return tool(address, {s("--table"), table, s("--field"), field, s("--separator"), s("space")});
}

// Waits up to ten seconds for `query` to give `expected`.
bool eventually(const pgtest::Session& session, const QString& query, const QVariant& expected) {
    for (int tries = 0; tries < 100; ++tries) {
        if (session.value(query) == expected)
            return true;
        QThread::msleep(100);
    }
    return false;
}

} // namespace

class PostgresFillTest : public QObject {
    Q_OBJECT
    std::unique_ptr<pgtest::TestDatabase> database_;

  private slots:
    void initTestCase() {
        TARROWIND_REQUIRE_NEEDS();
        pgtest::clearClientEnvironment();
        database_ = std::make_unique<pgtest::TestDatabase>("fill");
    }
    void cleanupTestCase() { database_.reset(); }

    // A transaction whose snapshot predates the split still reads every row afterwards.
    void anEarlierSnapshotKeepsEveryRow() {
        const pgtest::Session server(database_->name());
        server.exec(
            s("CREATE TABLE snap(id int, v text); INSERT INTO snap "
              "SELECT g, 'a b' FROM generate_series(1, 1000) g; CREATE TABLE other(x int)"));
        const pgtest::Session reader(database_->name());
        reader.exec(s("BEGIN ISOLATION LEVEL REPEATABLE READ; SELECT count(*) FROM other"));
        const auto run = splitSpace(database_->address(), s("snap"));
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QCOMPARE(reader.value(s("SELECT count(*) FROM snap")), QVariant(s("1000")));
        reader.exec(s("COMMIT"));
        QCOMPARE(reader.value(s("SELECT count(*) FROM snap WHERE \"SPLITCOLUMN2\" = 'b'")),
                 QVariant(s("1000")));
    }

    // The row triggers fire as the SQLite engine fires them: once per record, seeing the
    // pieces; one that raises stops the run, and so does one that skips a record; nothing of
    // either run stays.
    void rowTriggersFire() {
        const pgtest::Session server(database_->name());
        server.exec(s(R"(
CREATE TABLE audited(id int, v text); INSERT INTO audited SELECT g, 'x' || g || ' y'
  FROM generate_series(1, 500) g;
CREATE TABLE audit(id int, piece text);
CREATE FUNCTION log_row() RETURNS trigger LANGUAGE plpgsql AS
  $$ BEGIN INSERT INTO public.audit VALUES (NEW.id, NEW."SPLITCOLUMN1"); RETURN NEW; END $$;
CREATE TRIGGER logged AFTER UPDATE ON audited FOR EACH ROW EXECUTE FUNCTION log_row();
CREATE TABLE guarded(id int, v text); INSERT INTO guarded VALUES (1, 'a b'), (2, 'c d');
CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS
  $$ BEGIN IF NEW.id = 2 THEN RAISE EXCEPTION 'guard says no'; END IF; RETURN NEW; END $$;
CREATE TRIGGER guard BEFORE UPDATE ON guarded FOR EACH ROW EXECUTE FUNCTION refuse();
CREATE TABLE skipping(id int, v text); INSERT INTO skipping VALUES (1, 'a b'), (2, 'c d');
CREATE FUNCTION skip_two() RETURNS trigger LANGUAGE plpgsql AS
  $$ BEGIN IF NEW.id = 2 THEN RETURN NULL; END IF; RETURN NEW; END $$;
CREATE TRIGGER skipper BEFORE UPDATE ON skipping FOR EACH ROW EXECUTE FUNCTION skip_two();
CREATE TABLE blanked(id int, v text); INSERT INTO blanked VALUES (1, 'a b'), (2, NULL);
CREATE TABLE blanked_kid() INHERITS (blanked); INSERT INTO blanked_kid VALUES (3, 'c'), (4, 'd');
CREATE FUNCTION blank_four() RETURNS trigger LANGUAGE plpgsql AS
  $$ BEGIN IF NEW.id = 4 THEN NEW."SPLITCOLUMN1" := NULL; END IF; RETURN NEW; END $$;
CREATE TRIGGER blanker BEFORE UPDATE ON blanked_kid FOR EACH ROW EXECUTE FUNCTION blank_four();
)"));
        const auto logged = splitSpace(database_->address(), s("audited"));
        QVERIFY2(logged.code == 0, qPrintable(logged.err));
        QCOMPARE(server.value(s("SELECT count(DISTINCT id) FROM audit "
                                "WHERE piece = 'x' || id")),
                 QVariant(s("500")));
        const auto guarded = splitSpace(database_->address(), s("guarded"));
        QVERIFY(guarded.code != 0);
        QVERIFY2(guarded.err.contains(s("guard says no")), qPrintable(guarded.err));
        QCOMPARE(server.value(s("SELECT count(*) FROM pg_attribute WHERE attrelid = "
                                "'guarded'::regclass AND attnum > 0")),
                 QVariant(s("2")));
        // A record the trigger kept from the UPDATE would be left without its pieces.
        const auto skipped = splitSpace(database_->address(), s("skipping"));
        QVERIFY(skipped.code != 0);
        QVERIFY2(skipped.err.contains(s("reached 1 of the 2")), qPrintable(skipped.err));
        QCOMPARE(server.value(s("SELECT count(*) FROM pg_attribute WHERE attrelid = "
                                "'skipping'::regclass AND attnum > 0")),
                 QVariant(s("2")));
        // The records written are the records that kept a piece, even where a trigger of a
        // child table took it out again after the counting found it.
        const auto blanked = splitSpace(database_->address(), s("blanked"));
        QVERIFY2(blanked.code == 0, qPrintable(blanked.err));
        QVERIFY2(blanked.out.contains(s("Records written: 2 of 4\n")), qPrintable(blanked.out));
    }

    // With a cut option the program cuts, and the pieces come back through a temporary table
    // in batches: still one UPDATE per record, in the run's one transaction. A row trigger sees
    // each record once, a child table's records are written, an earlier snapshot keeps every
    // row, and a name like the program's own temporary table's is a table like any other.
    void theProgramsCutIsAnUpdateToo() {
        const pgtest::Session server(database_->name());
        server.exec(s(R"(
CREATE TABLE tarrowind_split_pieces(id int, v text);
INSERT INTO tarrowind_split_pieces SELECT g, ' x' || g || ' ,, y ' FROM generate_series(1, 4000) g;
CREATE TABLE pieces_kid() INHERITS (tarrowind_split_pieces); INSERT INTO pieces_kid VALUES (4001, 'k, l');
CREATE TABLE noted(id int, piece text);
CREATE FUNCTION note_row() RETURNS trigger LANGUAGE plpgsql AS
  $$ BEGIN INSERT INTO public.noted VALUES (NEW.id, NEW."SPLITCOLUMN2"); RETURN NEW; END $$;
CREATE TRIGGER noted AFTER UPDATE ON tarrowind_split_pieces FOR EACH ROW
  EXECUTE FUNCTION note_row();
CREATE TABLE untouched(x int))"));
        const pgtest::Session reader(database_->name());
        reader.exec(s("BEGIN ISOLATION LEVEL REPEATABLE READ; SELECT count(*) FROM untouched"));
        const auto run = tool(database_->address(),
                              {s("--table"), s("tarrowind_split_pieces"), s("--field"), s("v"),
                               s("--separator"), s("comma"), s("--trim"), s("--drop-empty")});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(s("Records written: 4001 of 4001\n")), qPrintable(run.out));
        QCOMPARE(reader.value(s("SELECT count(*) FROM tarrowind_split_pieces")),
                 QVariant(s("4001")));
        reader.exec(s("COMMIT"));
        QCOMPARE(server.value(s("SELECT count(*) FROM noted WHERE piece = 'y'")),
                 QVariant(s("4000")));
        QCOMPARE(server.value(s("SELECT count(DISTINCT id) FROM noted")), QVariant(s("4000")));
        QCOMPARE(server.value(s("SELECT count(*) FROM tarrowind_split_pieces WHERE "
                                "\"SPLITCOLUMN1\" = 'x' || id AND \"SPLITCOLUMN2\" = 'y'")),
                 QVariant(s("4000")));
        QCOMPARE(server.value(s("SELECT \"SPLITCOLUMN2\" FROM pieces_kid")), QVariant(s("l")));
    }

    // The fill goes a chunk of pages at a time. With full pages every written row moves,
    // many into pages of later chunks and some into the table's new end: each record is still
    // written exactly once, seen by a row trigger, and a partitioned table's parts alike.
    void eachRecordIsWrittenOnceAcrossChunks() {
        const pgtest::Session server(database_->name());
        server.exec(s(R"(
CREATE TABLE crowded(id int, v text) WITH (fillfactor = 100);
INSERT INTO crowded SELECT g, 'x' || g || ' y' FROM generate_series(1, 60000) g;
DELETE FROM crowded WHERE id % 50 = 0;
CREATE TABLE seen(id int);
CREATE FUNCTION see_row() RETURNS trigger LANGUAGE plpgsql AS
  $$ BEGIN INSERT INTO public.seen VALUES (NEW.id); RETURN NEW; END $$;
CREATE TRIGGER seeing AFTER UPDATE ON crowded FOR EACH ROW EXECUTE FUNCTION see_row();
CREATE TABLE parted(id int, v text) PARTITION BY RANGE (id);
CREATE TABLE parted_low PARTITION OF parted FOR VALUES FROM (0) TO (1000);
CREATE TABLE parted_high PARTITION OF parted FOR VALUES FROM (1000) TO (100000);
INSERT INTO parted SELECT g, 'x' || g || ' y' FROM generate_series(1, 60000) g;
)"));
        server.exec(s("VACUUM crowded")); // room in every page, for rows to move into
        QVERIFY(server.value(s("SELECT pg_relation_size('crowded') / 8192")).toInt() > 300);
        const auto crowded = splitSpace(database_->address(), s("crowded"));
        QVERIFY2(crowded.code == 0, qPrintable(crowded.err));
        QCOMPARE(server.value(s("SELECT count(*) || ' ' || count(DISTINCT id) FROM seen")),
                 QVariant(s("58800 58800")));
        QCOMPARE(server.value(s("SELECT count(*) FROM crowded WHERE \"SPLITCOLUMN1\" = 'x' || id "
                                "AND \"SPLITCOLUMN2\" = 'y'")),
                 QVariant(s("58800")));
        const auto parted = splitSpace(database_->address(), s("parted"));
        QVERIFY2(parted.code == 0, qPrintable(parted.err));
        QCOMPARE(server.value(s("SELECT count(*) FROM parted WHERE \"SPLITCOLUMN1\" = 'x' || id")),
                 QVariant(s("60000")));
    }

    // A subscriber in another database of the server receives the pieces.
    void logicalReplicationCarriesThePieces() {
        const QString subscriberName = database_->name() + s("_sub");
        {
            const pgtest::Session admin;
            admin.exec(s("DROP DATABASE IF EXISTS %1").arg(subscriberName));
            admin.exec(s("CREATE DATABASE %1").arg(subscriberName));
        }
        const pgtest::Session publisher(database_->name());
        const pgtest::Session subscriber(subscriberName);
        const QString table = s("CREATE TABLE carried(id int PRIMARY KEY, v text");
        publisher.exec(table + s("); INSERT INTO carried SELECT g, 'p' || g || ' q' FROM "
                                 "generate_series(1, 200) g; CREATE PUBLICATION carrying FOR "
                                 "TABLE carried"));
        // The server does not replicate ALTER TABLE: the subscriber has the columns already.
        subscriber.exec(table + s(", \"SPLITCOLUMN1\" text, \"SPLITCOLUMN2\" text)"));
        // A slot made apart: CREATE SUBSCRIPTION would wait on its own cluster for itself.
        publisher.exec(s("SELECT pg_create_logical_replication_slot('carrying_slot', 'pgoutput')"));
        const QString host =
            QString(pgtest::serverAddress()).section(s("host="), 1).section('&', 0, 0);
        QString password = pgtest::serverPassword();
        password.replace(QLatin1Char('\''), s("\\'"));
        subscriber.exec(s("CREATE SUBSCRIPTION carrying CONNECTION 'host=%1 dbname=%2 "
                          "user=tarrowind password=%3' PUBLICATION carrying WITH (create_slot = "
                          "false, slot_name = 'carrying_slot')")
                            .arg(host, database_->name(), password));
        const bool copied =
            eventually(subscriber, s("SELECT count(*) FROM carried"), QVariant(s("200")));
        bool carried = false;
        if (copied) {
            const auto run = splitSpace(database_->address(), s("carried"));
            QVERIFY2(run.code == 0, qPrintable(run.err));
            carried = eventually(subscriber,
                                 s("SELECT count(*) FROM carried WHERE \"SPLITCOLUMN1\" = "
                                   "'p' || id AND \"SPLITCOLUMN2\" = 'q'"),
                                 QVariant(s("200")));
        }
        subscriber.exec(s("ALTER SUBSCRIPTION carrying DISABLE; ALTER SUBSCRIPTION carrying SET "
                          "(slot_name = NONE); DROP SUBSCRIPTION carrying"));
        eventually(publisher,
                   s("SELECT count(*) FROM pg_replication_slots WHERE active AND slot_name = "
                     "'carrying_slot'"),
                   QVariant(s("0")));
        publisher.exec(s("SELECT pg_drop_replication_slot(slot_name) FROM pg_replication_slots "
                         "WHERE database = current_database()"));
        {
            const pgtest::Session admin;
            admin.exec(s("DROP DATABASE %1 WITH (FORCE)").arg(subscriberName));
        }
        QVERIFY(copied);
        QVERIFY(carried);
    }

    // Values beyond the ordinary keep their meaning, the same in the dump and in the pieces;
    // a domain is read as the type at the bottom of its chain of domains.
    void valuesKeepTheirMeaning_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("literal");
        QTest::addColumn<QString>("expected");
        QTest::newRow("infinity") << s("float8") << s("Infinity") << s("Infinity");
        QTest::newRow("-infinity") << s("float8") << s("-Infinity") << s("-Infinity");
        QTest::newRow("nan") << s("float4") << s("NaN") << s("NaN");
        QTest::newRow("date BC") << s("date") << s("0044-03-15 BC") << s("0044-03-15 00:00:00 BC");
        QTest::newRow("date after 9999")
            << s("date") << s("12345-06-07") << s("12345-06-07 00:00:00");
        QTest::newRow("infinite date") << s("date") << s("infinity") << s("infinity");
        QTest::newRow("timestamp BC")
            << s("timestamp") << s("0001-12-31 23:59:58 BC") << s("0001-12-31 23:59:58 BC");
        QTest::newRow("-infinite timestamp")
            << s("timestamptz") << s("-infinity") << s("-infinity");
        QTest::newRow("domain over domain over boolean") << s("yes_no") << s("true") << s("True");
    }
    void valuesKeepTheirMeaning() {
        QFETCH(QString, type);
        QFETCH(QString, literal);
        QFETCH(QString, expected);
        static int round = 0;
        const QString table = s("kept%1").arg(++round);
        const pgtest::Session server(database_->name());
        server.exec(s("DO $$ BEGIN CREATE DOMAIN flag AS boolean; CREATE DOMAIN yes_no AS flag; "
                      "EXCEPTION WHEN duplicate_object THEN END $$"));
        server.exec(
            s("CREATE TABLE %1(v %2); INSERT INTO %1 VALUES ('%3')").arg(table, type, literal));
        const auto dump = tool(database_->address(), {s("--table"), table, s("--dump")});
        QCOMPARE(dump.code, 0);
        QCOMPARE(dump.out.trimmed().section(QLatin1Char('\n'), 1).remove(QLatin1Char('"')),
                 expected);
        const auto run =
            tool(database_->address(), {s("--table"), table, s("--field"), s("v"), s("--separator"),
                                        s("other"), s("--other"), s("\x01")});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QCOMPARE(server.value(s("SELECT \"SPLITCOLUMN1\" FROM %1").arg(table)), QVariant(expected));
    }
    void aDomainOverBinaryIsRefused() {
        const pgtest::Session server(database_->name());
        server.exec(s("CREATE DOMAIN blob AS bytea; CREATE DOMAIN blob2 AS blob;"
                      "CREATE TABLE blobs(v blob2); INSERT INTO blobs VALUES ('\\x0102')"));
        const auto run = splitSpace(database_->address(), s("blobs"));
        QVERIFY(run.code != 0);
        QCOMPARE(server.value(s("SELECT count(*) FROM pg_attribute WHERE attrelid = "
                                "'blobs'::regclass AND attnum > 0")),
                 QVariant(s("1")));
    }

    // A nondeterministic collation that takes "X" for "x" and ignores nothing else: the cut
    // still goes by the exact bytes, and so does the line-break replacement.
    void theCollationNeverMovesACut() {
        const pgtest::Session server(database_->name());
        server.exec(s("CREATE COLLATION caseless (provider = icu, locale = 'und-u-ks-level2', "
                      "deterministic = false);"
                      "CREATE TABLE folded(id int, v text COLLATE caseless);"
                      "INSERT INTO folded VALUES (1, 'aXbxc'), (2, E'one\\r\\ntwo')"));
        const auto byX = tool(database_->address(),
                              {s("--table"), s("folded"), s("--field"), s("v"), s("--separator"),
                               s("other"), s("--other"), s("x"), s("--label"), s("X")});
        QVERIFY2(byX.code == 0, qPrintable(byX.err));
        const auto byLine =
            tool(database_->address(), {s("--table"), s("folded"), s("--field"), s("v"),
                                        s("--separator"), s("line-break"), s("--label"), s("L")});
        QVERIFY2(byLine.code == 0, qPrintable(byLine.err));
        QCOMPARE(server.rows(s("SELECT \"X1\", \"X2\", \"L1\", \"L2\" FROM folded ORDER BY id")),
                 (QList<QVariantList>{{s("aXb"), s("c"), s("aXbxc"), QVariant()},
                                      {s("one\r\ntwo"), QVariant(), s("one"), s("two")}}));
    }
};

TARROWIND_TEST_GUILESS_MAIN(PostgresFillTest)
#include "test_postgres_fill.moc"

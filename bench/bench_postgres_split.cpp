// Times the split of a PostgreSQL table against the best hand-written SQL for the same job, on
// identical copies of one table in the same run:
//   hand      ALTER TABLE ... ADD COLUMN for each piece, then one UPDATE with split_part, in a
//             session of its own as psql would open it;
//   tarrowind the built tarrowind-split, as a person would run it (counting pass, column
//             changes and the one UPDATE on the server), with its peak memory.
// Each round makes fresh copies of one source table and times both, in turns; the best round
// of each counts (the machine is shared). Then one 8 MB value is split into 200 columns.
// Needs the test server: eval "$(bash scripts/pg-test-server.sh start)", then
//   build/release/bench/bench_postgres_split [ROWS [ROUNDS]]   (default 1,000,000 and 3)
#include "PgBench.h"

#include <QCoreApplication>

#include <algorithm>
#include <unistd.h>

using pgbench::exec;
using pgbench::seconds;

namespace {

// Names of one to four words (Unicode, quotes, some Null and empty), a city and a number:
// the same rows in every copy.
void makeSource(PGconn* conn, long rows) {
    exec(conn, QStringLiteral("DROP TABLE IF EXISTS bench_src, bench_hand, bench_tool"));
    exec(conn, QStringLiteral(
                   "CREATE TABLE bench_src AS SELECT g AS id, CASE WHEN g % 97 = 0 THEN NULL "
                   "WHEN g % 89 = 0 THEN '' ELSE concat_ws(' ', (ARRAY['Ann','Bo','O''Neil',"
                   "'José','Müller','D''Arcy','Chen','Silva'])[1 + g % 8], CASE WHEN g % 3 > 0 "
                   "THEN (ARRAY['Lee','van','Öztürk','Kim','Rossi'])[1 + g % 5] END, CASE WHEN "
                   "g % 5 = 0 THEN 'der' END, CASE WHEN g % 7 = 0 THEN 'Berg' END) END AS name, "
                   "'City ' || (g % 1000) AS city, g * 7 AS n FROM generate_series(1, %1) g")
                   .arg(rows));
}

void makeCopies(PGconn* conn) {
    exec(conn, QStringLiteral("DROP TABLE IF EXISTS bench_hand, bench_tool"));
    for (const char* copy : {"bench_hand", "bench_tool"}) {
        exec(conn, QStringLiteral("CREATE TABLE %1 AS TABLE bench_src").arg(QLatin1String(copy)));
        exec(conn, QStringLiteral("ALTER TABLE %1 ADD PRIMARY KEY (id)").arg(QLatin1String(copy)));
        exec(conn, QStringLiteral("VACUUM ANALYZE %1").arg(QLatin1String(copy)));
    }
    exec(conn, QStringLiteral("CHECKPOINT"));
}

// In a session of its own, as a person would type it into psql: a session that has run
// for a while (the one that made the copies) has the server's shared memory mapped already,
// which a new one, as the tool's is, maps page by page while it works.
double handWritten() {
    return seconds([&] {
        PGconn* conn = pgbench::connectToServer();
        exec(conn, QStringLiteral("BEGIN"));
        exec(conn, QStringLiteral("ALTER TABLE bench_hand ADD COLUMN s1 text, ADD COLUMN s2 "
                                  "text, ADD COLUMN s3 text, ADD COLUMN s4 text"));
        exec(conn, QStringLiteral("UPDATE bench_hand SET s1 = split_part(name, ' ', 1), "
                                  "s2 = split_part(name, ' ', 2), s3 = split_part(name, ' ', 3), "
                                  "s4 = split_part(name, ' ', 4)"));
        exec(conn, QStringLiteral("COMMIT"));
        PQfinish(conn);
    });
}

pgbench::ToolRun tool(const QString& table, const QString& field) {
    return pgbench::splitWithTool(table, field);
}

// Before each timed run: the server's dirty pages written out and the system's written to
// disk, so that neither run pays for writing back what the other left (at 10,000,000 rows the
// run that came second took up to half as long again).
void settle(PGconn* conn) {
    exec(conn, QStringLiteral("CHECKPOINT"));
    ::sync();
}

} // namespace

// One value of 8 MB: 200 words of 40,000 letters, one row.
double bigValue(PGconn* conn) {
    exec(conn, QStringLiteral("DROP TABLE IF EXISTS bench_big"));
    exec(conn, QStringLiteral("CREATE TABLE bench_big(id int PRIMARY KEY, v text); INSERT INTO "
                              "bench_big SELECT 1, string_agg(repeat(chr(97 + g % 26), 40000), "
                              "' ') FROM generate_series(1, 200) g"));
    const double took = tool(QStringLiteral("bench_big"), QStringLiteral("v")).seconds;
    exec(conn, QStringLiteral("DROP TABLE bench_big"));
    return took;
}

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    PGconn* conn = pgbench::connectToServer();
    std::printf("PostgreSQL split of %ld rows (name: 1-4 words, 4 pieces at most), best of %d\n",
                rows, rounds);
    std::fflush(stdout);
    makeSource(conn, rows);
    double hand = 1e30, ours = 1e30;
    long peakKb = 0;
    for (int round = 0; round < rounds; ++round) {
        makeCopies(conn);
        // In turns, so that neither always runs on a warmer or a busier machine.
        double handNow = 0;
        pgbench::ToolRun oursNow;
        const auto runHand = [&] {
            settle(conn);
            handNow = handWritten();
        };
        const auto runOurs = [&] {
            settle(conn);
            oursNow = tool(QStringLiteral("bench_tool"), QStringLiteral("name"));
        };
        if (round % 2 == 0) {
            runHand();
            runOurs();
        } else {
            runOurs();
            runHand();
        }
        std::printf("  round %d: hand %.2f s, tarrowind-split %.2f s\n", round + 1, handNow,
                    oursNow.seconds);
        std::fflush(stdout);
        hand = std::min(hand, handNow);
        ours = std::min(ours, oursNow.seconds);
        peakKb = std::max(peakKb, oursNow.peakKb);
    }
    std::printf("  hand-written ADD COLUMN + UPDATE split_part: %7.2f s\n", hand);
    std::printf("  tarrowind-split (count, ADD COLUMN, UPDATE): %7.2f s  peak %ld KiB  "
                "ratio %.2f\n",
                ours, peakKb, ours / hand);
    exec(conn, QStringLiteral("DROP TABLE bench_hand, bench_tool, bench_src"));
    std::printf("  one 8 MB value into 200 columns: %.2f s\n", bigValue(conn));
    PQfinish(conn);
    return 0;
}

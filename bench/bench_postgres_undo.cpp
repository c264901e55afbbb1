// What keeping a split's undo costs on PostgreSQL: the command-line split of one table with its
// undo kept, against the same split where the schema tarrowind_undo belongs to another role (so
// nothing is kept and the split goes on), on identical copies in the same run, in turns; the
// best round of each counts (the machine is shared). A first run keeps one row; a repeated run
// keeps the values of the columns it drops, by primary key. Then the undo of the repeated run.
// Needs the test server: eval "$(bash scripts/pg-test-server.sh start)", then
//   build/release/bench/bench_postgres_undo [ROWS [ROUNDS]]   (default 1,000,000 and 3)
#include "PgBench.h"

#include <QCoreApplication>

#include <algorithm>

using pgbench::exec;

namespace {

const QLatin1String otherRole("tarrowind_bench_other");

void makeSource(PGconn* conn, long rows) {
    exec(conn, QStringLiteral("DROP TABLE IF EXISTS undo_src, undo_keep, undo_none"));
    exec(conn, QStringLiteral("CREATE TABLE undo_src AS SELECT g AS id, concat_ws(' ', "
                              "(ARRAY['Ann','Bo','José','Chen'])[1 + g % 4], CASE WHEN g % 3 > 0 "
                              "THEN 'van' END, 'Berg' || g % 100) AS name, g * 7 AS n FROM "
                              "generate_series(1, %1) g")
                   .arg(rows));
    exec(conn, QStringLiteral("DO $$ BEGIN CREATE ROLE %1 NOLOGIN; EXCEPTION WHEN "
                              "duplicate_object THEN NULL; END $$")
                   .arg(otherRole));
    exec(conn, QStringLiteral("CREATE SCHEMA IF NOT EXISTS tarrowind_undo"));
}

void makeCopies(PGconn* conn) {
    exec(conn, QStringLiteral("DROP TABLE IF EXISTS undo_keep, undo_none"));
    for (const char* copy : {"undo_keep", "undo_none"}) {
        exec(conn, QStringLiteral("CREATE TABLE %1 AS TABLE undo_src").arg(QLatin1String(copy)));
        exec(conn, QStringLiteral("ALTER TABLE %1 ADD PRIMARY KEY (id)").arg(QLatin1String(copy)));
        exec(conn, QStringLiteral("VACUUM ANALYZE %1").arg(QLatin1String(copy)));
    }
    exec(conn, QStringLiteral("CHECKPOINT"));
}

// One split of the copy; without undo, the schema is another role's for the time of the run.
double split(PGconn* conn, bool keepUndo) {
    if (!keepUndo)
        exec(conn, QStringLiteral("ALTER SCHEMA tarrowind_undo OWNER TO %1").arg(otherRole));
    const pgbench::ToolRun run =
        pgbench::splitWithTool(keepUndo ? QStringLiteral("undo_keep") : QStringLiteral("undo_none"),
                               QStringLiteral("name"));
    if (!keepUndo)
        exec(conn, QStringLiteral("ALTER SCHEMA tarrowind_undo OWNER TO CURRENT_USER"));
    if (keepUndo == run.errors.contains(QStringLiteral("cannot be undone"))) {
        std::fprintf(stderr, "the undo was %s kept: %s\n", keepUndo ? "not" : "still",
                     qPrintable(run.errors));
        std::exit(5);
    }
    return run.seconds;
}

struct Best {
    double first[2] = {1e30, 1e30}; // without, with the undo
    double repeated[2] = {1e30, 1e30};
    double undo = 1e30;
};

void round(PGconn* conn, int number, Best& best) {
    makeCopies(conn);
    double first[2], repeated[2];
    for (int turn = 0; turn < 2; ++turn) {
        const int keep = (number + turn) % 2; // in turns: neither always runs first
        first[keep] = split(conn, keep == 1);
    }
    for (int turn = 0; turn < 2; ++turn) {
        const int keep = (number + turn) % 2;
        repeated[keep] = split(conn, keep == 1);
    }
    const double undo = pgbench::runTool({QStringLiteral("--table"), QStringLiteral("undo_keep"),
                                          QStringLiteral("--undo")})
                            .seconds;
    std::printf("  round %d: first %.2f / %.2f s, repeated %.2f / %.2f s (without / with), "
                "undo %.2f s\n",
                number + 1, first[0], first[1], repeated[0], repeated[1], undo);
    std::fflush(stdout);
    for (int keep = 0; keep < 2; ++keep) {
        best.first[keep] = std::min(best.first[keep], first[keep]);
        best.repeated[keep] = std::min(best.repeated[keep], repeated[keep]);
    }
    best.undo = std::min(best.undo, undo);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    PGconn* conn = pgbench::connectToServer();
    std::printf("PostgreSQL split of %ld rows with and without its undo kept, best of %d\n", rows,
                rounds);
    exec(conn, QStringLiteral("SET client_min_messages = warning"));
    makeSource(conn, rows);
    Best best;
    for (int number = 0; number < rounds; ++number)
        round(conn, number, best);
    std::printf("  first run:    %.2f s without, %.2f s with the undo: ratio %.3f\n", best.first[0],
                best.first[1], best.first[1] / best.first[0]);
    std::printf("  repeated run: %.2f s without, %.2f s with the undo: ratio %.3f\n",
                best.repeated[0], best.repeated[1], best.repeated[1] / best.repeated[0]);
    std::printf("  undo of the repeated run: %.2f s\n", best.undo);
    exec(conn, QStringLiteral("DROP TABLE undo_keep, undo_none, undo_src"));
    PQfinish(conn);
    return 0;
}

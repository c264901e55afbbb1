#pragma once

// What the PostgreSQL benchmarks share: a connection to the test server
// (eval "$(bash scripts/pg-test-server.sh start)"), statements that stop the benchmark when they
// fail, timing, and the built tarrowind-split run as a person would run it.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <libpq-fe.h>
#include <sys/resource.h>

namespace pgbench {

inline PGconn* connectToServer() {
    const QByteArray uri = qgetenv("TARROWIND_TEST_PG");
    const QByteArray password = qgetenv("TARROWIND_TEST_PG_PASSWORD");
    if (uri.isEmpty()) {
        std::fprintf(stderr, "TARROWIND_TEST_PG is not set: start scripts/pg-test-server.sh\n");
        std::exit(2);
    }
    const char* keys[] = {"dbname", "password", nullptr};
    const char* values[] = {uri.constData(), password.constData(), nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 1);
    if (PQstatus(conn) != CONNECTION_OK) {
        std::fprintf(stderr, "%s", PQerrorMessage(conn));
        std::exit(2);
    }
    return conn;
}

inline void exec(PGconn* conn, const QString& sql) {
    PGresult* result = PQexec(conn, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "%s in: %s\n", PQerrorMessage(conn), sql.toUtf8().constData());
        std::exit(3);
    }
    PQclear(result);
}

inline double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct ToolRun {
    double seconds = 0;
    long peakKb = 0; // the largest of all the tool runs so far
    QString errors;
};

// Runs the built tool on the test server's database with `arguments` after --database.
inline ToolRun runTool(const QStringList& arguments) {
    ToolRun run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARROWIND_PASSWORD"),
                       environment.value(QStringLiteral("TARROWIND_TEST_PG_PASSWORD")));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    run.seconds = seconds([&] {
        process.start(QStringLiteral(TARROWIND_SPLIT_TOOL),
                      QStringList{QStringLiteral("--database"),
                                  environment.value(QStringLiteral("TARROWIND_TEST_PG"))} +
                          arguments);
        process.waitForFinished(-1);
    });
    run.errors = QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "tarrowind-split failed: %s\n", qPrintable(run.errors));
        std::exit(4);
    }
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    run.peakKb = usage.ru_maxrss;
    return run;
}

// Splits `field` of `table` at spaces.
inline ToolRun splitWithTool(const QString& table, const QString& field) {
    return runTool({QStringLiteral("--table"), table, QStringLiteral("--field"), field,
                    QStringLiteral("--separator"), QStringLiteral("space")});
}

} // namespace pgbench

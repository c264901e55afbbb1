// Times the command-line split of one SQLite table with the cut options against the plain
// split of the same table, on fresh copies in the same run, in turns; the best round of each
// counts (the machine is shared):
//   plain     --separator space
//   limited   --separator space --trim --drop-empty --max-pieces 3
//   quoted    --separator space --quote '"'
//   build/release/bench/bench_split_options [ROWS [ROUNDS]]   (default 1,000,000 and 3)
#include "PeopleTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

namespace {

struct Mode {
    const char* name;
    QStringList options;
};

double timedSplit(const QString& path, const QStringList& options) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    const auto start = std::chrono::steady_clock::now();
    process.start(QStringLiteral(TARROWIND_SPLIT_TOOL),
                  QStringList{QStringLiteral("--database"), path, QStringLiteral("--table"),
                              QStringLiteral("People"), QStringLiteral("--field"),
                              QStringLiteral("FullName"), QStringLiteral("--separator"),
                              QStringLiteral("space")} +
                      options);
    process.waitForFinished(-1);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "tarrowind-split failed\n");
        std::exit(4);
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    QTemporaryDir dir;
    const QString source = QDir(dir.path()).filePath(QStringLiteral("source.db"));
    bench::makeTable(source, rows);
    const Mode modes[] = {
        {"plain", {}},
        {"limited",
         {QStringLiteral("--trim"), QStringLiteral("--drop-empty"), QStringLiteral("--max-pieces"),
          QStringLiteral("3")}},
        {"quoted", {QStringLiteral("--quote"), QStringLiteral("\"")}},
    };
    std::map<std::string, double> best;
    for (int round = 1; round <= rounds; ++round) {
        std::printf("  round %d:", round);
        for (const Mode& mode : modes) {
            const QString copy = QDir(dir.path()).filePath(QStringLiteral("copy.db"));
            QFile::remove(copy);
            QFile::copy(source, copy);
            const double seconds = timedSplit(copy, mode.options);
            std::printf(" %s %.2f s", mode.name, seconds);
            auto [at, added] = best.emplace(mode.name, seconds);
            if (!added)
                at->second = std::min(at->second, seconds);
        }
        std::printf("\n");
    }
    std::printf("%d rows, best of %d rounds:\n", rows, rounds);
    for (const Mode& mode : modes)
        std::printf("  %-8s %.2f s  ratio %.2f\n", mode.name, best[mode.name],
                    best[mode.name] / best["plain"]);
    return 0;
}

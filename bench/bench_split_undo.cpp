// What keeping a split's undo costs: the command-line split of one SQLite table with its undo
// kept, against the same split where the undo file's name is taken by a folder (so nothing is
// kept and the split goes on), on fresh copies in the same run, in turns; the best round of
// each counts (the machine is shared). A first run keeps almost nothing; a repeated run keeps
// the values of the columns it drops.
//   build/release/bench/bench_split_undo [ROWS [ROUNDS]]   (default 1,000,000 and 3)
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
#include <string>

namespace {

double timedSplit(const QString& path) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const auto start = std::chrono::steady_clock::now();
    process.start(QStringLiteral(TARROWIND_SPLIT_TOOL),
                  {QStringLiteral("--database"), path, QStringLiteral("--table"),
                   QStringLiteral("People"), QStringLiteral("--field"), QStringLiteral("FullName"),
                   QStringLiteral("--separator"), QStringLiteral("space")});
    process.waitForFinished(-1);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "tarrowind-split failed\n");
        std::exit(4);
    }
    return seconds;
}

struct Mode {
    const char* name;
    bool repeated;
    bool keepUndo;
};

// A fresh copy of `source`; without undo, a folder holds the undo file's name.
QString freshCopy(const QTemporaryDir& dir, const QString& source, bool keepUndo) {
    const QString copy = QDir(dir.path()).filePath(QStringLiteral("copy.db"));
    const QString undo = copy + QStringLiteral(".tarrowind-undo");
    QFile::remove(copy);
    QFile::remove(undo);
    QDir(undo).removeRecursively();
    QFile::copy(source, copy);
    if (!keepUndo)
        QDir().mkdir(undo);
    return copy;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    QTemporaryDir dir;
    const QString first = QDir(dir.path()).filePath(QStringLiteral("first.db"));
    bench::makeTable(first, rows);
    const QString repeated = QDir(dir.path()).filePath(QStringLiteral("repeated.db"));
    QFile::copy(first, repeated);
    timedSplit(repeated); // its columns are the ones a repeated run drops
    QFile::remove(repeated + QStringLiteral(".tarrowind-undo"));
    const Mode modes[] = {{"first, without undo", false, false},
                          {"first, with undo", false, true},
                          {"repeated, without undo", true, false},
                          {"repeated, with undo", true, true}};
    std::map<std::string, double> best;
    for (int round = 1; round <= rounds; ++round) {
        std::printf("  round %d:", round);
        for (const Mode& mode : modes) {
            const double seconds =
                timedSplit(freshCopy(dir, mode.repeated ? repeated : first, mode.keepUndo));
            std::printf("  %s %.2f s", mode.name, seconds);
            auto [at, added] = best.emplace(mode.name, seconds);
            if (!added)
                at->second = std::min(at->second, seconds);
        }
        std::printf("\n");
    }
    std::printf("%d rows, best of %d rounds:\n", rows, rounds);
    for (const Mode& mode : modes)
        std::printf("  %-24s %.2f s\n", mode.name, best[mode.name]);
    std::printf("  undo costs: first run %.3fx, repeated run %.3fx\n",
                best["first, with undo"] / best["first, without undo"],
                best["repeated, with undo"] / best["repeated, without undo"]);
    return 0;
}

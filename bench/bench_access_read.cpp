// Reads every row of every plain table of the largest shared Access files with our engine
// and with mdb-export (mdbtools), and prints the seconds of each and their ratio.
//   bench_access_read [files...]
// By default: the five largest shared files, and the five that hold the most values (the
// largest files are mostly empty pages, so they alone would measure little but start-up).
#include "engine/EngineError.h"
#include "engine/EngineRegistry.h"
#include "engines/BuiltInEngines.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>
#include <algorithm>

using namespace tw::engine;

namespace {

// Each reader goes over each file this many times; the printed seconds are the sum of all rounds,
// while the value count is divided back to one round.
constexpr int rounds = 5;

// Collects every .mdb and .accdb file under the test data's access folder and its subfolders,
// sorts them by byte size with the largest first, and keeps the first count paths; with fewer
// files than count, mid returns all of them.
QStringList largestSharedFiles(int count) {
    QFileInfoList files;
    QDirIterator it(QStringLiteral(TARROWIND_TESTDATA "/access"),
                    {QStringLiteral("*.mdb"), QStringLiteral("*.accdb")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QFileInfo(it.next());
    std::sort(files.begin(), files.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.size() > b.size(); });
    QStringList paths;
    for (const QFileInfo& file : files.mid(0, count))
        paths << file.absoluteFilePath();
    return paths;
}

// Listed once and before any timing, so that mdb-export is given the same tables the engine reads,
// and its time does not include the listing.
QStringList plainTables(const QString& path) {
    QStringList names;
    for (const TableEntry& entry : openDatabase({path, {}, false})->tables())
        if (entry.type == QLatin1String("TABLE"))
            names << entry.name;
    return names;
}

// Opens the file anew on each call and counts the non-Null values over all plain tables; main sums
// the counts over the rounds and prints the count of one round.
qint64 readWithEngine(const QString& path) {
    qint64 values = 0;
    auto backend = openDatabase({path, {}, false});
    for (const TableEntry& entry : backend->tables()) {
        if (entry.type != QLatin1String("TABLE"))
            continue;
        auto cursor = backend->readRows({{QString(), entry.name}, {}});
        while (cursor->next())
            for (int c = 0; c < cursor->columnCount(); ++c)
                values += cursor->value(c).isNull() ? 0 : 1;
    }
    return values;
}

// Runs one mdb-export process for each table, so its time includes a process start for each table;
// the output is discarded, and waitForFinished(-1) waits with no time limit.
void readWithMdbExport(const QString& path, const QStringList& tables) {
    for (const QString& table : tables) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(QStringLiteral("mdb-export"), {path, table});
        process.waitForFinished(-1);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Registered before any call to openDatabase, which depends on the registered engines to open
    // a file.
    tw::engines::registerBuiltInEngines();
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QStringList files = app.arguments().mid(1);
    if (files.isEmpty()) {
        // With no arguments, the list is the five largest files followed by the five fixed names
        // below.
        files = largestSharedFiles(5);
        for (const char* name :
             {"testIndexCodesV1997.mdb", "compIndexTestV2003.mdb", "bigIndexTestV2010.accdb",
              "test2V2003.mdb", "v2016/longtext.accdb"})
            files << QStringLiteral(TARROWIND_TESTDATA "/access/") + QString::fromLatin1(name);
    }

    double oursTotal = 0;
    double theirsTotal = 0;
    out << QStringLiteral("%1 %2 %3 %4\n")
               .arg(QStringLiteral("file"), -36)
               .arg(QStringLiteral("ours s"), 9)
               .arg(QStringLiteral("mdb-export s"), 13)
               .arg(QStringLiteral("ratio"), 7);
    for (const QString& path : files) {
        try {
            const QStringList tables = plainTables(path);
            QElapsedTimer timer;
            // Our time covers opening, listing and reading in every round; the table listing above
            // is not timed.
            timer.start();
            qint64 values = 0;
            for (int r = 0; r < rounds; ++r)
                values += readWithEngine(path);
            const double ours = double(timer.nsecsElapsed()) / 1e9;
            timer.restart();
            for (int r = 0; r < rounds; ++r)
                readWithMdbExport(path, tables);
            const double theirs = double(timer.nsecsElapsed()) / 1e9;
            oursTotal += ours;
            theirsTotal += theirs;
            out << QStringLiteral("%1 %2 %3 %4x  (%5 values)\n")
                       .arg(QFileInfo(path).fileName(), -36)
                       .arg(ours, 9, 'f', 3)
                       .arg(theirs, 13, 'f', 3)
                       .arg(theirs / std::max(ours, 1e-9), 7, 'f', 1)
                       .arg(values / rounds);
        } catch (const EngineError& error) {
            // A file whose open or read throws prints its message, adds nothing to the totals, and
            // the run goes on with the next file.
            out << QFileInfo(path).fileName() << ": " << error.description() << "\n";
        }
    }
    // The totals hold only the files that were measured without an error.
    out << QStringLiteral("%1 %2 %3 %4x  (%5 rounds each)\n")
               .arg(QStringLiteral("total"), -36)
               .arg(oursTotal, 9, 'f', 3)
               .arg(theirsTotal, 13, 'f', 3)
               .arg(theirsTotal / std::max(oursTotal, 1e-9), 7, 'f', 1)
               .arg(rounds);
    return 0;
}

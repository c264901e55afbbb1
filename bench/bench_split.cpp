// Times the split on SQLite tables of 10,000, 100,000 and 1,000,000 realistic rows, each way in
// a process of its own so that its peak memory can be read:
//   tool      the built tarrowind-split, as a person would run it;
//   wizard    the same run in this process through a page that repaints like the wizard's;
//   floor     one UPDATE statement with a split function registered in SQLite;
//   original  (10,000 rows only) one UPDATE per piece found by value, one transaction each,
//             with the separators first replaced by a marker.
// Prints seconds, rows per second, peak memory and the ratios to the floor.
//
#include "ChildMeasure.h"
#include "engines/BuiltInEngines.h"
#include "split/Cutter.h"
#include "split/SplitRun.h"

#include "PeopleTable.h"
#include "core/ErrorReport.h"
#include "core/UserMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <map>
#include <random>
#include <sqlite3.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using bench::check;
using bench::exec;
using bench::makeTable;

// Times four ways of splitting the FullName column of a generated People table by spaces and
// prints how each compares with the floor. For each row count, main builds one pristine table and
// gives every attempt a fresh copy of it, because a split adds columns to the file it works on.
// Each way runs in a child through inChild, which hands back a Measure with seconds, peak memory
// and success; the fastest of three attempts is kept. The original way runs once under a time
// budget and reports through a file how much of its work it finished, so main can scale its time
// up. runToolProcess replaces the child with the built tool, its output sent to /dev/null, and
// reaches its return of 127 only if execl fails.
int runToolProcess(const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    const int devNull = ::open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
    execl(TARROWIND_SPLIT_TOOL, "tarrowind-split", "--database", file.constData(), "--table",
          "People", "--field", "FullName", "--separator", "space", static_cast<char*>(nullptr));
    return 127;
}

// A page that costs what the wizard's costs: the bar's text is built at every repaint, and
// every yield lets the event loop run.
class RepaintingPage final : public tw::split::SplitView {
  public:
    void setProgressValue(double percent) override { value_ = percent; }
    void setProgressText(std::function<QString()> text) override { text_ = std::move(text); }
    // Building the text on every call is what carries the repaint's cost; the method always
    // returns true.
    bool yield() override {
        if (text_)
            shown_ = text_();
        QCoreApplication::processEvents();
        return true;
    }

  private:
    double value_ = 0;
    std::function<QString()> text_;
    QString shown_;
};

// Any error report or message sets failed, and runWizard then exits with 1 even if the outcome
// says the run finished.
class Silent final : public tw::core::ErrorReporter, public tw::core::UserMessages {
  public:
    void ErrorReport(const QString&, int, const QString&) override { failed = true; }
    void showMessage(const QString&) override { failed = true; }
    bool failed = false;
};

int runWizard(const QString& path) {
    RepaintingPage page;
    Silent reports;
    tw::split::SplitRequest request;
    request.location = {path, QString()};
    request.table = QStringLiteral("People");
    request.fieldList = QStringLiteral("`FullName`");
    const auto outcome = tw::split::runSplit(request, page, reports, reports);
    // 0 only when the run finished and nothing was reported.
    return outcome.finished && !reports.failed ? 0 : 1;
}

// The floor: the same cutting as a function inside SQLite, called by one UPDATE statement.
struct PieceFunction {
    tw::split::Cutter cutter{tw::split::Separator::Space, QString()};
    // The value whose pieces are cached in pieces; pieceOf cuts into this copy so that the views
    // in pieces outlive SQLite's text buffer for the current row.
    std::string last;
    std::vector<std::string_view> pieces;
};

// piece(text, index) returns SQL NULL for a NULL text or an index past the last piece, since no
// result is set. The UPDATE calls it once per new column on the same FullName, so only the first
// call for a row cuts and the rest reuse the cache.
void pieceOf(sqlite3_context* context, int, sqlite3_value** arguments) {
    auto* function = static_cast<PieceFunction*>(sqlite3_user_data(context));
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const auto index = std::size_t(sqlite3_value_int(arguments[1]));
    if (!text)
        return;
    const std::string_view value(text, std::size_t(sqlite3_value_bytes(arguments[0])));
    // The empty check forces a cut when nothing is cached, for instance for an empty value that
    // matches the initially empty last.
    if (value != function->last || function->pieces.empty()) {
        function->last.assign(value);
        function->cutter.cut(function->last, function->pieces);
    }
    if (index < function->pieces.size())
        sqlite3_result_text64(context, function->pieces[index].data(),
                              function->pieces[index].size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// pieces(text) counts the pieces, with a NULL value cut as an empty string. Its pieces view
// SQLite's buffer rather than last, so it clears last to stop pieceOf from trusting that cache.
void countOf(sqlite3_context* context, int, sqlite3_value** arguments) {
    auto* function = static_cast<PieceFunction*>(sqlite3_user_data(context));
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const std::string_view value(text ? text : "", std::size_t(sqlite3_value_bytes(arguments[0])));
    function->cutter.cut(value, function->pieces);
    function->last.clear();
    sqlite3_result_int64(context, sqlite3_int64(function->pieces.size()));
}

int runFloor(const QString& path) {
    sqlite3* db = nullptr;
    check(sqlite3_open(QFile::encodeName(path).constData(), &db), db, "open");
    PieceFunction function;
    sqlite3_create_function(db, "piece", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &function, pieceOf,
                            nullptr, nullptr);
    sqlite3_create_function(db, "pieces", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &function, countOf,
                            nullptr, nullptr);
    // Counting, adding the columns and the UPDATE all run in this one transaction, committed at
    // the end.
    exec(db, "BEGIN IMMEDIATE");
    sqlite3_stmt* widest = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT max(pieces(FullName)) FROM People", -1, &widest, nullptr),
          db, "count");
    check(sqlite3_step(widest), db, "count");
    // On an empty table max() gives NULL, read as 0, so at least one column is still added.
    const int columns = std::max(1, sqlite3_column_int(widest, 0));
    sqlite3_finalize(widest);
    std::string update = "UPDATE People SET ";
    // With columns = 3 this builds: UPDATE People SET SPLITCOLUMN1 = piece(FullName, 0),
    // SPLITCOLUMN2 = piece(FullName, 1), SPLITCOLUMN3 = piece(FullName, 2).
    for (int c = 1; c <= columns; ++c) {
        exec(db, "ALTER TABLE People ADD COLUMN SPLITCOLUMN" + std::to_string(c) + " VARCHAR");
        update += (c > 1 ? ", " : "") + std::string("SPLITCOLUMN") + std::to_string(c) +
                  " = piece(FullName, " + std::to_string(c - 1) + ")";
    }
    exec(db, update);
    exec(db, "COMMIT");
    sqlite3_close(db);
    return 0;
}

// Doubles single quotes for an SQL literal, so O'Brien becomes O''Brien.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out;
}

// The first design: every value held twice, a marker, one UPDATE per piece found by value,
// each its own transaction.
// Stops after `budget` seconds and writes how many of its statements it ran to `report`: its
// statements cost the same each, so the whole time is that share scaled up.
int runOriginal(const QString& path, double budget, const QString& report) {
    const auto started = std::chrono::steady_clock::now();
    const std::string marker = "|myseparatorz4|";
    sqlite3* db = nullptr;
    check(sqlite3_open(QFile::encodeName(path).constData(), &db), db, "open");
    std::vector<std::string> values;
    std::vector<std::string> marked;
    sqlite3_stmt* read = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT `FullName` FROM `People`", -1, &read, nullptr), db,
          "read");
    while (sqlite3_step(read) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
        values.emplace_back(text ? text : "");
    }
    sqlite3_finalize(read);
    std::vector<std::vector<std::string>> pieces;
    // Starts at 1, so one column is added even when every value is empty.
    std::size_t widest = 1;
    for (const std::string& value : values) {
        std::string m;
        // Each space becomes the marker, and the loop below cuts on the marker again. "a  b"
        // becomes a, marker, marker, b and cuts into "a", "" and "b"; an empty value gives no
        // pieces.
        for (char c : value)
            m += c == ' ' ? marker : std::string(1, c);
        marked.push_back(m);
        std::vector<std::string> cut;
        for (std::size_t start = 0; !m.empty();) {
            const std::size_t at = m.find(marker, start);
            cut.push_back(
                m.substr(start, at == std::string::npos ? std::string::npos : at - start));
            if (at == std::string::npos)
                break;
            start = at + marker.size();
        }
        widest = std::max(widest, cut.size());
        pieces.push_back(cut);
    }
    for (std::size_t k = 1; k <= widest; ++k)
        exec(db, "ALTER TABLE [People] ADD COLUMN [SPLITCOLUMN" + std::to_string(k) + "] VARCHAR");
    std::size_t total = 0;
    // total counts every UPDATE the full run would issue, so the share that was run can be scaled
    // up.
    for (const auto& cut : pieces)
        total += cut.size();
    std::size_t done = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // There is no BEGIN, so each UPDATE commits on its own, and the WHERE on the value
        // rewrites every row that shares a name. The budget is checked only after a row's pieces,
        // so the run can overshoot it by one row.
        for (std::size_t m = 0; m < pieces[i].size(); ++m, ++done)
            exec(db, "UPDATE `People` SET SPLITCOLUMN" + std::to_string(m + 1) + "='" +
                         escaped(pieces[i][m]) + "' WHERE `FullName` = '" + escaped(values[i]) +
                         "'");
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() >
            budget)
            break;
    }
    sqlite3_close(db);
    QFile file(report);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    // The report is "done total", which main reads back by splitting on the space.
    file.write(QByteArray::number(qulonglong(done)) + ' ' + QByteArray::number(qulonglong(total)));
    return 0;
}

// Gives rows per second and the ratio to the floor's seconds, and marks a Measure whose ok is
// false as FAILED.
void print(const char* way, int rows, const Measure& measure, double floor) {
    std::printf("  %-9s %9.3f s %12.0f rows/s %8.1f MB peak  %7.2f x floor%s\n", way,
                measure.seconds, rows / measure.seconds, double(measure.peakKb) / 1024.0,
                measure.seconds / floor, measure.ok ? "" : "  FAILED");
}

constexpr double originalBudget = 30.0;

// "--rows 500,2000" gives {500, 2000}. Without --rows, or with nothing after it, the defaults are
// used, and a part that is not a number becomes 0 through toInt.
std::vector<int> rowCounts(const QStringList& arguments) {
    const int at = int(arguments.indexOf(QStringLiteral("--rows")));
    if (at < 0 || at + 1 >= arguments.size())
        return {10000, 100000, 1000000};
    std::vector<int> counts;
    for (const QString& count : arguments.at(at + 1).split(QLatin1Char(',')))
        counts.push_back(count.toInt());
    return counts;
}

} // namespace

int main(int argc, char* argv[]) {
    tw::engines::registerBuiltInEngines();
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    std::printf("Split benchmark (separator: space; times include the counting pass, the new "
                "columns and the commit)\n");
    for (const int rows : rowCounts(QCoreApplication::arguments())) {
        const QString pristine = dir.filePath(QStringLiteral("pristine-%1.db").arg(rows));
        makeTable(pristine, rows);
        // Removing before copying matters because QFile::copy does not overwrite an existing file.
        const auto fresh = [&](const char* way) {
            const QString path =
                dir.filePath(QStringLiteral("%1-%2.db").arg(QLatin1String(way)).arg(rows));
            QFile::remove(path);
            QFile::copy(pristine, path);
            return path;
        };
        // The best of three runs each: other work on the machine only ever adds time.
        const auto best = [&](const char* way, const std::function<int(const QString&)>& run) {
            Measure fastest;
            for (int attempt = 0; attempt < 3; ++attempt) {
                const QString path = fresh(way);
                const Measure measure = inChild([&] { return run(path); });
                if (attempt == 0 || measure.seconds < fastest.seconds)
                    fastest = measure;
            }
            return fastest;
        };
        // The ways are measured in the order floor, wizard, tool but printed as floor, tool,
        // wizard.
        const Measure floor = best("floor", runFloor);
        const Measure wizard = best("wizard", runWizard);
        const Measure tool = best("tool", runToolProcess);
        std::printf("%d rows\n", rows);
        print("floor", rows, floor, floor.seconds);
        print("tool", rows, tool, floor.seconds);
        print("wizard", rows, wizard, floor.seconds);
        std::printf("  wizard / tool: %.2f\n", wizard.seconds / tool.seconds);
        // The original way runs only for small tables, and only once rather than best of three.
        if (rows <= 10000) {
            const QString originalPath = fresh("original");
            const QString report = dir.filePath(QStringLiteral("original-share"));
            Measure original =
                inChild([&] { return runOriginal(originalPath, originalBudget, report); });
            QFile share(report);
            if (share.open(QIODevice::ReadOnly)) {
                const QList<QByteArray> counts = share.readAll().split(' ');
                const double done = counts.value(0).toDouble();
                const double total = counts.value(1).toDouble();
                // For example, 5,000 of 20,000 statements in 30 s is scaled to 120 s. A run that
                // finished, or a missing report, leaves the time as measured.
                if (done > 0 && done < total) {
                    std::printf("  (the first design ran %.0f of its %.0f statements in %.1f s; "
                                "its time below is scaled up from that share)\n",
                                done, total, original.seconds);
                    original.seconds *= total / done;
                }
            }
            print("original", rows, original, floor.seconds);
        }
        std::fflush(stdout);
        // The original file exists only for small tables; removing a missing file just fails and
        // is ignored.
        for (const char* way : {"floor", "tool", "wizard", "original"})
            QFile::remove(
                dir.filePath(QStringLiteral("%1-%2.db").arg(QLatin1String(way)).arg(rows)));
        QFile::remove(pristine);
    }
    return 0;
}

// Times the split of long values into many columns: two records whose values of N MB each give
// 1,998 pieces (the most a table of one column can take beside it in SQLite's usual build),
// split by the built tarrowind-split. A record's cost must follow its value's size, not its
// size times its columns, so the time for 10 MB should be about ten times that for 1 MB.
//
//   bench_split_long [MB ...]     (default: 1 10)
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int pieces = 1998;

void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(3);
    }
}

// A value of about `bytes` bytes made of `pieces` words cut by single spaces.
std::string longValue(std::size_t bytes, char letter) {
    const std::size_t word = bytes / pieces;
    std::string value;
    value.reserve(bytes + pieces);
    for (int p = 0; p < pieces; ++p) {
        if (p > 0)
            value += ' ';
        value.append(word - 1, letter);
    }
    return value;
}

void makeTable(const QString& path, std::size_t bytes) {
    sqlite3* db = nullptr;
    check(sqlite3_open(QFile::encodeName(path).constData(), &db), db, "create");
    check(sqlite3_exec(db, "CREATE TABLE Long(v TEXT)", nullptr, nullptr, nullptr), db, "table");
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO Long VALUES (?1)", -1, &insert, nullptr), db,
          "prepare");
    for (char letter : {'a', 'b'}) {
        const std::string value = longValue(bytes, letter);
        sqlite3_bind_text64(insert, 1, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

// Runs the tool on the file; its wall time, or a negative number when it failed.
double timeTool(const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    ::sync();
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int devNull = ::open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        execl(TARROWIND_SPLIT_TOOL, "tarrowind-split", "--database", file.constData(), "--table",
              "Long", "--field", "v", "--separator", "space", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

} // namespace

int main(int argc, char* argv[]) {
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    std::printf("Two records of N MB, each split into %d columns, by tarrowind-split:\n", pieces);
    const char* defaults[] = {"1", "10"};
    const int count = argc > 1 ? argc - 1 : 2;
    std::pair<int, double> first{0, 0.0};
    for (int k = 0; k < count; ++k) {
        const int mb = std::atoi(argc > 1 ? argv[k + 1] : defaults[k]);
        const QString path = dir.filePath(QStringLiteral("long%1.db").arg(mb));
        makeTable(path, std::size_t(mb) << 20);
        const double seconds = timeTool(path);
        if (seconds < 0) {
            std::printf("  %3d MB: FAILED\n", mb);
            return 1;
        }
        // Adding 1,998 columns costs the same at every size; what grows is the values' part.
        if (k == 0)
            first = {mb, seconds};
        std::printf("  %3d MB: %7.2f s", mb, seconds);
        if (k > 0 && mb != first.first)
            std::printf("  (%+.2f s for %+d MB per record)", seconds - first.second,
                        mb - first.first);
        std::printf("\n");
    }
    return 0;
}

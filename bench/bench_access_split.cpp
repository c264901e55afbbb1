// Splits a 1,000,000-record Access table (built by INSERT into a copy of a small test file)
// at spaces, and times it in the same run against:
//   read     reading the whole table with our engine;
//   write    writing and flushing as many bytes as the split file holds (a copy of it);
//   sqlite   the built tarrowind-split on a SQLite table of the same values;
// and the built tarrowind-split on the Access table: the whole command, with the counting
// pass that plans the new columns before any change.
// Each in a process of its own, so that its peak memory can be read; each split starts from
// a fresh copy of the unsplit file. They run in turn, ROUNDS (3) times, and each figure
// is its best round: a burst of another program on a shared machine does not decide a ratio.
//   bench_access_split [RECORDS [ROUNDS]]
#include "ChildMeasure.h"
#include "engines/access/table/RecordAppender.h"
#include "engines/access/AccessDatabase.h"
#include "engines/access/table/AccessWriter.h"
#include "engines/access/table/TableReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <random>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tw::engine;

namespace {
// Not at global scope, where the name is POSIX's access().
namespace access = tw::access;
} // namespace

namespace {

// One to four words; a few Null and empty values.
std::vector<QVariant> makeValues(int records) {
    static const char* words[] = {"Ann",  "Lee",   "Bo",     "O'Neil", "Maria", "José",
                                  "van",  "der",   "Berg",   "Smith",  "Jones", "Müller",
                                  "Kim",  "Park",  "García", "López",  "Chen",  "Wang",
                                  "Sato", "Rossi", "Silva",  "Novak",  "Dubois"};
    std::mt19937 random(12345);
    std::vector<QVariant> values;
    values.reserve(std::size_t(records));
    for (int r = 0; r < records; ++r) {
        const auto kind = random() % 100;
        if (kind == 0) {
            values.emplace_back();
            continue;
        }
        if (kind == 1) {
            values.emplace_back(QString());
            continue;
        }
        QStringList name;
        const auto count = 1 + random() % 4;
        for (std::size_t w = 0; w < count; ++w)
            name << QString::fromUtf8(words[random() % std::size(words)]);
        values.emplace_back(name.join(QLatin1Char(' ')));
    }
    return values;
}

bool cutAtSpaces(std::string_view text, std::vector<std::string_view>& pieces) {
    pieces.clear();
    if (text.empty())
        return true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(' ', start);
        pieces.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos)
            return true;
        start = at + 1;
    }
}

void makeSqlite(const QString& path, const std::vector<QVariant>& values) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db, "CREATE TABLE People(id INTEGER PRIMARY KEY, FullName TEXT); BEGIN;", nullptr,
                 nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO People(FullName) VALUES (?)", -1, &insert, nullptr);
    for (const QVariant& v : values) {
        if (v.isNull())
            sqlite3_bind_null(insert, 1);
        else {
            const QByteArray text = v.toString().toUtf8();
            sqlite3_bind_text(insert, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Keeps the faster of two measures; a failure is kept, so that it is reported.
void keepBest(Measure& best, const Measure& m, bool first) {
    if (first || !m.ok || (best.ok && m.seconds < best.seconds))
        best = m;
}

void replaceWithCopy(const QString& from, const QString& to) {
    QFile::remove(to);
    QFile::copy(from, to);
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

void print(const char* what, const Measure& m) {
    std::printf("%-32s %7.2f s  %7.1f MB peak%s\n", what, m.seconds, double(m.peakKb) / 1024,
                m.ok ? "" : "  FAILED");
}

} // namespace

int main(int argc, char** argv) {
    const int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 3);
    QTemporaryDir dir;
    // TARROWIND_BENCH_KEEP=1 keeps the files, to be read with other tools afterwards.
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("TARROWIND_BENCH_KEEP"));
    const QString access = dir.filePath(QStringLiteral("people.mdb"));
    QFile::copy(QStringLiteral(TARROWIND_TESTDATA "/access/delTestV2003.mdb"), access);
    QFile::setPermissions(access, QFile::ReadOwner | QFile::WriteOwner);
    std::vector<QVariant> values = makeValues(records);

    const auto buildStart = std::chrono::steady_clock::now();
    {
        access::AccessWriter writer(access, {}, QStringLiteral("Table"));
        for (const QVariant& v : values)
            access::appendRecord(writer.table(), {v, QVariant()});
        writer.commit();
    }
    const double build =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - buildStart).count();
    const qint64 before = QFileInfo(access).size();
    std::printf("%d records built by INSERT in %.2f s: %.1f MB\n", records, build,
                double(before) / 1048576);
    const QString unsplit = dir.filePath(QStringLiteral("unsplit.mdb"));
    QFile::copy(access, unsplit);
    const QString sqlite = dir.filePath(QStringLiteral("people.db"));
    const QString sqliteUnsplit = dir.filePath(QStringLiteral("unsplit.db"));
    makeSqlite(sqliteUnsplit, values);
    // The values are not needed any more; each measured child starts without them.
    std::vector<QVariant>().swap(values);
    malloc_trim(0);

    const auto readWork = [&] {
        auto db = access::AccessDatabase::open(access::PageFile::open(unsplit), unsplit, {});
        access::TableReader reader(db, QStringLiteral("Table"), {});
        std::vector<QVariant> row;
        std::size_t chars = 0;
        for (std::size_t r = 0; r < reader.rowCount(); ++r) {
            reader.read(r, row);
            chars += std::size_t(row[0].toString().size());
        }
        return chars > 0 ? 0 : 1;
    };
    const auto splitWork = [&] {
        try {
            access::AccessWriter writer(access, {}, QStringLiteral("Table"));
            const QStringList labels = {QStringLiteral("Part1"), QStringLiteral("Part2"),
                                        QStringLiteral("Part3"), QStringLiteral("Part4")};
            for (const QString& name : labels)
                writer.table().addTextColumn(name);
            // Told the rule of the cut, as the command tells it.
            writer.splitInto(QStringLiteral("a"), labels, cutAtSpaces, {}, {" ", false});
            writer.commit();
        } catch (const EngineError& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
        return 0;
    };
    const QString copy = dir.filePath(QStringLiteral("copy.mdb"));
    const auto writeWork = [&] {
        QFile in(access);
        QFile out(copy);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return 1;
        QByteArray chunk;
        while (!(chunk = in.read(1 << 20)).isEmpty())
            out.write(chunk);
        out.flush();
        return ::fsync(out.handle());
    };
    // The whole command: opening, the counting pass that plans the columns, the split.
    const auto toolWork = [](const QString& database, const char* table, const char* field) {
        return [=] {
            const QByteArray file = QFile::encodeName(database);
            const int devNull = ::open("/dev/null", O_WRONLY);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
            execl(TARROWIND_SPLIT_TOOL, "tarrowind-split", "--database", file.constData(),
                  "--table", table, "--field", field, "--separator", "space", "--label", "Part",
                  static_cast<char*>(nullptr));
            return 127;
        };
    };
    const auto sqliteWork = toolWork(sqlite, "People", "FullName");
    const auto accessToolWork = toolWork(access, "Table", "a");
    Measure split, read, write, sqliteSplit, accessTool;
    for (int round = 0; round < rounds; ++round) {
        replaceWithCopy(unsplit, access);
        keepBest(split, inChild(splitWork), round == 0);
        keepBest(read, inChild(readWork), round == 0);
        keepBest(write, inChild(writeWork), round == 0);
        replaceWithCopy(sqliteUnsplit, sqlite);
        keepBest(sqliteSplit, inChild(sqliteWork), round == 0);
        replaceWithCopy(unsplit, access);
        keepBest(accessTool, inChild(accessToolWork), round == 0);
    }
    const qint64 after = QFileInfo(access).size();
    std::printf("best of %d rounds each\n", rounds);
    std::printf("file: %.1f MB before, %.1f MB after the split\n", double(before) / 1048576,
                double(after) / 1048576);
    if (!dir.autoRemove())
        std::printf("files kept in %s\n", qPrintable(dir.path()));
    print("Access split", split);
    print("read the table", read);
    print("write the new file's bytes", write);
    print("SQLite split (tarrowind-split)", sqliteSplit);
    print("Access split (tarrowind-split)", accessTool);
    const double floor = read.seconds + write.seconds;
    std::printf("Access split / SQLite split: %.2f (target at most 3); whole commands: %.2f\n",
                split.seconds / sqliteSplit.seconds, accessTool.seconds / sqliteSplit.seconds);
    std::printf("Access split / (read + write): %.2f (target at most 1.5); whole command, "
                "counting pass included: %.2f (target at most 1.3)\n",
                split.seconds / floor, accessTool.seconds / floor);
    return split.ok && read.ok && write.ok && sqliteSplit.ok && accessTool.ok ? 0 : 1;
}

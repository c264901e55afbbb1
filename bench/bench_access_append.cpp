// Appends RECORDS (1,000,000) records to a new Access table and, in the same run, inserts the
// same records into the same table in SQLite, and prints both times and their ratio.
// Access: a copy of the empty Access 2000 test file, the table made by AccessWriter::createTable
// (a Long primary key, an indexed Text field, another Text field, a date and a Long), the records
// appended with RecordAppender, the change committed. SQLite: a new file, the same table, key and
// index, the records inserted in one transaction by one prepared statement. Each is timed ROUNDS
// (3) times from a fresh file and the best round counts: a burst of another program on a shared
// machine does not decide the ratio. Keys go in ascending order, as a table being filled receives
// them.
//   bench_access_append [RECORDS [ROUNDS]]
#include "engines/access/schema/NewTable.h"
#include "engines/access/table/AccessWriter.h"
#include "engines/access/table/RecordAppender.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

namespace {
// Not at global scope, where the name is POSIX's access().
namespace access = tw::access;

struct Record {
    QString name;
    QString city;
    QDateTime born;
    int visits = 0;
};

std::vector<Record> makeRecords(int count) {
    static const char* cities[] = {"Oslo", "Bergen", "Zürich", "Lyon", "Porto", "Graz", "Turku"};
    std::vector<Record> records(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        Record& r = records[std::size_t(k)];
        r.name = QStringLiteral("Person %1").arg(k * 7919 % 1000003);
        r.city = QString::fromUtf8(cities[k % 7]);
        // In UTC, so that neither side spends its time asking the system for the local zone.
        r.born = QDateTime(QDate(1950, 1, 1).addDays(k % 20000), QTime(k % 24, k % 60), Qt::UTC);
        r.visits = k % 97;
    }
    return records;
}

access::NewTable people() {
    using access::NewFieldKind;
    access::NewTable table;
    table.name = QStringLiteral("People");
    table.fields = {{QStringLiteral("ID"), NewFieldKind::Long},
                    {QStringLiteral("Name"), NewFieldKind::Text, 50},
                    {QStringLiteral("City"), NewFieldKind::Text, 30},
                    {QStringLiteral("Born"), NewFieldKind::DateTime},
                    {QStringLiteral("Visits"), NewFieldKind::Long}};
    table.primaryKey = {QStringLiteral("ID")};
    table.indexedFields = {QStringLiteral("Name")};
    return table;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double appendToAccess(const QString& path, const std::vector<Record>& records) {
    QFile::remove(path);
    if (!QFile::copy(QStringLiteral(TARROWIND_TESTDATA "/access/empty/V2000-empty.mdb"), path))
        std::abort();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const auto start = std::chrono::steady_clock::now();
    {
        access::AccessWriter writer(path, {}, {});
        access::RecordAppender appender(writer.createTable(people()));
        std::vector<QVariant> values(5);
        for (std::size_t k = 0; k < records.size(); ++k) {
            const Record& r = records[k];
            values[0] = int(k + 1);
            values[1] = r.name;
            values[2] = r.city;
            values[3] = r.born;
            values[4] = r.visits;
            appender.append(values);
        }
        writer.commit();
    }
    return seconds(start);
}

void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

double insertIntoSqlite(const QString& path, const std::vector<Record>& records) {
    QFile::remove(path);
    const auto start = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    exec(db, "CREATE TABLE People (ID INTEGER NOT NULL, Name TEXT, City TEXT, Born REAL, "
             "Visits INTEGER, PRIMARY KEY (ID))");
    exec(db, "CREATE INDEX Name ON People (Name)");
    exec(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO People VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    for (std::size_t k = 0; k < records.size(); ++k) {
        const Record& r = records[k];
        sqlite3_bind_int(insert, 1, int(k + 1));
        sqlite3_bind_text16(insert, 2, r.name.utf16(), int(r.name.size() * 2), SQLITE_STATIC);
        sqlite3_bind_text16(insert, 3, r.city.utf16(), int(r.city.size() * 2), SQLITE_STATIC);
        sqlite3_bind_double(insert, 4, double(epoch.msecsTo(r.born)) / 86400000.0);
        sqlite3_bind_int(insert, 5, r.visits);
        if (sqlite3_step(insert) != SQLITE_DONE)
            std::abort();
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    exec(db, "COMMIT");
    sqlite3_close(db);
    return seconds(start);
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::vector<Record> records = makeRecords(count);
    QTemporaryDir dir;
    double accessBest = 1e100;
    double sqliteBest = 1e100;
    for (int round = 0; round < rounds; ++round) {
        accessBest = std::min(accessBest,
                              appendToAccess(dir.filePath(QStringLiteral("people.mdb")), records));
        sqliteBest = std::min(sqliteBest,
                              insertIntoSqlite(dir.filePath(QStringLiteral("people.db")), records));
    }
    std::printf("records %d, best of %d rounds\n", count, rounds);
    std::printf("access append  %8.3f s\n", accessBest);
    std::printf("sqlite insert  %8.3f s\n", sqliteBest);
    std::printf("ratio          %8.2f\n", accessBest / sqliteBest);
    return 0;
}

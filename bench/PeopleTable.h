/*
 * Builds the table in a single transaction, with one prepared insert reused for every row, and any
 * SQLite failure ends the whole benchmark through check with exit code 3. Rows come from a seeded
 * generator and a fixed word list, and the names picked for repeating come only from a bounded
 * pool of earlier names.
 */
#pragma once
// The benchmarks' SQLite table of people: names of one to four words, some Null, some empty,
// some with quotes, many repeated; the same rows for the same count.
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace bench {

// SQLITE_DONE and SQLITE_ROW pass too, so a step's result can be checked the same way as an open
// or a prepare.
inline void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(3);
    }
}

inline void exec(sqlite3* db, const std::string& sql) {
    check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, sql.c_str());
}

// People(id, FullName, City) with `rows` rows.
inline void makeTable(const QString& path, int rows) {
    static const char* words[] = {
        "Ann",    "Lee",    "Bo",     "O'Neil",   "Di",      "Ko",     "Maria",  "José",
        "van",    "der",    "Berg",   "Smith",    "Jones",   "Müller", "Nguyen", "Kim",
        "Park",   "García", "López",  "D'Arcy",   "Mc\"Q\"", "Ivanov", "Chen",   "Wang",
        "Sato",   "Tanaka", "Öztürk", "Kowalski", "Novak",   "Dubois", "Rossi",  "Silva",
        "Okafor", "Mensah", "Haddad", "Cohen",    "Larsen",  "Berg",   "Ng",     "Ali"};
    sqlite3* db = nullptr;
    check(sqlite3_open(QFile::encodeName(path).constData(), &db), db, "create");
    exec(db, "CREATE TABLE People(id INTEGER PRIMARY KEY, FullName TEXT, City TEXT)");
    exec(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO People(FullName, City) VALUES (?1, ?2)", -1, &insert,
                             nullptr),
          db, "prepare");
    // Raw engine output is reduced by modulo rather than through a standard distribution, whose
    // output may differ between libraries, so the rows stay the same everywhere.
    std::mt19937 engine(20131107);
    const auto random = [&engine] { return static_cast<unsigned>(engine()); };
    std::vector<std::string> earlier;
    for (int r = 0; r < rows; ++r) {
        // Out of 100, 0 to 2 binds Null, 3 and 4 an empty string, and 5 to 19 a repeat. On the
        // first row no earlier name exists, so a roll of 5 to 19 makes a new name.
        const unsigned roll = random() % 100;
        std::string name;
        if (roll < 3) {
            sqlite3_bind_null(insert, 1);
        } else if (roll < 5) {
            sqlite3_bind_text(insert, 1, "", 0, SQLITE_STATIC);
        } else if (roll < 20 && !earlier.empty()) {
            // SQLITE_TRANSIENT makes SQLite copy the text, since name is rebuilt on the next row.
            name = earlier[random() % earlier.size()];
            sqlite3_bind_text(insert, 1, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
        } else {
            const unsigned count = 1 + random() % 4;
            for (unsigned w = 0; w < count; ++w) {
                if (w > 0)
                    name += ' ';
                name += words[random() % std::size(words)];
            }
            if (earlier.size() < 1000)
                earlier.push_back(name);
            sqlite3_bind_text(insert, 1, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
        }
        sqlite3_bind_text(insert, 2, words[random() % std::size(words)], -1, SQLITE_STATIC);
        check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

} // namespace bench

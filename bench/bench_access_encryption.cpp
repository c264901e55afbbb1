// What Office encryption costs: opening each encrypted sample (the password's key derivation)
// against opening its decrypted copy, and reading every row of larger files encrypted under
// each scheme against reading the same file plain, and reading and splitting one large table
// encrypted under each scheme against the same table plain, all in one run.
//   bench_access_encryption [RECORDS]
// Figures are medians of several rounds, in milliseconds.
#include "AccessEncryptedCopy.h"
#include "AccessPlainCopy.h"
#include "engines/access/table/RecordAppender.h"
#include "engine/EngineError.h"
#include "engines/access/AccessDatabase.h"
#include "engines/access/table/AccessWriter.h"
#include "engines/access/table/TableReader.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <random>

using namespace tw::engine;
using namespace tw::access;

namespace {

// Rounds behind each opening and reading median; the large-table read and split use splitRounds
// instead.
constexpr int rounds = 15;

QString dataFile(const char* relative) {
    return QStringLiteral(TARROWIND_TESTDATA "/access/") + QString::fromLatin1(relative);
}

// An unreadable file gives an empty array, not an error; what happens next is up to the open that
// receives it.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opens from bytes already in memory, so no disk read falls inside a timed round.
std::shared_ptr<AccessDatabase> openBytes(const QByteArray& bytes, const QString& password) {
    return AccessDatabase::open(PageFile::fromBytes(bytes), QStringLiteral("bench"), password);
}

// Counts values, not rows: the sizes of every row of every TABLE entry are added up, so 10 rows of
// 3 fields and 5 rows of 4 give 50.
qint64 readEveryRow(const std::shared_ptr<AccessDatabase>& db) {
    qint64 values = 0;
    std::vector<QVariant> row;
    for (const TableEntry& entry : tableEntries(db->objects())) {
        if (entry.type != QLatin1String("TABLE"))
            continue;
        TableReader reader(db, entry.name, {});
        for (std::size_t r = 0; r < reader.rowCount(); ++r) {
            reader.read(r, row);
            values += qint64(row.size());
        }
    }
    return values;
}

// Sorts the round times and takes the middle one: for 15 rounds the one at index 7, for 3 the one
// at index 1. An even count would take the upper of the two middles.
double medianOf(int count, const std::function<double()>& oneRound) {
    std::vector<double> times;
    for (int r = 0; r < count; ++r)
        times.push_back(oneRound());
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double medianMs(const std::function<double()>& oneRound) {
    return medianOf(rounds, oneRound);
}

double openMs(const QByteArray& bytes, const QString& password) {
    return medianMs([&] {
        QElapsedTimer timer;
        timer.start();
        // The returned database is a temporary released at the end of this statement, before the
        // timer is read, so its teardown is timed too when nothing else holds it.
        openBytes(bytes, password);
        return double(timer.nsecsElapsed()) / 1e6;
    });
}

// Reading only: each round opens a fresh database (so no page is decoded yet) outside the
// timing.
double readMs(const QByteArray& bytes, const QString& password, qint64& values) {
    return medianMs([&] {
        auto db = openBytes(bytes, password);
        QElapsedTimer timer;
        timer.start();
        // Each round overwrites values, so the caller sees the last round's count.
        values = readEveryRow(db);
        return double(timer.nsecsElapsed()) / 1e6;
    });
}

// The plain ACE files of the tests whose tables hold the most values: the samples that
// Access encrypted hold a handful of rows, so their schemes are laid over these.
QStringList filesWithMostValues(int count) {
    std::vector<std::pair<qint64, QString>> files;
    QDirIterator it(QStringLiteral(TARROWIND_TESTDATA "/access"), {QStringLiteral("*.accdb")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Opened without a password; a file whose open or reading throws EngineError is left out.
        try {
            files.emplace_back(readEveryRow(openBytes(readAll(path), {})), path);
        } catch (const EngineError&) {
            // encrypted, or a kind this comparison does not need
        }
    }
    // Reverse iterators sort descending: most values first, with ties broken by path, the larger
    // path first.
    std::sort(files.rbegin(), files.rend());
    QStringList paths;
    // Fewer than count paths come back when fewer files qualify.
    for (std::size_t k = 0; k < files.size() && k < std::size_t(count); ++k)
        paths << files[k].second;
    return paths;
}

// --- one large table, read and split ---

constexpr int splitRounds = 3;
// Shared by largeTable, readTableMs and splitTableMs, so all three work on the same table of the
// copied test file.
const QString splitTable = QStringLiteral("Table");
const QString splitField = QStringLiteral("a");

// A plain ACE file whose table holds `records` more rows of one to four words each.
QByteArray largeTable(const QString& folder, int records) {
    const QString path = folder + QStringLiteral("/large.accdb");
    // QFile::copy does not overwrite, so an earlier large.accdb is removed first.
    QFile::remove(path);
    QFile::copy(dataFile("delTestV2010.accdb"), path);
    // The copy carries the test file's permissions, which may be read-only, and the writer needs
    // to write.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    static const char* words[] = {"Ann",    "Lee",    "Bo",    "Maria", "José", "van",
                                  "der",    "Berg",   "Smith", "Jones", "Kim",  "Park",
                                  "García", "Müller", "Chen",  "Sato",  "Rossi"};
    // Fixed seed: the same records count gives the same words in each run.
    std::mt19937 random(12345);
    {
        AccessWriter writer(path, {}, splitTable);
        for (int r = 0; r < records; ++r) {
            QStringList name;
            const auto count = 1 + random() % 4;
            for (std::size_t w = 0; w < count; ++w)
                name << QString::fromUtf8(words[random() % std::size(words)]);
            // Each record holds the joined words, such as "Kim Berg" for a count of 2, and a Null.
            appendRecord(writer.table(), {name.join(QLatin1Char(' ')), QVariant()});
        }
        writer.commit();
    }
    // The writer's scope has closed above, so the bytes read are those of the committed file.
    return readAll(path);
}

// Cuts at every single space: "Ann van der Berg" gives Ann, van, der and Berg. Two spaces in a row
// give an empty piece between them, a trailing space gives an empty last piece, and empty text
// gives no pieces. It never reports failure.
bool cutAtSpaces(std::string_view text, std::vector<std::string_view>& pieces) {
    pieces.clear();
    for (std::size_t start = 0; !text.empty();) {
        const std::size_t at = text.find(' ', start);
        // With no space left, npos as the length takes the rest of the text.
        pieces.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos)
            break;
        start = at + 1;
    }
    return true;
}

// Opening (the key derivation once) and reading every row of the table.
double readTableMs(const QString& path, const QString& password) {
    // Unlike readMs, the file open and the key derivation fall inside the timed span.
    return medianOf(splitRounds, [&] {
        QElapsedTimer timer;
        timer.start();
        auto db = AccessDatabase::open(PageFile::open(path), QStringLiteral("bench"), password);
        TableReader reader(db, splitTable, {});
        std::vector<QVariant> row;
        for (std::size_t r = 0; r < reader.rowCount(); ++r)
            reader.read(r, row);
        return double(timer.nsecsElapsed()) / 1e6;
    });
}

// The whole split in place, as the split run does it: four new columns, the pieces, commit.
// Each round splits a fresh copy, made outside the timing.
double splitTableMs(const QString& path, const QByteArray& bytes, const QString& password) {
    return medianOf(splitRounds, [&] {
        // The working copy is rewritten from bytes before the timer starts; a failed write throws
        // EngineError, which ends the run in main.
        QFile::remove(path);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            throw EngineError(ErrorNumber::CannotOpen, QStringLiteral("cannot write a copy"));
        out.close();
        QElapsedTimer timer;
        timer.start();
        AccessWriter writer(path, password, splitTable);
        const QStringList labels = {QStringLiteral("Part1"), QStringLiteral("Part2"),
                                    QStringLiteral("Part3"), QStringLiteral("Part4")};
        // The four columns exist before splitInto is given them as labels, with cutAtSpaces as the
        // cutter.
        for (const QString& name : labels)
            writer.table().addTextColumn(name);
        writer.splitInto(splitField, labels, cutAtSpaces, {});
        writer.commit();
        return double(timer.nsecsElapsed()) / 1e6;
    });
}

// A sample file relative to the test data folder, its password, and the scheme label printed
// beside its figures.
struct Sample {
    const char* file;
    const char* password;
    const char* scheme;
};

// Each sample serves twice: it is opened itself, and it supplies the scheme and password that
// encryptedLike lays over larger plain files.
const Sample samples[] = {
    {"encrypted/db2013-enc.accdb", "1234", "agile AES-256 SHA-512"},
    {"encrypted/db2007-enc.accdb", "Test123", "agile AES-128 SHA-1"},
    {"encrypted/db2007-oldenc.accdb", "Test123", "RC4 CryptoAPI 40-bit"},
    {"encrypted/office-agile-4.2.accdb", "password", "RC4 CryptoAPI 128-bit"},
    {"encrypted/db-nonstandard.accdb", "password", "non-standard AES-256"},
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    try {
        out << QStringLiteral("Opening (ms, median of %1)\n").arg(rounds);
        // A negative width left-aligns and a positive one right-aligns, matching the columns of
        // the rows below.
        out << QStringLiteral("%1 %2 %3\n")
                   .arg(QStringLiteral("file"), -34)
                   .arg(QStringLiteral("encrypted"), 10)
                   .arg(QStringLiteral("plain"), 8);
        for (const Sample& sample : samples) {
            const QByteArray bytes = readAll(dataFile(sample.file));
            const QString password = QString::fromLatin1(sample.password);
            // The decrypted copy is made once, outside any timing, so both columns open the same
            // content.
            const QByteArray plain = plainCopy(bytes, *openBytes(bytes, password));
            out << QStringLiteral("%1 %2 %3  (%4)\n")
                       .arg(QString::fromLatin1(sample.file).section(QLatin1Char('/'), -1), -34)
                       .arg(openMs(bytes, password), 10, 'f', 2)
                       .arg(openMs(plain, {}), 8, 'f', 2)
                       .arg(QString::fromLatin1(sample.scheme));
            out.flush();
        }

        out << QStringLiteral("\nReading every row after opening (ms, median of %1)\n").arg(rounds);
        for (const QString& name : filesWithMostValues(3)) {
            const QByteArray plain = readAll(name);
            qint64 values = 0;
            const double plainMs = readMs(plain, {}, values);
            out << QStringLiteral("%1: %2 values, %3 pages; plain %4 ms\n")
                       .arg(name.section(QLatin1Char('/'), -1))
                       .arg(values)
                       .arg(plain.size() / 4096)
                       .arg(plainMs, 0, 'f', 2);
            for (const Sample& sample : samples) {
                const QString password = QString::fromLatin1(sample.password);
                const QByteArray encrypted =
                    encryptedLike(plain, readAll(dataFile(sample.file)), password);
                const double ms = readMs(encrypted, password, values);
                out << QStringLiteral("  %1 %2 ms  %3x plain\n")
                           .arg(QString::fromLatin1(sample.scheme), -24)
                           .arg(ms, 8, 'f', 2)
                           .arg(ms / std::max(plainMs, 1e-9), 0, 'f', 2);
                out.flush();
            }
        }
        // The first argument, when given, replaces the default of 200000; atoi reads a non-number
        // as 0.
        const int records = argc > 1 ? std::atoi(argv[1]) : 200000;
        QTemporaryDir dir;
        const QByteArray plain = largeTable(dir.path(), records);
        const QString plainPath = dir.filePath(QStringLiteral("plain.accdb"));
        const QString work = dir.filePath(QStringLiteral("work.accdb"));
        {
            QFile file(plainPath);
            // readTableMs opens a path, so the plain bytes are written out first; a failed write
            // ends the run with 1 and no message.
            if (!file.open(QIODevice::WriteOnly) || file.write(plain) != plain.size())
                return 1;
        }
        // The plain figures come first, because each scheme's ratio below divides by them.
        const double plainRead = readTableMs(plainPath, {});
        const double plainSplit = splitTableMs(work, plain, {});
        out << QStringLiteral("\nOpening and reading, and splitting in place, %1 (%2 records, "
                              "%3 pages; ms, median of %4; target at most 2x plain)\n")
                   .arg(splitTable)
                   .arg(records)
                   .arg(plain.size() / 4096)
                   .arg(splitRounds);
        out << QStringLiteral("  %1 %2 %3\n")
                   .arg(QStringLiteral("scheme"), -24)
                   .arg(QStringLiteral("read"), 18)
                   .arg(QStringLiteral("split"), 18);
        out << QStringLiteral("  %1 %2 %3\n")
                   .arg(QStringLiteral("plain"), -24)
                   .arg(plainRead, 18, 'f', 1)
                   .arg(plainSplit, 18, 'f', 1);
        out.flush();
        for (const Sample& sample : samples) {
            const QString password = QString::fromLatin1(sample.password);
            const QByteArray encrypted =
                encryptedLike(plain, readAll(dataFile(sample.file)), password);
            // One path is reused for every scheme and removed before each write.
            const QString encryptedPath = dir.filePath(QStringLiteral("encrypted.accdb"));
            {
                QFile::remove(encryptedPath);
                QFile file(encryptedPath);
                if (!file.open(QIODevice::WriteOnly) || file.write(encrypted) != encrypted.size())
                    return 1;
            }
            const double read = readTableMs(encryptedPath, password);
            // The split works on work, which is rewritten in each round from this scheme's
            // encrypted bytes.
            const double split = splitTableMs(work, encrypted, password);
            out << QStringLiteral("  %1 %2 %3\n")
                       .arg(QString::fromLatin1(sample.scheme), -24)
                       .arg(QStringLiteral("%1 (%2x)")
                                .arg(read, 0, 'f', 1)
                                .arg(read / std::max(plainRead, 1e-9), 0, 'f', 2),
                            18)
                       .arg(QStringLiteral("%1 (%2x)")
                                .arg(split, 0, 'f', 1)
                                .arg(split / std::max(plainSplit, 1e-9), 0, 'f', 2),
                            18);
            out.flush();
        }
    } catch (const EngineError& error) {
        out << error.description() << "\n";
        return 1;
    }
    return 0;
}

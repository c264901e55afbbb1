// What Office encryption costs: opening each encrypted sample (the password's key derivation)
// against opening its decrypted copy, and reading every row of larger files encrypted under
// each scheme against reading the same file plain, all in one run.
//   bench_access_encryption
// Figures are medians of several rounds, in milliseconds.
#include "AccessEncryptedCopy.h"
#include "AccessPlainCopy.h"
#include "data/EngineError.h"
#include "data/access/AccessDatabase.h"
#include "data/access/TableReader.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <functional>

using namespace tw::data;
using namespace tw::data::access;

namespace {

constexpr int rounds = 15;

QString dataFile(const char* relative) {
    return QStringLiteral(TARROWIND_TESTDATA "/access/") + QString::fromLatin1(relative);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::shared_ptr<AccessDatabase> openBytes(const QByteArray& bytes, const QString& password) {
    return AccessDatabase::open(PageFile::fromBytes(bytes), QStringLiteral("bench"), password);
}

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

double medianMs(const std::function<double()>& oneRound) {
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r)
        times.push_back(oneRound());
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double openMs(const QByteArray& bytes, const QString& password) {
    return medianMs([&] {
        QElapsedTimer timer;
        timer.start();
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
        try {
            files.emplace_back(readEveryRow(openBytes(readAll(path), {})), path);
        } catch (const EngineError&) {
            // encrypted, or a kind this comparison does not need
        }
    }
    std::sort(files.rbegin(), files.rend());
    QStringList paths;
    for (std::size_t k = 0; k < files.size() && k < std::size_t(count); ++k)
        paths << files[k].second;
    return paths;
}

struct Sample {
    const char* file;
    const char* password;
    const char* scheme;
};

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
        out << QStringLiteral("%1 %2 %3\n")
                   .arg(QStringLiteral("file"), -34)
                   .arg(QStringLiteral("encrypted"), 10)
                   .arg(QStringLiteral("plain"), 8);
        for (const Sample& sample : samples) {
            const QByteArray bytes = readAll(dataFile(sample.file));
            const QString password = QString::fromLatin1(sample.password);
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
    } catch (const EngineError& error) {
        out << error.description() << "\n";
        return 1;
    }
    return 0;
}

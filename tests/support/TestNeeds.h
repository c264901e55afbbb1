#pragma once

// What a test program needs beyond its build (the NEEDS of tarrowind_add_test), checked in its
// initTestCase: a program whose server or reader is absent skips as a whole and says why, so
// a plain ctest on a fresh build passes. scripts/test.sh provides everything and sets
// TARROWIND_TEST_NEEDS_ALL, under which an absence fails the program instead.

#include "TestBuildConfig.h"

#include <QDir>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>

namespace testneeds {

inline QString whyAbsent(const QString& need) {
    if (need == QLatin1String("server") &&
        (qEnvironmentVariable("TARROWIND_TEST_PG").isEmpty() ||
         qEnvironmentVariable("TARROWIND_TEST_PG_PASSWORD").isEmpty()))
        return QStringLiteral("no PostgreSQL test server: TARROWIND_TEST_PG and "
                              "TARROWIND_TEST_PG_PASSWORD are not set (scripts/test.sh starts one "
                              "with scripts/pg-test-server.sh)");
    if (need == QLatin1String("mdb-reader")) {
        if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
            return QStringLiteral("node is not installed (scripts/install-deps.sh installs it)");
        if (!QDir(QStringLiteral(TARROWIND_NODE_MODULES "/mdb-reader")).exists())
            return QStringLiteral("mdb-reader is not under %1 (scripts/install-deps.sh puts it "
                                  "there)")
                .arg(QStringLiteral(TARROWIND_NODE_MODULES));
    }
    if (need == QLatin1String("mdbtools") &&
        QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty())
        return QStringLiteral("mdb-export (mdbtools) is not installed (scripts/install-deps.sh "
                              "installs it)");
    return {};
}

// The first need that is absent, with its reason; empty when the program can run.
inline QString firstAbsence() {
    const QStringList needs = QStringLiteral(TARROWIND_TEST_NEEDS).split(u',', Qt::SkipEmptyParts);
    for (const QString& need : needs)
        if (QString why = whyAbsent(need); !why.isEmpty())
            return why;
    return {};
}

inline bool everythingRequired() {
    return qEnvironmentVariableIsSet("TARROWIND_TEST_NEEDS_ALL");
}

} // namespace testneeds

// In initTestCase: skips (or, under scripts/test.sh, fails) the whole program when something it
// needs is absent.
#define TARROWIND_REQUIRE_NEEDS()                                                                  \
    do {                                                                                           \
        const QString absence = testneeds::firstAbsence();                                         \
        if (!absence.isEmpty()) {                                                                  \
            if (testneeds::everythingRequired())                                                   \
                QFAIL(qPrintable(absence));                                                        \
            QSKIP(qPrintable(absence));                                                            \
        }                                                                                          \
    } while (false)

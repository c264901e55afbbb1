#pragma once

// The headers nearly every test program parses, compiled once per test folder and reused by
// each program in it. Only what no build-time definition of a single program changes belongs
// here: <QTest> itself is left out, since it pulls in its widget helpers only where the program
// links widgets.

#include <QtTest/qtestcase.h>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

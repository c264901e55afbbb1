#pragma once

#include "engines/BuiltInEngines.h"

#include <QTest>

// The mains of the test programs: Qt Test's own, with the built-in engines registered first, as
// every program's main registers them.
#define TARROWIND_TEST_MAIN(TestObject)                                                            \
    QTEST_MAIN_WRAPPER(TestObject, tw::engines::registerBuiltInEngines(); QTEST_MAIN_SETUP())
#define TARROWIND_TEST_GUILESS_MAIN(TestObject)                                                    \
    QTEST_MAIN_WRAPPER(TestObject, tw::engines::registerBuiltInEngines();                          \
                       QTEST_QAPP_SETUP(QCoreApplication))

#pragma once

// The headers nearly every source file of the larger libraries parses, compiled once per
// library (see the end of the top CMakeLists.txt). Only the standard library and Qt Core:
// nothing of ours, so a change to our headers never rebuilds it. Every Qt header brings Qt's
// keyword macros (signals, slots, emit): no file of these libraries may use those words as names.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

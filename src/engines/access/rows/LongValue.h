#pragma once

#include "engines/access/file/ByteView.h"
#include "engines/access/file/JetFormat.h"

#include <QByteArray>

namespace tw::access {

class PageFile;

// The bytes of a memo or OLE value from the 12-byte reference in its row: inline, on one
// long-value row, or on a chain of them.
QByteArray readLongValue(PageFile& file, const JetFormat& format, ByteView reference);

} // namespace tw::access

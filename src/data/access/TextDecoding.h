#pragma once

#include "ByteView.h"

#include <QString>

namespace tw::data::access {

// Text as Jet 4 and ACE store it: UTF-16LE, or "compressed" (starting FF FE) where runs of
// characters below U+0100 take one byte each.
QString decodeUnicodeText(ByteView bytes);

// Text of a Jet 3 file, in its code page (Windows-1252 in practice).
QString decodeCodePageText(ByteView bytes);

inline QString decodeText(ByteView bytes, bool jet3) {
    return jet3 ? decodeCodePageText(bytes) : decodeUnicodeText(bytes);
}

} // namespace tw::data::access

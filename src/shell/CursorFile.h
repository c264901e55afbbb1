#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <optional>

namespace tw::shell {

// One picture of a Windows cursor file (".cur") and the point of it that does the pointing.
struct CursorPicture {
    QImage image;
    QPoint hotSpot;
};

// The cursor file's entry closest to the usual 32 x 32 pointer, or nothing when the bytes are
// not a cursor file whose picture can be decoded.
std::optional<CursorPicture> decodeCursorFile(const QByteArray& bytes);

// A one-picture cursor file: 32-bit colour with alpha plus the transparency mask that older
// readers use. Pictures wider or taller than 256 pixels are refused (empty result).
QByteArray encodeCursorFile(const CursorPicture& cursor);

} // namespace tw::shell

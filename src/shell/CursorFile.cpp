/*
 * Reads and writes Windows cursor files. Decoding checks the six-byte header and keeps the entry
 * nearest a 32 x 32 pointer. It then rewraps that entry's picture as a one-picture icon file for
 * Qt's ICO reader and clamps the hot spot into the result. Encoding writes one entry, a 40-byte
 * bitmap header, 32-bit colour rows and a one-bit mask, all little-endian.
 */
#include "shell/CursorFile.h"

#include <QtEndian>
#include <cstdlib>

namespace tw::shell {

namespace {

// The header: a reserved zero, the file type and the entry count, two bytes each.
constexpr qsizetype directorySize = 6;
// Each entry: width and height bytes, two unread bytes, the hot spot at +4 and +6, then the
// picture's byte size at +8 and its file offset at +12.
constexpr qsizetype entrySize = 16;
constexpr quint16 cursorType = 2;
constexpr quint16 iconType = 1;
constexpr int usualPointerSize = 32;

struct Entry {
    int width = 0;
    int height = 0;
    QPoint hotSpot;
    quint32 size = 0;
    quint32 offset = 0;
};

quint16 read16(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 read32(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

void append16(QByteArray& bytes, quint16 value) {
    char buffer[2];
    qToLittleEndian(value, buffer);
    bytes.append(buffer, 2);
}

void append32(QByteArray& bytes, quint32 value) {
    char buffer[4];
    qToLittleEndian(value, buffer);
    bytes.append(buffer, 4);
}

// A width or height byte of 0 stands for 256.
int sideLength(char byte) {
    const int value = static_cast<unsigned char>(byte);
    return value == 0 ? 256 : value;
}

std::optional<Entry> readEntry(const QByteArray& bytes, int index) {
    const qsizetype at = directorySize + index * entrySize;
    Entry entry;
    entry.width = sideLength(bytes.at(at));
    entry.height = sideLength(bytes.at(at + 1));
    entry.hotSpot = QPoint(read16(bytes, at + 4), read16(bytes, at + 6));
    entry.size = read32(bytes, at + 8);
    entry.offset = read32(bytes, at + 12);
    // Summed in 64 bits so a huge offset cannot wrap: offset 0xFFFFFFF0 with size 0x20 gives
    // 0x100000010, which exceeds any array and rejects the entry.
    const quint64 end = quint64(entry.offset) + entry.size;
    if (entry.size == 0 || end > quint64(bytes.size()))
        return std::nullopt;
    return entry;
}

// Windows picks the picture that suits the pointer size; so do we, the first one on a tie.
std::optional<Entry> closestToPointerSize(const QByteArray& bytes, int count) {
    std::optional<Entry> best;
    for (int index = 0; index < count; ++index) {
        const std::optional<Entry> entry = readEntry(bytes, index);
        if (!entry)
            continue;
        const auto distance = [](const Entry& e) {
            return std::abs(e.width - usualPointerSize) + std::abs(e.height - usualPointerSize);
        };
        // Distance is the sum of both side differences. 16 x 16 and 48 x 48 both score 32, and the
        // strict less-than keeps whichever came first. Unreadable entries are skipped, so one bad
        // entry does not spoil the file.
        if (!best || distance(*entry) < distance(*best))
            best = entry;
    }
    return best;
}

// Qt's icon reader decodes the picture; handing it the one entry as a one-picture icon file
// keeps the cursor's hot-spot fields (which sit where an icon keeps other data) away from it.
QImage decodePicture(const QByteArray& bytes, const Entry& entry) {
    const QByteArray picture = bytes.mid(entry.offset, entry.size);
    // A picture starting with the 40-byte header size is a bitmap whose bit count sits at +14;
    // anything else gets 32 written instead. The size test keeps that read inside the picture.
    const bool bitmap = picture.size() >= 16 && read32(picture, 0) == 40;
    QByteArray icon;
    // Icon header (reserved, type 1, one entry), then its entry: a 256 side becomes the 0 byte
    // through the mask, and the picture follows at 22 = 6 + 16.
    append16(icon, 0);
    append16(icon, iconType);
    append16(icon, 1);
    icon.append(static_cast<char>(entry.width & 0xff));
    icon.append(static_cast<char>(entry.height & 0xff));
    icon.append(2, '\0');
    append16(icon, 1);
    append16(icon, bitmap ? read16(picture, 14) : 32);
    append32(icon, static_cast<quint32>(picture.size()));
    append32(icon, static_cast<quint32>(directorySize + entrySize));
    icon.append(picture);
    return QImage::fromData(icon, "ICO");
}

} // namespace

std::optional<CursorPicture> decodeCursorFile(const QByteArray& bytes) {
    if (bytes.size() < directorySize + entrySize)
        return std::nullopt;
    if (read16(bytes, 0) != 0 || read16(bytes, 2) != cursorType)
        return std::nullopt;
    const int count = read16(bytes, 4);
    // The whole directory must fit before any entry is read, which keeps readEntry's reads inside
    // the bytes.
    if (count == 0 || directorySize + qsizetype(count) * entrySize > bytes.size())
        return std::nullopt;
    const std::optional<Entry> entry = closestToPointerSize(bytes, count);
    if (!entry)
        return std::nullopt;
    QImage image = decodePicture(bytes, *entry);
    if (image.isNull())
        return std::nullopt;
    image = image.convertToFormat(QImage::Format_ARGB32);
    // Clamped into the decoded picture: a hot spot of (40, 5) on a 32 x 32 picture becomes (31,
    // 5).
    const QPoint hotSpot(qBound(0, entry->hotSpot.x(), image.width() - 1),
                         qBound(0, entry->hotSpot.y(), image.height() - 1));
    return CursorPicture{image, hotSpot};
}

QByteArray encodeCursorFile(const CursorPicture& cursor) {
    const QImage image = cursor.image.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    // A 256 side is still accepted; the byte mask below writes it as the 0 that stands for 256.
    if (image.isNull() || width > 256 || height > 256)
        return {};
    // Mask rows pad to whole 32-bit words: width 20 gives 4 bytes, width 33 gives 8.
    const int maskStride = ((width + 31) / 32) * 4;
    // For 32 x 32: 4096 colour bytes and 128 mask bytes, 4264 with the header.
    const auto pixelBytes = static_cast<quint32>(width * height * 4);
    const auto maskBytes = static_cast<quint32>(maskStride * height);
    constexpr quint32 headerBytes = 40;

    QByteArray bytes;
    append16(bytes, 0);
    append16(bytes, cursorType);
    append16(bytes, 1);
    bytes.append(static_cast<char>(width & 0xff));
    bytes.append(static_cast<char>(height & 0xff));
    bytes.append(2, '\0');
    append16(bytes, static_cast<quint16>(qBound(0, cursor.hotSpot.x(), width - 1)));
    append16(bytes, static_cast<quint16>(qBound(0, cursor.hotSpot.y(), height - 1)));
    append32(bytes, headerBytes + pixelBytes + maskBytes);
    append32(bytes, static_cast<quint32>(directorySize + entrySize));

    // The picture's header counts the colour rows and the mask rows together.
    append32(bytes, headerBytes);
    append32(bytes, static_cast<quint32>(width));
    append32(bytes, static_cast<quint32>(height * 2));
    append16(bytes, 1);
    append16(bytes, 32);
    // No compression, the data size, then zero for both resolutions and both colour counts.
    append32(bytes, 0);
    append32(bytes, pixelBytes + maskBytes);
    bytes.append(16, '\0');

    // Rows run from the bottom up, colours as blue, green, red, alpha.
    for (int y = height - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            bytes.append(static_cast<char>(qBlue(row[x])));
            bytes.append(static_cast<char>(qGreen(row[x])));
            bytes.append(static_cast<char>(qRed(row[x])));
            bytes.append(static_cast<char>(qAlpha(row[x])));
        }
    }
    // The mask: a set bit lets the screen show through.
    for (int y = height - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // Only fully transparent pixels set a bit. The bit for x is 0x80 >> (x % 8) in byte x / 8,
        // so x = 10 sets 0x20 in byte 1.
        QByteArray maskRow(maskStride, '\0');
        for (int x = 0; x < width; ++x)
            if (qAlpha(row[x]) == 0)
                maskRow[x / 8] = static_cast<char>(maskRow.at(x / 8) | (0x80 >> (x % 8)));
        bytes.append(maskRow);
    }
    return bytes;
}

} // namespace tw::shell

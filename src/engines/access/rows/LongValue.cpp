/*
 * Reads the bytes of a memo or OLE value from the 12-byte reference in its row. Two flags in the
 * reference's first word choose how to read it: the bytes follow in the row, they lie on one
 * long-value row, or they lie on a chain of rows that readChain follows through rowAt.
 */
#include "engines/access/rows/LongValue.h"

#include "engines/access/file/PageFile.h"
#include "engines/access/space/DataPage.h"
#include "engines/access/space/RowPosition.h"

#include <algorithm>
#include <unordered_set>

namespace tw::access {

namespace {

using namespace longvalue;

void append(QByteArray& out, ByteView bytes) {
    out.append(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// Each row in the chain starts with a four-byte pointer to the next row, and its remaining bytes
// are data. Reading stops once `length` bytes are in hand, so a pointer of zero before that point,
// or a row that appears twice, is reported as corrupt.
QByteArray readChain(PageFile& file, const JetFormat& format, std::uint32_t pointer,
                     std::size_t length) {
    QByteArray out;
    // The reservation is capped at the file's size, so a huge stated length cannot force a huge
    // allocation.
    out.reserve(
        qsizetype(std::min<std::size_t>(length, std::size_t(file.pageCount()) * file.pageSize())));
    std::unordered_set<std::uint32_t> seen;
    while (std::size_t(out.size()) < length) {
        if (pointer == 0)
            throwCorrupt(QStringLiteral("a long value ends before its stated length"));
        if (!seen.insert(pointer).second)
            throwCorrupt(QStringLiteral("the pages of a long value form a loop"));
        const ByteView row = rowAt(file, format, RowPosition::fromPointer(pointer));
        const ByteView data = row.sub(4, row.size() < 4 ? 0 : row.size() - 4);
        // The last row may hold more than what remains, so only the remainder is taken.
        const std::size_t wanted = std::min(data.size(), length - std::size_t(out.size()));
        append(out, data.sub(0, wanted));
        pointer = row.u32(0);
    }
    return out;
}

} // namespace

QByteArray readLongValue(PageFile& file, const JetFormat& format, ByteView reference) {
    if (reference.size() < referenceSize)
        throwCorrupt(QStringLiteral("a memo or OLE value has a short header"));
    const std::uint32_t word = reference.u32(0);
    // The length is the low 30 bits, below the two flags.
    const std::size_t length = word & lengthMask;
    QByteArray out;
    if (word & inlineFlag) {
        append(out, reference.sub(referenceSize, length));
    } else if (word & singleRowFlag) {
        // The second word points to the row.
        const ByteView row = rowAt(file, format, RowPosition::fromPointer(reference.u32(4)));
        append(out, row.sub(0, length));
    } else {
        out = readChain(file, format, reference.u32(4), length);
    }
    return out;
}

} // namespace tw::access

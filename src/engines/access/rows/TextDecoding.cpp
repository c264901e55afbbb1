#include "engines/access/rows/TextDecoding.h"

#include <QStringDecoder>
#include <bit>
#include <cstring>

namespace tw::access {

namespace {

// Windows-1252 differs from Latin-1 only in 0x80-0x9F; the five unused codes map to
// themselves, as Windows does.
constexpr char16_t cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Compressed text (after FF FE) holds one byte a character, and, after a 0, two bytes a
// character until the next 0. Calls `put` with each UTF-16 unit until it says false.
template <typename Put>
bool forEachCompressedUnit(const std::uint8_t* data, std::size_t size, Put put) {
    bool compressed = true;
    std::size_t at = 2;
    while (at < size) {
        if (data[at] == 0) {
            compressed = !compressed;
            ++at;
        } else if (compressed) {
            if (!put(char16_t(data[at])))
                return false;
            ++at;
        } else {
            if (at + 1 >= size)
                break;
            if (!put(char16_t(data[at] | (data[at + 1] << 8))))
                return false;
            at += 2;
        }
    }
    return true;
}

QString decodeCompressed(ByteView bytes) {
    QString text;
    text.reserve(qsizetype(bytes.size()));
    forEachCompressedUnit(bytes.data(), bytes.size(), [&text](char16_t unit) {
        text.append(QChar(unit));
        return true;
    });
    return text;
}

// One UTF-16 unit as UTF-8 at `to` (moved past it); false for a surrogate.
bool putUnit(char16_t unit, char*& to) {
    if (unit < 0x80) {
        *to++ = char(unit);
    } else if (unit < 0x800) {
        *to++ = char(0xC0 | (unit >> 6));
        *to++ = char(0x80 | (unit & 0x3F));
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
        return false;
    } else {
        *to++ = char(0xE0 | (unit >> 12));
        *to++ = char(0x80 | ((unit >> 6) & 0x3F));
        *to++ = char(0x80 | (unit & 0x3F));
    }
    return true;
}

bool putCompressed(const std::uint8_t* data, std::size_t size, char*& to) {
    return forEachCompressedUnit(data, size, [&to](char16_t unit) { return putUnit(unit, to); });
}

// UTF-16LE; four units of ASCII at a time where the machine is little-endian as the file is.
bool putUtf16(const std::uint8_t* data, std::size_t size, char*& to) {
    std::size_t k = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; k + 8 <= size; k += 8) {
            std::uint64_t units;
            std::memcpy(&units, data + k, sizeof units);
            if ((units & 0xFF80FF80FF80FF80u) != 0)
                break;
            for (int u = 0; u < 4; ++u)
                *to++ = char((units >> (16 * u)) & 0x7F);
        }
    }
    for (; k + 1 < size; k += 2)
        if (!putUnit(char16_t(data[k] | (data[k + 1] << 8)), to))
            return false;
    return true;
}

// Four units at a time where the machine is little-endian as the file is: a lane is tested
// for a surrogate and for the separator without a carry reaching the next lane.
std::optional<SeparatorCount> countUnitInUtf16(const std::uint8_t* data, std::size_t size,
                                               char16_t separator) {
    SeparatorCount count{size / 2, 0};
    std::size_t k = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t lanes = 0x0001000100010001u;
        constexpr std::uint64_t low15 = 0x7FFF * lanes;
        constexpr std::uint64_t high = 0x8000 * lanes;
        const auto zeroLanes = [](std::uint64_t x) {
            return ~(((x & low15) + low15) | x) & high; // the top bit of each lane that is 0
        };
        // The lanes' top bits summed into the top lane: a count without a popcount call.
        const auto lanesSet = [](std::uint64_t tops) {
            return std::size_t((((tops >> 15) * lanes) >> 48) & 0xF);
        };
        const std::uint64_t separators = separator * lanes;
        const std::uint64_t marks = 0xFEFF * lanes;
        std::uint64_t markSeen = 0;
        for (; k + 8 <= size; k += 8) {
            std::uint64_t units;
            std::memcpy(&units, data + k, sizeof units);
            if (zeroLanes((units & (0xF800 * lanes)) ^ (0xD800 * lanes)) != 0)
                return std::nullopt;
            count.separators += lanesSet(zeroLanes(units ^ separators));
            markSeen |= zeroLanes(units ^ marks);
        }
        count.byteOrderMark = markSeen != 0;
    }
    for (; k + 1 < size; k += 2) {
        const auto unit = char16_t(data[k] | (data[k + 1] << 8));
        if (unit >= 0xD800 && unit <= 0xDFFF)
            return std::nullopt;
        count.separators += unit == separator ? 1 : 0;
        count.byteOrderMark = count.byteOrderMark || unit == 0xFEFF;
    }
    return count;
}

// Follows the text unit by unit; a mismatch can only start a new match at the unit itself,
// since the separator's first character does not come again in it.
class SeparatorMatcher {
  public:
    explicit SeparatorMatcher(std::string_view separator) : separator_(separator) {}

    bool put(char16_t unit) {
        if (unit >= 0xD800 && unit <= 0xDFFF)
            return false;
        ++count_.units;
        count_.byteOrderMark = count_.byteOrderMark || unit == 0xFEFF;
        if (unit == char16_t(std::uint8_t(separator_[matched_]))) {
            if (++matched_ == separator_.size()) {
                ++count_.separators;
                matched_ = 0;
            }
        } else {
            matched_ = unit == char16_t(std::uint8_t(separator_[0])) ? 1 : 0;
        }
        return true;
    }
    const SeparatorCount& count() const { return count_; }

  private:
    std::string_view separator_;
    std::size_t matched_ = 0;
    SeparatorCount count_;
};

} // namespace

std::optional<std::size_t> unicodeTextToUtf8(ByteView bytes, char* out) {
    const std::uint8_t* data = bytes.data();
    const std::size_t size = bytes.size();
    char* to = out;
    bool whole = true;
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        whole = putCompressed(data, size, to);
    } else {
        whole = putUtf16(data, size, to);
    }
    if (!whole)
        return std::nullopt;
    return std::size_t(to - out);
}

std::optional<std::size_t> utf16TextToUtf8(ByteView bytes, char* out) {
    char* to = out;
    if (!putUtf16(bytes.data(), bytes.size(), to))
        return std::nullopt;
    return std::size_t(to - out);
}

std::size_t expandCompressedText(ByteView bytes, std::uint8_t* out) {
    std::uint8_t* to = out;
    forEachCompressedUnit(bytes.data(), bytes.size(), [&to](char16_t unit) {
        *to++ = std::uint8_t(unit & 0xFF);
        *to++ = std::uint8_t(unit >> 8);
        return true;
    });
    return std::size_t(to - out) / 2;
}

QString decodeUnicodeText(ByteView bytes) {
    const std::uint8_t* data = bytes.data();
    if (bytes.size() >= 2 && data[0] == 0xFF && data[1] == 0xFE)
        return decodeCompressed(bytes);
    const std::size_t units = bytes.size() / 2;
    QString text(qsizetype(units), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (std::size_t k = 0; k < units; ++k)
        out[k] = char16_t(data[2 * k] | (data[2 * k + 1] << 8));
    return text;
}

QString decodeWithIcu(ByteView bytes, std::uint16_t codePage) {
    QStringDecoder decoder(QByteArray("windows-") + QByteArray::number(codePage));
    if (!decoder.isValid())
        return {};
    return decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

QString decodeCodePageText(ByteView bytes, std::uint16_t codePage) {
    if (codePage != 1252 && bytes.size() > 0) {
        QString text = decodeWithIcu(bytes, codePage);
        if (!text.isNull())
            return text;
    }
    QString text(qsizetype(bytes.size()), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const std::uint8_t* data = bytes.data();
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        const std::uint8_t c = data[k];
        out[k] = (c >= 0x80 && c < 0xA0) ? cp1252High[c - 0x80] : char16_t(c);
    }
    return text;
}

} // namespace tw::access

namespace tw::access {

bool separatorCountable(std::string_view separator) {
    if (separator.empty())
        return false;
    for (const char c : separator)
        if (std::uint8_t(c) == 0 || std::uint8_t(c) >= 0x80)
            return false;
    return separator.find(separator[0], 1) == std::string_view::npos;
}

std::optional<SeparatorCount> countSeparators(ByteView bytes, std::string_view separator) {
    const std::uint8_t* data = bytes.data();
    const std::size_t size = bytes.size();
    SeparatorMatcher matcher(separator);
    const auto put = [&matcher](char16_t unit) { return matcher.put(unit); };
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        if (!forEachCompressedUnit(data, size, put))
            return std::nullopt;
        return matcher.count();
    }
    if (separator.size() == 1) // the common case, without the matcher's state
        return countUnitInUtf16(data, size, char16_t(separator[0]));
    for (std::size_t k = 0; k + 1 < size; k += 2)
        if (!put(char16_t(data[k] | (data[k + 1] << 8))))
            return std::nullopt;
    return matcher.count();
}

} // namespace tw::access

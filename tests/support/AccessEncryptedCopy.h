#pragma once

#include "engines/access/crypto/OfficeEncryption.h"
#include "engines/access/file/FileHeader.h"

#include <QByteArray>
#include <QString>
#include <cstring>

// A plain ACE file encrypted exactly as an encrypted donor file is: the donor's descriptor
// and page-encoding key on page 0, every other page encrypted under the donor's keys for the
// donor's password. So one large table can be read encrypted by each scheme and plain.
inline QByteArray encryptedLike(QByteArray plain, const QByteArray& donor,
                                const QString& password) {
    using namespace tw::access;
    constexpr qsizetype pageSize = 4096;
    constexpr qsizetype infoLengthAt = 0x299;
    const auto donorStart =
        ByteView(reinterpret_cast<const std::uint8_t*>(donor.constData()), std::size_t(pageSize));
    const std::uint32_t key = FileHeader::read(donorStart).encodingKey;
    OfficeEncryption office = openOfficeEncryption(donorStart, key, password);
    if (!office.codec)
        return {};
    plain.replace(infoLengthAt, pageSize - infoLengthAt,
                  donor.mid(infoLengthAt, pageSize - infoLengthAt));
    // The header block is masked by XOR, so XORing in the key stores it over a zero key.
    for (int k = 0; k < 4; ++k)
        plain[0x3E + k] = char(std::uint8_t(plain[0x3E + k]) ^ std::uint8_t(key >> (8 * k)));
    for (qsizetype at = pageSize; at + pageSize <= plain.size(); at += pageSize)
        office.codec->encode(
            std::uint32_t(at / pageSize),
            std::span(reinterpret_cast<std::uint8_t*>(plain.data() + at), std::size_t(pageSize)));
    return plain;
}

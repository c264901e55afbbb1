#pragma once

#include "engines/access/AccessDatabase.h"

#include <QByteArray>

// The bytes an encrypted Access file would have without its encryption: every page as our
// engine decodes it, and the page-encoding key of the header set to zero (the header block is
// masked with a fixed keystream, so XORing the stored key bytes with their plain value leaves
// the keystream, which is how a zero key is stored). Independent readers that cannot decrypt
// read this copy.
// `stored` is the encrypted file's bytes, `db` that file opened.
inline QByteArray plainCopy(QByteArray stored, tw::access::AccessDatabase& db) {
    tw::access::PageFile& pages = db.pages();
    QByteArray bytes = std::move(stored);
    const std::uint32_t key = db.header().encodingKey;
    for (int k = 0; k < 4; ++k)
        bytes[0x3E + k] = char(std::uint8_t(bytes[0x3E + k]) ^ std::uint8_t(key >> (8 * k)));
    for (std::uint32_t n = 1; n < pages.pageCount(); ++n) {
        const auto page = pages.page(n);
        std::memcpy(bytes.data() + qsizetype(n) * qsizetype(pages.pageSize()), page.data(),
                    page.size());
    }
    return bytes;
}

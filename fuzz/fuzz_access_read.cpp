// Feeds arbitrary bytes to the Access engine as a database file: open it, list its tables,
// read every row of every table. Any crash, hang or sanitizer report is a fault; an
// EngineError is the expected answer to damage.
//
// An input may carry a password before the file, so that encrypted files get past their
// password check and their decrypted pages are fuzzed too: "TWPW", one byte n, n bytes of
// UTF-8 password, then the file (make-corpus.sh writes the encrypted seeds so).
#include "data/EngineError.h"
#include "data/access/AccessDatabase.h"
#include "data/access/TableReader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace tw::data;

namespace {

constexpr char passwordMarker[4] = {'T', 'W', 'P', 'W'};

QString takePassword(const std::uint8_t*& data, std::size_t& size) {
    if (size < 5 || std::memcmp(data, passwordMarker, 4) != 0)
        return {};
    const std::size_t length = std::min<std::size_t>(data[4], size - 5);
    const QString password =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 5), qsizetype(length));
    data += 5 + length;
    size -= 5 + length;
    return password;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const QString password = takePassword(data, size);
        QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
        auto db = access::AccessDatabase::open(access::PageFile::fromBytes(std::move(bytes)),
                                               QStringLiteral("fuzz.mdb"), password);
        std::vector<QVariant> values;
        for (const access::CatalogueObject& object : db->objects()) {
            if (object.type != access::ObjectType::LocalTable)
                continue;
            try {
                access::TableReader reader(db, object.name, {});
                for (std::size_t r = 0; r < reader.rowCount(); ++r)
                    reader.read(r, values);
            } catch (const EngineError&) {
                // one damaged table must not keep the others from being read
            }
        }
    } catch (const EngineError&) {
    }
    return 0;
}

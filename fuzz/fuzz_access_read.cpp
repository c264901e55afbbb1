// Feeds arbitrary bytes to the Access engine as a database file: open it, list its tables,
// read every row of every table. Any crash, hang or sanitizer report is a fault; an
// EngineError is the expected answer to damage.
#include "data/EngineError.h"
#include "data/access/AccessDatabase.h"
#include "data/access/TableReader.h"

#include <cstddef>
#include <cstdint>

using namespace tw::data;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
        auto db = access::AccessDatabase::open(access::PageFile::fromBytes(std::move(bytes)),
                                               QStringLiteral("fuzz.mdb"), QString());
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

// Feeds arbitrary bytes to the Access engine as a database file: open it, list its tables,
// read every row of every table, then split the first text field of the first table in
// memory and read the result back. Any crash, hang or sanitizer report is a fault; an
// EngineError is the expected answer to damage.
#include "data/EngineError.h"
#include "data/access/AccessDatabase.h"
#include "data/access/TableReader.h"
#include "data/access/TableWriter.h"

#include <cstddef>
#include <cstdint>

using namespace tw::data;

namespace {

// The write path on a file held in memory: add a text column, write two pieces into every
// record (records grow and move), lay the definition out again, and read it all back.
void splitFirstTextField(const std::shared_ptr<access::AccessDatabase>& db) {
    for (const access::CatalogueObject& object : db->objects()) {
        if (object.type != access::ObjectType::LocalTable ||
            object.name.startsWith(QLatin1String("MSys")))
            continue;
        access::TableWriter writer(db, object.name);
        writer.addTextColumn(QStringLiteral("FuzzPart1"));
        const access::ColumnDef* column = writer.definition().column(QStringLiteral("FuzzPart1"));
        const QString piece = QStringLiteral("piece");
        for (const access::RowLocation& at : writer.records())
            writer.writeText(at.header, {column}, {QStringView(piece)});
        writer.finish();
        auto again = access::AccessDatabase::open(access::PageFile::fromBytes(db->pages().bytes()),
                                                  QStringLiteral("fuzz.mdb"), QString());
        access::TableReader reader(again, object.name, {});
        std::vector<QVariant> values;
        for (std::size_t r = 0; r < reader.rowCount(); ++r)
            reader.read(r, values);
        return;
    }
}

} // namespace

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
        splitFirstTextField(db);
    } catch (const EngineError&) {
    }
    return 0;
}

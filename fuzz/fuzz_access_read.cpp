// Feeds arbitrary bytes to the Access engine as a database file: open it, list its tables,
// read every row of every table, then split the first text field of the first table in
// memory and read the result back. Any crash, hang or sanitizer report is a fault; an
// EngineError is the expected answer to damage.
//
// An input may carry a password before the file, so that encrypted files get past their
// password check and their decrypted pages are fuzzed too: "TWPW", one byte n, n bytes of
// UTF-8 password, then the file (make-corpus.sh writes the encrypted seeds so).
#include "engine/EngineError.h"
#include "engines/access/AccessDatabase.h"
#include "engines/access/table/SplitPass.h"
#include "engines/access/table/TableReader.h"
#include "engines/access/table/TableWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace tw::engine;

namespace {
// Not at global scope, where the name is POSIX's access().
namespace access = tw::access;
} // namespace

namespace {

// At the first space, into at most two pieces.
bool cutInTwo(std::string_view text, std::vector<std::string_view>& pieces) {
    pieces.clear();
    if (text.empty())
        return true;
    const std::size_t space = text.find(' ');
    pieces.push_back(text.substr(0, space));
    if (space != std::string_view::npos)
        pieces.push_back(text.substr(space + 1));
    return true;
}

// The write path on a file held in memory: add two text columns, split the first text field
// into them page by page (records grow and move), or, in a table without one, write a piece
// into every record one by one; lay the definition out again, and read it all back.
void splitFirstTextField(const std::shared_ptr<access::AccessDatabase>& db,
                         const QString& password) {
    for (const access::CatalogueObject& object : db->objects()) {
        if (object.type != access::ObjectType::LocalTable ||
            object.name.startsWith(QLatin1String("MSys")))
            continue;
        access::TableWriter writer(db, object.name);
        QString field;
        for (const access::ColumnDef& column : writer.definition().columns)
            if (column.type == access::ColumnType::Text && field.isEmpty())
                field = column.name;
        writer.addTextColumn(QStringLiteral("FuzzPart1"));
        writer.addTextColumn(QStringLiteral("FuzzPart2"));
        const access::ColumnDef* first = writer.definition().column(QStringLiteral("FuzzPart1"));
        const access::ColumnDef* second = writer.definition().column(QStringLiteral("FuzzPart2"));
        if (!field.isEmpty()) {
            const PieceCutter cut = cutInTwo;
            access::SplitPass(writer, *writer.definition().column(field), {first, second}, cut,
                              nullptr)
                .run();
        } else {
            const QString piece = QStringLiteral("piece");
            for (const access::RowLocation& at : writer.records())
                writer.writeText(at.header, {first}, {QStringView(piece)});
        }
        writer.finish();
        auto again = access::AccessDatabase::open(access::PageFile::fromBytes(db->pages().bytes()),
                                                  QStringLiteral("fuzz.mdb"), password);
        access::TableReader reader(again, object.name, {});
        std::vector<QVariant> values;
        for (std::size_t r = 0; r < reader.rowCount(); ++r)
            reader.read(r, values);
        return;
    }
}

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
        splitFirstTextField(db, password);
    } catch (const EngineError&) {
    }
    return 0;
}

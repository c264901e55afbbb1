/*
 * Opens a Jet or ACE file and serves its table definitions by name. open works in a fixed order:
 * it reads the header from the file's first bytes, picks the format from the header's version and
 * code page, and sets the page layout and codec. Only after that does it read the catalogue,
 * because every later page may be encoded or encrypted and an unknown password must fail before
 * them. table scans the catalogue objects by name and caches each local table's definition by its
 * definition page. readTable corrects calculated columns from their stored properties.
 */
#include "engines/access/AccessDatabase.h"

#include "engines/access/crypto/OfficeEncryption.h"
#include "engines/access/schema/ColumnProperties.h"

#include <algorithm>

namespace tw::access {

namespace {

constexpr std::uint32_t minimumPages = 3; // header, global usage map, catalogue

} // namespace

AccessDatabase::AccessDatabase(std::unique_ptr<PageFile> pages, QString displayName)
    : pages_(std::move(pages)), displayName_(std::move(displayName)) {}

std::shared_ptr<AccessDatabase> AccessDatabase::open(std::unique_ptr<PageFile> pages,
                                                     const QString& displayName,
                                                     const QString& password) {
    // The constructor is private, so std::make_shared cannot reach it and the object is built with
    // new.
    std::shared_ptr<AccessDatabase> db(new AccessDatabase(std::move(pages), displayName));
    // The header comes from a fixed 4096-byte head, read before any layout exists, because the
    // page size is only known from the format that the header names.
    db->header_ = FileHeader::read(db->pages_->head(4096));
    db->format_ = JetFormat::forFile(db->header_.version, db->header_.codePage);
    // openPageCodec may throw a WrongPassword error, so a bad password stops the open before any
    // page other than the plain head is read.
    db->pages_->setLayout(db->format().pageSize, db->openPageCodec(password));
    // This is checked after setLayout, since the page count depends on the page size that the
    // layout just set.
    if (db->pages_->pageCount() < minimumPages)
        throwCorrupt(QStringLiteral("the file is too short to hold a database"));
    db->catalogue_ = std::make_shared<const TableDefinition>(
        TableDefinition::read(*db->pages_, db->format(), catalogueDefinitionPage));
    db->objects_ = readCatalogue(*db->pages_, db->format(), *db->catalogue_);
    return db;
}

// How pages are stored: Office encryption for ACE files with a key (the password unlocks
// it), the Jet page encoding otherwise (the password is checked against the header).
std::unique_ptr<PageCodec> AccessDatabase::openPageCodec(const QString& password) {
    // An Office-encrypted file fails here when the password does not unlock the key. That includes
    // a password too long to be the one set, because openOfficeEncryption then returns no codec.
    if (header_.officeEncrypted()) {
        OfficeEncryption office =
            openOfficeEncryption(pages_->head(format_.pageSize), header_.encodingKey, password);
        if (!office.codec)
            refusePassword(!password.isEmpty());
        // Only the Office path sets a refusal, so a Jet-encoded or plain file keeps an empty one
        // and may be written.
        writeRefusal_ = office.writeRefusal;
        return std::move(office.codec);
    }
    checkPassword(password);
    // A zero encoding key gives no codec at all.
    return header_.encodingKey != 0 ? makeJetPageCodec(header_.encodingKey) : nullptr;
}

void AccessDatabase::checkPassword(const QString& password) const {
    // A file with no stored password opens whatever password is given. With "abc" stored, "abc"
    // passes, while "ABC" or an empty string is refused.
    const QString& stored = header_.password;
    if (stored.isEmpty() || stored == password)
        return;
    refusePassword(!password.isEmpty());
}

// The password itself never appears in a message.
void AccessDatabase::refusePassword(bool given) const {
    if (!given)
        throw engine::EngineError(
            engine::ErrorNumber::WrongPassword,
            QStringLiteral("Not a valid password. '%1' is protected by a database "
                           "password; enter it to open the file.")
                .arg(displayName_));
    throw engine::EngineError(engine::ErrorNumber::WrongPassword,
                              QStringLiteral("Not a valid password. The password given for '%1' is "
                                             "wrong.")
                                  .arg(displayName_));
}

// A calculated column declares one type but stores its expression's result, whose type
// only the column's "ResultType" property tells (a Currency sum in a Double column).
TableDefinition AccessDatabase::readTable(const CatalogueObject& object) {
    // A table with no calculated column needs no properties, so the property read below is skipped
    // for it.
    TableDefinition table = TableDefinition::read(*pages_, format(), object.definitionPage());
    const bool calculated = std::any_of(table.columns.begin(), table.columns.end(),
                                        [](const ColumnDef& c) { return c.isCalculated(); });
    if (!calculated)
        return table;
    // Damaged properties must not keep the table's other columns from being read: the
    // calculated columns then keep their declared type.
    std::vector<PropertyBlock> blocks;
    // Only EngineError is swallowed, which leaves blocks empty so that every calculated column
    // keeps its declared type.
    try {
        const QByteArray stored = readObjectProperties(*pages_, format(), *catalogue_, object);
        blocks =
            readPropertyBlocks(ByteView(reinterpret_cast<const std::uint8_t*>(stored.constData()),
                                        std::size_t(stored.size())),
                               format());
    } catch (const engine::EngineError&) {
    }
    for (ColumnDef& column : table.columns) {
        if (!column.isCalculated())
            continue;
        // Every block is scanned without stopping, so when several blocks name the column and
        // carry a ResultType, the last one wins. The type is the first byte of the value.
        for (const PropertyBlock& block : blocks) {
            const QByteArray resultType = block.values.value(QStringLiteral("ResultType"));
            if (block.name.compare(column.name, Qt::CaseInsensitive) == 0 && !resultType.isEmpty())
                column.type = static_cast<std::uint8_t>(resultType.at(0));
        }
    }
    return table;
}

std::shared_ptr<const TableDefinition> AccessDatabase::table(const QString& name) {
    // The first object whose name matches, ignoring case, decides the result. Objects of other
    // kinds fall to default and the scan goes on, so a name held only by them ends in
    // TableNotFound.
    for (const CatalogueObject& object : objects_) {
        if (object.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        switch (object.type) {
        case ObjectType::LocalTable: {
            // operator[] inserts a null entry on the first lookup. If readTable throws, that entry
            // stays null and the next call reads the table again.
            auto& cached = definitions_[object.definitionPage()];
            if (!cached)
                cached = std::make_shared<const TableDefinition>(readTable(object));
            return cached;
        }
        case ObjectType::LinkedTable:
        case ObjectType::OdbcLinkedTable:
            throw engine::EngineError(
                engine::ErrorNumber::NotSupported,
                QStringLiteral("'%1' is a linked table; its rows live in another "
                               "database, which this program does not open.")
                    .arg(object.name));
        case ObjectType::Query:
            throw engine::EngineError(
                engine::ErrorNumber::NotSupported,
                QStringLiteral("'%1' is a query; this program reads tables only.")
                    .arg(object.name));
        default:
            break;
        }
    }
    throw engine::EngineError(
        engine::ErrorNumber::TableNotFound,
        QStringLiteral("The database engine cannot find the input table '%1'.").arg(name));
}

} // namespace tw::access

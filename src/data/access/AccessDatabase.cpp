/*
 * Opens an Access database over a page file and looks up its tables. open runs in a fixed order.
 * It reads the header from the raw bytes and picks the Jet format from the header's version and
 * code page. It refuses Office encryption and checks the password. Only then does it set the page
 * size and encoding key, check the page count and read the catalogue. table finds a catalogue
 * object by case-insensitive name. It parses each local table's definition once and caches it by
 * definition page.
 */
#include "AccessDatabase.h"

namespace tw::data::access {

namespace {

constexpr std::uint32_t minimumPages = 3; // header, global usage map, catalogue

} // namespace

AccessDatabase::AccessDatabase(std::unique_ptr<PageFile> pages, QString displayName)
    : pages_(std::move(pages)), displayName_(std::move(displayName)) {}

std::shared_ptr<AccessDatabase> AccessDatabase::open(std::unique_ptr<PageFile> pages,
                                                     const QString& displayName,
                                                     const QString& password) {
    std::shared_ptr<AccessDatabase> db(new AccessDatabase(std::move(pages), displayName));
    // The header comes from the raw file before any page layout is set, because the page size and
    // encoding key are themselves read from it.
    db->header_ = FileHeader::read(db->pages_->whole());
    db->format_ = JetFormat::forFile(db->header_.version, db->header_.codePage);
    if (db->header_.officeEncrypted())
        throw EngineError(ErrorNumber::NotSupported,
                          QStringLiteral("'%1' is encrypted with Office encryption, which this "
                                         "program cannot open yet.")
                              .arg(displayName));
    db->checkPassword(password);
    // From here on, page reads use the format's page size and decode with the header's key.
    db->pages_->setLayout(db->format().pageSize, db->header_.encodingKey);
    // The count depends on the page size, so this check must follow setLayout: a file of fewer
    // than three pages cannot hold the header, the usage map and the catalogue.
    if (db->pages_->pageCount() < minimumPages)
        throwCorrupt(QStringLiteral("the file is too short to hold a database"));
    db->objects_ = readCatalogue(*db->pages_, db->format());
    return db;
}

void AccessDatabase::checkPassword(const QString& password) const {
    const QString& stored = header_.password;
    // An empty stored password means the file is unprotected, so whatever password is given is
    // accepted.
    if (stored.isEmpty() || stored == password)
        return;
    // A missing password and a wrong one both throw WrongPassword, with different messages.
    if (password.isEmpty())
        throw EngineError(ErrorNumber::WrongPassword,
                          QStringLiteral("Not a valid password. '%1' is protected by a database "
                                         "password; enter it to open the file.")
                              .arg(displayName_));
    throw EngineError(ErrorNumber::WrongPassword,
                      QStringLiteral("Not a valid password. The password given for '%1' is "
                                     "wrong.")
                          .arg(displayName_));
}

std::shared_ptr<const TableDefinition> AccessDatabase::table(const QString& name) {
    for (const CatalogueObject& object : objects_) {
        if (object.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        switch (object.type) {
        case ObjectType::LocalTable: {
            // operator[] inserts an empty pointer on the first lookup. If TableDefinition::read
            // then throws, the entry stays empty and the next lookup tries again.
            auto& cached = definitions_[object.definitionPage()];
            if (!cached)
                cached = std::make_shared<const TableDefinition>(
                    TableDefinition::read(*pages_, format(), object.definitionPage()));
            return cached;
        }
        case ObjectType::LinkedTable:
        case ObjectType::OdbcLinkedTable:
            throw EngineError(ErrorNumber::NotSupported,
                              QStringLiteral("'%1' is a linked table; its rows live in another "
                                             "database, which this program does not open.")
                                  .arg(object.name));
        case ObjectType::Query:
            throw EngineError(ErrorNumber::NotSupported,
                              QStringLiteral("'%1' is a query; this program reads tables only.")
                                  .arg(object.name));
        // Any other object kind with a matching name is skipped, so a later object of that name
        // can still match. If none does, the loop ends in TableNotFound.
        default:
            break;
        }
    }
    throw EngineError(
        ErrorNumber::TableNotFound,
        QStringLiteral("The database engine cannot find the input table '%1'.").arg(name));
}

} // namespace tw::data::access

#pragma once

#include "engines/access/file/FileHeader.h"
#include "engines/access/file/PageFile.h"
#include "engines/access/schema/SystemCatalogue.h"
#include "engines/access/schema/TableDefinition.h"

#include <QHash>
#include <memory>

namespace tw::access {

// One open Jet or ACE file: its pages, header, catalogue and the definitions of the tables
// read so far. Opening checks the password and reads the catalogue, so a file that cannot
// be read fails here rather than on the page that happens to read first.
class AccessDatabase {
  public:
    // displayName names the file in messages.
    static std::shared_ptr<AccessDatabase>
    open(std::unique_ptr<PageFile> pages, const QString& displayName, const QString& password);

    const FileHeader& header() const { return header_; }
    const JetFormat& format() const { return format_; }
    PageFile& pages() { return *pages_; }
    const QString& displayName() const { return displayName_; }
    const std::vector<CatalogueObject>& objects() const { return objects_; }
    // The definition of the catalogue itself (MSysObjects).
    const TableDefinition& catalogue() const { return *catalogue_; }
    // Why the file's pages may not be written back; empty when they may. A writer asks
    // before it changes anything.
    const QString& writeRefusal() const { return writeRefusal_; }

    // A local table (user or system) by name, compared as Access does (ignoring case).
    // Links and queries are refused with a message that says what they are.
    std::shared_ptr<const TableDefinition> table(const QString& name);
    // An object a writer has just put into the catalogue (of the copy it writes), so that it
    // can be opened by name in the same change.
    void addObject(CatalogueObject object) { objects_.push_back(std::move(object)); }

  private:
    AccessDatabase(std::unique_ptr<PageFile> pages, QString displayName);
    std::unique_ptr<PageCodec> openPageCodec(const QString& password);
    void checkPassword(const QString& password) const;
    [[noreturn]] void refusePassword(bool given) const;
    TableDefinition readTable(const CatalogueObject& object);

    std::unique_ptr<PageFile> pages_;
    QString displayName_;
    FileHeader header_;
    QString writeRefusal_;
    JetFormat format_;
    std::vector<CatalogueObject> objects_;
    std::shared_ptr<const TableDefinition> catalogue_;
    QHash<std::uint32_t, std::shared_ptr<const TableDefinition>> definitions_;
};

} // namespace tw::access

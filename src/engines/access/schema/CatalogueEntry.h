#pragma once

#include "engines/access/index/RecordIndexer.h"
#include "engines/access/schema/SystemCatalogue.h"

#include <QByteArray>
#include <vector>

namespace tw::access {

class TableWriter;

// The catalogue (MSysObjects) row of a new object, with its entries in the catalogue's own
// indexes. prepare() makes the row and its keys and refuses what cannot be stored; add()
// then stores it, so a refusal leaves the file as it was.
class CatalogueEntry {
  public:
    // `catalogue` writes MSysObjects.
    explicit CatalogueEntry(TableWriter& catalogue);

    // `owner`: the stored owner of the object; `created`: as Access stores a Date/Time.
    void prepare(const CatalogueObject& object, const QByteArray& owner, double created);
    RowPosition add();

  private:
    std::vector<std::uint8_t> fixedPart(const CatalogueObject& object, double created) const;

    TableWriter& catalogue_;
    RecordIndexer indexer_;
    std::vector<std::uint8_t> row_;
};

// The owner a new table takes: that of an existing table of the user's, else that of the
// container the tables sit in.
QByteArray ownerForNewTable(PageFile& file, const JetFormat& format,
                            const TableDefinition& catalogue,
                            const std::vector<CatalogueObject>& objects);

// Now, as Access stores a Date/Time: days since 1899-12-30, local time.
double accessNow();

} // namespace tw::access

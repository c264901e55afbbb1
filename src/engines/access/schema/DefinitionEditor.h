#pragma once

#include "engines/access/file/JetFormat.h"
#include "engines/access/schema/TableDefinition.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace tw::access {

class PageFile;

// Changes one table's definition (its column entries and names) as bytes, and lays it out
// again over its chain of pages, taking or giving back pages as it grows or shrinks.
class DefinitionEditor {
  public:
    DefinitionEditor(const TableDefinition& table, const JetFormat& format);

    // A nullable Text(255) column after the last one, with the next column number and the
    // next variable slot (deleted columns' slots are never reused). The sort order and flags
    // come from `likeColumn` when the table has a text column, else from `defaultSort`.
    void addTextColumn(const QString& name, const ColumnDef* likeColumn, std::uint32_t defaultSort);
    // Removes the column's entry and name; rows keep its bytes, which nothing reads.
    void removeColumn(const QString& name);
    // Whether any index of the table includes the column.
    bool isIndexed(std::uint16_t columnNumber) const;

    // Writes the definition over its pages; `allocate` gives a new page, `release` takes back
    // one no longer needed. Returns the chain as written.
    std::vector<std::uint32_t> write(PageFile& file, const std::vector<std::uint32_t>& chain,
                                     const std::function<std::uint32_t()>& allocate,
                                     const std::function<void(std::uint32_t)>& release);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::uint32_t rowCount() const;
    void setRowCount(std::uint32_t rows);
    // The last AutoNumber the table handed out (the next one is one more).
    std::uint32_t lastAutoNumber() const;
    void setLastAutoNumber(std::uint32_t value);

  private:
    struct Layout {
        std::size_t entries = 0; // first column entry
        std::size_t names = 0;   // first column name
        std::size_t tail = 0;    // first byte after the names: the index blocks
        std::uint16_t columns = 0;
        std::uint32_t realIndexes = 0;
    };
    Layout layout() const;
    std::size_t nameLength(std::size_t at) const;
    std::vector<std::uint8_t> encodeName(const QString& name) const;
    std::uint16_t u16(std::size_t at) const;
    void setU16(std::size_t at, std::uint16_t value);
    void setU32(std::size_t at, std::uint32_t value);

    const JetFormat& format_;
    std::vector<std::uint8_t> bytes_;
};

} // namespace tw::access

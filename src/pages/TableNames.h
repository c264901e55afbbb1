#pragma once

#include "classic/ConnectionString.h"

#include <QStringList>
#include <optional>

namespace tw::core {
class UserMessages;
}

namespace tw::pages {

// Where FillTableList puts the names: the table page's list, or a test's recording.
class StringListTarget {
  public:
    virtual ~StringListTarget() = default;
    virtual void clear() = 0;
    virtual void addItem(const QString& text) = 0;
    virtual int count() const = 0;
    virtual void selectRow(int row) = 0;
};

// The plain tables of the database in catalogue order, or nothing when it cannot be read:
// a missing file says nothing, any other failure is shown through `messages` with its number.
std::optional<QStringList> GetTableNames(const QString& path,
                                         const classic::DatabaseLocation& location,
                                         core::UserMessages& messages);

// Replaces the list's entries by the table names and selects the first; leaves the list as it
// was when the database cannot be read.
void FillTableList(StringListTarget& list, const QString& path,
                   const classic::DatabaseLocation& location, core::UserMessages& messages);

} // namespace tw::pages

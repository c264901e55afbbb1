#pragma once

#include "pages/TableNames.h"

#include <QString>

class QListWidget;

namespace tw::pages {

// The row of the list's selected entry, or -1 when none is selected.
int selectedRow(const QListWidget& list);
// Makes the row the current and only selected entry.
void selectRow(QListWidget& list, int row);
// Removes the entry. When it was the selected one the list is left without a selected entry;
// another entry's selection stays as it was.
void removeRow(QListWidget& list, int row);
// Appends an entry without selecting it.
void appendItem(QListWidget& list, const QString& text);

// Lets the catalogue fill a list box.
class ListWidgetTarget final : public StringListTarget {
  public:
    explicit ListWidgetTarget(QListWidget& list) : list_(list) {}
    void clear() override;
    void addItem(const QString& text) override;
    int count() const override;
    void selectRow(int row) override;

  private:
    QListWidget& list_;
};

} // namespace tw::pages

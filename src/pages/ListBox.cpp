/*
 * Single-selection helpers over a QListWidget, plus the adapter through which the table catalogue
 * fills one; the adapter's methods forward to these helpers or to the widget.
 */
#include "pages/ListBox.h"

#include <QListWidget>

namespace tw::pages {

int selectedRow(const QListWidget& list) {
    const QList<QListWidgetItem*> selected = list.selectedItems();
    return selected.isEmpty() ? -1 : list.row(selected.first());
}

void selectRow(QListWidget& list, int row) {
    list.setCurrentRow(row);
}

void removeRow(QListWidget& list, int row) {
    const int selected = selectedRow(list);
    // The selected item is held by pointer because its row shifts when an earlier row goes: with
    // row 3 selected, removing row 1 leaves it at row 2.
    QListWidgetItem* keep = selected >= 0 && selected != row ? list.item(selected) : nullptr;
    delete list.takeItem(row);
    if (!keep) {
        list.clearSelection();
        list.setCurrentItem(nullptr);
    } else if (list.currentItem() != keep) {
        list.setCurrentItem(keep); // the view may have moved the current entry on its own
    }
}

void appendItem(QListWidget& list, const QString& text) {
    list.addItem(text);
}

void ListWidgetTarget::clear() {
    list_.clear();
}

void ListWidgetTarget::addItem(const QString& text) {
    appendItem(list_, text);
}

int ListWidgetTarget::count() const {
    return list_.count();
}

void ListWidgetTarget::selectRow(int row) {
    pages::selectRow(list_, row);
}

} // namespace tw::pages

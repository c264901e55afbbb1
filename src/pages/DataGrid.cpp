#include "pages/DataGrid.h"

#include <QHeaderView>

namespace tw::pages {

DataGrid::DataGrid(QWidget* parent, const QFont& font) : QTableView(parent) {
    setFont(font);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One line per record, as a grid of records reads best.
    setWordWrap(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
}

DataGrid::~DataGrid() {
    setModel(nullptr);
}

void DataGrid::bind(std::shared_ptr<QAbstractItemModel> model) {
    setModel(model.get());
    model_ = std::move(model);
}

void DataGrid::unbind() {
    setModel(nullptr);
    model_.reset();
}

} // namespace tw::pages

#include "DataGrid.h"

namespace tw::pages {

DataGrid::DataGrid(QWidget* parent) : QTableView(parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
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

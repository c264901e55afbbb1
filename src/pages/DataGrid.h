#pragma once

#include <QAbstractItemModel>
#include <QTableView>
#include <memory>

namespace tw::pages {

// A read-only grid that shows a recordset's rows and keeps its model alive while bound.
class DataGrid final : public QTableView {
    Q_OBJECT
  public:
    DataGrid(QWidget* parent, const QFont& font);
    ~DataGrid() override;

    void bind(std::shared_ptr<QAbstractItemModel> model);
    void unbind();
    bool isBound() const { return model_ != nullptr; }

  private:
    std::shared_ptr<QAbstractItemModel> model_;
};

} // namespace tw::pages

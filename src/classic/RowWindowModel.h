#pragma once

#include "engine/Backend.h"

#include <QAbstractTableModel>
#include <map>
#include <memory>

namespace tw::classic {

// A read-only table model that fetches rows in windows on demand and keeps only a few windows,
// so a grid over a million rows opens at once and stays small.
class RowWindowModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int windowSize = 256;
    static constexpr std::size_t windowsKept = 8;

    RowWindowModel(std::unique_ptr<engine::RowSource> source,
                   std::shared_ptr<engine::Backend> keepAlive);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The text a grid shows for a value; also how a value reads as text elsewhere.
    static QString displayText(const QVariant& value);

  private:
    const std::vector<QVariant>* row(qint64 number) const;

    std::shared_ptr<engine::Backend> keepAlive_;
    std::unique_ptr<engine::RowSource> source_;
    QStringList columns_;
    int rows_ = 0;
    mutable std::map<qint64, std::vector<std::vector<QVariant>>> windows_;
    mutable std::vector<qint64> recent_;
};

} // namespace tw::classic

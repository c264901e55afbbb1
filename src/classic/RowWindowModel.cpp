/*
 * A read-only grid model that fetches rows from a RowSource in windows of windowSize rows, keyed
 * by each window's first row number. At most windowsKept windows stay cached; recent_ orders their
 * keys from least to most recently used, and the front one is dropped when a new window is needed.
 * The row count is read once at construction, so rows added later are not shown. keepAlive_ holds
 * the engine that the row source reads from.
 */
#include "classic/RowWindowModel.h"

#include "engine/ValueText.h"

#include <algorithm>
#include <limits>

namespace tw::classic {

RowWindowModel::RowWindowModel(std::unique_ptr<engine::RowSource> source,
                               std::shared_ptr<engine::Backend> keepAlive)
    : keepAlive_(std::move(keepAlive)), source_(std::move(source)),
      columns_(source_->columnNames()) {
    // Capped because the Qt model counts rows in int: a source reporting 3,000,000,000 rows shows
    // 2,147,483,647.
    rows_ = int(std::min<qint64>(source_->rowCount(), std::numeric_limits<int>::max()));
}

int RowWindowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int RowWindowModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

const std::vector<QVariant>* RowWindowModel::row(qint64 number) const {
    // Rounds down to the window's first row: row 600 gives 600 - 600 % 256 = 512.
    const qint64 start = number - number % windowSize;
    auto found = windows_.find(start);
    if (found == windows_.end()) {
        // Eviction happens before the fetch, so the cache never exceeds windowsKept; the evicted
        // key is the front of recent_, the least recently used.
        if (windows_.size() >= windowsKept) {
            windows_.erase(recent_.front());
            recent_.erase(recent_.begin());
        }
        // A throwing fetch leaves the cache without this window; data() catches the throw.
        found = windows_.emplace(start, source_->fetch(start, windowSize)).first;
    }
    // Moves the key to the back, making it the most recently used whether it was just fetched or
    // already cached.
    recent_.erase(std::remove(recent_.begin(), recent_.end(), start), recent_.end());
    recent_.push_back(start);
    const auto offset = std::size_t(number - start);
    // A window shorter than windowSize (the table's end, or fewer rows than counted) gives nullptr
    // for rows past it, which shows as an empty cell.
    return offset < found->second.size() ? &found->second[offset] : nullptr;
}

QVariant RowWindowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    try {
        const std::vector<QVariant>* values = row(index.row());
        if (!values || std::size_t(index.column()) >= values->size())
            return {};
        const QVariant& value = (*values)[std::size_t(index.column())];
        // EditRole gets the raw value; DisplayRole gets the shared text form of it.
        return role == Qt::EditRole ? value : QVariant(displayText(value));
    } catch (...) {
        return {}; // a grid has nowhere to report a failed read; the cell stays empty
    }
}

QVariant RowWindowModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < columns_.size() ? QVariant(columns_.at(section))
                                                         : QVariant();
    // Rows are numbered from 1 in the vertical header.
    return section + 1;
}

QString RowWindowModel::displayText(const QVariant& value) {
    return engine::valueText(value);
}

} // namespace tw::classic

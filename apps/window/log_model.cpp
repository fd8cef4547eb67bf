#include "log_model.hpp"

#include <climits>

namespace quorvel {

int LogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant LogModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() < 0 ||
        static_cast<std::size_t>(index.row()) >= lines_.size()) {
        return {};
    }
    return lines_[static_cast<std::size_t>(index.row())];
}

void LogModel::append(QString line) {
    // A view counts rows in an int: past that the log stops growing instead of overflowing.
    if (lines_.size() >= static_cast<std::size_t>(INT_MAX)) {
        return;
    }
    const int row = static_cast<int>(lines_.size());
    beginInsertRows({}, row, row);
    lines_.push_back(std::move(line));
    endInsertRows();
}

void LogModel::clear() {
    beginResetModel();
    lines_.clear();
    lines_.shrink_to_fit();
    endResetModel();
}

}  // namespace quorvel

// The EventLog's lines as a list model: appended at the end, never sorted, cleared only by
// browsing.
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <vector>

namespace quorvel {

class LogModel : public QAbstractListModel {
    Q_OBJECT

  public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Adds one line after the last (amortised constant time).
    void append(QString line);
    void clear();

    const QString& line(std::size_t row) const { return lines_[row]; }
    std::size_t size() const { return lines_.size(); }

  private:
    std::vector<QString> lines_;
};

}  // namespace quorvel

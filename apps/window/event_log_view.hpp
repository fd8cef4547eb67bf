// The list that shows the EventLog (control 900): each new line is brought into view and painted
// at once, so that lines appear while a tick is still working.
//
// A view of its own rather than a QListView: every line has the same height and the scroll width
// is fixed, so a line's place is arithmetic and adding a line costs the same with a million lines
// as with ten (a QListView lays out all its rows again on every insertion).
#pragma once

#include <QAbstractItemView>

#include "log_model.hpp"

namespace quorvel {

class EventLogView : public QAbstractItemView {
    Q_OBJECT

  public:
    // The list can be scrolled sideways over this many pixels, so that long lines can be read.
    static constexpr int scroll_width = 800;

    explicit EventLogView(QWidget* parent = nullptr);

    void append_line(QString line);
    void clear_lines();

    const LogModel& lines() const { return model_; }
    int row_height() const { return row_height_; }
    // The first line in view.
    int top_row() const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

  protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;

    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void changeEvent(QEvent* event) override;

  private:
    int row_count() const { return static_cast<int>(model_.size()); }
    int rows_in_view() const;
    // The rectangle of a row relative to the viewport (clamped far outside when out of view).
    QRect row_rect(int row) const;

    LogModel model_;
    int row_height_ = 1;
};

}  // namespace quorvel

/*
 * A list view over LogModel in which every row is one font height tall and the content is always
 * scroll_width pixels wide, so a row's place is computed rather than laid out: the vertical scroll
 * bar's value is the top row and the horizontal one's is a pixel offset. append_line feeds the
 * model, whose insertion reaches rowsInserted and updateGeometries to widen the scroll range, then
 * scrolls to the bottom and repaints the new row at once. paintEvent paints only the rows the
 * dirty rectangle crosses, through the item delegate, and selection rectangles become row ranges
 * through indexAt.
 */
#include "event_log_view.hpp"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstdlib>
#include <limits>

namespace quorvel {

EventLogView::EventLogView(QWidget* parent) : QAbstractItemView(parent), model_(this) {
    setModel(&model_);
    setFocusPolicy(Qt::NoFocus);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTextElideMode(Qt::ElideNone);  // a line longer than the scroll width is cut, not elided
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // At least 1, because the row arithmetic below divides by it; changeEvent recomputes it when
    // the font changes.
    row_height_ = std::max(1, fontMetrics().height());
}

void EventLogView::append_line(QString line) {
    // The insertion runs rowsInserted first, so the scroll range already counts the new line when
    // scrollToBottom moves to its maximum.
    model_.append(std::move(line));
    scrollToBottom();
    // Paints now what is dirty: the new line and whatever the scroll uncovered (the lines moved
    // up are moved as pixels, not painted again).
    viewport()->repaint(row_rect(row_count() - 1).intersected(viewport()->rect()));
}

void EventLogView::clear_lines() {
    model_.clear();
    viewport()->repaint();
}

int EventLogView::top_row() const {
    return verticalScrollBar()->value();
}

int EventLogView::rows_in_view() const {
    // Counts only whole rows: a 200-pixel viewport with 16-pixel rows holds 12, and the partial
    // row below is left out.
    return std::max(1, viewport()->height() / row_height_);
}

QRect EventLogView::row_rect(int row) const {
    // Example: row 50 with top row 40 and 16-pixel rows gives y = 160; rows above the top give
    // negative y.
    const long long y = (static_cast<long long>(row) - top_row()) * row_height_;
    const long long limit = 1LL << 24;  // far outside any viewport, and no int overflow
    const int clamped = static_cast<int>(std::clamp(y, -limit, limit));
    return {-horizontalOffset(), clamped, scroll_width, row_height_};
}

QRect EventLogView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != &model_) {
        return {};
    }
    return row_rect(index.row());
}

void EventLogView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid()) {
        return;
    }
    const int row = index.row();
    const int visible = rows_in_view();
    QScrollBar* bar = verticalScrollBar();
    // The scroll bar clamps its value to its range, so a row near the start that would need a
    // negative value gives 0.
    switch (hint) {
        case PositionAtTop:
            bar->setValue(row);
            break;
        case PositionAtBottom:
            bar->setValue(row - visible + 1);
            break;
        case PositionAtCenter:
            bar->setValue(row - visible / 2);
            break;
        case EnsureVisible:
            if (row < top_row()) {
                bar->setValue(row);
            } else if (row >= top_row() + visible) {
                bar->setValue(row - visible + 1);
            }
            break;
    }
}

QModelIndex EventLogView::indexAt(const QPoint& point) const {
    // Points right of the fixed scroll width, or above the viewport, are on no row.
    if (point.y() < 0 || point.x() + horizontalOffset() >= scroll_width) {
        return {};
    }
    const long long row = top_row() + static_cast<long long>(point.y() / row_height_);
    // A point below the last line is on no row.
    return row < row_count() ? model_.index(static_cast<int>(row)) : QModelIndex();
}

QModelIndex EventLogView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    if (row_count() == 0) {
        return {};
    }
    // Without a current line, moves start from the top row in view; Left and Right leave the row
    // unchanged.
    const int current = currentIndex().isValid() ? currentIndex().row() : top_row();
    int row = current;
    switch (action) {
        case MoveUp:
        case MovePrevious:
            row = current - 1;
            break;
        case MoveDown:
        case MoveNext:
            row = current + 1;
            break;
        case MovePageUp:
            row = current - rows_in_view();
            break;
        case MovePageDown:
            row = current + rows_in_view();
            break;
        case MoveHome:
            row = 0;
            break;
        case MoveEnd:
            row = row_count() - 1;
            break;
        case MoveLeft:
        case MoveRight:
            break;
    }
    // The clamp keeps every move inside the log, e.g. Page Up on row 3 with 12 rows in view gives
    // row 0.
    return model_.index(std::clamp(row, 0, row_count() - 1));
}

int EventLogView::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

int EventLogView::verticalOffset() const {
    // Pixels rather than rows, capped so a very long log cannot overflow an int.
    return static_cast<int>(std::min<long long>(static_cast<long long>(top_row()) * row_height_,
                                                std::numeric_limits<int>::max()));
}

bool EventLogView::isIndexHidden(const QModelIndex&) const {
    return false;
}

void EventLogView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) {
    const QRect area = rect.normalized();
    const QModelIndex first = indexAt(QPoint(std::max(0, area.left()), std::max(0, area.top())));
    QModelIndex last = indexAt(QPoint(std::max(0, area.left()), std::max(0, area.bottom())));
    if (!first.isValid()) {
        return;
    }
    // A rectangle that reaches below the last line selects up to the last line; one whose top is
    // on no row selects nothing.
    if (!last.isValid()) {
        last = model_.index(row_count() - 1);
    }
    selectionModel()->select(QItemSelection(first, last), flags);
}

QRegion EventLogView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const int first_in_view = top_row();
    // One past the whole rows in view, so a partly shown last row is included.
    const int last_in_view = top_row() + rows_in_view();
    for (const QItemSelectionRange& range : selection) {
        const int top = std::max(range.top(), first_in_view);
        const int bottom = std::min(range.bottom(), last_in_view);
        if (top <= bottom) {
            region += row_rect(top).united(row_rect(bottom));
        }
    }
    return region;
}

void EventLogView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Example: a dirty rectangle from y 0 to 31 with 16-pixel rows and top row 40 paints rows 40
    // and 41.
    const int first = std::max(0, top_row() + event->rect().top() / row_height_);
    const int last = std::min(row_count() - 1, top_row() + event->rect().bottom() / row_height_);
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model_.index(row);
        option.rect = row_rect(row);
        // The option is reused across rows, so the previous row's selection state is cleared
        // first.
        option.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        if (selectionModel()->isSelected(index)) {
            option.state |= QStyle::State_Selected;
        }
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void EventLogView::updateGeometries() {
    const int visible = rows_in_view();
    QScrollBar* vertical = verticalScrollBar();
    vertical->setSingleStep(1);
    vertical->setPageStep(visible);
    // The highest value leaves the last line at the bottom: 100 lines with 12 in view give 0 to
    // 88.
    vertical->setRange(0, std::max(0, row_count() - visible));
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
    horizontal->setPageStep(viewport()->width());
    // Only the part of the 800 pixels wider than the viewport can be scrolled to; a wider viewport
    // gives 0.
    horizontal->setRange(0, std::max(0, scroll_width - viewport()->width()));
    QAbstractItemView::updateGeometries();
}

void EventLogView::scrollContentsBy(int dx, int dy) {
    // The vertical bar counts lines, the horizontal one pixels.
    const long long dy_pixels = static_cast<long long>(dy) * row_height_;
    // A shift as large as the viewport leaves nothing to move, so all is painted again; a smaller
    // one moves the pixels and only the uncovered strip is painted.
    if (std::abs(dy_pixels) >= viewport()->height() || std::abs(dx) >= viewport()->width()) {
        viewport()->update();
    } else {
        viewport()->scroll(dx, static_cast<int>(dy_pixels));
    }
}

void EventLogView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    // The base class handles the insertion first; the range is then reset so that it counts the
    // new rows.
    updateGeometries();
}

void EventLogView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        row_height_ = std::max(1, fontMetrics().height());
        updateGeometries();
    }
    QAbstractItemView::changeEvent(event);
}

}  // namespace quorvel

#include "event_log_view.hpp"

#include <QScrollBar>
#include <QStyledItemDelegate>

namespace quorvel {

namespace {

// Every line is as wide as the scroll width: the list scrolls sideways over that width whatever
// the lines hold, and a longer line is cut at its end rather than elided.
class LogLineDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setWidth(EventLogView::scroll_width);
        return size;
    }
};

}  // namespace

EventLogView::EventLogView(QWidget* parent) : QListView(parent), model_(this) {
    setModel(&model_);
    setItemDelegate(new LogLineDelegate(this));
    setUniformItemSizes(true);  // row positions by arithmetic, whatever the number of lines
    setFocusPolicy(Qt::NoFocus);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void EventLogView::append_line(QString line) {
    model_.append(std::move(line));
    scrollToBottom();
    viewport()->repaint();
}

void EventLogView::clear_lines() {
    model_.clear();
    viewport()->repaint();
}

}  // namespace quorvel

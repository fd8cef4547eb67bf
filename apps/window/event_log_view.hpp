// The list that shows the EventLog (control 900): each new line is brought into view and painted
// at once, so that lines appear while a tick is still working.
#pragma once

#include <QListView>

#include "log_model.hpp"

namespace quorvel {

class EventLogView : public QListView {
    Q_OBJECT

  public:
    // The list can be scrolled sideways over this many pixels, so that long lines can be read.
    static constexpr int scroll_width = 800;

    explicit EventLogView(QWidget* parent = nullptr);

    void append_line(QString line);
    void clear_lines();

    const LogModel& lines() const { return model_; }

  private:
    LogModel model_;
};

}  // namespace quorvel

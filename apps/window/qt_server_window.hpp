// The console window "QUORVEL": the two unit directories with their browse buttons, the
// EventLog, and the wakeups that drive the service cycle (QUORVEL_SERVICE chooses how it runs).
// Closing it (close box, system menu, Escape) runs the shut-down sequence and ends it.
#pragma once

#include <QTimer>
#include <QWidget>
#include <string>
#include <vector>

#include "event_log_view.hpp"
#include "qt_front_end.hpp"
#include "server/server_runtime.hpp"

class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvel {

class QtServerWindow : public QWidget {
    Q_OBJECT

  public:
    // The window of runtime, which must not have been refused: it starts the server on the
    // window's front-end.
    // observer: told of the network from the start (the web console), if any; notes (what the
    // web console told) are shown as status lines once the server has started.
    explicit QtServerWindow(ServerRuntime& runtime, NetworkObserver* observer = nullptr,
                            const std::vector<std::string>& notes = {}, QWidget* parent = nullptr);
    ~QtServerWindow() override;

    // Dialog units in pixels of the window's font: a quarter of the average
    // character width across, an eighth of the character height down.
    QRect dialog_rect(int x, int y, int width, int height) const;

    Server& server() { return runtime_.server(); }
    QtFrontEnd& front_end() { return front_end_; }
    EventLogView& log_view() { return *log_view_; }
    bool has_ended() const { return ended_; }
    // Mailboxes the service cycle visited since the window opened.
    long long mailbox_visits() const { return runtime_.mailbox_visits(); }

  signals:
    // The window has ended with its end code (2, the close command). The program then ends.
    void ended(int end_code);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void build_controls();
    void show_directories();
    void browse(Unit unit);
    void on_wakeup();
    void run_wakeup();

    EventLogView* log_view_ = nullptr;
    QLineEdit* system_edit_ = nullptr;
    QLineEdit* work_edit_ = nullptr;
    QLabel* status_ = nullptr;
    QtFrontEnd front_end_;
    ServerRuntime& runtime_;
    int dialog_unit_x_ = 0;  // average character width, for the quarter units across
    int dialog_unit_y_ = 0;  // character height, for the eighth units down
    bool wakeup_posted_ = false;
    bool ended_ = false;
};

// The application style of the window (set before the window is made).
void use_window_style();

// The program: the runtime's start-up, the window, its event loop. Returns the exit status: 0,
// or the refusal's (its line on stderr) when the server may not serve the start directory.
int run_quorvel();

}  // namespace quorvel

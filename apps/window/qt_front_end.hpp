// The core's front-end in the window: the EventLog list, the service cycle's wakeups (a
// single-shot timer and a notifier on the directory watch's handle), the operator notice and
// the file chooser.
//
// The notice and the chooser have no owner and block nothing else: each runs an event loop of
// its own until the operator answers, while the console window keeps taking its commands and,
// for the notice, the cycle timer keeps starting ticks (so notices may stack). After end() every
// call is a no-op and every dialog still open is answered as cancelled, so that the nested loops
// unwind and nothing reaches the server once it has shut down.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "server/front_end.hpp"
#include "status_lines.hpp"

namespace quorvel {

class EventLogView;

class QtFrontEnd : public FrontEnd {
  public:
    // on_wakeup runs when the armed time has come or the watch handle is ready.
    QtFrontEnd(EventLogView& log_view, std::function<void()> on_wakeup);
    ~QtFrontEnd() override;

    void append_log_line(std::string_view line) override;
    void clear_log() override;
    void set_wakeup(std::optional<ServiceClock::time_point> when) override;
    void set_watch_handle(std::optional<WatchHandle> handle) override;
    void show_notice(std::string_view title, std::string_view text) override;
    // On standard error, as ever, and in the window's status line once it has one.
    void show_status(std::string_view text) override;
    void set_status_view(QLabel* status) { status_view_ = status; }
    // The window's file chooser for a browse, pointed at directory (start_directory as
    // fallback): the full path of the file the operator confirmed, nullopt when cancelled.
    std::optional<std::string> choose_file(const std::string& directory,
                                           const std::string& start_directory);

    // The window has ended: dialogs still open are answered as cancelled, later calls do nothing.
    void end();
    bool ended() const { return ended_; }

    // The dialogs (notices, chooser) waiting for the operator, innermost last.
    std::vector<QDialog*> open_dialogs() const;

    // Replaces the notice box, e.g. by a counter where no operator answers (benchmarks).
    using NoticeHook = std::function<void(const QString& title, const QString& text)>;
    void set_notice_hook(NoticeHook hook) { notice_hook_ = std::move(hook); }

  private:
    // Shows the dialog without owner or modality and waits, in an event loop of its own, until
    // it is answered. Returns its result.
    int wait_for_answer(QDialog& dialog);

    EventLogView& log_view_;
    QPointer<QLabel> status_view_;
    StatusLines status_lines_;
    std::function<void()> on_wakeup_;
    QTimer wakeup_timer_;
    std::unique_ptr<QObject> watch_notifier_;
    bool ended_ = false;
    std::vector<QPointer<QDialog>> open_dialogs_;
    NoticeHook notice_hook_;
};

// A path as the core holds it (UTF-8 text) as Qt's text for the operator, and back.
QString qt_text(const std::string& path);
std::string core_path_text(const QString& text);

}  // namespace quorvel

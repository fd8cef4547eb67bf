// The core's front-end in the Windows dialog: the EventLog list (control 900), the service
// cycle's wakeups through a WakeupPump, the operator notice as an ownerless message box and the
// file chooser as the system's open-file dialog.
//
// A new line is shown at once when the list has been quiet for a moment; lines that come faster
// are gathered and shown together, with the newest in view, as often as LogRepaintPace allows.
// Painting the list once per line costs a busy server nine requests in ten under Wine. Many
// gathered lines are added a few at a time, over the calls that follow (each new line, or the
// timer), so that no tick waits for thousands of them; the list redraws once all are in.
//
// The notice and the chooser have no owner: the console dialog keeps taking its commands while
// they are open, and the wakeups go on. Each notice waits for the operator on a thread of its
// own; the chooser runs on the dialog's thread, the pump bringing the wakeups into its loop. After
// end() every call does nothing and every notice or chooser still open is closed, so that their
// loops unwind.
#pragma once

#include <windows.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "log_repaint_pace.hpp"
#include "server/front_end.hpp"
#include "status_lines.hpp"
#include "wakeup_pump.hpp"

namespace quorvel {

class DialogFrontEnd final : public FrontEnd {
  public:
    DialogFrontEnd(HWND dialog, WakeupPump& pump);
    ~DialogFrontEnd() override;
    DialogFrontEnd(const DialogFrontEnd&) = delete;
    DialogFrontEnd& operator=(const DialogFrontEnd&) = delete;

    void append_log_line(std::string_view line) override;
    void clear_log() override;
    void set_wakeup(std::optional<ServiceClock::time_point> when) override;
    void set_watch_handle(std::optional<WatchHandle> handle) override;
    void show_notice(std::string_view title, std::string_view text) override;
    // On the standard error it was given, as ever, and in the dialog's status line (1001).
    void show_status(std::string_view text) override;
    // The dialog's file chooser for a browse, pointed at directory (start_directory as
    // fallback): the full path of the file the operator confirmed, nullopt when cancelled.
    std::optional<std::string> choose_file(const std::string& directory,
                                           const std::string& start_directory);

    // Shows the lines gathered so far (the dialog's log_repaint_timer calls it too).
    void show_gathered_lines();

    void end();
    bool ended() const { return ended_; }

  private:
    // The dialog's log_repaint_timer, which repeats until cancelled.
    void set_repaint_timer(std::chrono::milliseconds wait);
    void cancel_repaint_timer();

    HWND dialog_;
    HWND list_;
    WakeupPump& pump_;
    std::deque<std::wstring> gathered_;  // not yet in the list
    LogRepaintPace pace_;
    bool adding_ = false;  // a showing under way: the list does not redraw until it ends
    LogRepaintPace::Clock::duration showing_cost_{};          // its calls so far
    std::optional<std::chrono::milliseconds> repaint_timer_;  // its period while it runs
    std::vector<HANDLE> notice_threads_;  // the threads of the notices that may still be open
    StatusLines status_lines_;
    bool ended_ = false;
};

// The dialog's timer that shows the lines gathered last once they are due.
inline constexpr UINT_PTR log_repaint_timer = 2;

// The chooser's file name buffer, in characters: the proposed name and the answer. As long as the
// longest path Windows names, so that a choice longer than a unit directory may be reaches the
// core, which tells the operator, rather than failing in the chooser as a cancel would.
inline constexpr std::size_t chooser_buffer_length = 32768;
// The chooser's flags: Explorer style, the read-only box hidden (OFN_EXPLORER | OFN_HIDEREADONLY
// | OFN_READONLY).
inline constexpr DWORD chooser_flags = 0x80005;

}  // namespace quorvel

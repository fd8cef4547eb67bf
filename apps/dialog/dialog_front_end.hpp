// The core's front-end in the Windows dialog: the EventLog list (control 900), the service
// cycle's wakeups through a WakeupPump, the operator notice as an ownerless message box and the
// file chooser as the system's open-file dialog.
//
// The notice and the chooser have no owner: the console dialog keeps taking its commands while
// they are open, and the wakeups go on inside the notice. After end() every call does nothing
// and every notice or chooser still open is closed, so that their loops unwind.
#pragma once

#include <windows.h>

#include "server/front_end.hpp"
#include "wakeup_pump.hpp"

namespace quorvel {

class DialogFrontEnd final : public FrontEnd {
  public:
    DialogFrontEnd(HWND dialog, WakeupPump& pump);

    void append_log_line(std::string_view line) override;
    void clear_log() override;
    void set_wakeup(std::optional<ServiceClock::time_point> when) override;
    void set_watch_handle(std::optional<WatchHandle> handle) override;
    void show_notice(std::string_view title, std::string_view text) override;
    std::optional<std::string> choose_file(const std::string& directory,
                                           const std::string& start_directory) override;

    void end();
    bool ended() const { return ended_; }

  private:
    HWND dialog_;
    HWND list_;
    WakeupPump& pump_;
    bool ended_ = false;
};

// The chooser's file name buffer, in characters: the proposed name and the answer.
inline constexpr std::size_t chooser_buffer_length = 260;
// The chooser's flags: Explorer style, the read-only box hidden (OFN_EXPLORER | OFN_HIDEREADONLY
// | OFN_READONLY).
inline constexpr DWORD chooser_flags = 0x80005;

}  // namespace quorvel

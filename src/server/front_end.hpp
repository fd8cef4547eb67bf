// What a front-end (the terminal, the Qt window, the Windows dialog) gives the core: a log
// view, the wakeups of the service cycle, the modal operator notice and status lines. Nothing
// else crosses; the file chooser is the front-end's own, handed to a browse.
#pragma once

#include <cstdio>
#include <optional>
#include <string_view>

#include "exchange/log_view.hpp"
#include "host/directory_watch.hpp"
#include "server/service_schedule.hpp"

namespace quorvel {

// The title of every window of the server.
inline constexpr const char* window_title = " Quorvel - Emulation du serveur nanoréseau";

// The log view (append_log_line, clear_log) comes from LogView.
class FrontEnd : public LogView {
  public:
    // The service cycle's wakeups: the front-end runs Server::wake once at the time armed here
    // (or as soon after it as it can; a time already past means at once) and whenever the
    // watch handle is ready. A later call replaces the armed time or the handle; nullopt
    // disarms the timer or stops waiting on the handle. The cycle runs while a wakeup is armed.
    virtual void set_wakeup(std::optional<ServiceClock::time_point> when) = 0;
    virtual void set_watch_handle(std::optional<WatchHandle> handle) = 0;

    // The modal operator notice; returns when the operator dismissed it. Wakeups may run inside.
    virtual void show_notice(std::string_view title, std::string_view text) = 0;

    // A line for the operator outside the EventLog: how the service runs, a fall-back to
    // polling. Standard error unless the front-end shows it elsewhere.
    virtual void show_status(std::string_view text) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    }
};

}  // namespace quorvel

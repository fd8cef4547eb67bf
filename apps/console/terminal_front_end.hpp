// The terminal's front-end: the EventLog on stdout, notices and status on stderr.
#pragma once

#include <optional>

#include "log_writer.hpp"
#include "server/front_end.hpp"

namespace quorvel {

class TerminalFrontEnd final : public FrontEnd {
  public:
    // The EventLog goes to log (stdout), which never blocks a visit.
    explicit TerminalFrontEnd(LogWriter& log) : log_(log) {}

    void append_log_line(std::string_view line) override;
    void clear_log() override;
    void set_wakeup(std::optional<ServiceClock::time_point> when) override { wakeup_ = when; }
    void set_watch_handle(std::optional<WatchHandle> handle) override { watch_handle_ = handle; }
    void show_notice(std::string_view title, std::string_view text) override;

    std::optional<ServiceClock::time_point> wakeup() const { return wakeup_; }
    std::optional<WatchHandle> watch_handle() const { return watch_handle_; }

  private:
    LogWriter& log_;
    std::optional<ServiceClock::time_point> wakeup_;
    std::optional<WatchHandle> watch_handle_;
};

}  // namespace quorvel

// The terminal front-end: the EventLog on stdout, notices and status on stderr, the chooser's
// answer taken from the operator's command line.
#pragma once

#include <optional>
#include <string>

#include "log_writer.hpp"
#include "server/front_end.hpp"

namespace quorvel {

class ConsoleFrontEnd final : public FrontEnd {
  public:
    // The EventLog goes to log (stdout), which never blocks a tick.
    explicit ConsoleFrontEnd(LogWriter& log) : log_(log) {}

    void append_log_line(std::string_view line) override;
    void clear_log() override;
    void set_wakeup(std::optional<ServiceClock::time_point> when) override { wakeup_ = when; }
    void set_watch_handle(std::optional<WatchHandle> handle) override { watch_handle_ = handle; }
    void show_notice(std::string_view title, std::string_view text) override;
    std::optional<std::string> choose_file(const std::string& directory,
                                           const std::string& start_directory) override;

    std::optional<ServiceClock::time_point> wakeup() const { return wakeup_; }
    std::optional<WatchHandle> watch_handle() const { return watch_handle_; }
    // The path the next choose_file returns (nullopt: the browse is cancelled).
    void set_next_choice(std::optional<std::string> path) { next_choice_ = std::move(path); }

  private:
    LogWriter& log_;
    std::optional<ServiceClock::time_point> wakeup_;
    std::optional<WatchHandle> watch_handle_;
    std::optional<std::string> next_choice_;
};

}  // namespace quorvel

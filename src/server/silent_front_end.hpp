// A front-end that shows nothing: for benchmarks, fuzz targets and tools that
// drive the core without an operator.
#pragma once

#include "server/front_end.hpp"

namespace quorvel {

class SilentFrontEnd final : public FrontEnd {
  public:
    void append_log_line(std::string_view) override {}
    void clear_log() override {}
    void set_wakeup(std::optional<ServiceClock::time_point>) override {}
    void set_watch_handle(std::optional<WatchHandle>) override {}
    void show_notice(std::string_view, std::string_view) override {}
    void show_status(std::string_view) override {}
};

}  // namespace quorvel

// Where the EventLog's lines go: the log view of a front-end.
#pragma once

#include <string_view>

namespace quorvel {

class LogView {
  public:
    virtual ~LogView() = default;

    // Appends one line at the end of the log view, brings it into view and shows it at once.
    virtual void append_log_line(std::string_view line) = 0;
    virtual void clear_log() = 0;
};

}  // namespace quorvel

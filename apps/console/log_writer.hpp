// The EventLog's way out to stdout, which never holds up the service cycle.
//
// Lines go into a buffer; the buffer goes to the descriptor only as far as it takes them
// without waiting. When the reader stops reading (a pipe nobody drains), the buffer grows up
// to its bound, and then whole lines are dropped. Once the reader has caught up (the buffer is
// empty again), one line says how many were dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "log_output.hpp"

namespace quorvel {

class LogWriter {
  public:
    static constexpr std::size_t default_bound = 1024 * 1024;

    // Writes to fd, which is switched to non-blocking writes (restored by the destructor, which
    // first writes what the descriptor takes at once).
    explicit LogWriter(int fd, std::size_t bound = default_bound);
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Adds line and a line end, then writes what the descriptor takes now.
    void write_line(std::string_view line);
    // Writes what the descriptor takes now; never waits.
    void flush();
    // Waits at most timeout_ms for the reader to take the rest (at the end of the process).
    void drain(int timeout_ms);

    // The descriptor to watch for writability while bytes wait; -1 when nothing waits.
    int pending_fd() const { return !broken_ && buffer_.size() > sent_ ? output_.fd() : -1; }
    std::uint64_t dropped_lines() const { return dropped_; }

  private:
    void append(std::string_view line);

    LogOutput output_;
    std::size_t bound_;
    std::string buffer_;
    std::size_t sent_ = 0;  // bytes of buffer_ already written
    std::uint64_t dropped_ = 0;
    bool broken_ = false;  // the reader is gone: nothing more is written
};

}  // namespace quorvel

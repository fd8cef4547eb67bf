// The descriptor the EventLog leaves through, switched so that a write takes what fits and never
// waits for the reader (O_NONBLOCK on POSIX, PIPE_NOWAIT for a pipe on Windows). The host's part
// of LogWriter.
#pragma once

#include <cstddef>

namespace quorvel {

class LogOutput {
  public:
    enum class Result {
        wrote,   // some bytes were taken
        full,    // the reader is behind: nothing was taken now
        broken,  // the reader is gone or the descriptor failed: nothing will be taken
    };

    explicit LogOutput(int fd);  // switches fd to non-blocking writes
    ~LogOutput();                // and back: the descriptor is shared with whoever started us
    LogOutput(const LogOutput&) = delete;
    LogOutput& operator=(const LogOutput&) = delete;

    // Writes what the descriptor takes now of size bytes; written tells how many.
    Result write_some(const char* data, std::size_t size, std::size_t& written);
    // Waits at most timeout_ms for the descriptor to take more (or less, on a host that cannot
    // wait on it).
    void wait_writable(int timeout_ms);
    int fd() const { return fd_; }

  private:
    int fd_;
    int restore_flags_ = -1;  // the descriptor's mode before, when it was changed
#ifdef _WIN32
    // After a refused write, the tick count (ms) before which the pipe is not offered bytes
    // again, so that a held reader does not cost a system call per log line.
    unsigned long long refused_until_ = 0;
#endif
};

}  // namespace quorvel

/*
 * Makes the EventLog's descriptor non-blocking on POSIX: the constructor sets O_NONBLOCK only when
 * it was off and keeps the old flags so the destructor puts them back, write_some maps write's
 * result to wrote, full or broken, and wait_writable polls for room.
 */
#include "log_output.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace quorvel {

LogOutput::LogOutput(int fd) : fd_(fd) {
    const int flags = ::fcntl(fd_, F_GETFL);
    // A descriptor already non-blocking, or one fcntl refuses, is left as it is and restore_flags_
    // stays -1.
    if (flags >= 0 && (flags & O_NONBLOCK) == 0 && ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) == 0) {
        restore_flags_ = flags;
    }
}

LogOutput::~LogOutput() {
    if (restore_flags_ >= 0) {
        ::fcntl(fd_, F_SETFL, restore_flags_);
    }
}

LogOutput::Result LogOutput::write_some(const char* data, std::size_t size, std::size_t& written) {
    written = 0;
    for (;;) {
        const ssize_t count = ::write(fd_, data, size);
        if (count > 0) {
            written = static_cast<std::size_t>(count);
            return Result::wrote;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return Result::full;
        }
        return Result::broken;  // EPIPE or any other failure
    }
}

void LogOutput::wait_writable(int timeout_ms) {
    pollfd fd{fd_, POLLOUT, 0};
    ::poll(&fd, 1, timeout_ms);
}

}  // namespace quorvel

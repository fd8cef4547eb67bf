#include "log_writer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace quorvel {

LogWriter::LogWriter(int fd, std::size_t bound) : fd_(fd), bound_(bound) {
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) == 0 && ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) == 0) {
        restore_flags_ = flags;
    }
}

LogWriter::~LogWriter() {
    // The descriptor is shared with the shell or whoever started the server.
    if (restore_flags_ >= 0) {
        ::fcntl(fd_, F_SETFL, restore_flags_);
    }
}

void LogWriter::append(std::string_view line) {
    if (sent_ > 0 && sent_ == buffer_.size()) {
        buffer_.clear();
        sent_ = 0;
    }
    if (buffer_.size() - sent_ + line.size() + 1 > bound_) {
        ++dropped_;
        return;
    }
    if (sent_ > bound_) {
        buffer_.erase(0, sent_);  // keep the buffer within about twice its bound
        sent_ = 0;
    }
    buffer_.append(line);
    buffer_.push_back('\n');
}

void LogWriter::write_line(std::string_view line) {
    append(line);
    flush();
}

void LogWriter::flush() {
    while (!broken_ && sent_ < buffer_.size()) {
        const ssize_t written = ::write(fd_, buffer_.data() + sent_, buffer_.size() - sent_);
        if (written > 0) {
            sent_ += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;  // the reader is behind: the rest waits
        }
        broken_ = true;  // EPIPE or any other failure: the lines have nowhere to go
    }
    if (!broken_ && sent_ == buffer_.size() && dropped_ > 0) {
        // The reader has caught up: it learns what it missed, once.
        char notice[96];
        const int length =
            std::snprintf(notice, sizeof notice, "-- %llu lignes du journal perdues --",
                          static_cast<unsigned long long>(dropped_));
        dropped_ = 0;
        append(std::string_view(notice, static_cast<std::size_t>(length)));
        flush();
    }
}

void LogWriter::drain(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    flush();
    while (pending_fd() >= 0 && !broken_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return;
        }
        pollfd fd{fd_, POLLOUT, 0};
        if (::poll(&fd, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
            return;
        }
        flush();
    }
}

}  // namespace quorvel

/*
 * Buffers EventLog lines and writes them through LogOutput without waiting: append adds a line or
 * counts it as dropped, flush writes from sent_ onward until the descriptor is full or broken, and
 * drain alternates wait_writable and flush until the buffer is out or the time is up.
 */
#include "log_writer.hpp"

#include <chrono>
#include <cstdio>

namespace quorvel {

LogWriter::LogWriter(int fd, std::size_t bound) : output_(fd), bound_(bound) {}

LogWriter::~LogWriter() {
    flush();
}

void LogWriter::append(std::string_view line) {
    // Everything has been sent: the buffer starts over empty, so sent_ goes back to 0.
    if (sent_ > 0 && sent_ == buffer_.size()) {
        buffer_.clear();
        sent_ = 0;
    }
    // The bound counts only unsent bytes: with the default 1,048,576-byte bound and 1,048,570
    // bytes waiting, a 10-byte line (11 with its '\n') is dropped.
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
        std::size_t written = 0;
        const LogOutput::Result result =
            output_.write_some(buffer_.data() + sent_, buffer_.size() - sent_, written);
        if (result == LogOutput::Result::full) {
            return;  // the reader is behind: the rest waits
        }
        if (result == LogOutput::Result::broken) {
            broken_ = true;  // the lines have nowhere to go
            break;
        }
        sent_ += written;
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
    // pending_fd is -1 once everything is sent or the output is broken, which ends the wait.
    while (pending_fd() >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return;
        }
        output_.wait_writable(static_cast<int>(left));
        flush();
    }
}

}  // namespace quorvel

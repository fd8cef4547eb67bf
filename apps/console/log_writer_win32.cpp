// The EventLog's way out on Windows. A pipe is switched to PIPE_NOWAIT, so that WriteFile takes
// what fits and never waits for the reader; a file or a console takes its bytes at once.
#include <windows.h>

#include <io.h>

#include <chrono>
#include <cstdio>

#include "log_writer.hpp"

namespace quorvel {

namespace {

HANDLE handle_of(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

}  // namespace

LogWriter::LogWriter(int fd, std::size_t bound) : fd_(fd), bound_(bound) {
    const HANDLE out = handle_of(fd_);
    DWORD no_wait = PIPE_NOWAIT;
    if (::GetFileType(out) == FILE_TYPE_PIPE &&
        ::SetNamedPipeHandleState(out, &no_wait, nullptr, nullptr)) {
        restore_flags_ = PIPE_WAIT;
    }
}

LogWriter::~LogWriter() {
    flush();
    if (restore_flags_ >= 0) {
        DWORD wait = PIPE_WAIT;
        ::SetNamedPipeHandleState(handle_of(fd_), &wait, nullptr, nullptr);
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
    const HANDLE out = handle_of(fd_);
    while (!broken_ && sent_ < buffer_.size()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(buffer_.size() - sent_, 65536));
        DWORD written = 0;
        if (!::WriteFile(out, buffer_.data() + sent_, chunk, &written, nullptr)) {
            broken_ = true;  // the reader is gone: the lines have nowhere to go
            break;
        }
        if (written == 0) {
            return;  // the pipe is full: the rest waits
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
    while (pending_fd() >= 0 && std::chrono::steady_clock::now() < deadline) {
        ::Sleep(1);
        flush();
    }
}

}  // namespace quorvel

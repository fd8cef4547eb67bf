// A pipe is switched to PIPE_NOWAIT, so that WriteFile takes what fits and never waits for the
// reader; a file or a console takes its bytes at once. Some no-wait pipes (Wine's) take a write
// whole or not at all and hold only 4 KB: writes go in pieces of at most 4 KB, and a refused
// piece is offered again smaller, so that the bytes keep flowing as a slow reader makes room.
#include <windows.h>

#include <io.h>

#include <algorithm>

#include "log_output.hpp"

namespace quorvel {

namespace {

constexpr std::size_t largest_piece = 4096;
constexpr std::size_t smallest_piece = 256;

HANDLE handle_of(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

}  // namespace

LogOutput::LogOutput(int fd) : fd_(fd) {
    const HANDLE out = handle_of(fd_);
    DWORD no_wait = PIPE_NOWAIT;
    if (::GetFileType(out) == FILE_TYPE_PIPE &&
        ::SetNamedPipeHandleState(out, &no_wait, nullptr, nullptr)) {
        restore_flags_ = PIPE_WAIT;
    }
}

LogOutput::~LogOutput() {
    if (restore_flags_ >= 0) {
        DWORD wait = PIPE_WAIT;
        ::SetNamedPipeHandleState(handle_of(fd_), &wait, nullptr, nullptr);
    }
}

LogOutput::Result LogOutput::write_some(const char* data, std::size_t size, std::size_t& written) {
    written = 0;
    if (size == 0) {
        return Result::wrote;
    }
    for (auto piece = static_cast<DWORD>(std::min<std::size_t>(size, largest_piece));; piece /= 2) {
        DWORD count = 0;
        if (!::WriteFile(handle_of(fd_), data, piece, &count, nullptr)) {
            return Result::broken;
        }
        if (count > 0) {
            written = count;
            return Result::wrote;
        }
        if (piece <= smallest_piece) {
            return Result::full;
        }
    }
}

void LogOutput::wait_writable(int timeout_ms) {
    // A pipe cannot be waited on for room: look again a millisecond later.
    ::Sleep(static_cast<DWORD>(std::min(timeout_ms, 1)));
}

}  // namespace quorvel

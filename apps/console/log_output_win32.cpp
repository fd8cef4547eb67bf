// A pipe is switched to PIPE_NOWAIT, so that WriteFile takes what fits and never waits for the
// reader; a file or a console takes its bytes at once.
#include <windows.h>

#include <io.h>

#include <algorithm>

#include "log_output.hpp"

namespace quorvel {

namespace {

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
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size, 65536));
    DWORD count = 0;
    written = 0;
    if (!::WriteFile(handle_of(fd_), data, chunk, &count, nullptr)) {
        return Result::broken;
    }
    written = count;
    return count == 0 ? Result::full : Result::wrote;
}

void LogOutput::wait_writable(int timeout_ms) {
    // A pipe cannot be waited on for room: look again a millisecond later.
    ::Sleep(static_cast<DWORD>(std::min(timeout_ms, 1)));
}

}  // namespace quorvel

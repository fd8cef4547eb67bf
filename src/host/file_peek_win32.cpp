// The glance on Windows: the file opened by its UTF-16 name (a start directory need not be
// ASCII) and shared as the mailboxes are, so that a station may rename or delete it meanwhile. A
// directory does not open, and is told as refused.
#include <windows.h>

#include <algorithm>

#include "host/file_peek.hpp"
#include "host/win32_path.hpp"

namespace quorvel {

namespace {

bool is_busy(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

}  // namespace

Peek peek_file(const std::string& path, std::span<std::uint8_t> out) {
    if (path.empty() || out.empty()) {
        return {};
    }
    const HANDLE file = ::CreateFileW(win32_path(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        Peek refusal{0, is_busy(error), false};
        // A directory does not open as a file: told apart by its attributes.
        if (error == ERROR_ACCESS_DENIED) {
            const DWORD attributes = ::GetFileAttributesW(win32_path(path).c_str());
            refusal.refused = attributes != INVALID_FILE_ATTRIBUTES &&
                              (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        }
        return refusal;
    }
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(out.size(), MAXDWORD));
    Peek peek;
    if (!::ReadFile(file, out.data(), wanted, &got, nullptr)) {
        got = 0;
        peek.busy = is_busy(::GetLastError());
    }
    ::CloseHandle(file);
    peek.size = got;
    return peek;
}

}  // namespace quorvel

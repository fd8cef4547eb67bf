// The glance on Windows: the file opened by its UTF-16 name (a start directory need not be
// ASCII) and shared as the mailboxes are, so that a station may rename or delete it meanwhile. A
// directory does not open.
#include <windows.h>

#include <algorithm>

#include "host/file_peek.hpp"
#include "host/host_path.hpp"

namespace quorvel {

std::size_t peek_file(const std::string& path, std::span<std::uint8_t> out) {
    if (path.empty() || out.empty()) {
        return 0;
    }
    const HANDLE file = ::CreateFileW(host_path(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(out.size(), MAXDWORD));
    if (!::ReadFile(file, out.data(), wanted, &got, nullptr)) {
        got = 0;
    }
    ::CloseHandle(file);
    return got;
}

}  // namespace quorvel

// A reparse point (a symbolic link or a junction) is told by the entry's attributes; where it
// leads is the final path of a handle opened through it.
#include <windows.h>

#include <vector>

#include "host/link_target.hpp"
#include "host/win32_path.hpp"
#include "text/path_text.hpp"

namespace quorvel {

EntryKind entry_kind(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(win32_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return EntryKind::none;
    }
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryKind::link : EntryKind::plain;
}

std::optional<std::string> resolved_path(const std::string& path) {
    // Backup semantics opens a directory too; no access right is asked, so a file that another
    // program holds is resolved as well.
    const HANDLE handle = ::CreateFileW(
        win32_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::vector<wchar_t> final_path(MAX_PATH);
    DWORD length = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        length = ::GetFinalPathNameByHandleW(handle, final_path.data(),
                                             static_cast<DWORD>(final_path.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length < final_path.size()) {
            break;
        }
        final_path.resize(length + 1);  // too short: length is the size it needs
    }
    ::CloseHandle(handle);
    if (length == 0 || length >= final_path.size()) {
        return std::nullopt;
    }
    return path_text(std::filesystem::path(std::wstring(final_path.data(), length)));
}

}  // namespace quorvel

// A directory's stamp on Windows: the file index and the last write time of the directory opened
// as itself (FILE_FLAG_BACKUP_SEMANTICS), in the file system's own resolution. Both come from the
// handle alone. The volume's serial number is left out: every query that gives it
// (GetFileInformationByHandle, FileIdInfo) costs a round trip to another process under Wine, and
// a stamp is only compared with an earlier stamp of the same path.
#include <windows.h>

#include "host/directory_handle_win32.hpp"
#include "host/directory_stamp.hpp"
#include "host/win32_path.hpp"

namespace quorvel {

namespace {

// FILETIME counts 100 ns since 1601; 11644473600 s separate 1601 from 1970.
constexpr std::int64_t ticks_1601_to_1970 = 116'444'736'000'000'000;

std::optional<DirectoryStamp> stamp_of_handle(HANDLE handle) {
    const auto facts = directory_handle_facts(handle);
    if (!facts) {
        return std::nullopt;
    }
    return DirectoryStamp{0, facts->index,
                          (facts->basic.LastWriteTime.QuadPart - ticks_1601_to_1970) * 100};
}

}  // namespace

std::optional<DirectoryStamp> stamp_of(const std::string& directory) {
    const HANDLE handle =
        ::CreateFileW(win32_path(directory).c_str(), FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const auto stamp = stamp_of_handle(handle);
    ::CloseHandle(handle);
    return stamp;
}

}  // namespace quorvel

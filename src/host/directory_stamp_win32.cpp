// A directory's stamp on Windows: volume serial number, file index and last write time of the
// directory opened as itself (FILE_FLAG_BACKUP_SEMANTICS), in the file system's own resolution.
#include <windows.h>

#include "host/directory_stamp.hpp"
#include "host/host_path.hpp"

namespace quorvel {

std::optional<DirectoryStamp> stamp_of(const std::string& directory) {
    const HANDLE handle =
        ::CreateFileW(host_path(directory).c_str(), FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    if (!known || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return std::nullopt;
    }
    // FILETIME counts 100 ns since 1601; 11644473600 s separate 1601 from 1970.
    const std::int64_t ticks =
        static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                  info.ftLastWriteTime.dwLowDateTime);
    constexpr std::int64_t ticks_1601_to_1970 = 116'444'736'000'000'000;
    return DirectoryStamp{info.dwVolumeSerialNumber,
                          (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
                          (ticks - ticks_1601_to_1970) * 100};
}

}  // namespace quorvel

// File status on Windows: the attributes of the entry by its UTF-16 path (any length); a link
// (a reparse point) is followed by opening what it names and asking the handle.
#include <windows.h>

#include "host/file_status.hpp"
#include "host/win32_path.hpp"

namespace quorvel {

namespace {

// FILETIME counts 100 ns since 1601; 11644473600 s separate 1601 from 1970.
constexpr std::int64_t ticks_per_second = 10'000'000;
constexpr std::int64_t seconds_1601_to_1970 = 11'644'473'600;

// Whole seconds first, then the epoch shift: 116444736000000000 ticks / 10000000 = 11644473600 s,
// which gives 0.
std::time_t unix_time(std::int64_t ticks) {
    return static_cast<std::time_t>(ticks / ticks_per_second - seconds_1601_to_1970);
}

// FILETIME keeps its 64 bits in two halves: the high half shifted up by 32, or-ed with the low
// half.
std::int64_t ticks_of(FILETIME time) {
    return static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) |
                                     time.dwLowDateTime);
}

// With no FILE_FLAG_OPEN_REPARSE_POINT the open resolves the link, so the handle is of its target.
// FILE_FLAG_BACKUP_SEMANTICS lets a directory open too. A dangling link fails the open and gives
// nullopt.
std::optional<FileStatus> status_through_link(const std::wstring& path) {
    const HANDLE handle = ::CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    // Both queries must succeed; the second is not made when the first fails.
    const bool known =
        ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
        ::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard);
    ::CloseHandle(handle);
    if (!known) {
        return std::nullopt;
    }
    // EndOfFile is the size in bytes; LastWriteTime is a tick count like the other FILETIME values
    // here.
    return FileStatus{static_cast<std::uint64_t>(standard.EndOfFile.QuadPart),
                      unix_time(basic.LastWriteTime.QuadPart)};
}

}  // namespace

std::optional<FileStatus> file_status(const std::string& path) {
    const std::wstring wide = win32_path(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        return std::nullopt;
    }
    // The attributes here describe the reparse point itself, not what it names, so its status is
    // asked again through a handle to the target.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return status_through_link(wide);
    }
    return FileStatus{(std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow,
                      unix_time(ticks_of(data.ftLastWriteTime))};
}

// Any attributes at all mean an entry of that name, directory included.
bool host_entry_exists(const std::string& path) {
    return ::GetFileAttributesW(win32_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace quorvel

// The start directory's hold on Windows: a lock (LockFileEx, taken without waiting) on a range
// of quorvel.lock far past its text, so that the holder's process number stays readable; the
// host releases it when the holder ends, however it ends.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "host/directory_lock.hpp"
#include "host/host_path.hpp"

namespace quorvel {

namespace {

constexpr DWORD locked_offset_high = 0x40000000;  // 2^62: never reached by the text

OVERLAPPED locked_range() {
    OVERLAPPED range{};
    range.OffsetHigh = locked_offset_high;
    return range;
}

long number_in(HANDLE file) {
    char text[32] = {};
    DWORD got = 0;
    OVERLAPPED start{};
    if (!::ReadFile(file, text, sizeof text - 1, &got, &start)) {
        return 0;
    }
    return std::strtol(text, nullptr, 10);
}

}  // namespace

DirectoryLock DirectoryLock::acquire(const std::string& directory) {
    DirectoryLock lock;
    std::string path = directory;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') {
        path += '\\';
    }
    path += lock_file_name;
    const HANDLE file =
        ::CreateFileW(host_path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return lock;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    constexpr DWORD not_plain =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & not_plain) != 0) {
        ::CloseHandle(file);
        return lock;
    }
    OVERLAPPED range = locked_range();
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range)) {
        lock.refusal_.held = true;
        lock.refusal_.holder = number_in(file);
        ::CloseHandle(file);
        return lock;
    }
    char pid[32];
    const int length = std::snprintf(pid, sizeof pid, "%lu\r\n",
                                     static_cast<unsigned long>(::GetCurrentProcessId()));
    FILE_END_OF_FILE_INFO empty{};
    DWORD written = 0;
    OVERLAPPED start{};
    if (length > 0 && ::SetFileInformationByHandle(file, FileEndOfFileInfo, &empty, sizeof empty)) {
        ::WriteFile(file, pid, static_cast<DWORD>(length), &written, &start);
    }
    lock.fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
    if (lock.fd_ < 0) {
        ::CloseHandle(file);
    }
    return lock;
}

DirectoryLock::~DirectoryLock() {
    if (fd_ >= 0) {
        ::_close(fd_);  // closing the handle releases the lock
    }
}

DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), refusal_(other.refusal_) {}

}  // namespace quorvel

// The start directory's hold on Windows: a named mutex whose name comes from the directory's
// identity, in the global namespace so that servers of every session meet it. Where quorvel.lock
// can be opened for writing, also a lock (LockFileEx, taken without waiting) on a range of it far
// past its text, so that the holder's process number stays readable and the hold reaches servers
// of other machines on a shared directory. The host releases both when the holder ends.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "host/directory_lock.hpp"
#include "host/held_directory.hpp"
#include "host/host_path.hpp"

namespace quorvel {

namespace {

constexpr DWORD locked_offset_high = 0x40000000;  // 2^62: never reached by the text

OVERLAPPED locked_range() {
    OVERLAPPED range{};
    range.OffsetHigh = locked_offset_high;
    return range;
}

bool lock_range(HANDLE file) {
    OVERLAPPED range = locked_range();
    return ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                        &range) != 0;
}

HANDLE open_lock_file(const std::string& path, DWORD access, DWORD disposition) {
    const HANDLE file = ::CreateFileW(
        host_path(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return file;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    constexpr DWORD not_plain =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & not_plain) != 0) {
        ::CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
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

// The holder's number, when the holder keeps quorvel.lock's range locked.
long holder_of(const std::string& path) {
    const HANDLE file = open_lock_file(path, GENERIC_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    long holder = 0;
    if (lock_range(file)) {
        OVERLAPPED range = locked_range();
        ::UnlockFileEx(file, 0, 1, 0, &range);
    } else {
        holder = number_in(file);
    }
    ::CloseHandle(file);
    return holder;
}

std::wstring mutex_name(const DirectoryIdentity& identity) {
    char name[80];
    std::snprintf(name, sizeof name, "Global\\quorvel-start-%08llx-%016llx",
                  static_cast<unsigned long long>(identity.volume),
                  static_cast<unsigned long long>(identity.index));
    return std::wstring(name, name + std::strlen(name));  // ASCII
}

std::string system_error_text(DWORD error) {
    return "erreur " + std::to_string(error);
}

}  // namespace

DirectoryLock DirectoryLock::acquire(const std::string& directory) {
    DirectoryLock lock;
    const std::string opened = directory.empty() ? std::string(".") : directory;
    std::string path = opened;
    if (path.back() != '\\' && path.back() != '/') {
        path += '\\';
    }
    path += lock_file_name;

    HANDLE file = open_lock_file(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (file != INVALID_HANDLE_VALUE && !lock_range(file)) {
        const long holder = number_in(file);
        ::CloseHandle(file);
        lock.refuse_as_held(holder);
        return lock;
    }

    const auto identity = identity_of_directory(opened);
    if (!identity) {
        const DWORD error = ::GetLastError();
        if (file != INVALID_HANDLE_VALUE) {
            ::CloseHandle(file);
        }
        lock.refusal_.reason = "ne peut pas être verrouillé (" + system_error_text(error) + ")";
        return lock;
    }
    const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, mutex_name(*identity).c_str());
    const DWORD error = ::GetLastError();
    if (mutex == nullptr || error == ERROR_ALREADY_EXISTS) {
        if (mutex != nullptr) {
            ::CloseHandle(mutex);
        }
        if (file != INVALID_HANDLE_VALUE) {
            ::CloseHandle(file);  // before asking who holds it: not this process
        }
        // Access denied: a server of another user made it.
        if (mutex != nullptr || error == ERROR_ACCESS_DENIED) {
            lock.refuse_as_held(holder_of(path));
        } else {
            lock.refusal_.reason = "ne peut pas être verrouillé (" + system_error_text(error) + ")";
        }
        return lock;
    }
    lock.held_ = true;
    lock.directory_hold_ = reinterpret_cast<std::intptr_t>(mutex);
    if (file == INVALID_HANDLE_VALUE) {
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
    lock.file_fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
    if (lock.file_fd_ < 0) {
        ::CloseHandle(file);
    }
    return lock;
}

DirectoryLock::~DirectoryLock() {
    if (file_fd_ >= 0) {
        ::_close(file_fd_);  // closing the handle releases the lock
    }
    if (directory_hold_ != -1) {
        ::CloseHandle(reinterpret_cast<HANDLE>(directory_hold_));
    }
}

}  // namespace quorvel

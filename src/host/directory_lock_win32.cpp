// The start directory's hold on Windows: a named mutex whose name comes from the directory's
// identity, in the global namespace so that servers of every session meet it. Where quorvel.lock
// can be opened, also a lock (LockFileEx, taken without waiting) on a range of it far past its
// text, so that the holder's process number stays readable and the hold reaches servers of other
// machines on a shared directory. The lock belongs to the one handle that took it: quorvel.lock
// is opened once, and no other handle of it, in this process or another, releases it. The host
// releases both when the holder ends.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "host/directory_lock.hpp"
#include "host/error_text.hpp"
#include "host/held_directory.hpp"
#include "host/win32_path.hpp"

namespace quorvel {

namespace {

constexpr DWORD locked_offset_high = 0x40000000;  // 2^62: never reached by the text

OVERLAPPED locked_range() {
    OVERLAPPED range{};
    range.OffsetHigh = locked_offset_high;
    return range;
}

enum class RangeLock { taken, held, failed };

// Contention alone is another holder; any other failure is the system's, told in its words.
RangeLock lock_range(HANDLE file) {
    OVERLAPPED range = locked_range();
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range)) {
        return RangeLock::taken;
    }
    const DWORD error = ::GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION ? RangeLock::held
                                                                             : RangeLock::failed;
}

// quorvel.lock in its long-path form, never through a link; INVALID_HANDLE_VALUE unless a plain
// file.
HANDLE open_lock_file(const std::string& path, DWORD access, DWORD disposition) {
    const HANDLE file = ::CreateFileW(
        win32_path(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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

std::wstring mutex_name(const DirectoryIdentity& identity) {
    char name[80];
    std::snprintf(name, sizeof name, "Global\\quorvel-start-%08llx-%016llx",
                  static_cast<unsigned long long>(identity.volume),
                  static_cast<unsigned long long>(identity.index));
    return std::wstring(name, name + std::strlen(name));  // ASCII
}

std::string cannot_lock(DWORD error) {
    return "ne peut pas être verrouillé (" + host_error_text(error) + ")";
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

    // quorvel.lock, opened once: for writing where it may be, else for reading, which still
    // takes its lock and names its holder.
    bool writable = true;
    HANDLE file = open_lock_file(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) {
        writable = false;
        file = open_lock_file(path, GENERIC_READ, OPEN_EXISTING);
    }
    if (file != INVALID_HANDLE_VALUE) {
        const RangeLock taken = lock_range(file);
        const DWORD error = ::GetLastError();
        if (taken != RangeLock::taken) {
            const long holder = number_in(file);
            ::CloseHandle(file);  // this handle holds nothing: the holder's lock stays
            if (taken == RangeLock::held) {
                lock.refuse_as_held(holder);
            } else {
                lock.refusal_.reason = cannot_lock(error);
            }
            return lock;
        }
    }

    const auto identity = identity_of_directory(opened);
    if (!identity) {
        const DWORD error = ::GetLastError() != 0 ? ::GetLastError() : ERROR_DIRECTORY;
        if (file != INVALID_HANDLE_VALUE) {
            ::CloseHandle(file);
        }
        lock.refusal_.reason = cannot_lock(error);
        return lock;
    }
    const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, mutex_name(*identity).c_str());
    const DWORD error = ::GetLastError();
    if (mutex == nullptr || error == ERROR_ALREADY_EXISTS) {
        if (mutex != nullptr) {
            ::CloseHandle(mutex);
        }
        if (file != INVALID_HANDLE_VALUE) {
            ::CloseHandle(file);  // this process's lock, the only one on it
        }
        // Access denied: a server of another user made it. Its holder could not lock
        // quorvel.lock (this process just did, or found no such file): it is not named.
        if (mutex != nullptr || error == ERROR_ACCESS_DENIED) {
            lock.refuse_as_held(0);
        } else {
            lock.refusal_.reason = cannot_lock(error);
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
    if (writable && length > 0 &&
        ::SetFileInformationByHandle(file, FileEndOfFileInfo, &empty, sizeof empty)) {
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

// The Windows side of the station client's mailbox access: the mailbox opened with the share
// mode the server uses (so neither side keeps the other from reading, writing or renaming it),
// positioned ReadFile/WriteFile, and a change notification on the mailbox's directory to wake on
// the server's write.
#include <windows.h>

#include <algorithm>

#include "host/error_text.hpp"
#include "mailbox_file.hpp"

namespace quorvel::client::detail {

namespace {

// MailboxFile and ChangeWatch keep their handles as std::intptr_t in the shared header; this
// converts one back for the Win32 calls.
HANDLE native(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

std::string system_error(const std::filesystem::path& path, const char* what) {
    // Taken before the text is built, so nothing run while formatting can replace the error code.
    const DWORD error = ::GetLastError();
    return path_text(path) + ": " + what + " (" + host_error_text(error) + ")";
}

// Splits the 64-bit offset over two DWORDs for a positioned ReadFile or WriteFile. For example,
// 0x100000080 gives Offset 0x80 and OffsetHigh 1.
OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

}  // namespace

// OPEN_ALWAYS creates a missing mailbox and opens an existing one without emptying it.
MailboxFile::MailboxFile(std::filesystem::path path) : path_(std::move(path)) {
    // path_ holds UTF-16 on Windows: the name reaches CreateFileW as it is.
    const HANDLE file = ::CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw mailbox_failure(system_error(path_, "cannot open the mailbox"));
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

MailboxFile::~MailboxFile() {
    ::CloseHandle(native(handle_));
}

void MailboxFile::truncate() {
    // A zeroed structure sets the end of file to 0, which empties the mailbox.
    FILE_END_OF_FILE_INFO end{};
    if (!::SetFileInformationByHandle(native(handle_), FileEndOfFileInfo, &end, sizeof end)) {
        throw mailbox_failure(system_error(path_, "cannot empty the mailbox"));
    }
}

void MailboxFile::write_at(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
        OVERLAPPED position = at(offset);
        // The count is capped at 1 GiB to fit a DWORD. A 3 GiB span is written in three passes of
        // the loop.
        const auto size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        // A write of 0 bytes counts as a failure, so the loop cannot spin without progress.
        if (!::WriteFile(native(handle_), bytes.data(), size, &written, &position) ||
            written == 0) {
            throw mailbox_failure(system_error(path_, "cannot write the request"));
        }
        bytes = bytes.subspan(written);
        offset += written;
    }
}

// A failed or past-the-end read gives 0xFF, as on POSIX, so exchange keeps waiting instead of
// taking the request as served.
std::uint8_t MailboxFile::read_byte(std::uint64_t offset) const {
    std::uint8_t value = 0xFF;
    OVERLAPPED position = at(offset);
    DWORD got = 0;
    return ::ReadFile(native(handle_), &value, 1, &got, &position) && got == 1 ? value
                                                                               : std::uint8_t{0xFF};
}

std::array<std::uint8_t, 2> MailboxFile::read_first_two() const {
    std::array<std::uint8_t, 2> bytes{0xFF, 0xFF};
    OVERLAPPED position = at(0);
    DWORD got = 0;
    ::ReadFile(native(handle_), bytes.data(), static_cast<DWORD>(bytes.size()), &got, &position);
    return bytes;
}

// size_hint only reserves space. The file is read in 64 KiB chunks from offset 0 until ReadFile
// reports end of file or returns 0 bytes.
Bytes MailboxFile::read_all(std::size_t size_hint) const {
    Bytes bytes;
    bytes.reserve(size_hint);
    std::uint8_t buffer[65536];
    std::uint64_t offset = 0;
    for (;;) {
        OVERLAPPED position = at(offset);
        DWORD got = 0;
        if (!::ReadFile(native(handle_), buffer, sizeof buffer, &got, &position)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) {
                return bytes;
            }
            throw mailbox_failure(system_error(path_, "cannot read the reply"));
        }
        if (got == 0) {
            return bytes;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
        offset += got;
    }
}

ChangeWatch::ChangeWatch(const std::filesystem::path& path) {
    // Windows watches directories: any write in the mailbox's directory wakes the client, which
    // then looks at its own byte 0 again.
    std::filesystem::path directory = path.parent_path();
    // A bare file name has an empty parent, so the current directory is watched.
    if (directory.empty()) {
        directory = L".";
    }
    const HANDLE watch = ::FindFirstChangeNotificationW(
        directory.c_str(), FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE);
    // On failure this stores INVALID_HANDLE_VALUE, and wait then falls back to sleeping
    // poll_interval.
    handle_ = reinterpret_cast<std::intptr_t>(watch);
}

ChangeWatch::~ChangeWatch() {
    if (native(handle_) != INVALID_HANDLE_VALUE) {
        ::FindCloseChangeNotification(native(handle_));
    }
}

void ChangeWatch::wait() const {
    if (native(handle_) == INVALID_HANDLE_VALUE) {
        ::Sleep(static_cast<DWORD>(poll_interval.count()));
        return;
    }
    const auto timeout = static_cast<DWORD>(watched_look_interval.count());
    // Returns at a change or after watched_look_interval; either way the caller reads byte 0
    // again. FindNextChangeNotification re-arms the handle for the next wait.
    if (::WaitForSingleObject(native(handle_), timeout) == WAIT_OBJECT_0) {
        ::FindNextChangeNotification(native(handle_));
    }
}

}  // namespace quorvel::client::detail

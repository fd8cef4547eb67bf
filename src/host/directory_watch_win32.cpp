// The directory watch on Windows: ReadDirectoryChangesW with overlapped I/O. One read is always
// outstanding; its event is the watch's handle and is signalled when the read completes, that is
// when changes wait. Changes made between two reads are kept by the system for the next one.
#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "host/directory_watch.hpp"
#include "host/host_path.hpp"
#include "host/win32_path.hpp"

namespace quorvel {

namespace {

constexpr int reads_per_take = 8;

constexpr DWORD watched_changes =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;

bool is_directory(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The station of a name as the notification gives it (UTF-16, not terminated); mailbox names
// are ASCII, so any other character makes it no mailbox.
int station_of(const wchar_t* name, std::size_t length) {
    std::string narrow;
    for (std::size_t i = 0; i < length; ++i) {
        if (name[i] == 0 || name[i] > 0x7f) {
            return 0;
        }
        narrow.push_back(static_cast<char>(name[i]));
    }
    return mailbox_station(narrow);
}

class ReadChangesWatch final : public DirectoryWatch {
  public:
    ReadChangesWatch(HANDLE directory, HANDLE event, std::wstring path)
        : directory_(directory), event_(event), path_(std::move(path)) {}
    ~ReadChangesWatch() override {
        if (reading_) {
            // The system must be done with the buffer before it goes.
            ::CancelIoEx(directory_, &overlapped_);
            DWORD ignored = 0;
            ::GetOverlappedResult(directory_, &overlapped_, &ignored, TRUE);
        }
        ::CloseHandle(directory_);
        ::CloseHandle(event_);
    }
    ReadChangesWatch(const ReadChangesWatch&) = delete;
    ReadChangesWatch& operator=(const ReadChangesWatch&) = delete;

    // Starts the first read; false when the directory cannot be watched.
    bool start() { return read(); }

    WatchHandle handle() const override { return reinterpret_cast<WatchHandle>(event_); }

    // At most reads_per_take completed reads a take: changes made before it may come in more
    // than one read, but a mailbox rewritten without pause cannot hold the caller here; what is
    // left signals the event again for the next take.
    Status take_changes(const std::function<void(int)>& changed) override {
        Status status = Status::ok;
        bool took_any = false;
        for (int reads = 0; !failed_ && reads < reads_per_take; ++reads) {
            DWORD got = 0;
            if (!::GetOverlappedResult(directory_, &overlapped_, &got, FALSE)) {
                const DWORD error = ::GetLastError();
                if (error == ERROR_IO_INCOMPLETE) {
                    // All taken. Not every host completes the read when the directory is
                    // removed or moved: a look at its path finds it.
                    if (!took_any && !is_directory(path_)) {
                        failed_ = true;
                    }
                    break;
                }
                reading_ = false;
                if (error == ERROR_NOTIFY_ENUM_DIR && is_directory(path_)) {
                    status = Status::overflowed;
                } else {
                    failed_ = true;  // aborted, access denied once deleted, or worse
                }
            } else {
                reading_ = false;
                took_any = true;
                if (got == 0) {
                    // Too many changes for the buffer, or the directory went away.
                    if (is_directory(path_)) {
                        status = Status::overflowed;
                    } else {
                        failed_ = true;
                    }
                } else {
                    report(got, changed);
                }
            }
            if (!failed_ && !read()) {
                failed_ = true;
            }
        }
        return failed_ ? Status::failed : status;
    }

  private:
    bool read() {
        ::ResetEvent(event_);
        overlapped_ = OVERLAPPED{};
        overlapped_.hEvent = event_;
        reading_ = ::ReadDirectoryChangesW(directory_, buffer_, sizeof buffer_, FALSE,
                                           watched_changes, nullptr, &overlapped_, nullptr) != 0;
        if (!reading_) {
            ::SetEvent(event_);  // the failure is reported by the next take_changes
        }
        return reading_;
    }

    void report(DWORD size, const std::function<void(int)>& changed) const {
        for (DWORD at = 0; at + sizeof(FILE_NOTIFY_INFORMATION) <= size;) {
            const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer_ + at);
            const std::size_t length = info->FileNameLength / sizeof(wchar_t);
            const bool fits =
                at + offsetof(FILE_NOTIFY_INFORMATION, FileName) + info->FileNameLength <= size;
            if (fits &&
                (info->Action == FILE_ACTION_ADDED || info->Action == FILE_ACTION_MODIFIED ||
                 info->Action == FILE_ACTION_RENAMED_NEW_NAME)) {
                if (const int station = station_of(info->FileName, length)) {
                    changed(station);
                }
            }
            if (info->NextEntryOffset == 0) {
                break;
            }
            at += info->NextEntryOffset;
        }
    }

    HANDLE directory_;
    HANDLE event_;
    std::wstring path_;
    OVERLAPPED overlapped_{};
    bool reading_ = false;
    bool failed_ = false;
    // DWORD-aligned, as ReadDirectoryChangesW requires; under 64 KB, the most a share passes.
    alignas(DWORD) BYTE buffer_[32 * 1024];
};

}  // namespace

std::unique_ptr<DirectoryWatch> watch_directory(const std::string& directory) {
    std::error_code error;
    const std::wstring path = win32_path(path_text(
        std::filesystem::absolute(host_path(directory.empty() ? "." : directory), error)));
    if (!is_directory(path)) {
        return nullptr;
    }
    const HANDLE handle = ::CreateFileW(
        path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) {
        ::CloseHandle(handle);
        return nullptr;
    }
    auto watch = std::make_unique<ReadChangesWatch>(handle, event, path);
    if (!watch->start()) {
        return nullptr;
    }
    return watch;
}

}  // namespace quorvel

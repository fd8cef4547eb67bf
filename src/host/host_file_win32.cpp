// HostFile on Windows: CreateFileW on the UTF-16 form of the path, shared for reading, writing
// and deletion so that a station may open, rename or delete a file the server holds; positioned
// ReadFile and WriteFile; the regular-file check on the handle (a device, a directory or a
// reparse point opened as itself is refused; CreateFileW never waits for a peer); FlushFileBuffers
// for sync. A device name or a stream name never reaches CreateFileW. A failed open's reason
// comes from GetLastError(), its words from host_error_text.
#include <windows.h>

#include <algorithm>
#include <string_view>

#include "host/error_text.hpp"
#include "host/host_file.hpp"
#include "host/reserved_names.hpp"
#include "host/win32_path.hpp"
#include "text/path_text.hpp"

namespace quorvel {

namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr std::size_t max_chunk = std::size_t{1} << 30;

// Both queries are answered from the handle itself. GetFileInformationByHandle would also ask
// for the volume's serial number, which costs a round trip to another process under Wine.
bool is_regular(HANDLE handle) {
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        return false;
    }
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) {
        return false;
    }
    constexpr DWORD not_plain =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    return (info.FileAttributes & not_plain) == 0;
}

// Positioned transfers move the handle's own file pointer and then read or write from it: a
// ReadFile or WriteFile given an OVERLAPPED offset also posts a completion notice, which costs a
// round trip to the Wine server at every call. The handle serves one thread only.
bool seek(HANDLE handle, std::uint64_t offset) {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) != 0;
}

DWORD chunk_of(std::size_t size) {
    return static_cast<DWORD>(std::min(size, max_chunk));
}

OpenFailure::Reason reason_of(DWORD error) {
    using Reason = OpenFailure::Reason;
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
            return Reason::missing;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return Reason::not_allowed;
        case ERROR_SHARING_VIOLATION:  // opened by another program without sharing
        case ERROR_LOCK_VIOLATION:
            return Reason::would_block;
        default:
            return Reason::other;
    }
}

OpenFailure failure_of(DWORD error) {
    return {reason_of(error), error};
}

// A directory opened as a file is refused with ERROR_ACCESS_DENIED: told apart by its attributes.
OpenFailure failure_of(DWORD error, const std::wstring& path) {
    if (error == ERROR_ACCESS_DENIED) {
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return {OpenFailure::Reason::not_regular, 0};
        }
    }
    return failure_of(error);
}

// ERROR_DISK_QUOTA_EXCEEDED, which not every Windows SDK's headers name.
constexpr DWORD disk_quota_exceeded = 1295;

WriteFailure::Reason write_reason_of(DWORD error) {
    using Reason = WriteFailure::Reason;
    switch (error) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case disk_quota_exceeded:
            return Reason::no_space;
        case ERROR_FILE_TOO_LARGE:
            return Reason::too_large;
        case ERROR_CRC:
        case ERROR_IO_DEVICE:
        case ERROR_SECTOR_NOT_FOUND:
        case ERROR_WRITE_FAULT:
            return Reason::io_error;
        default:
            return Reason::other;
    }
}

}  // namespace

bool HostFile::write_failed() {
    const DWORD error = ::GetLastError();
    write_failure_ = {write_reason_of(error), error};
    return false;
}

std::optional<HostFile> HostFile::open(const std::string& path, Mode mode, Links links,
                                       OpenFailure& failure) {
    if (path.empty()) {
        failure = failure_of(ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    if (names_reserved_device(path) || names_stream(path)) {
        failure = {OpenFailure::Reason::not_regular, 0};
        return std::nullopt;
    }
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
        case Mode::read:
            break;
        case Mode::read_write:
            access = GENERIC_READ | GENERIC_WRITE;
            break;
        case Mode::create:
            access = GENERIC_READ | GENERIC_WRITE;
            disposition = OPEN_ALWAYS;  // emptied below, once known to be a plain file
            break;
        case Mode::append:
            // Write access too, so that an append the disk refused half-way can be cut off.
            access = GENERIC_READ | GENERIC_WRITE;
            disposition = OPEN_ALWAYS;
            break;
        case Mode::create_new:
            access = GENERIC_READ | GENERIC_WRITE;
            disposition = CREATE_NEW;  // fails on any existing entry, a link included
            break;
    }
    // Where links are refused, a reparse point (a link) is opened as itself, then refused by
    // the regular-file check.
    const bool refuse_links = links == Links::refuse || mode == Mode::create_new;
    const DWORD flags =
        FILE_ATTRIBUTE_NORMAL | (refuse_links ? FILE_FLAG_OPEN_REPARSE_POINT : DWORD{0});
    const std::wstring native = win32_path(path);
    const HANDLE handle =
        ::CreateFileW(native.c_str(), access, share_all, nullptr, disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        failure = failure_of(::GetLastError(), native);
        return std::nullopt;
    }
    HostFile file(handle);
    if (!is_regular(handle)) {
        failure = {OpenFailure::Reason::not_regular, 0};
        return std::nullopt;
    }
    if (mode == Mode::create && !(seek(handle, 0) && ::SetEndOfFile(handle))) {
        failure = failure_of(::GetLastError());
        return std::nullopt;
    }
    return file;
}

void HostFile::close() {
    if (file_ != no_native_file) {
        ::CloseHandle(file_);
        file_ = no_native_file;
    }
}

std::size_t HostFile::read_some(std::uint64_t offset, std::span<std::uint8_t> out) const {
    DWORD got = 0;
    if (!seek(file_, offset) ||
        !::ReadFile(file_, out.data(), chunk_of(out.size()), &got, nullptr)) {
        return 0;  // ERROR_HANDLE_EOF at the end, or a read error
    }
    return got;
}

std::size_t HostFile::write_some(std::uint64_t offset, std::span<const std::uint8_t> data) {
    DWORD put = 0;
    ::SetLastError(ERROR_SUCCESS);
    if (!seek(file_, offset) ||
        !::WriteFile(file_, data.data(), chunk_of(data.size()), &put, nullptr)) {
        return 0;
    }
    return put;
}

std::size_t HostFile::append_some(std::span<const std::uint8_t> data) {
    DWORD put = 0;
    ::SetLastError(ERROR_SUCCESS);
    // Every write goes to the end of the file: the server is its only writer.
    LARGE_INTEGER end{};
    if (!::SetFilePointerEx(file_, end, nullptr, FILE_END) ||
        !::WriteFile(file_, data.data(), chunk_of(data.size()), &put, nullptr)) {
        return 0;
    }
    return put;
}

bool HostFile::sync() {
    if (file_ == no_native_file) {
        return false;
    }
    return ::FlushFileBuffers(file_) || write_failed();
}

bool HostFile::truncate(std::uint64_t size) {
    if (file_ == no_native_file) {
        return false;
    }
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return ::SetFileInformationByHandle(file_, FileEndOfFileInfo, &end, sizeof end) ||
           write_failed();
}

// A longer end of file takes its clusters at once: NTFS makes no sparse file unless asked.
bool HostFile::reserve(std::uint64_t size) {
    const auto length = this->size();
    if (!length) {
        return false;
    }
    return *length >= size || truncate(size);
}

std::optional<std::uint64_t> HostFile::size() const {
    LARGE_INTEGER length{};
    if (file_ == no_native_file || !::GetFileSizeEx(file_, &length)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(length.QuadPart);
}

bool HostFile::take_owner_and_mode(const HostFile& original) {
    return file_ != no_native_file && original.file_ != no_native_file;
}

bool HostFile::is_regular_file() const {
    return file_ != no_native_file && is_regular(file_);
}

bool remove_host_file(const std::string& path) {
    if (names_stream(path)) {
        return false;  // a stream of another file
    }
    return ::DeleteFileW(win32_path(path).c_str()) != 0;  // a link goes, not what it names
}

}  // namespace quorvel

// HostFile on Windows: CreateFileW on the UTF-16 form of the path, shared for reading, writing
// and deletion so that a station may open, rename or delete a file the server holds; positioned
// ReadFile and WriteFile; the regular-file check on the handle (a device, a directory or a
// reparse point opened as itself is refused; CreateFileW never waits for a peer); FlushFileBuffers
// for sync. The handle is kept as a C runtime descriptor (_open_osfhandle), so that the class is
// the same on every host.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>

#include "host/host_file.hpp"
#include "host/host_path.hpp"
#include "host/reserved_names.hpp"

namespace quorvel {

namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr std::size_t max_chunk = std::size_t{1} << 30;

HANDLE handle_of(int fd) {
    // _get_osfhandle returns the handle as an integer; the cast is the documented use.
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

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

}  // namespace

std::optional<HostFile> HostFile::open(const std::string& path, Mode mode, Links links) {
    if (path.empty() || names_reserved_device(path)) {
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
            access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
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
    const HANDLE handle = ::CreateFileW(host_path(path).c_str(), access, share_all, nullptr,
                                        disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    if (!is_regular(handle)) {
        ::CloseHandle(handle);
        return std::nullopt;
    }
    if (mode == Mode::create) {
        LARGE_INTEGER start{};
        if (!::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle)) {
            ::CloseHandle(handle);
            return std::nullopt;
        }
    }
    const int fd_flags =
        _O_BINARY | (mode == Mode::read ? _O_RDONLY : 0) | (mode == Mode::append ? _O_APPEND : 0);
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), fd_flags);
    if (fd < 0) {
        ::CloseHandle(handle);
        return std::nullopt;
    }
    return HostFile(fd);
}

void HostFile::close() {
    if (fd_ >= 0) {
        ::_close(fd_);  // closes the handle too
        fd_ = -1;
    }
}

std::size_t HostFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
    std::size_t done = 0;
    while (done < out.size() && fd_ >= 0) {
        const HANDLE handle = handle_of(fd_);
        const auto chunk = static_cast<DWORD>(std::min(out.size() - done, max_chunk));
        DWORD got = 0;
        if (!seek(handle, offset + done) ||
            !::ReadFile(handle, out.data() + done, chunk, &got, nullptr) || got == 0) {
            break;  // ERROR_HANDLE_EOF at the end, or a read error: the rest is missing
        }
        done += got;
    }
    return done;
}

void HostFile::read_at_padded(std::uint64_t offset, std::span<std::uint8_t> out) const {
    const std::size_t got = read_at(offset, out);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(got), out.end(), past_end_byte);
}

bool HostFile::write_at(std::uint64_t offset, std::span<const std::uint8_t> data) {
    std::size_t done = 0;
    while (done < data.size() && fd_ >= 0) {
        const HANDLE handle = handle_of(fd_);
        const auto chunk = static_cast<DWORD>(std::min(data.size() - done, max_chunk));
        DWORD put = 0;
        if (!seek(handle, offset + done) ||
            !::WriteFile(handle, data.data() + done, chunk, &put, nullptr) || put == 0) {
            return false;
        }
        done += put;
    }
    return done == data.size();
}

bool HostFile::append(std::span<const std::uint8_t> data) {
    std::size_t done = 0;
    while (done < data.size() && fd_ >= 0) {
        const auto chunk = static_cast<DWORD>(std::min(data.size() - done, max_chunk));
        DWORD put = 0;
        // Opened with append access only: every write goes to the end of the file.
        if (!::WriteFile(handle_of(fd_), data.data() + done, chunk, &put, nullptr) || put == 0) {
            return false;
        }
        done += put;
    }
    return done == data.size();
}

bool HostFile::sync() {
    return fd_ >= 0 && ::FlushFileBuffers(handle_of(fd_));
}

bool HostFile::truncate(std::uint64_t size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return fd_ >= 0 &&
           ::SetFileInformationByHandle(handle_of(fd_), FileEndOfFileInfo, &end, sizeof end);
}

bool HostFile::is_regular_file() const {
    return fd_ >= 0 && is_regular(handle_of(fd_));
}

bool remove_host_file(const std::string& path) {
    return ::DeleteFileW(host_path(path).c_str()) != 0;  // a link goes, not what it names
}

}  // namespace quorvel

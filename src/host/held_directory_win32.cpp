// A directory's identity on Windows: the volume's serial number and the file index of the
// directory opened as itself (FILE_FLAG_BACKUP_SEMANTICS). The held handle shares every access,
// so that it keeps nobody from renaming or removing the directory; a removal shows as a delete
// pending on it, or as no link left.
#include <windows.h>

#include <utility>

#include "host/held_directory.hpp"
#include "host/win32_path.hpp"

namespace quorvel {

namespace {

// In its long-path form, like every other path of the host layer: a start directory or a unit
// of 260 characters and more is found as any other.
HANDLE open_directory(const std::string& directory) {
    return ::CreateFileW(win32_path(directory).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::optional<DirectoryIdentity> identity_of_handle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return std::nullopt;
    }
    return DirectoryIdentity{
        info.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace

std::optional<DirectoryIdentity> identity_of_directory(const std::string& directory) {
    const HANDLE handle = open_directory(directory);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const auto identity = identity_of_handle(handle);
    ::CloseHandle(handle);
    return identity;
}

std::optional<HeldDirectory> HeldDirectory::open(const std::string& directory) {
    const HANDLE handle = open_directory(directory);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const auto identity = identity_of_handle(handle);
    if (!identity) {
        ::CloseHandle(handle);
        return std::nullopt;
    }
    return HeldDirectory(reinterpret_cast<std::intptr_t>(handle), directory, *identity);
}

HeldDirectory::HeldDirectory(HeldDirectory&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      path_(std::move(other.path_)),
      identity_(other.identity_) {}

HeldDirectory::~HeldDirectory() {
    if (handle_ != -1) {
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    }
}

HeldDirectory::Fate HeldDirectory::fate() const {
    // A removal shows on the held handle first: the name may stay while a handle is open.
    FILE_STANDARD_INFO standard{};
    if (::GetFileInformationByHandleEx(reinterpret_cast<HANDLE>(handle_), FileStandardInfo,
                                       &standard, sizeof standard) &&
        (standard.DeletePending || standard.NumberOfLinks == 0)) {
        return Fate::removed;
    }
    return identity_of_directory(path_) == identity_ ? Fate::in_place : Fate::moved;
}

}  // namespace quorvel

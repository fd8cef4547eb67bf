// A directory's identity on Windows: the volume's serial number and the file index of the
// directory opened as itself (FILE_FLAG_BACKUP_SEMANTICS). The held handle shares every access,
// so that it keeps nobody from renaming or removing the directory; a removal shows as a delete
// pending on it, or as no link left.
//
// The volume's serial number is asked only for the whole identity (at the start, and in fate()):
// under Wine every query that gives it (GetFileInformationByHandle, FileIdInfo) is a round trip
// through the mount manager, another process, which on a busy host takes milliseconds. The look
// before every request (looks_in_place) takes the file index and the attributes, both answered
// from the handle.
#include <windows.h>

#include <utility>

#include "host/directory_handle_win32.hpp"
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

// The file index of the directory open on handle; nullopt when it is no directory.
std::optional<std::uint64_t> index_of_handle(HANDLE handle) {
    const auto facts = directory_handle_facts(handle);
    return facts ? std::optional<std::uint64_t>(facts->index) : std::nullopt;
}

std::optional<DirectoryIdentity> identity_of_handle(HANDLE handle) {
    const auto index = index_of_handle(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!index || !::GetFileInformationByHandle(handle, &info)) {
        return std::nullopt;
    }
    return DirectoryIdentity{info.dwVolumeSerialNumber, *index};
}

std::optional<std::uint64_t> index_of_directory(const std::string& directory) {
    const HANDLE handle = open_directory(directory);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const auto index = index_of_handle(handle);
    ::CloseHandle(handle);
    return index;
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

namespace {

// A removal shows on the held handle first: the name may stay while a handle is open.
bool removal_pending(HANDLE handle) {
    FILE_STANDARD_INFO standard{};
    return ::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) &&
           (standard.DeletePending || standard.NumberOfLinks == 0);
}

}  // namespace

bool HeldDirectory::looks_in_place() const {
    return !removal_pending(reinterpret_cast<HANDLE>(handle_)) &&
           index_of_directory(path_) == identity_.index;
}

HeldDirectory::Fate HeldDirectory::fate() const {
    if (removal_pending(reinterpret_cast<HANDLE>(handle_))) {
        return Fate::removed;
    }
    return identity_of_directory(path_) == identity_ ? Fate::in_place : Fate::moved;
}

}  // namespace quorvel

/*
 * Holds an open descriptor of a directory with the path it was opened by and the device and inode
 * seen through that descriptor. looks_in_place stats the path again and compares identities. fate
 * adds, when they differ, an fstat of the held descriptor to tell a removed directory from a moved
 * one.
 */
#include "host/held_directory.hpp"
#include "host/posix_path.hpp"

#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

DirectoryIdentity identity_in(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

std::optional<DirectoryIdentity> identity_of_directory(const std::string& directory) {
    struct stat status {};
    if (::stat(posix_path(directory), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return std::nullopt;
    }
    return identity_in(status);
}

std::optional<HeldDirectory> HeldDirectory::open(const std::string& directory) {
#ifdef O_PATH
    // O_PATH opens the directory without needing read permission; without it, the directory must
    // be readable.
    constexpr int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;  // no need to read it
#else
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    const int fd = ::open(posix_path(directory), flags);
    struct stat status {};
    if (fd < 0) {
        return std::nullopt;
    }
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    // The identity comes from the descriptor, not a new lookup of the path, so it is that of the
    // directory actually held.
    return HeldDirectory(fd, directory, identity_in(status));
}

// The source is left holding -1, so its destructor closes nothing and only one object owns the
// descriptor.
HeldDirectory::HeldDirectory(HeldDirectory&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      path_(std::move(other.path_)),
      identity_(other.identity_) {}

HeldDirectory::~HeldDirectory() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
    }
}

bool HeldDirectory::looks_in_place() const {
    return identity_of_directory(path_) == identity_;  // one stat: the device comes with it
}

HeldDirectory::Fate HeldDirectory::fate() const {
    if (identity_of_directory(path_) == identity_) {
        return Fate::in_place;
    }
    // A removed directory keeps no link, not even its own ".".
    struct stat status {};
    // A link count of 0 on the held descriptor means removed. Any other outcome counts as moved,
    // whether the path is now missing, names another directory, or fstat fails.
    if (::fstat(static_cast<int>(handle_), &status) == 0 && status.st_nlink == 0) {
        return Fate::removed;
    }
    return Fate::moved;
}

}  // namespace quorvel

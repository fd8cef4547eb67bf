#include "host/directory_lock.hpp"

#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#endif

namespace quorvel {

#ifndef _WIN32

namespace {

// A lock over the whole file: released by the host with the process's last descriptor of it.
struct flock whole_file(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

}  // namespace

DirectoryLock DirectoryLock::acquire(const std::string& directory) {
    DirectoryLock lock;
    std::string path = directory;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += lock_file_name;
    // Never through a link and never waiting on a FIFO; a write lock needs a writable file.
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (fd >= 0) {
            ::close(fd);
        }
        return lock;
    }
    struct flock request = whole_file(F_WRLCK);
    if (::fcntl(fd, F_SETLK, &request) != 0) {
        struct flock holder = whole_file(F_WRLCK);
        lock.refusal_.held = true;
        if (::fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK) {
            lock.refusal_.holder = static_cast<long>(holder.l_pid);
        }
        ::close(fd);
        return lock;
    }
    lock.fd_ = fd;
    char pid[32];
    const int length = std::snprintf(pid, sizeof pid, "%ld\n", static_cast<long>(::getpid()));
    if (::ftruncate(fd, 0) == 0 && length > 0) {
        [[maybe_unused]] const auto written =
            ::pwrite(fd, pid, static_cast<std::size_t>(length), 0);
    }
    return lock;
}

DirectoryLock::~DirectoryLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

#else

// Windows keeps its own implementation of the hold; until then every start is let through.
DirectoryLock DirectoryLock::acquire(const std::string&) {
    DirectoryLock lock;
    lock.fd_ = 0;
    return lock;
}

DirectoryLock::~DirectoryLock() = default;

#endif

DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), refusal_(other.refusal_) {}

}  // namespace quorvel

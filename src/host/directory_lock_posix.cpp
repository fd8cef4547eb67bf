#include "host/directory_lock.hpp"

#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quorvel {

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

// Never through a link and never waiting on a FIFO; nullopt unless a regular file.
int open_regular(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    struct stat status {};
    if (fd >= 0 && (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The process that holds quorvel.lock's lock, 0 when none does or the file cannot be read.
long holder_of(const std::string& path) {
    const int fd = open_regular(path, O_RDONLY);
    if (fd < 0) {
        return 0;
    }
    struct flock holder = whole_file(F_WRLCK);
    long pid = 0;
    if (::fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK) {
        pid = static_cast<long>(holder.l_pid);
    }
    ::close(fd);
    return pid;
}

}  // namespace

DirectoryLock DirectoryLock::acquire(const std::string& directory) {
    DirectoryLock lock;
    const std::string opened = directory.empty() ? std::string(".") : directory;
    std::string path = opened;
    if (path.back() != '/') {
        path += '/';
    }
    path += lock_file_name;

    // quorvel.lock, where it can be written: the holder's number for people, and a lock that
    // holds across a network file system.
    int file = open_regular(path, O_RDWR | O_CREAT);
    if (file >= 0) {
        struct flock request = whole_file(F_WRLCK);
        if (::fcntl(file, F_SETLK, &request) != 0) {
            const bool taken = errno == EACCES || errno == EAGAIN;
            ::close(file);
            file = -1;
            if (taken) {
                lock.refuse_as_held(holder_of(path));
                return lock;
            }
        }
    }

    // The directory itself: needs no new file, so it holds in a directory the server may not
    // write, or on a read-only mount.
    int error = 0;
    int held_directory = ::open(opened.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (held_directory < 0) {
        error = errno;
    } else if (::flock(held_directory, LOCK_EX | LOCK_NB) != 0) {
        error = errno;
        ::close(held_directory);
        held_directory = -1;
        if (error == EWOULDBLOCK) {
            if (file >= 0) {
                ::close(file);  // before asking who holds it: not this process
            }
            lock.refuse_as_held(holder_of(path));
            return lock;
        }
    }
    if (held_directory < 0 && file < 0) {
        lock.refusal_.reason =
            std::string("ne peut pas être verrouillé (") + std::strerror(error) + ")";
        return lock;
    }
    lock.held_ = true;
    lock.directory_hold_ = held_directory;
    lock.file_fd_ = file;
    if (file >= 0) {
        char pid[32];
        const int length = std::snprintf(pid, sizeof pid, "%ld\n", static_cast<long>(::getpid()));
        if (::ftruncate(file, 0) == 0 && length > 0) {
            [[maybe_unused]] const auto written =
                ::pwrite(file, pid, static_cast<std::size_t>(length), 0);
        }
    }
    return lock;
}

DirectoryLock::~DirectoryLock() {
    if (file_fd_ >= 0) {
        ::close(file_fd_);
    }
    if (directory_hold_ >= 0) {
        ::close(static_cast<int>(directory_hold_));
    }
}

}  // namespace quorvel

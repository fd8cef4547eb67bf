#include "host/directory_lock.hpp"

#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/error_text.hpp"
#include "host/open_file_lock.hpp"

namespace quorvel {

namespace {

// Never through a link and never waiting on a FIFO; -1 unless a regular file.
int open_regular(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    struct stat status {};
    if (fd >= 0 && (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The process number its holder wrote into quorvel.lock, read through the descriptor this
// process opened (the lock file is opened once, never again to look at it); 0 when none.
long holder_in(int fd) {
    char text[32] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    return got > 0 ? std::strtol(text, nullptr, 10) : 0;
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
    // holds across a network file system. Opened once: its lock belongs to this descriptor.
    int file = open_regular(path, O_RDWR | O_CREAT);
    if (file >= 0) {
        const OpenFileLock taken = lock_open_file(file);
        if (taken == OpenFileLock::held) {
            const long holder = holder_in(file);
            ::close(file);  // this descriptor holds nothing: the holder's lock stays
            lock.refuse_as_held(holder);
            return lock;
        }
        if (taken == OpenFileLock::failed) {
            ::close(file);
            file = -1;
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
            long holder = 0;  // a holder that could not lock quorvel.lock is not named
            if (file >= 0) {
                ::close(file);  // this process's lock, the only one on it
            } else if (const int look = open_regular(path, O_RDONLY); look >= 0) {
                // This process may not write quorvel.lock; its holder may have.
                holder = open_file_locked_elsewhere(look) ? holder_in(look) : 0;
                ::close(look);
            }
            lock.refuse_as_held(holder);
            return lock;
        }
    }
    if (held_directory < 0 && file < 0) {
        lock.refusal_.reason = "ne peut pas être verrouillé (" +
                               host_error_text(static_cast<unsigned long>(error)) + ")";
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

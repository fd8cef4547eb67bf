// POSIX hosts without open file description locks: flock(), which belongs to the open file
// description as well.
#include <sys/file.h>

#include <cerrno>

#include "host/open_file_lock.hpp"

namespace quorvel {

OpenFileLock lock_open_file(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return OpenFileLock::taken;
    }
    return errno == EWOULDBLOCK ? OpenFileLock::held : OpenFileLock::failed;
}

bool open_file_locked_elsewhere(int fd) {
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK;
    }
    ::flock(fd, LOCK_UN);
    return false;
}

}  // namespace quorvel

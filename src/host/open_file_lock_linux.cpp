// Linux: a lock of the open file description over the whole file (F_OFD_SETLK), which the
// kernel hands to NFS servers as a record lock, so that it holds across machines too.
#include <fcntl.h>

#include <cerrno>

#include "host/open_file_lock.hpp"

namespace quorvel {

namespace {

struct flock whole_file() {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;  // to the end of the file, however it grows
    whole.l_pid = 0;  // required of an open file description lock
    return whole;
}

}  // namespace

bool open_file_locked_elsewhere(int fd) {
    struct flock whole = whole_file();
    return ::fcntl(fd, F_OFD_GETLK, &whole) == 0 && whole.l_type != F_UNLCK;
}

OpenFileLock lock_open_file(int fd) {
    struct flock whole = whole_file();
    if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) {
        return OpenFileLock::taken;
    }
    return errno == EACCES || errno == EAGAIN ? OpenFileLock::held : OpenFileLock::failed;
}

}  // namespace quorvel

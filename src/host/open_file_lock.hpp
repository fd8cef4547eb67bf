// POSIX hosts: an exclusive lock owned by one open file description, never by the process. It
// holds until that description's last descriptor closes, whatever else the process opens and
// closes: a classic record lock (fcntl F_SETLK) would be dropped by the close of any other
// descriptor of the same file in the process, a download of quorvel.lock or a second look at it
// included. Linux: an open file description lock (F_OFD_SETLK), which a network file system
// carries to the other machines; other hosts: flock(), on their local file systems.
#pragma once

namespace quorvel {

enum class OpenFileLock {
    taken,
    held,    // another open file description holds it, in this process or another
    failed,  // the host refused the lock itself; errno says why
};

// Takes the lock on fd's whole file without waiting.
OpenFileLock lock_open_file(int fd);

// Whether another open file description holds the lock on fd's file; fd may be read-only.
bool open_file_locked_elsewhere(int fd);

}  // namespace quorvel

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/file_peek.hpp"
#include "host/posix_path.hpp"

namespace quorvel {

Peek peek_file(const std::string& path, std::span<std::uint8_t> out) {
    if (path.empty() || out.empty()) {
        return {};
    }
    int fd = -1;
    do {
        fd = ::open(posix_path(path), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A write lease held by another program refuses a non-blocking open for now; O_NOFOLLOW
        // refuses a link, and a socket opens for nobody.
        const int error = errno;
        return {0, error == EWOULDBLOCK, error == ELOOP || error == ENXIO};
    }
    ssize_t got = -1;
    do {
        got = ::pread(fd, out.data(), out.size(), 0);
    } while (got < 0 && errno == EINTR);
    Peek peek{got > 0 ? static_cast<std::size_t>(got) : 0, false, false};
    // A directory or a FIFO fails the read; an empty file and a device read nothing. Only then is
    // the type asked for: a mailbox with bytes costs nothing more.
    struct stat status {};
    if (got <= 0 && ::fstat(fd, &status) == 0 && !S_ISREG(status.st_mode)) {
        peek.refused = true;
    }
    ::close(fd);
    return peek;
}

}  // namespace quorvel

#include <fcntl.h>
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
        // A write lease held by another program refuses a non-blocking open for now.
        return {0, errno == EWOULDBLOCK};
    }
    ssize_t got = -1;
    do {
        got = ::pread(fd, out.data(), out.size(), 0);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    return {got > 0 ? static_cast<std::size_t>(got) : 0, false};
}

}  // namespace quorvel

/*
 * Reads up to out.size() bytes from the start of a file, opened without following a link and
 * without blocking. It returns the count read, or 0 for empty input, a failed open or a failed
 * read.
 */
#include "host/file_peek.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quorvel {

std::size_t peek_file(const std::string& path, std::span<std::uint8_t> out) {
    if (path.empty() || out.empty()) {
        return 0;
    }
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return 0;
    }
    const ssize_t got = ::pread(fd, out.data(), out.size(), 0);
    ::close(fd);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

}  // namespace quorvel

#include "host/file_peek.hpp"

#include <cerrno>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quorvel {

std::size_t peek_file(const std::string& path, std::span<std::uint8_t> out) {
    if (path.empty() || out.empty()) {
        return 0;
    }
#ifdef _WIN32
    const int fd = ::_open(path.c_str(), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        return 0;
    }
    const int got = ::_read(fd, out.data(), static_cast<unsigned>(out.size()));
    ::_close(fd);
#else
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return 0;
    }
    const ssize_t got = ::pread(fd, out.data(), out.size(), 0);
    ::close(fd);
#endif
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

}  // namespace quorvel

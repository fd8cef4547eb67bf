#include "host/host_file.hpp"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

int open_flags(HostFile::Mode mode) {
    switch (mode) {
        case HostFile::Mode::read:
            return O_RDONLY | O_CLOEXEC;
        case HostFile::Mode::read_write:
            return O_RDWR | O_CLOEXEC;
        case HostFile::Mode::create:
            return O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC;
        case HostFile::Mode::append:
            return O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
        case HostFile::Mode::create_new:
            return O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC;
    }
    return O_RDONLY | O_CLOEXEC;
}

// A new file cannot be a link: O_EXCL never follows one, dangling or not.
int link_flags(HostFile::Mode mode, HostFile::Links links) {
    return links == HostFile::Links::refuse || mode == HostFile::Mode::create_new ? O_NOFOLLOW : 0;
}

}  // namespace

std::optional<HostFile> HostFile::open(const std::string& path, Mode mode,
                                       [[maybe_unused]] Links links) {
    if (path.empty()) {
        return std::nullopt;
    }
    int fd = -1;
    do {
        fd = ::open(path.c_str(), open_flags(mode) | link_flags(mode, links) | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return std::nullopt;
    }
    HostFile file(fd);
    if (!file.is_regular_file()) {
        return std::nullopt;
    }
    // Reads and writes of a regular file wait for the disk as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return file;
}

void HostFile::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::size_t HostFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
    std::size_t done = 0;
    while (done < out.size() && fd_ >= 0) {
        const ssize_t got =
            ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void HostFile::read_at_padded(std::uint64_t offset, std::span<std::uint8_t> out) const {
    const std::size_t got = read_at(offset, out);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(got), out.end(), past_end_byte);
}

bool HostFile::write_at(std::uint64_t offset, std::span<const std::uint8_t> data) {
    std::size_t done = 0;
    while (done < data.size() && fd_ >= 0) {
        const ssize_t put = ::pwrite(fd_, data.data() + done, data.size() - done,
                                     static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return done == data.size();
}

bool HostFile::append(std::span<const std::uint8_t> data) {
    std::size_t done = 0;
    while (done < data.size() && fd_ >= 0) {
        const ssize_t put = ::write(fd_, data.data() + done, data.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return done == data.size();
}

bool HostFile::sync() {
    return fd_ >= 0 && ::fsync(fd_) == 0;
}

bool HostFile::truncate(std::uint64_t size) {
    int result = -1;
    do {
        result = fd_ >= 0 ? ::ftruncate(fd_, static_cast<off_t>(size)) : -1;
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool HostFile::is_regular_file() const {
    struct stat status {};
    return fd_ >= 0 && ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
}

bool remove_host_file(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

}  // namespace quorvel

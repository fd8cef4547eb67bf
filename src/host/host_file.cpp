#include "host/host_file.hpp"

#include <algorithm>
#include <cerrno>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvel {

namespace {

#ifdef _WIN32
int open_flags(HostFile::Mode mode) {
    switch (mode) {
        case HostFile::Mode::read:
            return _O_RDONLY | _O_BINARY;
        case HostFile::Mode::read_write:
            return _O_RDWR | _O_BINARY;
        case HostFile::Mode::create:
            return _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY;
        case HostFile::Mode::append:
            return _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY;
        case HostFile::Mode::create_new:
            return _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY;
    }
    return _O_RDONLY | _O_BINARY;
}
#else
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
#endif

}  // namespace

std::optional<HostFile> HostFile::open(const std::string& path, Mode mode,
                                       [[maybe_unused]] Links links) {
    if (path.empty()) {
        return std::nullopt;
    }
#ifdef _WIN32
    const int fd = ::_open(path.c_str(), open_flags(mode), _S_IREAD | _S_IWRITE);
#else
    int fd = -1;
    do {
        fd = ::open(path.c_str(), open_flags(mode) | link_flags(mode, links) | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
#endif
    if (fd < 0) {
        return std::nullopt;
    }
    HostFile file(fd);
    if (!file.is_regular_file()) {
        return std::nullopt;
    }
#ifndef _WIN32
    // Reads and writes of a regular file wait for the disk as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
#endif
    return file;
}

HostFile::HostFile(HostFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

HostFile& HostFile::operator=(HostFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

HostFile::~HostFile() {
    close();
}

void HostFile::close() {
    if (fd_ >= 0) {
#ifdef _WIN32
        ::_close(fd_);
#else
        ::close(fd_);
#endif
        fd_ = -1;
    }
}

std::size_t HostFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
    std::size_t done = 0;
    while (done < out.size() && fd_ >= 0) {
#ifdef _WIN32
        if (::_lseeki64(fd_, static_cast<__int64>(offset + done), SEEK_SET) < 0) {
            break;
        }
        const auto chunk =
            static_cast<unsigned>(std::min<std::size_t>(out.size() - done, 1u << 30));
        const int got = ::_read(fd_, out.data() + done, chunk);
#else
        const ssize_t got =
            ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
#endif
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
#ifdef _WIN32
        if (::_lseeki64(fd_, static_cast<__int64>(offset + done), SEEK_SET) < 0) {
            return false;
        }
        const auto chunk =
            static_cast<unsigned>(std::min<std::size_t>(data.size() - done, 1u << 30));
        const int put = ::_write(fd_, data.data() + done, chunk);
#else
        const ssize_t put = ::pwrite(fd_, data.data() + done, data.size() - done,
                                     static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) {
            continue;
        }
#endif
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
#ifdef _WIN32
        const auto chunk =
            static_cast<unsigned>(std::min<std::size_t>(data.size() - done, 1u << 30));
        const int put = ::_write(fd_, data.data() + done, chunk);
#else
        const ssize_t put = ::write(fd_, data.data() + done, data.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
#endif
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return done == data.size();
}

bool HostFile::sync() {
#ifdef _WIN32
    return fd_ >= 0 && ::_commit(fd_) == 0;
#else
    return fd_ >= 0 && ::fsync(fd_) == 0;
#endif
}

bool HostFile::truncate(std::uint64_t size) {
#ifdef _WIN32
    return fd_ >= 0 && ::_chsize_s(fd_, static_cast<__int64>(size)) == 0;
#else
    int result = -1;
    do {
        result = fd_ >= 0 ? ::ftruncate(fd_, static_cast<off_t>(size)) : -1;
    } while (result != 0 && errno == EINTR);
    return result == 0;
#endif
}

bool HostFile::is_regular_file() const {
#ifdef _WIN32
    struct _stat64 status {};
    return fd_ >= 0 && ::_fstat64(fd_, &status) == 0 && (status.st_mode & _S_IFREG) != 0;
#else
    struct stat status {};
    return fd_ >= 0 && ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
#endif
}

bool remove_host_file(const std::string& path) {
#ifdef _WIN32
    return ::_unlink(path.c_str()) == 0;
#else
    return ::unlink(path.c_str()) == 0;
#endif
}

}  // namespace quorvel

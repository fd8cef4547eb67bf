// HostFile on POSIX: open(2) with O_NONBLOCK (never waiting for a peer), O_NOFOLLOW where links
// are refused and O_CLOEXEC; the regular-file check by fstat on the descriptor; pread, pwrite and
// write, each made again when a signal interrupts it. A failed open's reason comes from errno.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "host/error_text.hpp"
#include "host/host_file.hpp"
#include "host/posix_path.hpp"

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

OpenFailure::Reason reason_of(int error, bool links_refused) {
    using Reason = OpenFailure::Reason;
    switch (error) {
        case ENOENT:
        case ENOTDIR:  // a file where a folder of the path should be
            return Reason::missing;
        case EACCES:
        case EPERM:
        case EROFS:
            return Reason::not_allowed;
        case EISDIR:
            return Reason::not_regular;
        case ELOOP:  // O_NOFOLLOW met a link, or too many links on the way
            return links_refused ? Reason::not_regular : Reason::other;
        case EWOULDBLOCK:  // a lease held by another program
        case ENXIO:        // a FIFO opened for writing that no program reads
        case ETXTBSY:
            return Reason::would_block;
        default:
            return Reason::other;
    }
}

OpenFailure failure_of(int error, bool links_refused) {
    return {reason_of(error, links_refused), static_cast<unsigned long>(error)};
}

// How many bytes one call moved: 0 at the end of the file or on a failure.
std::size_t moved(ssize_t result) {
    return result > 0 ? static_cast<std::size_t>(result) : 0;
}

// Before a write: one that moves no byte and sets no error is then told without a reason.
void clear_error() {
    errno = 0;
}

WriteFailure::Reason write_reason_of(int error) {
    using Reason = WriteFailure::Reason;
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return Reason::no_space;
        case EFBIG:
            return Reason::too_large;
        case EIO:
            return Reason::io_error;
        default:
            return Reason::other;
    }
}

}  // namespace

bool HostFile::write_failed() {
    const int error = errno;
    write_failure_ = {write_reason_of(error), static_cast<unsigned long>(error)};
    return false;
}

std::optional<HostFile> HostFile::open(const std::string& path, Mode mode, Links links,
                                       OpenFailure& failure) {
    if (path.empty()) {
        failure = failure_of(ENOENT, false);
        return std::nullopt;
    }
    const int no_links = link_flags(mode, links);
    int fd = -1;
    do {
        fd = ::open(posix_path(path), open_flags(mode) | no_links | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        failure = failure_of(errno, no_links != 0);
        return std::nullopt;
    }
    HostFile file(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        failure = failure_of(errno, false);
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        failure = {OpenFailure::Reason::not_regular, 0};
        return std::nullopt;
    }
    // O_NONBLOCK stays set: a regular file ignores it, its reads and writes wait for the disk.
    return file;
}

void HostFile::close() {
    if (file_ >= 0) {
        ::close(file_);
        file_ = no_native_file;
    }
}

std::size_t HostFile::read_some(std::uint64_t offset, std::span<std::uint8_t> out) const {
    ssize_t got = -1;
    do {
        got = ::pread(file_, out.data(), out.size(), static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    return moved(got);
}

std::size_t HostFile::write_some(std::uint64_t offset, std::span<const std::uint8_t> data) {
    ssize_t put = -1;
    clear_error();
    do {
        put = ::pwrite(file_, data.data(), data.size(), static_cast<off_t>(offset));
    } while (put < 0 && errno == EINTR);
    return moved(put);
}

std::size_t HostFile::append_some(std::span<const std::uint8_t> data) {
    ssize_t put = -1;
    clear_error();
    do {
        put = ::write(file_, data.data(), data.size());
    } while (put < 0 && errno == EINTR);
    return moved(put);
}

bool HostFile::sync() {
    if (file_ < 0) {
        return false;
    }
    return ::fsync(file_) == 0 || write_failed();
}

bool HostFile::truncate(std::uint64_t size) {
    if (file_ < 0) {
        return false;
    }
    int result = -1;
    do {
        result = ::ftruncate(file_, static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    return result == 0 || write_failed();
}

bool HostFile::reserve(std::uint64_t size) {
    if (file_ < 0) {
        return false;
    }
    if (size == 0) {
        return true;
    }
    int result = 0;
    do {
        result = ::posix_fallocate(file_, 0, static_cast<off_t>(size));
    } while (result == EINTR);
    if (result != 0) {
        errno = result;  // posix_fallocate answers its error instead of setting errno
        return write_failed();
    }
    return true;
}

std::optional<std::uint64_t> HostFile::size() const {
    struct stat status {};
    if (file_ < 0 || ::fstat(file_, &status) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

bool HostFile::take_owner_and_mode(const HostFile& original) {
    struct stat wanted {};
    struct stat own {};
    if (file_ < 0 || original.file_ < 0 || ::fstat(original.file_, &wanted) != 0 ||
        ::fstat(file_, &own) != 0) {
        return false;
    }
    // The owner first: a change of owner clears the set-user and set-group bits.
    if ((own.st_uid != wanted.st_uid || own.st_gid != wanted.st_gid) &&
        ::fchown(file_, wanted.st_uid, wanted.st_gid) != 0) {
        return false;
    }
    return ::fchmod(file_, wanted.st_mode & 07777) == 0;
}

bool HostFile::is_regular_file() const {
    struct stat status {};
    return file_ >= 0 && ::fstat(file_, &status) == 0 && S_ISREG(status.st_mode);
}

bool remove_host_file(const std::string& path) {
    return ::unlink(posix_path(path)) == 0;
}

}  // namespace quorvel

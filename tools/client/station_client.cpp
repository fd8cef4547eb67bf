// The POSIX side of the station client's mailbox access: descriptors, pread/pwrite, and inotify
// (Linux) to wake on the server's write.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif

#include <cerrno>
#include <cstring>
#include <thread>

#include "mailbox_file.hpp"

namespace quorvel::client::detail {

namespace {

std::string system_error(const std::filesystem::path& path, const char* what) {
    return path_text(path) + ": " + what + " (" + std::strerror(errno) + ")";
}

}  // namespace

MailboxFile::MailboxFile(std::filesystem::path path)
    : path_(std::move(path)), handle_(::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (handle_ < 0) {
        throw mailbox_failure(system_error(path_, "cannot open the mailbox"));
    }
}

MailboxFile::~MailboxFile() {
    ::close(static_cast<int>(handle_));
}

void MailboxFile::truncate() {
    if (::ftruncate(static_cast<int>(handle_), 0) != 0) {
        throw mailbox_failure(system_error(path_, "cannot empty the mailbox"));
    }
}

void MailboxFile::write_at(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(static_cast<int>(handle_), bytes.data(), bytes.size(),
                                         static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            throw mailbox_failure(system_error(path_, "cannot write the request"));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
}

std::uint8_t MailboxFile::read_byte(std::uint64_t offset) const {
    std::uint8_t value = 0xFF;
    return ::pread(static_cast<int>(handle_), &value, 1, static_cast<off_t>(offset)) == 1
               ? value
               : std::uint8_t{0xFF};
}

Bytes MailboxFile::read_all() const {
    Bytes bytes;
    std::uint8_t buffer[65536];
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(static_cast<int>(handle_), buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw mailbox_failure(system_error(path_, "cannot read the reply"));
        }
        if (got == 0) {
            return bytes;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
        offset += got;
    }
}

ChangeWatch::ChangeWatch([[maybe_unused]] const std::filesystem::path& path) : handle_(-1) {
#ifdef __linux__
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd >= 0 && ::inotify_add_watch(fd, path.c_str(), IN_MODIFY) < 0) {
        ::close(fd);
        return;
    }
    handle_ = fd;
#endif
}

ChangeWatch::~ChangeWatch() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
    }
}

void ChangeWatch::wait() const {
    if (handle_ < 0) {
        std::this_thread::sleep_for(poll_interval);
        return;
    }
    pollfd ready{static_cast<int>(handle_), POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(poll_interval.count())) > 0) {
        char events[4096];
        while (::read(static_cast<int>(handle_), events, sizeof events) > 0) {
        }
    }
}

}  // namespace quorvel::client::detail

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

// 0666 less the umask: in a shared set-up (umask 002), the server of the station's group may
// write the reply.
MailboxFile::MailboxFile(std::filesystem::path path)
    : path_(std::move(path)), handle_(::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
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

std::array<std::uint8_t, 2> MailboxFile::read_first_two() const {
    std::array<std::uint8_t, 2> bytes{0xFF, 0xFF};
    [[maybe_unused]] const ssize_t got =
        ::pread(static_cast<int>(handle_), bytes.data(), bytes.size(), 0);
    return bytes;
}

// A read shorter than asked has reached the end of the file.
Bytes MailboxFile::read_all(std::size_t size_hint) const {
    Bytes bytes(size_hint + 1);
    std::size_t size = 0;
    for (;;) {
        const ssize_t got = ::pread(static_cast<int>(handle_), bytes.data() + size,
                                    bytes.size() - size, static_cast<off_t>(size));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw mailbox_failure(system_error(path_, "cannot read the reply"));
        }
        size += static_cast<std::size_t>(got);
        if (size < bytes.size()) {
            bytes.resize(size);
            return bytes;
        }
        bytes.resize(bytes.size() * 2);
    }
}

ChangeWatch::ChangeWatch([[maybe_unused]] const std::filesystem::path& path) : handle_(-1) {
#ifdef __linux__
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd >= 0 && ::inotify_add_watch(fd, path.c_str(), IN_CLOSE_WRITE) < 0) {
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
    if (::poll(&ready, 1, static_cast<int>(watched_look_interval.count())) > 0) {
        // One read takes every queued event (a file's event has no name: 16 bytes); one that
        // comes meanwhile only makes the next wait return at once.
        alignas(8) char events[4096];
        [[maybe_unused]] const ssize_t got =
            ::read(static_cast<int>(handle_), events, sizeof events);
    }
}

}  // namespace quorvel::client::detail

// The directory watch on Linux: inotify.
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/directory_watch.hpp"
#include "host/posix_path.hpp"

namespace quorvel {

namespace {

class InotifyWatch final : public DirectoryWatch {
  public:
    explicit InotifyWatch(int fd) : fd_(fd) {}
    ~InotifyWatch() override { ::close(fd_); }
    InotifyWatch(const InotifyWatch&) = delete;
    InotifyWatch& operator=(const InotifyWatch&) = delete;

    WatchHandle handle() const override { return fd_; }

    // Only the changes queued when the take begins (and what else fits in the last read): a
    // mailbox rewritten without pause cannot hold the caller here; what comes during the take
    // leaves the descriptor readable for the next one.
    Status take_changes(const std::function<void(int)>& changed) override {
        Status status = failed_ ? Status::failed : Status::ok;
        alignas(inotify_event) char buffer[16 * 1024];
        int queued = 0;
        // FIONREAD gives the bytes queued now. When it fails or finds none, one read still runs,
        // and since the descriptor is non-blocking it returns at once with EAGAIN or with whatever
        // just arrived.
        if (::ioctl(fd_, FIONREAD, &queued) < 0 || queued <= 0) {
            queued = 1;  // one read tells
        }
        // The queued count bounds the take: with 40 bytes queued, one read of 40 brings left to 0
        // and the loop ends, even if more events came meanwhile. A read may return more than left
        // when later events fit in the buffer.
        for (long long left = queued; left > 0;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;  // EAGAIN: all taken
            }
            left -= got;
            // Each record is a fixed header followed by event.len bytes of zero-padded name; the
            // loop stops when no whole header is left.
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
                inotify_event event;
                std::memcpy(&event, buffer + at, sizeof event);
                const char* name = buffer + at + sizeof(inotify_event);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
                // An overflow never replaces an earlier failed status.
                if ((event.mask & IN_Q_OVERFLOW) != 0 && status == Status::ok) {
                    status = Status::overflowed;
                }
                // The directory itself went away or its watch was dropped: failed_ makes every
                // later take report failed too.
                if ((event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) {
                    failed_ = true;
                    status = Status::failed;
                }
                if (event.len > 0) {
                    // strnlen cuts the zero padding. Events on the directory itself carry no name
                    // and are skipped.
                    if (const int station =
                            mailbox_station(std::string_view(name, ::strnlen(name, event.len)))) {
                        changed(station);
                    }
                }
            }
        }
        return status;
    }

  private:
    int fd_;
    bool failed_ = false;
};

}  // namespace

std::unique_ptr<DirectoryWatch> watch_directory(const std::string& directory) {
    // IN_NONBLOCK lets take_changes read until EAGAIN without waiting; IN_CLOEXEC keeps the
    // descriptor out of started programs.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    // IN_ONLYDIR makes the add fail for a path that is no directory; the two _SELF events let a
    // take report failed.
    const std::uint32_t mask = IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_MOVED_TO |
                               IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    // An empty directory stands for the working directory.
    if (::inotify_add_watch(fd, directory.empty() ? "." : posix_path(directory), mask) < 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<InotifyWatch>(fd);
}

}  // namespace quorvel

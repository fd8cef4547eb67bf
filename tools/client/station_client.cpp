#include "station_client.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "protocol/byte_order.hpp"
#include "protocol/mailbox_layout.hpp"

namespace quorvel::client {

namespace {

constexpr std::chrono::milliseconds poll_interval{1};
constexpr std::uint8_t withdrawn = 1;

ExchangeError failure(const std::string& what) {
    return ExchangeError(ExchangeError::Kind::mailbox, what);
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Wakes the waiting client when the mailbox changes, where the host reports changes (the looks
// every millisecond stay, should a change not be reported).
class ChangeWatch {
  public:
    explicit ChangeWatch([[maybe_unused]] const std::filesystem::path& path) {
#ifdef __linux__
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(), IN_MODIFY) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
#endif
    }
    ~ChangeWatch() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    void wait() const {
        if (fd_ < 0) {
            std::this_thread::sleep_for(poll_interval);
            return;
        }
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(poll_interval.count())) > 0) {
            char events[4096];
            while (::read(fd_, events, sizeof events) > 0) {
            }
        }
    }

  private:
    int fd_ = -1;
};

std::string system_error(const std::filesystem::path& path, const char* what) {
    return path.string() + ": " + what + " (" + std::strerror(errno) + ")";
}

void write_all(int fd, std::span<const std::uint8_t> bytes, off_t offset,
               const std::filesystem::path& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            throw failure(system_error(path, "cannot write the request"));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        offset += written;
    }
}

std::uint8_t read_byte(int fd, off_t offset) {
    std::uint8_t value = 0xFF;
    return ::pread(fd, &value, 1, offset) == 1 ? value : std::uint8_t{0xFF};
}

Bytes read_all(int fd, const std::filesystem::path& path) {
    Bytes bytes;
    std::uint8_t buffer[65536];
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw failure(system_error(path, "cannot read the reply"));
        }
        if (got == 0) {
            return bytes;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
        offset += got;
    }
}

bool is_pending(int fd) {
    return read_byte(fd, mailbox::request_length) != 0 && read_byte(fd, mailbox::hold) == 0;
}

}  // namespace

void StationRequest::set_be16(std::uint32_t offset, std::uint32_t value) {
    write_be16(block, offset, value);
}

void StationRequest::set_be24(std::uint32_t offset, std::uint32_t value) {
    write_be24(block, offset, value);
}

void StationRequest::set_bytes(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), block.begin() + offset);
}

std::uint8_t StationReply::byte(std::uint32_t offset) const {
    return offset < mailbox.size() ? mailbox[offset] : std::uint8_t{0xFF};
}

std::uint32_t StationReply::be16(std::uint32_t offset) const {
    return (std::uint32_t{byte(offset)} << 8) | byte(offset + 1);
}

std::uint32_t StationReply::be24(std::uint32_t offset) const {
    return (std::uint32_t{byte(offset)} << 16) | (std::uint32_t{byte(offset + 1)} << 8) |
           byte(offset + 2);
}

std::span<const std::uint8_t> StationReply::data() const {
    if (mailbox.size() <= mailbox::data) {
        return {};
    }
    return std::span(mailbox).subspan(mailbox::data);
}

StationClient::StationClient(std::filesystem::path start_directory, int station,
                             std::chrono::milliseconds timeout)
    : station_(station), timeout_(timeout) {
    path_ = std::move(start_directory) / mailbox_file_name(station);
}

StationClient StationClient::for_mailbox(std::filesystem::path mailbox, int station,
                                         std::chrono::milliseconds timeout) {
    StationClient client({}, station, timeout);
    client.path_ = std::move(mailbox);
    return client;
}

StationReply StationClient::exchange(const StationRequest& request) {
    Bytes bytes(request.block.begin(), request.block.end());
    bytes[mailbox::request_length] = request.length;
    bytes[mailbox::hold] = 0;
    bytes[mailbox::network_task] = request.network_task;
    bytes[mailbox::application_task] = request.application_task;
    return exchange_raw(bytes, request.data);
}

StationReply StationClient::exchange_raw(std::span<const std::uint8_t> request,
                                         std::span<const std::uint8_t> data) {
    if (request.empty() || request[0] == 0) {
        throw ExchangeError(ExchangeError::Kind::bad_request, "a request needs a non-zero byte 0");
    }
    const FileDescriptor fd(::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (fd.get() < 0) {
        throw failure(system_error(path_, "cannot open the mailbox"));
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    // A request still pending here belongs to another client of this station: wait for it.
    while (is_pending(fd.get())) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw ExchangeError(
                ExchangeError::Kind::timeout,
                path_.string() + ": an earlier request is still waiting for the server");
        }
        std::this_thread::sleep_for(poll_interval);
    }

    // Empty the mailbox: whatever follows the request afterwards comes from the server.
    if (!keep_old_bytes_ && ::ftruncate(fd.get(), 0) != 0) {
        throw failure(system_error(path_, "cannot empty the mailbox"));
    }
    if (request.size() > 1) {
        write_all(fd.get(), request.subspan(1), 1, path_);
    }
    if (!data.empty()) {
        write_all(fd.get(), data, mailbox::data, path_);
    }
    const ChangeWatch watch(path_);
    write_all(fd.get(), request.first(1), mailbox::request_length, path_);
    const auto posted = std::chrono::steady_clock::now();

    while (read_byte(fd.get(), mailbox::request_length) != 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            const std::uint8_t hold = withdrawn;
            write_all(fd.get(), std::span(&hold, 1), mailbox::hold, path_);
            // The server may have taken the request just before it was withdrawn.
            if (read_byte(fd.get(), mailbox::request_length) == 0) {
                break;
            }
            throw ExchangeError(ExchangeError::Kind::timeout,
                                "station " + std::to_string(station_) + ": no answer within " +
                                    std::to_string(timeout_.count()) + " ms");
        }
        watch.wait();
    }
    const auto waited = std::chrono::steady_clock::now() - posted;
    return StationReply{read_all(fd.get(), path_), waited};
}

}  // namespace quorvel::client

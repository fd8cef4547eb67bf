#include "support/station_exchange.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <thread>

namespace quorvel::test {

Bytes post_and_wait(const std::filesystem::path& mailbox, const Bytes& request,
                    std::chrono::milliseconds timeout) {
    const int fd = ::open(mailbox.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0) {
        return {};
    }
    // Everything but byte 0 first, byte 0 last: the server never sees half a request.
    if (request.size() > 1) {
        [[maybe_unused]] auto w = ::pwrite(fd, request.data() + 1, request.size() - 1, 1);
    }
    [[maybe_unused]] auto w0 = ::pwrite(fd, request.data(), 1, 0);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::uint8_t first = 0xFF;
        if (::pread(fd, &first, 1, 0) == 1 && first == 0) {
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::close(fd);
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(fd);
    return read_file(mailbox);
}

}  // namespace quorvel::test

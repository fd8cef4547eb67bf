// The web console ends at once: before any request, with a client following the event stream,
// and with one that stopped reading; no stream waits for its next message or ping.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "stream_request.hpp"
#include "web_console.hpp"

namespace quorvel::web {
namespace {

int follow(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const std::string ask = test::event_stream_request(port);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::send(fd, ask.data(), ask.size(), 0), static_cast<ssize_t>(ask.size()));
    char first[64];
    EXPECT_GT(::recv(fd, first, sizeof first, 0), 0);  // the stream is open
    return fd;
}

TEST(WebConsoleStop, EndsAtOnceWhateverItsClientsDo) {
    for (int round = 0; round < 6; ++round) {
        WebOptions options;
        options.address = HttpAddress{"127.0.0.1", 0};
        std::string error;
        auto console = WebConsole::start(options, error);
        ASSERT_TRUE(console) << error;
        int fds[2] = {-1, -1};
        if (round % 3 != 0) {
            fds[0] = follow(console->port());
        }
        if (round % 3 == 2) {
            fds[1] = follow(console->port());
            ::shutdown(fds[1], SHUT_RD);
        }
        console.reset();
        for (const int fd : fds) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
}

}  // namespace
}  // namespace quorvel::web

/*
 * Takes over cpp-httplib's handling of each accepted connection. The socket is wrapped in a
 * BoundedStream whose byte budget and deadline are reset before every request, and the library's
 * process_request parses through that stream. The connection is kept for up to the keep-alive
 * count of requests, and the socket is then shut down and closed. Reads fail once the budget is
 * spent or the deadline passes, so an oversized or slow request ends the connection.
 */
#include "guarded_http_server.hpp"

#include <algorithm>
#include <cerrno>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace quorvel::web {

namespace {

using Clock = std::chrono::steady_clock;

// Whether sock is ready for events within milliseconds.
bool wait_for(socket_t sock, short events, long long milliseconds) {
#ifdef _WIN32
    WSAPOLLFD entry{};
    entry.fd = sock;
    entry.events = events;
    return ::WSAPoll(&entry, 1, static_cast<INT>(milliseconds)) > 0;
#else
    pollfd entry{};
    entry.fd = sock;
    entry.events = events;
    int ready = 0;
    // poll is retried when a signal interrupts it, waiting the full time again on each try.
    do {
        ready = ::poll(&entry, 1, static_cast<int>(milliseconds));
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
#endif
}

void close_socket(socket_t sock) {
#ifdef _WIN32
    ::shutdown(sock, SD_BOTH);
    ::closesocket(sock);
#else
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
#endif
}

// A connection's socket for one request at a time: reads stop at the request's byte budget or
// time, each read and write waits at most the server's time-outs.
class BoundedStream : public httplib::Stream {
  public:
    BoundedStream(socket_t sock, long long read_ms, long long write_ms)
        : sock_(sock), read_ms_(read_ms), write_ms_(write_ms) {}

    void start_request() {
        budget_ = GuardedHttpServer::request_budget;
        deadline_ = Clock::now() + GuardedHttpServer::request_time;
    }

    bool is_readable() const override {
        // The read wait is the smaller of the read time-out and what is left of the request's
        // time: with a 5 s read time-out, a request 8 s into its 10 s waits at most 2 s.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        return left.count() > 0 &&
               wait_for(sock_, POLLIN, std::min<long long>(read_ms_, left.count()));
    }
    bool is_writable() const override { return wait_for(sock_, POLLOUT, write_ms_); }

    ssize_t read(char* ptr, size_t size) override {
        if (budget_ == 0 || !is_readable()) {
            return -1;
        }
        // Never asks for more than the budget left, so recv cannot take bytes beyond
        // request_budget; a result of 0 or less leaves the budget unchanged.
        const std::size_t want = std::min(size, budget_);
#ifdef _WIN32
        const auto got = ::recv(sock_, ptr, static_cast<int>(want), 0);
#else
        const auto got = ::recv(sock_, ptr, want, 0);
#endif
        if (got > 0) {
            budget_ -= static_cast<std::size_t>(got);
        }
        return got;
    }
    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) {
            return -1;
        }
#ifdef _WIN32
        return ::send(sock_, ptr, static_cast<int>(size), 0);
#else
        // MSG_NOSIGNAL makes a write to a peer that has closed fail instead of raising SIGPIPE.
        return ::send(sock_, ptr, size, MSG_NOSIGNAL);
#endif
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip.clear();
        port = 0;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip.clear();
        port = 0;
    }
    socket_t socket() const override {
        return sock_;
    }

  private:
    socket_t sock_;
    long long read_ms_;
    long long write_ms_;
    std::size_t budget_ = 0;
    Clock::time_point deadline_{};
};

}  // namespace

bool GuardedHttpServer::process_and_close_socket(socket_t sock) {
    // Time-outs held as seconds plus microseconds become milliseconds: 5 s and 500000 µs give
    // 5500.
    BoundedStream stream(sock, read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000,
                         write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000);
    bool closed = false;
    for (std::size_t left = keep_alive_max_count_; left > 0 && !closed; --left) {
        // The next request of a kept-alive connection comes within the keep-alive time, and
        // the server still runs.
        if (svr_sock_ == INVALID_SOCKET ||
            !wait_for(sock, POLLIN, static_cast<long long>(keep_alive_timeout_sec_) * 1000)) {
            break;
        }
        stream.start_request();
        // left == 1 tells the library this is the last request allowed on the connection; closed
        // comes back set when the request or its response ends the connection.
        if (!process_request(stream, left == 1, closed, [](httplib::Request&) {})) {
            break;
        }
    }
    close_socket(sock);
    return true;
}

}  // namespace quorvel::web

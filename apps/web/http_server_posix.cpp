/*
 * Network helpers for POSIX systems, behind the same calls as the Windows build. The HTTP server
 * gets its connection budget from the open-file limit, turns a host and port into raw
 * socket-address bytes, and drives each socket in non-blocking mode. send_now and receive_now both
 * map a would-block result to 0 bytes and a real failure to an empty optional; receive_now also
 * treats a closed peer as a failure, so callers see only progress or the end.
 */
#include <fcntl.h>
#include <netdb.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <cerrno>

#include <algorithm>
#include <string>

#include "http_server.hpp"

namespace quorvel::web::http_system {

namespace {
// Files kept for the rest of the process: the server's mailboxes, units, log, the web
// console's own reads.
constexpr rlim_t reserved_files = 128;
// The soft limit is raised to at most this many descriptors, never past the hard limit.
constexpr rlim_t wanted_files = 4096;
}  // namespace

// Raises the soft open-file limit when it can, then returns the connections that fit under it
// after the reserve. For example, soft 1024 and hard 4096 is raised to 4096, leaving 4096 - 128 =
// 3968, capped at wanted. A fixed soft limit of 200 gives 200 / 2 = 100.
int connection_room(int wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        // Without a known limit, a modest fixed budget.
        return std::min(wanted, 256);
    }
    // The soft limit is raised towards the hard one, as far as the connections need.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted_files) {
        rlimit raised = limit;
        raised.rlim_cur =
            limit.rlim_max == RLIM_INFINITY ? wanted_files : std::min(limit.rlim_max, wanted_files);
        // The new limit is kept only if it is higher and setrlimit accepted it; otherwise the old
        // soft limit still applies.
        if (raised.rlim_cur > limit.rlim_cur && ::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    if (limit.rlim_cur == RLIM_INFINITY) {
        return wanted;
    }
    const rlim_t room =
        limit.rlim_cur > 2 * reserved_files ? limit.rlim_cur - reserved_files : limit.rlim_cur / 2;
    return static_cast<int>(std::min<rlim_t>(room, static_cast<rlim_t>(wanted)));
}

// No exclusive claim on the listening port is asked for on this platform.
bool exclusive_port() {
    return false;
}

// Resolves host and port for a passive stream socket. Only the first result is kept: its raw
// sockaddr bytes go into address, and ipv6 tells its family. Returns false when resolution fails,
// leaving both outputs unchanged.
bool socket_address(const std::string& host, int port, std::vector<unsigned char>& address,
                    bool& ipv6) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(found->ai_addr);
    address.assign(bytes, bytes + found->ai_addrlen);
    ipv6 = found->ai_family == AF_INET6;
    ::freeaddrinfo(found);
    return true;
}

// The setsockopt result is ignored, so a refused size leaves the system default in place.
void limit_send_buffer(std::uintptr_t socket, int bytes) {
    ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_SNDBUF,
                 reinterpret_cast<const char*>(&bytes), sizeof bytes);
}

// Shuts down both directions without closing the descriptor; the owner still closes it.
void end_connection(std::uintptr_t socket) {
    ::shutdown(static_cast<int>(socket), SHUT_RDWR);
}

namespace {
// EINTR counts as "try again" too, so an interrupted call reports no progress rather than an
// error.
bool would_wait(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}
}  // namespace

// The current flags are read first so O_NONBLOCK is added to them rather than replacing them;
// false if either fcntl call fails.
bool never_wait(std::uintptr_t socket) {
    const int flags = ::fcntl(static_cast<int>(socket), F_GETFL);
    return flags >= 0 && ::fcntl(static_cast<int>(socket), F_SETFL, flags | O_NONBLOCK) == 0;
}

std::optional<std::size_t> send_now(std::uintptr_t socket, const char* bytes, std::size_t size) {
    // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE; the failure comes back as
    // an error instead.
    const ssize_t sent = ::send(static_cast<int>(socket), bytes, size, MSG_NOSIGNAL);
    if (sent < 0) {
        return would_wait(errno) ? std::optional<std::size_t>(0) : std::nullopt;
    }
    return static_cast<std::size_t>(sent);
}

std::optional<std::size_t> receive_now(std::uintptr_t socket, char* buffer, std::size_t size) {
    const ssize_t got = ::recv(static_cast<int>(socket), buffer, size, 0);
    if (got < 0) {
        return would_wait(errno) ? std::optional<std::size_t>(0) : std::nullopt;
    }
    // An orderly close by the peer reads as 0 bytes and is reported like an error, so that 0
    // always means "nothing yet".
    if (got == 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(got);
}

}  // namespace quorvel::web::http_system

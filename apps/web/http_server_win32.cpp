/*
 * Windows helpers for the HTTP server: the same calls as the POSIX build, on Winsock sockets held
 * in a std::uintptr_t. There is no descriptor limit to budget against, and the listening port is
 * asked for exclusively. The socket stays non-blocking; send_now and receive_now return 0 for
 * WSAEWOULDBLOCK and an empty optional on a failure or a closed peer.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <string>

#include "http_server.hpp"

namespace quorvel::web::http_system {

int connection_room(int wanted) {
    // Sockets are not files here: no per-process limit short of the system's memory.
    return wanted;
}

bool exclusive_port() {
    // Never share the port with another program.
    return true;
}

// Same contract as the POSIX build: the first result's raw sockaddr bytes and whether they are
// IPv6; false on failure.
bool socket_address(const std::string& host, int port, std::vector<unsigned char>& address,
                    bool& ipv6) {
    // The HTTP library has started Winsock by the time an address is asked for.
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

// The result is ignored; a refused size keeps the default buffer.
void limit_send_buffer(std::uintptr_t socket, int bytes) {
    ::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_SNDBUF,
                 reinterpret_cast<const char*>(&bytes), sizeof bytes);
}

// Stops both directions; the socket itself is closed elsewhere.
void end_connection(std::uintptr_t socket) {
    ::shutdown(static_cast<SOCKET>(socket), SD_BOTH);
}

// FIONBIO with a non-zero value switches the socket to non-blocking.
bool never_wait(std::uintptr_t socket) {
    u_long on = 1;
    return ::ioctlsocket(static_cast<SOCKET>(socket), static_cast<long>(FIONBIO), &on) == 0;
}

std::optional<std::size_t> send_now(std::uintptr_t socket, const char* bytes, std::size_t size) {
    const auto handle = static_cast<SOCKET>(socket);
    // Winsock takes an int length, so a single call sends at most 2^30 bytes; the caller sees a
    // short count and sends the rest later.
    const int chunk = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
    const int sent = ::send(handle, bytes, chunk, 0);
    if (sent == SOCKET_ERROR) {
        // Only WSAEWOULDBLOCK means "try again"; any other error ends the connection.
        return ::WSAGetLastError() == WSAEWOULDBLOCK ? std::optional<std::size_t>(0) : std::nullopt;
    }
    return static_cast<std::size_t>(sent);
}

std::optional<std::size_t> receive_now(std::uintptr_t socket, char* buffer, std::size_t size) {
    const auto handle = static_cast<SOCKET>(socket);
    // Same int limit as send_now: a larger buffer is filled at most 2^30 bytes per call.
    const int chunk = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
    const int got = ::recv(handle, buffer, chunk, 0);
    if (got == SOCKET_ERROR) {
        return ::WSAGetLastError() == WSAEWOULDBLOCK ? std::optional<std::size_t>(0) : std::nullopt;
    }
    // A closed peer gives an empty optional, as a failure does, so that 0 only means "nothing
    // yet".
    if (got == 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(got);
}

}  // namespace quorvel::web::http_system

// The web console's HTTP server: libmicrohttpd, through its public interface only, the same
// release on Linux and Windows. A few threads each wait on many connections at once (epoll on
// Linux, WSAPoll on Windows), so that slow or idle connections cost a socket and a little
// memory each, never a thread: the operator is answered with a thousand of them open. Requests
// are read in blocks into each connection's bounded memory.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http_exchange.hpp"

namespace quorvel::web {

struct HttpLimits {
    int connections = 2000;         // open at once, in total (fewer when files are scarcer)
    int connections_per_peer = 64;  // open at once from one address
    std::chrono::seconds idle{10};  // a connection that sends or takes nothing this long ends
    // A request's line and headers all in within this, from the connection's start or the end of
    // its last answer, or the connection ends (however often it sends a little).
    std::chrono::seconds request_head{10};
    std::size_t connection_memory = 32 << 10;  // a request's line and headers, and send buffer
    int send_buffer = 64 << 10;                // the system's, for each connection
    int threads = 2;
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

class HttpServer {
  public:
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds host:port (port 0: any free port) and serves with handler, called on the server's
    // threads; nullptr with the reason in error when the address cannot be bound.
    static std::unique_ptr<HttpServer> start(const std::string& host, int port,
                                             const HttpLimits& limits, HttpHandler handler,
                                             std::string& error);

    int port() const;
    // Ends every connection, those handed over included, and the server's threads. Runs once;
    // later calls do nothing.
    void stop();

    struct Impl;

  private:
    explicit HttpServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The system's part, in http_server_posix.cpp and http_server_win32.cpp.
namespace http_system {
// The connections the process can hold besides its other files: at most wanted.
int connection_room(int wanted);
// Whether the listening socket must be the port's alone (Windows lets another program bind an
// address already bound unless told not to).
bool exclusive_port();
// Caps the system's send buffer of a connection's socket at bytes: what a client that stopped
// reading holds in the kernel, besides what the console keeps for it.
void limit_send_buffer(std::uintptr_t socket, int bytes);
// Ends a connection's socket both ways without closing it (the library closes it when it sees
// the end).
void end_connection(std::uintptr_t socket);
// Makes socket's sends and reads return at once (once, when a connection is handed over);
// false when the system refused.
bool never_wait(std::uintptr_t socket);
// Sends what socket takes now, never waiting: how many bytes (0: none); nullopt when the
// connection failed. A peer gone raises no signal.
std::optional<std::size_t> send_now(std::uintptr_t socket, const char* bytes, std::size_t size);
// Reads what has come, never waiting: how many bytes (0: none yet); nullopt when the peer closed
// its side or the connection failed.
std::optional<std::size_t> receive_now(std::uintptr_t socket, char* buffer, std::size_t size);
// The socket address (its bytes, a sockaddr_in or sockaddr_in6) of host:port, the first the
// system's resolver gives; false when there is none.
bool socket_address(const std::string& host, int port, std::vector<unsigned char>& address,
                    bool& ipv6);
}  // namespace http_system

}  // namespace quorvel::web

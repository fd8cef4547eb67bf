// The web operator console: an HTTP server of its own threads that shows the network live.
//
// The server's thread only pushes events on a bounded queue (WebObserver); a pump thread
// applies them to the NetworkModel and writes each page's share to its event stream (a WebSocket
// the HTTP library hands over after the handshake, never waiting on it); the HTTP
// threads (http_server.cpp) answer from the model and read the unit directories and the spool
// themselves. Nothing here can hold up the service, and nothing here changes a file. The routes
// (web_console.cpp) see requests and answers of their own (http_exchange.hpp), not the HTTP
// library's.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "http_address.hpp"
#include "server/network_observer.hpp"

namespace quorvel::web {

struct WebOptions {
    HttpAddress address;
    // Required of every API request when set: the operator's (QUORVEL_HTTP_TOKEN), or one made
    // at start for an address other than loopback.
    std::optional<std::string> token;
    bool token_from_environment = false;  // the operator's own: no file holds it
};

// How many clients at once, how much each may hold.
inline constexpr int max_connections = 2000;         // open at once (fewer when files are scarce)
inline constexpr int max_connections_per_peer = 64;  // open at once from one address
inline constexpr int max_event_clients = 16;         // following the event stream
inline constexpr std::size_t event_backlog_bytes = 1 << 20;   // an event client's unsent bytes
inline constexpr std::chrono::seconds idle_connection{10};    // sending or taking nothing: closed
inline constexpr std::chrono::seconds request_head_time{10};  // a request's line and headers
inline constexpr std::size_t connection_memory = 32 << 10;    // a request's line and headers
inline constexpr int http_threads = 2;                        // each waiting on many connections

class WebConsole {
  public:
    ~WebConsole();
    WebConsole(const WebConsole&) = delete;
    WebConsole& operator=(const WebConsole&) = delete;

    // Binds the address and starts serving; nullptr with the reason in error when the address
    // cannot be bound (taken, unknown).
    static std::unique_ptr<WebConsole> start(const WebOptions& options, std::string& error);

    // The port bound (the one asked, or the one chosen for port 0).
    int port() const;
    // What to give the server runtime (ServerRuntime::start) so that the page sees the network.
    NetworkObserver& observer();

    struct Impl;

  private:
    explicit WebConsole(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Where a line for the operator goes; standard error when none is given.
using OperatorLine = std::function<void(const std::string& line)>;

// What the console programs do with "--http [ADDRESS:]PORT" or QUORVEL_HTTP: starts the web
// console for server (or tells why not) and tells, once, the address to open. program names
// the program in the lines told. nullptr when no web console was asked for or it could not
// start; the server serves its stations either way.
std::unique_ptr<WebConsole> start_web_console(const char* program,
                                              const std::optional<std::string>& argument,
                                              const std::string& start_directory,
                                              const OperatorLine& tell = {});

// The argument of "--http ADDRESS" or "--http=ADDRESS" in argv, else QUORVEL_HTTP.
std::optional<std::string> http_argument(int argc, char** argv);

}  // namespace quorvel::web

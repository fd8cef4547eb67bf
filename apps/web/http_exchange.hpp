// A request as the web console's routes see it and the answer they give, whatever HTTP
// library carries them (http_server.cpp is the only file that knows the library).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::web {

// Header names compare without case, as HTTP's do.
struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const;
};

struct HttpRequest {
    std::string method;
    std::string path;                                    // decoded, without the query
    std::map<std::string, std::string> query;            // decoded; a value may hold any byte
    std::map<std::string, std::string, NoCase> headers;  // the first value of each name
    std::set<std::string, NoCase> repeated;              // the names given more than once
    std::map<std::string, std::string> cookies;

    // The header's value, "" when it is not there.
    std::string header(const std::string& name) const;
    const std::string* parameter(const std::string& name) const;
};

// A body made while it is sent (a file read in blocks).
class BodySource {
  public:
    virtual ~BodySource() = default;
    // Copies the next bytes into buffer (at most size) and says how many; nullopt at the end
    // of the body (or on an error: the connection is then closed).
    virtual std::optional<std::size_t> read(char* buffer, std::size_t size) = 0;
};

// A connection handed over after a 101 answer, which its owner alone now reads and writes,
// never waiting, until close().
class UpgradedConnection {
  public:
    virtual ~UpgradedConnection() = default;
    // Sends what the connection takes now: how many bytes (0: none); nullopt once it failed.
    virtual std::optional<std::size_t> send(std::string_view bytes) = 0;
    // Reads what has come: how many bytes (0: none yet); nullopt once the peer closed its side
    // or the connection failed.
    virtual std::optional<std::size_t> receive(char* buffer, std::size_t size) = 0;
    // Ends the connection; later calls, and calls once the server stopped, do nothing.
    virtual void close() = 0;
};

// Who takes a connection once its 101 answer is sent: on the server's thread, without waiting.
// early holds what the client sent after its request, read already.
class UpgradeTaker {
  public:
    virtual ~UpgradeTaker() = default;
    virtual void take(std::shared_ptr<UpgradedConnection> connection, std::string_view early) = 0;
};

struct HttpResponse {
    int status = 200;
    std::string type;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // When set, the body comes from here instead, in blocks, of size bytes (nullopt: a length
    // not known beforehand, sent in chunks).
    std::shared_ptr<BodySource> source;
    std::optional<std::uint64_t> size;
    // With status 101: who takes the connection once the answer is sent.
    std::shared_ptr<UpgradeTaker> upgrade;
};

}  // namespace quorvel::web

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

// What the server gives a body source that has nothing to send yet: pause() stops the
// connection's sending (called from within read()), resume() starts it again (from any
// thread, once after each pause()).
class Pauser {
  public:
    virtual void pause() = 0;
    virtual void resume() = 0;

  protected:
    ~Pauser() = default;
};

// A body made while it is sent (a file read in blocks, the event stream).
class BodySource {
  public:
    virtual ~BodySource() = default;
    // Copies the next bytes into buffer (at most size) and says how many; 0 after calling
    // pauser.pause() when there are none yet; nullopt at the end of the body (or on an error:
    // the connection is then closed).
    virtual std::optional<std::size_t> read(char* buffer, std::size_t size, Pauser& pauser) = 0;
    // The connection is done with the body (sent whole, closed by the client, or the server
    // stopping). Called once, on the server's thread, never during read().
    virtual void finished() {}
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
};

}  // namespace quorvel::web

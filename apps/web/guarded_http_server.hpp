// The HTTP server of the web console: cpp-httplib's, with each request's bytes and time bounded
// before any of it is parsed. cpp-httplib caps the length of each header line but not their
// number; here a request (its line, headers and body) that goes past request_budget bytes or
// request_time is cut off and its connection closed.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>

namespace quorvel::web {

class GuardedHttpServer : public httplib::Server {
  public:
    static constexpr std::size_t request_budget = 64 << 10;
    static constexpr std::chrono::seconds request_time{10};

  private:
    // Called by the library for each accepted connection: its requests in turn, within the
    // keep-alive bounds, each read through a stream that gives at most request_budget bytes.
    bool process_and_close_socket(socket_t sock) override;
};

}  // namespace quorvel::web

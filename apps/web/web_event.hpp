// What the server's thread hands the web console: the core's own values, never references into
// its state.
#pragma once

#include <chrono>
#include <string>
#include <variant>

#include "server/network_observer.hpp"

namespace quorvel::web {

using Clock = std::chrono::steady_clock;

// A request served, with the time the server's thread told it.
struct RequestEvent {
    Clock::time_point at;
    ServedRequest request;
};

struct LogLineEvent {
    std::string line;
};

struct LogClearedEvent {};

// A status carries the last status line shown, also when the server told only a change of its
// directories.
using WebEvent = std::variant<RequestEvent, LogLineEvent, LogClearedEvent, NetworkStatus>;

}  // namespace quorvel::web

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

// Log lines the queue could not take: their ids are skipped, so that a reader sees the gap.
struct LogGapEvent {
    unsigned long long lines = 0;
};

// A status carries a new status line, or none ("") when the server told only a change of its
// directories: the model keeps the last line then.
using WebEvent =
    std::variant<RequestEvent, LogLineEvent, LogClearedEvent, LogGapEvent, NetworkStatus>;

}  // namespace quorvel::web

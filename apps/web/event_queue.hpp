// The bounded queue from the server's thread to the web console's thread. A push never waits
// for the reader. Past the capacity a log line is dropped, counted, and left as a gap (a
// LogGapEvent, one for a run of dropped lines) so that the page marks it; a request served is
// dropped only past twice the capacity; a status and a clear of the log are never dropped, as
// the model would stay wrong without them (the server sends few of them).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "web_event.hpp"

namespace quorvel::web {

class EventQueue {
  public:
    explicit EventQueue(std::size_t capacity) : capacity_(capacity) {}

    // False when the event was dropped.
    bool push(WebEvent event);
    // Waits until an event is there, the deadline passes (none: no deadline), wake() or
    // close() is called; takes every queued event.
    std::vector<WebEvent> take(std::optional<Clock::time_point> deadline);
    // Waits until the deadline or close(), whatever is pushed meanwhile: the reader gathers
    // events. True when closed.
    bool rest_until(Clock::time_point deadline);
    // Ends the reader's wait without an event (a client came: its deadlines change).
    void wake();
    void close();
    unsigned long long dropped() const;

  private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable closing_;
    std::deque<WebEvent> events_;
    unsigned long long dropped_ = 0;
    bool woken_ = false;
    bool closed_ = false;
};

}  // namespace quorvel::web

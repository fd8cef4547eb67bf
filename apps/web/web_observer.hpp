// The web console's part on the server's thread: turns what the server tells a NetworkObserver
// into events and pushes them on the bounded queue, reading the server's state only here, on
// its own thread, and never waiting on the web side.
#pragma once

#include <string>

#include "event_queue.hpp"
#include "server/network_observer.hpp"

namespace quorvel::web {

class WebObserver : public NetworkObserver {
  public:
    explicit WebObserver(EventQueue& queue) : queue_(queue) {}

    void on_request_served(const ServedRequest& request) override;
    void on_log_line(std::string_view line) override;
    void on_log_cleared() override;
    void on_status(const NetworkStatus& status) override;

  private:
    EventQueue& queue_;
};

}  // namespace quorvel::web

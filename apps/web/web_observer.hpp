// The web console's part on the server's thread: turns what the server tells a NetworkObserver
// into events and pushes them on the bounded queue, reading the server's state only here, on
// its own thread, and never waiting on the web side.
#pragma once

#include <array>
#include <cstdint>

#include "event_queue.hpp"
#include "server/network_observer.hpp"
#include "server/server.hpp"

namespace quorvel::web {

class WebObserver : public NetworkObserver {
  public:
    explicit WebObserver(EventQueue& queue) : queue_(queue) {}

    // The server whose way of running and directories the status events carry; its state's
    // observer is set to this. Sends a first status event.
    void attach(Server& server);

    void on_request_served(const ServedRequest& request, const ServerState& state) override;
    void on_log_line(std::string_view line) override;
    void on_log_cleared() override;
    void on_status(std::string_view text) override;

  private:
    int open_files_of(int station, const ServerState& state) const;

    EventQueue& queue_;
    const Server* server_ = nullptr;
    std::string last_status_;
    // The station that opened each logical file number (0: none known).
    std::array<std::uint8_t, 256> opener_{};
    // The stations that booted an application since the start.
    std::array<bool, 32> booted_{};
};

// The NR3.DAT entry's boot descriptor as the operator reads it: "A:NAME.EXT" (unit 1 is A:, 2
// is B:), the station's bytes shown as the log shows them.
std::string application_name(const ServerState& state, int station);

}  // namespace quorvel::web

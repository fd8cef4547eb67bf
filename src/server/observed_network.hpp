// What a NetworkObserver is told, made from the server's state on its own thread: the served
// request's description and the status, and the front-end that copies log and status lines to
// the observer.
#pragma once

#include <cstdint>

#include "exchange/station_mailbox.hpp"
#include "server/front_end.hpp"
#include "server/network_observer.hpp"
#include "server/server_state.hpp"

namespace quorvel {

class Server;

// The request just served from mailbox, before it closes; keeps the observer's bookkeeping of
// who opened which file and who booted.
ServedRequest served_request(ServerState& server, StationMailbox& mailbox,
                             std::uint8_t network_code, std::uint8_t application_code);

NetworkStatus network_status(const Server& server, std::string_view text);

// Every call goes to the real front-end; the log and status lines also to the observer.
class ObservedFrontEnd : public FrontEnd {
  public:
    ObservedFrontEnd(FrontEnd& inner, NetworkObserver& observer)
        : inner_(inner), observer_(observer) {}

    // The server whose way of running and directories the status carries; tells a first status.
    void watch(const Server& server);

    void append_log_line(std::string_view line) override;
    void clear_log() override;
    void set_wakeup(std::optional<ServiceClock::time_point> when) override {
        inner_.set_wakeup(when);
    }
    void set_watch_handle(std::optional<WatchHandle> handle) override {
        inner_.set_watch_handle(handle);
    }
    void show_notice(std::string_view title, std::string_view text) override {
        inner_.show_notice(title, text);
    }
    void show_status(std::string_view text) override;

  private:
    FrontEnd& inner_;
    NetworkObserver& observer_;
    const Server* server_ = nullptr;
};

}  // namespace quorvel

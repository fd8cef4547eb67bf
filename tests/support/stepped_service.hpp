// The service loop the programs run (ServiceLoop and its schedule), on a clock the caller moves:
// each step is the next deadline of the polling rotation, so one station's mailbox is visited
// (1..31, then 1 again). For tests, benchmarks and fuzz targets that drive a Server directly.
#pragma once

#include "protocol/mailbox_layout.hpp"
#include "server/server.hpp"

namespace quorvel::test {

class SteppedService {
  public:
    // The options of a server driven by step(): polling, on this object's clock (which must
    // outlive the server).
    ServiceOptions options() {
        ServiceOptions service;
        service.mode = ServiceMode::polling;
        service.clock = [this] { return now_; };
        service.watch = nullptr;
        return service;
    }
    // The next deadline: the server visits the next station (when its cycle runs).
    void step(Server& server) {
        now_ += cycle_period;
        server.wake();
    }
    // Steps until station has been visited (at most one rotation).
    void step_until_visited(Server& server, int station) {
        for (int i = mailbox::first_station; i <= mailbox::last_station; ++i) {
            step(server);
            if (server.state().current_station == station) {
                return;
            }
        }
    }

  private:
    ServiceClock::time_point now_{};
};

}  // namespace quorvel::test

// Drives the core the way the programs do, without waiting for real time: a server on a
// temporary start directory with a recording front-end, its service loop on a stepped clock,
// and helpers that post a request into a station's mailbox and step until that station is
// served.
#pragma once

#include <memory>
#include <string>

#include "server/server.hpp"
#include "support/recording_front_end.hpp"
#include "support/stepped_service.hpp"
#include "support/temp_directory.hpp"

namespace quorvel::test {

class StationHarness {
  public:
    // A start directory whose A: holds an NR3.DAT with the given applications.
    explicit StationHarness(const std::vector<Application>& applications = {});

    TempStartDirectory& dir() { return dir_; }
    RecordingFrontEnd& front_end() { return front_end_; }
    Server& server() { return *server_; }
    ServerState& state() { return server_->state(); }

    // Writes the request into station's mailbox and steps until that station has been
    // visited once (at most 31 steps). Returns the mailbox bytes afterwards.
    Bytes serve(int station, const Bytes& request);
    // Steps until the given station has been visited.
    void run_until_visited(int station);
    // The next deadline: the next station is visited.
    void visit_next_station() { stepped_.step(*server_); }
    // The log lines written since the last call (or since the start).
    std::vector<std::string> take_log();

  private:
    TempStartDirectory dir_;
    RecordingFrontEnd front_end_;
    SteppedService stepped_;
    std::unique_ptr<Server> server_;
    std::size_t log_read_ = 0;
};

// The line the server logs when it takes a station's request.
std::string poste_line(int station, int length, int network, int application);

}  // namespace quorvel::test

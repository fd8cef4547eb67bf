/*
 * Sets up a server on a temporary start directory with a recording front-end and a stepped clock.
 * It serves a request by writing it into a station's mailbox and stepping the service loop until
 * that station is reached, then reading the mailbox back.
 */
#include "support/station_harness.hpp"

#include <cstdio>

namespace quorvel::test {

StationHarness::StationHarness(const std::vector<Application>& applications) {
    // NR3.DAT is written before the server is made, so the file is there from the server's start.
    write_file(dir_.system_dir() / "NR3.DAT", nr3_dat(applications));
    server_ = std::make_unique<Server>(front_end_, dir_.config(), stepped_.options());
    server_->start_network();
}

Bytes StationHarness::serve(int station, const Bytes& request) {
    write_file(dir_.mailbox(station), request);
    run_until_visited(station);
    return read_file(dir_.mailbox(station));
}

void StationHarness::run_until_visited(int station) {
    stepped_.step_until_visited(*server_, station);
}

std::vector<std::string> StationHarness::take_log() {
    const auto& log = front_end_.log;
    // A cleared log can be shorter than what was already taken; reading then starts again from its
    // first line.
    if (log_read_ > log.size()) {
        log_read_ = 0;  // the log was cleared
    }
    std::vector<std::string> lines(log.begin() + static_cast<std::ptrdiff_t>(log_read_), log.end());
    log_read_ = log.size();
    return lines;
}

std::string poste_line(int station, int length, int network, int application) {
    // The line is formatted into 128 bytes; snprintf cuts off anything longer.
    char line[128];
    std::snprintf(line, sizeof line,
                  "poste %02i: longueur=%i - tache reseau=%i - tache application=%i", station,
                  length, network, application);
    return line;
}

}  // namespace quorvel::test

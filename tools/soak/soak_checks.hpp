// The end of a soak run: the checks made once the stations stopped (the files of B:, the
// printer spool, the EventLog's lines, the notices, the server's descriptors) and the figures
// printed, the CPU time of the server and of the soak among them.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "soak_station.hpp"
#include "soak_world.hpp"

namespace quorvel::soak {

// What was measured of the server and of the run.
struct ServerFigures {
    Clock::duration elapsed{};
    std::chrono::nanoseconds server_cpu{-1};  // negative: not known
    std::chrono::nanoseconds soak_cpu{-1};
    bool alive = false;  // still running when the stations stopped
    int exit_status = -1;
    long fds_start = -1;
    long fds_end = -1;
    long rss_start = -1;
    long rss_end = -1;
    long log_lines_start = 0;
    long log_bytes_start = 0;
    long log_lines = 0;  // during the run
    long log_bytes = 0;
    long poste_lines = 0;  // in the whole EventLog
    long notices = 0;
};

// What the checks counted, for the figures.
struct RunReport {
    int stations = 0;
    std::uint64_t seed = 0;
    std::string service;
    long requests = 0;
    long files = 0;
    long file_bytes = 0;
    long texts = 0;
    long notices = 0;
};

// Every check of the end of the run, each mismatch printed; the number of errors.
// log_in_window: the EventLog and the notices are not on the server's streams.
int check_run(const World& world, const std::vector<std::unique_ptr<Station>>& stations,
              const ServerFigures& figures, bool log_in_window, RunReport& report);

void print_report(const RunReport& report, const std::vector<std::unique_ptr<Station>>& stations,
                  const ServerFigures& figures, int errors);

void write_latency_csv(const std::string& path,
                       const std::vector<std::unique_ptr<Station>>& stations);

}  // namespace quorvel::soak
